/* The cipher method and context records of the operation layer. */
#ifndef CRVN_INTERNAL_EVP_CIPHER_LOCAL_H
#define CRVN_INTERNAL_EVP_CIPHER_LOCAL_H

#include <corvane/core_dispatch_cipher.h>
#include <corvane/crypto.h>
#include <corvane/evp.h>

struct evp_cipher_st {
    int nid;
    int block_size;
    int key_length;
    int iv_length;
    unsigned long flags;
    void *app_data;
    int name_id;
    CRVN_PROVIDER *prov;
    int refcount;
    CRYPTO_RWLOCK *lock;
    CRVN_FUNC_cipher_newctx_fn *newctx;
    CRVN_FUNC_cipher_encrypt_init_fn *einit;
    CRVN_FUNC_cipher_decrypt_init_fn *dinit;
    CRVN_FUNC_cipher_update_fn *cupdate;
    CRVN_FUNC_cipher_final_fn *cfinal;
    CRVN_FUNC_cipher_cipher_fn *ccipher;
    CRVN_FUNC_cipher_freectx_fn *freectx;
    CRVN_FUNC_cipher_dupctx_fn *dupctx;
    CRVN_FUNC_cipher_get_params_fn *get_params;
    CRVN_FUNC_cipher_get_ctx_params_fn *get_ctx_params;
    CRVN_FUNC_cipher_set_ctx_params_fn *set_ctx_params;
    CRVN_FUNC_cipher_gettable_params_fn *gettable_params;
    CRVN_FUNC_cipher_gettable_ctx_params_fn *gettable_ctx_params;
    CRVN_FUNC_cipher_settable_ctx_params_fn *settable_ctx_params;
};

struct evp_cipher_ctx_st {
    const EVP_CIPHER *cipher;
    int encrypting;
    int key_length;
    unsigned char original_iv[EVP_MAX_IV_LENGTH];
    unsigned char iv[EVP_MAX_IV_LENGTH];
    int num;
    void *app_data;
    unsigned long flags;
    void *alg_ctx;
    EVP_CIPHER *fetched_cipher;
};

#endif
