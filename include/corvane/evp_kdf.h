/* Key-derivation functions of the operation layer: methods fetched from
 * providers, the contexts that run them, and the password-based routines
 * built on them. */
#ifndef CORVANE_EVP_KDF_H
#define CORVANE_EVP_KDF_H

#include <stddef.h>
#include <stdint.h>

#include <corvane/export.h>
#include <corvane/core.h>
#include <corvane/provider.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct evp_kdf_st EVP_KDF;
typedef struct evp_kdf_ctx_st EVP_KDF_CTX;
struct evp_md_st;

/* ---- methods ------------------------------------------------------------ */
CRVN_EXPORT EVP_KDF *EVP_KDF_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties);
CRVN_EXPORT int EVP_KDF_up_ref(EVP_KDF *kdf);
CRVN_EXPORT void EVP_KDF_free(EVP_KDF *kdf);
CRVN_EXPORT void EVP_KDF_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_KDF *kdf, void *arg), void *arg);
CRVN_EXPORT int EVP_KDF_is_a(const EVP_KDF *kdf, const char *name);
/* The first of the method's names. */
CRVN_EXPORT const char *EVP_KDF_name(const EVP_KDF *kdf);
CRVN_EXPORT int EVP_KDF_names_do_all(const EVP_KDF *kdf, void (*fn)(const char *name, void *data), void *data);
CRVN_EXPORT int EVP_KDF_number(const EVP_KDF *kdf);
CRVN_EXPORT const CRVN_PROVIDER *EVP_KDF_provider(const EVP_KDF *kdf);
/* 1 when the method has no parameters of its own. */
CRVN_EXPORT int EVP_KDF_get_params(EVP_KDF *kdf, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_KDF_gettable_params(const EVP_KDF *kdf);
CRVN_EXPORT const CRVN_PARAM *EVP_KDF_gettable_ctx_params(const EVP_KDF *kdf);
CRVN_EXPORT const CRVN_PARAM *EVP_KDF_settable_ctx_params(const EVP_KDF *kdf);

/* ---- contexts ----------------------------------------------------------- */
/* NULL, raising nothing, for a NULL method. */
CRVN_EXPORT EVP_KDF_CTX *EVP_KDF_CTX_new(EVP_KDF *kdf);
CRVN_EXPORT EVP_KDF_CTX *EVP_KDF_CTX_dup(const EVP_KDF_CTX *src);
CRVN_EXPORT void EVP_KDF_CTX_free(EVP_KDF_CTX *ctx);
CRVN_EXPORT EVP_KDF *EVP_KDF_CTX_kdf(EVP_KDF_CTX *ctx);
/* Returns the context to its state just after creation. */
CRVN_EXPORT void EVP_KDF_CTX_reset(EVP_KDF_CTX *ctx);
/* The output size: the largest size_t when the output is unbounded, 0 when unknown. */
CRVN_EXPORT size_t EVP_KDF_CTX_get_kdf_size(EVP_KDF_CTX *ctx);
CRVN_EXPORT int EVP_KDF_derive(EVP_KDF_CTX *ctx, unsigned char *key, size_t keylen);
CRVN_EXPORT int EVP_KDF_CTX_get_params(EVP_KDF_CTX *ctx, CRVN_PARAM params[]);
CRVN_EXPORT int EVP_KDF_CTX_set_params(EVP_KDF_CTX *ctx, const CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_KDF_CTX_gettable_params(EVP_KDF_CTX *ctx);
CRVN_EXPORT const CRVN_PARAM *EVP_KDF_CTX_settable_params(EVP_KDF_CTX *ctx);

/* ---- password-based key derivation ------------------------------------- */
/*
 * PBKDF2 with HMAC over digest, without the lower bounds on salt, key and
 * iteration count.  A NULL pass counts as empty and passlen -1 means its
 * string length; a NULL salt of length 0 is the empty salt.
 */
CRVN_EXPORT int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen, int iter,
                                  const struct evp_md_st *digest, int keylen, unsigned char *out);
CRVN_EXPORT int PKCS5_PBKDF2_HMAC_SHA1(const char *pass, int passlen, const unsigned char *salt, int saltlen,
                                       int iter, int keylen, unsigned char *out);

/* scrypt of RFC 7914; maxmem 0 allows 32 MiB. */
#define EVP_PBE_SCRYPT_DEFAULT_MAXMEM ((uint64_t)0x2000000)
CRVN_EXPORT int EVP_PBE_scrypt(const char *pass, size_t passlen, const unsigned char *salt, size_t saltlen,
                               uint64_t N, uint64_t r, uint64_t p, uint64_t maxmem, unsigned char *key,
                               size_t keylen);

CRVN_END_C

#endif
