/* The provider context the default and base providers hand to their
 * implementations: the library context, the core's handle and the method of
 * the channels that forward to the core's channels. */
#ifndef CRVN_PROV_PROVIDER_CTX_H
#define CRVN_PROV_PROVIDER_CTX_H

#include <corvane/bio.h>
#include <corvane/core_dispatch.h>

struct provider_context_st {
    CRVN_LIB_CTX *libctx;
    const CRVN_CORE_HANDLE *handle;
    BIO_METHOD *corebiometh;
};
typedef struct provider_context_st PROVIDER_CONTEXT;

PROVIDER_CONTEXT *prov_ctx_new(void);
/* The context of a default or base provider instance, made from the core's
 * table: the library context from `core_get_libctx` (mandatory), the
 * channel upcalls, and the channel method.  NULL when the table lacks
 * `core_get_libctx` or memory runs out. */
PROVIDER_CONTEXT *prov_builtin_ctx_new(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in);
/* Frees the context and the channel method it holds. */
void prov_ctx_free(PROVIDER_CONTEXT *ctx);
void prov_ctx_set0_libctx(PROVIDER_CONTEXT *ctx, CRVN_LIB_CTX *libctx);
void prov_ctx_set0_handle(PROVIDER_CONTEXT *ctx, const CRVN_CORE_HANDLE *handle);
void prov_ctx_set0_core_bio_method(PROVIDER_CONTEXT *ctx, BIO_METHOD *corebiometh);
CRVN_LIB_CTX *prov_ctx_get0_libctx(const PROVIDER_CONTEXT *ctx);
BIO_METHOD *prov_ctx_get0_core_bio_method(const PROVIDER_CONTEXT *ctx);
const CRVN_CORE_HANDLE *prov_ctx_get0_handle(const PROVIDER_CONTEXT *ctx);

/* The four parameters every built-in provider answers: "name" (the given
 * text), "version", "buildinfo" and "status".  get_params returns 0 only
 * when a requested record cannot take its value. */
const CRVN_PARAM *prov_builtin_gettable_params(void);
int prov_builtin_get_params(const char *name, CRVN_PARAM params[]);

/* The "TLS-GROUP" capability: one parameter set per key-exchange group. */
int prov_tls_group_capability(CRVN_CALLBACK *cb, void *arg);

#endif
