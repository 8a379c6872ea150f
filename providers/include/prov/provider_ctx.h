/* The provider context the default and base providers hand to their
 * implementations: the library context and the core's handle. */
#ifndef CRVN_PROV_PROVIDER_CTX_H
#define CRVN_PROV_PROVIDER_CTX_H

#include <corvane/core_dispatch.h>

struct provider_context_st {
    CRVN_LIB_CTX *libctx;
    const CRVN_CORE_HANDLE *handle;
};
typedef struct provider_context_st PROVIDER_CONTEXT;

PROVIDER_CONTEXT *prov_ctx_new(void);
void prov_ctx_free(PROVIDER_CONTEXT *ctx);
void prov_ctx_set0_libctx(PROVIDER_CONTEXT *ctx, CRVN_LIB_CTX *libctx);
void prov_ctx_set0_handle(PROVIDER_CONTEXT *ctx, const CRVN_CORE_HANDLE *handle);
CRVN_LIB_CTX *prov_ctx_get0_libctx(const PROVIDER_CONTEXT *ctx);
const CRVN_CORE_HANDLE *prov_ctx_get0_handle(const PROVIDER_CONTEXT *ctx);

/* The four parameters every built-in provider answers: "name" (the given
 * text), "version", "buildinfo" and "status".  get_params returns 0 only
 * when a requested record cannot take its value. */
const CRVN_PARAM *prov_builtin_gettable_params(void);
int prov_builtin_get_params(const char *name, CRVN_PARAM params[]);

/* The "TLS-GROUP" capability: one parameter set per key-exchange group. */
int prov_tls_group_capability(CRVN_CALLBACK *cb, void *arg);

#endif
