/* Symmetric ciphers of the operation layer: methods fetched from providers
 * and the contexts that run them. */
#ifndef CORVANE_EVP_CIPHER_H
#define CORVANE_EVP_CIPHER_H

#include <stddef.h>

#include <corvane/export.h>
#include <corvane/core.h>
#include <corvane/provider.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct evp_cipher_st EVP_CIPHER;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
struct engine_st;
struct asn1_type_st;
struct asn1_object_st;

#define EVP_MAX_KEY_LENGTH 64
#define EVP_MAX_IV_LENGTH 16
#define EVP_MAX_BLOCK_LENGTH 32

/* Modes (the low part of the flags). */
#define EVP_CIPH_STREAM_CIPHER 0x0
#define EVP_CIPH_ECB_MODE 0x1
#define EVP_CIPH_CBC_MODE 0x2
#define EVP_CIPH_CFB_MODE 0x3
#define EVP_CIPH_OFB_MODE 0x4
#define EVP_CIPH_CTR_MODE 0x5
#define EVP_CIPH_GCM_MODE 0x6
#define EVP_CIPH_CCM_MODE 0x7
#define EVP_CIPH_XTS_MODE 0x10001
#define EVP_CIPH_WRAP_MODE 0x10002
#define EVP_CIPH_OCB_MODE 0x10003
#define EVP_CIPH_SIV_MODE 0x10004
#define EVP_CIPH_MODE 0xF0007

/* Method flag bits. */
#define EVP_CIPH_VARIABLE_LENGTH 0x8
#define EVP_CIPH_CUSTOM_IV 0x10
#define EVP_CIPH_ALWAYS_CALL_INIT 0x20
#define EVP_CIPH_CTRL_INIT 0x40
#define EVP_CIPH_CUSTOM_KEY_LENGTH 0x80
#define EVP_CIPH_NO_PADDING 0x100
#define EVP_CIPH_RAND_KEY 0x200
#define EVP_CIPH_CUSTOM_COPY 0x400
#define EVP_CIPH_CUSTOM_IV_LENGTH 0x800
#define EVP_CIPH_FLAG_CUSTOM_CIPHER 0x100000
#define EVP_CIPH_FLAG_AEAD_CIPHER 0x200000
#define EVP_CIPH_FLAG_CUSTOM_ASN1 0x1000000
#define EVP_CIPH_FLAG_INVERSE_CIPHER 0x8000000

/* Context flag bits. */
#define EVP_CIPHER_CTX_FLAG_WRAP_ALLOW 0x1
#define EVP_CIPH_FLAG_LENGTH_BITS 0x2000

/*
 * Numbered controls.  On a provider method each becomes one parameter
 * record (see EVP_CIPHER_CTX_ctrl); a legacy method's ctrl gets them as
 * they are.
 */
#define EVP_CTRL_INIT 0x0
#define EVP_CTRL_SET_KEY_LENGTH 0x1
#define EVP_CTRL_GET_RC2_KEY_BITS 0x2
#define EVP_CTRL_SET_RC2_KEY_BITS 0x3
#define EVP_CTRL_GET_RC5_ROUNDS 0x4
#define EVP_CTRL_SET_RC5_ROUNDS 0x5
#define EVP_CTRL_RAND_KEY 0x6
#define EVP_CTRL_PBE_PRF_NID 0x7
#define EVP_CTRL_COPY 0x8 /* legacy only: ptr is the destination context */
#define EVP_CTRL_AEAD_SET_IVLEN 0x9
#define EVP_CTRL_AEAD_GET_TAG 0x10
#define EVP_CTRL_AEAD_SET_TAG 0x11
#define EVP_CTRL_AEAD_SET_IV_FIXED 0x12
#define EVP_CTRL_GCM_IV_GEN 0x13
#define EVP_CTRL_AEAD_TLS1_AAD 0x16 /* returns the padding length */
#define EVP_CTRL_AEAD_SET_MAC_KEY 0x17
#define EVP_CTRL_GCM_SET_IV_INV 0x18
#define EVP_CTRL_TLS1_1_MULTIBLOCK_AAD 0x19
#define EVP_CTRL_TLS1_1_MULTIBLOCK_ENCRYPT 0x1a
#define EVP_CTRL_TLS1_1_MULTIBLOCK_MAX_BUFSIZE 0x1c
#define EVP_CTRL_GET_IVLEN 0x25 /* legacy only: ptr receives an int */
#define EVP_CTRL_SET_SPEED 0x27
#define EVP_CTRL_GCM_SET_IVLEN EVP_CTRL_AEAD_SET_IVLEN
#define EVP_CTRL_GCM_GET_TAG EVP_CTRL_AEAD_GET_TAG
#define EVP_CTRL_GCM_SET_TAG EVP_CTRL_AEAD_SET_TAG
#define EVP_CTRL_GCM_SET_IV_FIXED EVP_CTRL_AEAD_SET_IV_FIXED

