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

/* Numbered controls translated to parameter records. */
#define EVP_CTRL_GET_IVLEN 0x25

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
CRVN_EXPORT int EVP_CIPHER_get_params(EVP_CIPHER *cipher, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_gettable_params(const EVP_CIPHER *cipher);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_gettable_ctx_params(const EVP_CIPHER *cipher);
CRVN_EXPORT const CRVN_PARAM *EVP_CIPHER_settable_ctx_params(const EVP_CIPHER *cipher);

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
CRVN_EXPORT int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr);
CRVN_EXPORT int EVP_CIPHER_CTX_set_key_length(EVP_CIPHER_CTX *ctx, int keylen);
CRVN_EXPORT int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX *ctx, int pad);
CRVN_EXPORT int EVP_CIPHER_CTX_key_length(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_iv_length(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_num(const EVP_CIPHER_CTX *ctx);
CRVN_EXPORT int EVP_CIPHER_CTX_set_num(EVP_CIPHER_CTX *ctx, int num);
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

CRVN_END_C

#endif
