/* The MAC method and context records of the operation layer. */
#ifndef CRVN_INTERNAL_EVP_MAC_LOCAL_H
#define CRVN_INTERNAL_EVP_MAC_LOCAL_H

#include <corvane/core_dispatch_mac.h>
#include <corvane/crypto.h>
#include <corvane/evp.h>

struct evp_mac_st {
    CRVN_PROVIDER *prov;
    int name_id;
    int refcount;
    CRYPTO_RWLOCK *lock;
    CRVN_FUNC_mac_newctx_fn *newctx;
    CRVN_FUNC_mac_dupctx_fn *dupctx;
    CRVN_FUNC_mac_freectx_fn *freectx;
    CRVN_FUNC_mac_init_fn *init;
    CRVN_FUNC_mac_update_fn *update;
    CRVN_FUNC_mac_final_fn *final;
    CRVN_FUNC_mac_gettable_params_fn *gettable_params;
    CRVN_FUNC_mac_gettable_ctx_params_fn *gettable_ctx_params;
    CRVN_FUNC_mac_settable_ctx_params_fn *settable_ctx_params;
    CRVN_FUNC_mac_get_params_fn *get_params;
    CRVN_FUNC_mac_get_ctx_params_fn *get_ctx_params;
    CRVN_FUNC_mac_set_ctx_params_fn *set_ctx_params;
};

struct evp_mac_ctx_st {
    EVP_MAC *meth;
    void *alg_ctx;
};

/* Builds a MAC method from a provider's table; for the fetch, and for
 * tests of method construction. */
void *crvn_evp_mac_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov);

#endif