/* The TLS record layout the AEAD controls assume. */
#define EVP_AEAD_TLS1_AAD_LEN 13
#define EVP_GCM_TLS_FIXED_IV_LEN 4
#define EVP_GCM_TLS_EXPLICIT_IV_LEN 8
#define EVP_GCM_TLS_TAG_LEN 16

/* The record of the multi-block controls; arg is its size. */
typedef struct {
    unsigned char *out;
    const unsigned char *inp;
    size_t len;
    unsigned int interleave;
} EVP_CTRL_TLS1_1_MULTIBLOCK_PARAM;

/* ---- methods ------------------------------------------------------------ */
CRVN_EXPORT EVP_CIPHER *EVP_CIPHER_fetch(CRVN_LIB_CTX *ctx, const char *algorithm, const char *properties);
CRVN_EXPORT int EVP_CIPHER_up_ref(EVP_CIPHER *cipher);
CRVN_EXPORT void EVP_CIPHER_free(EVP_CIPHER *cipher);
CRVN_EXPORT void EVP_CIPHER_do_all_provided(CRVN_LIB_CTX *ctx, void (*fn)(EVP_CIPHER *cipher, void *arg),
                                            void *arg);
CRVN_EXPORT int EVP_CIPHER_is_a(const EVP_CIPHER *cipher, const char *name);
CRVN_EXPORT const char *EVP_CIPHER_name(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_names_do_all(const EVP_CIPHER *cipher, void (*fn)(const char *name, void *data),
                                        void *data);
CRVN_EXPORT int EVP_CIPHER_number(const EVP_CIPHER *cipher);
CRVN_EXPORT const CRVN_PROVIDER *EVP_CIPHER_provider(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_nid(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_block_size(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_key_length(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_iv_length(const EVP_CIPHER *cipher);
CRVN_EXPORT unsigned long EVP_CIPHER_flags(const EVP_CIPHER *cipher);
CRVN_EXPORT unsigned long EVP_CIPHER_mode(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_impl_ctx_size(const EVP_CIPHER *cipher);
/* The nid with variants folded (RC4-40 onto RC4, the CFB segment sizes onto
 * CFB, ...); 0 when the algorithm has no encoded object identifier. */
CRVN_EXPORT int EVP_CIPHER_type(const EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_get_params(EVP_CIPHER *cipher, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_gettable_params(const EVP_CIPHER *cipher);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_gettable_ctx_params(const EVP_CIPHER *cipher);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_settable_ctx_params(const EVP_CIPHER *cipher);

/* ---- legacy methods ----------------------------------------------------- */
/* Each setter stores its value only into a field that is still unset. */
CRVN_EXPORT EVP_CIPHER *EVP_CIPHER_meth_new(int cipher_type, int block_size, int key_len);
/* NULL for a provider method. */
CRVN_EXPORT EVP_CIPHER *EVP_CIPHER_meth_dup(const EVP_CIPHER *cipher);
CRVN_EXPORT void EVP_CIPHER_meth_free(EVP_CIPHER *cipher);
CRVN_EXPORT int EVP_CIPHER_meth_set_iv_length(EVP_CIPHER *cipher, int iv_len);
CRVN_EXPORT int EVP_CIPHER_meth_set_flags(EVP_CIPHER *cipher, unsigned long flags);
CRVN_EXPORT int EVP_CIPHER_meth_set_impl_ctx_size(EVP_CIPHER *cipher, int ctx_size);
CRVN_EXPORT int EVP_CIPHER_meth_set_init(EVP_CIPHER *cipher,
                                         int (*init)(EVP_CIPHER_CTX *ctx, const unsigned char *key,
                                                     const unsigned char *iv, int enc));
CRVN_EXPORT int EVP_CIPHER_meth_set_do_cipher(EVP_CIPHER *cipher,
                                              int (*do_cipher)(EVP_CIPHER_CTX *ctx, unsigned char *out,
                                                               const unsigned char *in, size_t inl));
CRVN_EXPORT int EVP_CIPHER_meth_set_cleanup(EVP_CIPHER *cipher, int (*cleanup)(EVP_CIPHER_CTX *ctx));
CRVN_EXPORT int EVP_CIPHER_meth_set_set_asn1_params(EVP_CIPHER *cipher,
                                                    int (*set_asn1_parameters)(EVP_CIPHER_CTX *ctx,
                                                                               struct asn1_type_st *type));
CRVN_EXPORT int EVP_CIPHER_meth_set_get_asn1_params(EVP_CIPHER *cipher,
                                                    int (*get_asn1_parameters)(EVP_CIPHER_CTX *ctx,
                                                                               struct asn1_type_st *type));
CRVN_EXPORT int EVP_CIPHER_meth_set_ctrl(EVP_CIPHER *cipher,
                                         int (*ctrl)(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr));
CRVN_EXPORT int (*EVP_CIPHER_meth_get_init(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx,
                                                                      const unsigned char *key,
                                                                      const unsigned char *iv, int enc);
CRVN_EXPORT int (*EVP_CIPHER_meth_get_do_cipher(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx,
                                                                           unsigned char *out,
                                                                           const unsigned char *in,
                                                                           size_t inl);
CRVN_EXPORT int (*EVP_CIPHER_meth_get_cleanup(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int (*EVP_CIPHER_meth_get_set_asn1_params(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx,
                                                                                 struct asn1_type_st *type);
CRVN_EXPORT int (*EVP_CIPHER_meth_get_get_asn1_params(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx,
                                                                                 struct asn1_type_st *type);
CRVN_EXPORT int (*EVP_CIPHER_meth_get_ctrl(const EVP_CIPHER *cipher))(EVP_CIPHER_CTX *ctx, int type, int arg,
                                                                      void *ptr);

/* ---- the legacy name table ---------------------------------------------- */
/* Enters a predefined method under the short and long names of its nid. */
CRVN_EXPORT int EVP_add_cipher(const EVP_CIPHER *cipher);
CRVN_EXPORT const EVP_CIPHER *EVP_get_cipherbyname(const char *name);
CRVN_EXPORT const EVP_CIPHER *EVP_get_cipherbynid(int nid);
CRVN_EXPORT const EVP_CIPHER *EVP_get_cipherbyobj(const struct asn1_object_st *obj);
/* Calls fn for every entry: a method with its name, or an alias (cipher
 * NULL) with its name and target. */
CRVN_EXPORT void EVP_CIPHER_do_all(void (*fn)(const EVP_CIPHER *cipher, const char *from, const char *to,
                                              void *arg),
                                   void *arg);
CRVN_EXPORT void EVP_CIPHER_do_all_sorted(void (*fn)(const EVP_CIPHER *cipher, const char *from,
                                                     const char *to, void *arg),
                                          void *arg);

/* ---- contexts ----------------------------------------------------------- */
CRVN_EXPORT EVP_CIPHER_CTX *EVP_CIPHER_CTX_new(void);
CRVN_EXPORT int EVP_CIPHER_CTX_reset(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_copy(EVP_CIPHER_CTX *out, const EVP_CIPHER_CTX *in);

/* enc: 1 encrypt, 0 decrypt, -1 keep the direction of the previous init. */
CRVN_EXPORT int EVP_CipherInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                                  const unsigned char *key, const unsigned char *iv, int enc);
CRVN_EXPORT int EVP_EncryptInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                                   const unsigned char *key, const unsigned char *iv);
CRVN_EXPORT int EVP_DecryptInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                                   const unsigned char *key, const unsigned char *iv);
/* As the _ex forms without an engine, then params set on the context. */
CRVN_EXPORT int EVP_CipherInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                                   const unsigned char *iv, int enc, const CRVN_PARAM params[]);
CRVN_EXPORT int EVP_EncryptInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                                    const unsigned char *iv, const CRVN_PARAM params[]);
CRVN_EXPORT int EVP_DecryptInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                                    const unsigned char *iv, const CRVN_PARAM params[]);
/* Reset first when a cipher is given, then the _ex form. */
CRVN_EXPORT int EVP_CipherInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                               const unsigned char *iv, int enc);
CRVN_EXPORT int EVP_EncryptInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                                const unsigned char *iv);
CRVN_EXPORT int EVP_DecryptInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                                const unsigned char *iv);

/*
 * An update may write the input length plus one block.  A key-wrap update
 * (mode EVP_CIPH_WRAP_MODE) writes the whole wrapped or unwrapped key at
 * once: up to inl + 16 bytes (a padded AES wrap needs up to inl + 15, the
 * triple-DES wrap inl + 16).  Called with out NULL it
 * writes nothing and reports in *outl the size it needs.
 */
CRVN_EXPORT int EVP_EncryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                  int inl);
CRVN_EXPORT int EVP_DecryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                  int inl);
CRVN_EXPORT int EVP_CipherUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                 int inl);
CRVN_EXPORT int EVP_EncryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
CRVN_EXPORT int EVP_DecryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
CRVN_EXPORT int EVP_CipherFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
CRVN_EXPORT int EVP_EncryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
CRVN_EXPORT int EVP_DecryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
CRVN_EXPORT int EVP_CipherFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl);
/* A byte count, or -1. */
CRVN_EXPORT int EVP_Cipher(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, unsigned int inl);

/* ---- settings ----------------------------------------------------------- */
CRVN_EXPORT int EVP_CIPHER_CTX_get_params(EVP_CIPHER_CTX *ctx, CRVN_PARAM params[]);
CRVN_EXPORT int EVP_CIPHER_CTX_set_params(EVP_CIPHER_CTX *ctx, const CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_CTX_gettable_params(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_CTX_settable_params(EVP_CIPHER_CTX *ctx);
/* The control's answer: 1, or a length for EVP_CTRL_AEAD_TLS1_AAD and the
 * multi-block controls; 0 on failure or for a control the method does not
 * know (with "ctrl operation not implemented"); -1 for a MAC key of
 * negative length.  Integer answers of the get controls go to an int at
 * ptr. */
CRVN_EXPORT int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr);
CRVN_EXPORT int EVP_CIPHER_CTX_set_key_length(EVP_CIPHER_CTX *ctx, int keylen);
CRVN_EXPORT int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX *ctx, int pad);
/* Fills key (EVP_CIPHER_CTX_key_length bytes) with a fresh random key for
 * the context's cipher, shaped by the cipher where it asks to be. */
CRVN_EXPORT int EVP_CIPHER_CTX_rand_key(EVP_CIPHER_CTX *ctx, unsigned char *key);
CRVN_EXPORT int EVP_CIPHER_CTX_key_length(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_iv_length(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_num(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_set_num(EVP_CIPHER_CTX *ctx, int num);
CRVN_EXPORT int EVP_CIPHER_CTX_tag_length(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT const unsigned char *EVP_CIPHER_CTX_original_iv(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT const unsigned char *EVP_CIPHER_CTX_iv(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT unsigned char *EVP_CIPHER_CTX_iv_noconst(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT unsigned char *EVP_CIPHER_CTX_buf_noconst(EVP_CIPHER_CTX *ctx);
CRVN_EXPORT void *EVP_CIPHER_CTX_get_cipher_data(const EVP_CIPHER_CTX *ctx);
/* Returns the previous pointer. */
CRVN_EXPORT void *EVP_CIPHER_CTX_set_cipher_data(EVP_CIPHER_CTX *ctx, void *cipher_data);
CRVN_EXPORT int EVP_CIPHER_CTX_get_original_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len);
CRVN_EXPORT int EVP_CIPHER_CTX_get_updated_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len);
CRVN_EXPORT const EVP_CIPHER *EVP_CIPHER_CTX_cipher(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_nid(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_block_size(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_encrypting(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT void *EVP_CIPHER_CTX_get_app_data(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT void EVP_CIPHER_CTX_set_app_data(EVP_CIPHER_CTX *ctx, void *data);
CRVN_EXPORT void EVP_CIPHER_CTX_set_flags(EVP_CIPHER_CTX *ctx, int flags);
CRVN_EXPORT void EVP_CIPHER_CTX_clear_flags(EVP_CIPHER_CTX *ctx, int flags);
CRVN_EXPORT int EVP_CIPHER_CTX_test_flags(const EVP_CIPHER_CTX *ctx, int flags);

/* ---- algorithm parameters of an AlgorithmIdentifier ---------------------- */
/* 1 on success; -1 where the mode has no parameter form or the conversion
 * fails.  The IV form reads back through EVP_CipherInit_ex with enc -1. */
CRVN_EXPORT int EVP_CIPHER_param_to_asn1(EVP_CIPHER_CTX *ctx, struct asn1_type_st *type);
CRVN_EXPORT int EVP_CIPHER_asn1_to_param(EVP_CIPHER_CTX *ctx, struct asn1_type_st *type);
CRVN_EXPORT int EVP_CIPHER_set_asn1_iv(EVP_CIPHER_CTX *ctx, struct asn1_type_st *type);
CRVN_EXPORT int EVP_CIPHER_get_asn1_iv(EVP_CIPHER_CTX *ctx, struct asn1_type_st *type);

/* ---- predefined methods --------------------------------------------------
 * Handles that name an algorithm: initialising a context with one fetches
 * the provider implementation of its short name.  EVP_aes_128_cbc and
 * EVP_aes_128_gcm also compute their algorithm through their own init,
 * do_cipher, cleanup and ctrl functions. */
#define CRVN_EVP_CIPHER_HANDLES(X)                                                                              \
    X(enc_null) X(des_ecb) X(des_cbc) X(des_cfb64) X(des_cfb1) X(des_cfb8) X(des_ofb) X(desx_cbc) X(des_ede)    \
    X(des_ede_cbc) X(des_ede_cfb64) X(des_ede_ofb) X(des_ede3) X(des_ede3_cbc) X(des_ede3_cfb64)                \
    X(des_ede3_cfb1) X(des_ede3_cfb8) X(des_ede3_ofb) X(des_ede3_wrap) X(rc4) X(rc4_40) X(rc4_hmac_md5)         \
    X(idea_ecb) X(idea_cbc) X(idea_cfb64) X(idea_ofb) X(seed_ecb) X(seed_cbc) X(seed_cfb128) X(seed_ofb)        \
    X(sm4_ecb) X(sm4_cbc) X(sm4_cfb128) X(sm4_ofb) X(sm4_ctr) X(rc2_ecb) X(rc2_cbc) X(rc2_40_cbc)               \
    X(rc2_64_cbc) X(rc2_cfb64) X(rc2_ofb) X(bf_ecb) X(bf_cbc) X(bf_cfb64) X(bf_ofb) X(cast5_ecb) X(cast5_cbc)   \
    X(cast5_cfb64) X(cast5_ofb) X(rc5_32_12_16_ecb) X(rc5_32_12_16_cbc) X(rc5_32_12_16_cfb64)                   \
    X(rc5_32_12_16_ofb) X(aes_128_ecb) X(aes_128_cbc) X(aes_128_cfb128) X(aes_128_cfb1) X(aes_128_cfb8)         \
    X(aes_128_ofb) X(aes_128_ctr) X(aes_128_gcm) X(aes_128_ocb) X(aes_128_ccm) X(aes_128_wrap)                  \
    X(aes_128_wrap_pad) X(aes_128_xts) X(aes_192_ecb) X(aes_192_cbc) X(aes_192_cfb128) X(aes_192_cfb1)          \
    X(aes_192_cfb8) X(aes_192_ofb) X(aes_192_ctr) X(aes_192_gcm) X(aes_192_ocb) X(aes_192_ccm) X(aes_192_wrap)  \
    X(aes_192_wrap_pad) X(aes_256_ecb) X(aes_256_cbc) X(aes_256_cfb128) X(aes_256_cfb1) X(aes_256_cfb8)         \
    X(aes_256_ofb) X(aes_256_ctr) X(aes_256_gcm) X(aes_256_ocb) X(aes_256_ccm) X(aes_256_wrap)                  \
    X(aes_256_wrap_pad) X(aes_256_xts) X(aria_128_ecb) X(aria_128_cbc) X(aria_128_cfb128) X(aria_128_cfb1)      \
    X(aria_128_cfb8) X(aria_128_ctr) X(aria_128_ofb) X(aria_128_gcm) X(aria_128_ccm) X(aria_192_ecb)            \
    X(aria_192_cbc) X(aria_192_cfb128) X(aria_192_cfb1) X(aria_192_cfb8) X(aria_192_ctr) X(aria_192_ofb)        \
    X(aria_192_gcm) X(aria_192_ccm) X(aria_256_ecb) X(aria_256_cbc) X(aria_256_cfb128) X(aria_256_cfb1)         \
    X(aria_256_cfb8) X(aria_256_ctr) X(aria_256_ofb) X(aria_256_gcm) X(aria_256_ccm) X(camellia_128_ecb)        \
    X(camellia_128_cbc) X(camellia_128_cfb128) X(camellia_128_cfb1) X(camellia_128_cfb8) X(camellia_128_ofb)    \
    X(camellia_128_ctr) X(camellia_192_ecb) X(camellia_192_cbc) X(camellia_192_cfb128) X(camellia_192_cfb1)     \
    X(camellia_192_cfb8) X(camellia_192_ofb) X(camellia_192_ctr) X(camellia_256_ecb) X(camellia_256_cbc)        \
    X(camellia_256_cfb128) X(camellia_256_cfb1) X(camellia_256_cfb8) X(camellia_256_ofb) X(camellia_256_ctr)    \
    X(chacha20) X(chacha20_poly1305)

#define CRVN_EVP_CIPHER_DECLARE(name) CRVN_EXPORT const EVP_CIPHER *EVP_##name(void);
CRVN_EVP_CIPHER_HANDLES(CRVN_EVP_CIPHER_DECLARE)
#undef CRVN_EVP_CIPHER_DECLARE

#define EVP_des_cfb EVP_des_cfb64
#define EVP_des_ede_cfb EVP_des_ede_cfb64
#define EVP_des_ede3_cfb EVP_des_ede3_cfb64
#define EVP_des_ede_ecb EVP_des_ede
#define EVP_des_ede3_ecb EVP_des_ede3
#define EVP_idea_cfb EVP_idea_cfb64
#define EVP_seed_cfb EVP_seed_cfb128
#define EVP_sm4_cfb EVP_sm4_cfb128
#define EVP_rc2_cfb EVP_rc2_cfb64
#define EVP_bf_cfb EVP_bf_cfb64
#define EVP_cast5_cfb EVP_cast5_cfb64
#define EVP_rc5_32_12_16_cfb EVP_rc5_32_12_16_cfb64
#define EVP_aes_128_cfb EVP_aes_128_cfb128
#define EVP_aes_192_cfb EVP_aes_192_cfb128
#define EVP_aes_256_cfb EVP_aes_256_cfb128
#define EVP_aria_128_cfb EVP_aria_128_cfb128
#define EVP_aria_192_cfb EVP_aria_192_cfb128
#define EVP_aria_256_cfb EVP_aria_256_cfb128
#define EVP_camellia_128_cfb EVP_camellia_128_cfb128
#define EVP_camellia_192_cfb EVP_camellia_192_cfb128
#define EVP_camellia_256_cfb EVP_camellia_256_cfb128

CRVN_END_C

#endif
