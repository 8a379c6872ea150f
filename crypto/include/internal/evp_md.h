/* The digest method and context objects behind the EVP_MD calls. */
#ifndef CRVN_INTERNAL_EVP_MD_H
#define CRVN_INTERNAL_EVP_MD_H

#include <corvane/core_dispatch.h>
#include <corvane/evp.h>

#include "internal/cryptlib.h"
#include "internal/refcount.h"

struct evp_md_st {
    int type;
    int pkey_type;
    int md_size;
    unsigned long flags;
    int (*init)(EVP_MD_CTX *ctx);
    int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count);
    int (*final)(EVP_MD_CTX *ctx, unsigned char *md);
    int (*copy)(EVP_MD_CTX *to, const EVP_MD_CTX *from);
    int (*cleanup)(EVP_MD_CTX *ctx);
    int block_size;
    int ctx_size;
    int (*md_ctrl)(EVP_MD_CTX *ctx, int cmd, int p1, void *p2);

    int name_number;
    CRVN_PROVIDER *prov;
    corvane::refcount refcnt;
    CRYPTO_RWLOCK *lock;
    CRVN_FUNC_digest_newctx_fn *newctx;
    CRVN_FUNC_digest_init_fn *dinit;
    CRVN_FUNC_digest_update_fn *dupdate;
    CRVN_FUNC_digest_final_fn *dfinal;
    CRVN_FUNC_digest_digest_fn *digest;
    CRVN_FUNC_digest_freectx_fn *freectx;
    CRVN_FUNC_digest_dupctx_fn *dupctx;
    CRVN_FUNC_digest_get_params_fn *get_params;
    CRVN_FUNC_digest_set_ctx_params_fn *set_ctx_params;
    CRVN_FUNC_digest_get_ctx_params_fn *get_ctx_params;
    CRVN_FUNC_digest_gettable_params_fn *gettable_params;
    CRVN_FUNC_digest_settable_ctx_params_fn *settable_ctx_params;
    CRVN_FUNC_digest_gettable_ctx_params_fn *gettable_ctx_params;
};

struct evp_md_ctx_st {
    const EVP_MD *reqdigest;
    const EVP_MD *digest;
    ENGINE *engine;
    unsigned long flags;
    void *md_data;
    void *pctx;
    int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count);
    void *algctx;
    EVP_MD *fetched_digest;
};

/* A method object with its lock and one reference, every function unset;
 * NULL with EVP "malloc failure". */
EVP_MD *crvn_evp_md_new(void);
/* The generic fetch's callbacks for digests. */
void *crvn_evp_md_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov);
int crvn_evp_md_up_ref(void *md);
void crvn_evp_md_free(void *md);

/* Makes sure the default context's name map knows the names of the
 * provided digests, so that legacy and provider names can be related
 * before anything was fetched. */
void crvn_evp_md_learn_names(const char *name);

/* The digest-table stage of library initialisation. */
int crvn_add_all_digests_int(void);

#endif
