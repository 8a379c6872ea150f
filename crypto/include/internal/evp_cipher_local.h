/* The cipher method and context records of the operation layer. */
#ifndef CRVN_INTERNAL_EVP_CIPHER_LOCAL_H
#define CRVN_INTERNAL_EVP_CIPHER_LOCAL_H

#include <corvane/core_dispatch_cipher.h>
#include <corvane/crypto.h>
#include <corvane/asn1.h>
#include <corvane/evp.h>

struct evp_cipher_st {
    int nid;
    int block_size;
    int key_length;
    int iv_length;
    unsigned long flags;
    /* Legacy methods only: the method's own functions and state size. */
    int (*init)(EVP_CIPHER_CTX *ctx, const unsigned char *key, const unsigned char *iv, int enc);
    int (*do_cipher)(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, size_t inl);
    int (*cleanup)(EVP_CIPHER_CTX *ctx);
    int impl_ctx_size;
    int (*set_asn1_parameters)(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type);
    int (*get_asn1_parameters)(EVP_CIPHER_CTX *ctx, ASN1_TYPE *type);
    int (*ctrl)(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr);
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
    ENGINE *engine; /* functional reference of a legacy method's engine */
    int encrypting;
    int buf_len;
    unsigned char original_iv[EVP_MAX_IV_LENGTH];
    unsigned char iv[EVP_MAX_IV_LENGTH];
    unsigned char buf[EVP_MAX_BLOCK_LENGTH];
    int num;
    void *app_data;
    int key_length;
    unsigned long flags;
    void *cipher_data; /* legacy per-context state, impl_ctx_size bytes */
    int final_used;
    int block_mask;
    unsigned char final[EVP_MAX_BLOCK_LENGTH];
    void *alg_ctx;
    EVP_CIPHER *fetched_cipher;
};

/* A predefined method's constants; constant-initialised, with no lock. */
constexpr evp_cipher_st crvn_legacy_cipher(int nid, int block_size, int key_length, int iv_length,
                                           unsigned long flags)
{
    evp_cipher_st c{};
    c.nid = nid;
    c.block_size = block_size;
    c.key_length = key_length;
    c.iv_length = iv_length;
    c.flags = flags;
    return c;
}

/* The seam through which the engine framework offers legacy methods.  With
 * no seam installed there is never an engine: every context runs on a
 * provider implementation. */
struct crvn_evp_cipher_engine_seam {
    /* A functional reference to the default engine for nid, or NULL. */
    ENGINE *(*default_for_cipher)(int nid);
    /* Takes a functional reference; 0 when the engine refuses. */
    int (*init)(ENGINE *e);
    /* Drops a functional reference. */
    void (*finish)(ENGINE *e);
    /* The engine's legacy method for nid, or NULL. */
    const EVP_CIPHER *(*get_cipher)(ENGINE *e, int nid);
};

/* Installs the seam (NULL removes it); returns the previous one. */
const crvn_evp_cipher_engine_seam *crvn_evp_cipher_set_engine_seam(const crvn_evp_cipher_engine_seam *seam);

/* The legacy buffering path of EVP_EncryptUpdate and friends. */
int crvn_evp_legacy_encrypt_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                   int inl);
int crvn_evp_legacy_decrypt_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                   int inl);
int crvn_evp_legacy_encrypt_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
int crvn_evp_legacy_decrypt_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);

/* Parameter exchange with the method's implementation: -1 when the method
 * is not a provider's, 0 with no method or on failure. */
int crvn_evp_cipher_ctx_get(const EVP_CIPHER_CTX *ctx, CRVN_PARAM params[]);
int crvn_evp_cipher_ctx_set(EVP_CIPHER_CTX *ctx, const CRVN_PARAM params[]);

/* The AEAD parameters of an AlgorithmIdentifier (GCM: nonce and tag
 * length), exchanged with the caller of the _ex forms below. */
struct crvn_evp_aead_asn1_params {
    unsigned char iv[16];
    int iv_len;
    int tag_len;
};

/* EVP_CIPHER_param_to_asn1 / EVP_CIPHER_asn1_to_param with the AEAD
 * record (NULL where the caller has none). */
int crvn_evp_cipher_param_to_asn1_ex(EVP_CIPHER_CTX *c, ASN1_TYPE *type, const crvn_evp_aead_asn1_params *rec);
int crvn_evp_cipher_asn1_to_param_ex(EVP_CIPHER_CTX *c, ASN1_TYPE *type, crvn_evp_aead_asn1_params *rec);

/* Enters the default context's provider names in its name map, so that a
 * provider alias of a legacy name can be recognised. */
void crvn_evp_cipher_learn_names(const char *name);

/* The cipher-table stage of library initialisation. */
int crvn_add_all_ciphers_int(void);

#endif
