/* The KDF method and context objects behind the EVP_KDF calls. */
#ifndef CRVN_EVP_KDF_LOCAL_H
#define CRVN_EVP_KDF_LOCAL_H

#include <corvane/core_dispatch_kdf.h>
#include <corvane/evp_kdf.h>

#include "internal/cryptlib.h"
#include "internal/refcount.h"

/* Holds the state shared by the KDF calls: a counted method filled from a provider's table, and a
   context that ties one method to one provider-side object. */
struct evp_kdf_st {
    CRVN_PROVIDER *prov;
    int name_id;
    corvane::refcount refcnt;
    CRYPTO_RWLOCK *lock;
    /* kdf_from_algorithm guarantees newctx, freectx and derive; the other slots may be null. */
    CRVN_FUNC_kdf_newctx_fn *newctx;
    CRVN_FUNC_kdf_dupctx_fn *dupctx;
    CRVN_FUNC_kdf_freectx_fn *freectx;
    CRVN_FUNC_kdf_reset_fn *reset;
    CRVN_FUNC_kdf_derive_fn *derive;
    CRVN_FUNC_kdf_gettable_params_fn *gettable_params;
    CRVN_FUNC_kdf_gettable_ctx_params_fn *gettable_ctx_params;
    CRVN_FUNC_kdf_settable_ctx_params_fn *settable_ctx_params;
    CRVN_FUNC_kdf_get_params_fn *get_params;
    CRVN_FUNC_kdf_get_ctx_params_fn *get_ctx_params;
    CRVN_FUNC_kdf_set_ctx_params_fn *set_ctx_params;
};

struct evp_kdf_ctx_st {
    /* A counted reference, dropped in EVP_KDF_CTX_free. */
    EVP_KDF *meth;
    void *algctx;
};

#endif
