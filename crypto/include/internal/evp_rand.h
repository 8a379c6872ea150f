/* The random-generator method and context objects behind the EVP_RAND calls. */
#ifndef CRVN_INTERNAL_EVP_RAND_H
#define CRVN_INTERNAL_EVP_RAND_H

#include <corvane/core_dispatch_rand.h>
#include <corvane/evp_rand.h>

#include "internal/cryptlib.h"
#include "internal/refcount.h"

struct evp_rand_st {
    CRVN_PROVIDER *prov;
    int name_id;
    corvane::refcount refcnt;
    /* The provider's table as given: a child generator hands it to its
     * implementation so that it can call this one as its parent. */
    const CRVN_DISPATCH *dispatch;
    CRVN_FUNC_rand_newctx_fn *newctx;
    CRVN_FUNC_rand_freectx_fn *freectx;
    CRVN_FUNC_rand_instantiate_fn *instantiate;
    CRVN_FUNC_rand_uninstantiate_fn *uninstantiate;
    CRVN_FUNC_rand_generate_fn *generate;
    CRVN_FUNC_rand_reseed_fn *reseed;
    CRVN_FUNC_rand_nonce_fn *nonce;
    CRVN_FUNC_rand_enable_locking_fn *enable_locking;
    CRVN_FUNC_rand_lock_fn *lock;
    CRVN_FUNC_rand_unlock_fn *unlock;
    CRVN_FUNC_rand_gettable_params_fn *gettable_params;
    CRVN_FUNC_rand_gettable_ctx_params_fn *gettable_ctx_params;
    CRVN_FUNC_rand_settable_ctx_params_fn *settable_ctx_params;
    CRVN_FUNC_rand_get_params_fn *get_params;
    CRVN_FUNC_rand_get_ctx_params_fn *get_ctx_params;
    CRVN_FUNC_rand_set_ctx_params_fn *set_ctx_params;
    CRVN_FUNC_rand_verify_zeroization_fn *verify_zeroization;
};

struct evp_rand_ctx_st {
    EVP_RAND *meth;
    void *algctx;
    EVP_RAND_CTX *parent;
    corvane::refcount refcnt;
};

#endif
