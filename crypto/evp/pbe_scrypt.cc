/* EVP_PBE_scrypt: scrypt through the "SCRYPT" KDF for older callers. */
#include <cstdint>

#include <corvane/err.h>
#include <corvane/evp_kdf.h>
#include <corvane/evperr.h>
#include <corvane/params.h>

#include "evp_kdf_local.h"

// Derives keylen bytes into key by packing the scrypt inputs into one parameter list and running
// the KDF on it. Range checks and defaults come first, then fetch, set and derive, and the KDF
// context is freed on both outcomes. Returns 1 on success and 0 on failure.
int EVP_PBE_scrypt(const char *pass, size_t passlen, const unsigned char *salt, size_t saltlen, uint64_t N,
                   uint64_t r, uint64_t p, uint64_t maxmem, unsigned char *key, size_t keylen)
{
    static const unsigned char kEmpty[] = "";
    // Only r and p are limited to 32 bits here; N goes to the KDF with its full 64-bit range.
    if (r > UINT32_MAX || p > UINT32_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_PARAMETER_TOO_LARGE);
        return 0;
    }
    // A null password, like a null salt below, becomes an empty one and its length is forced to 0,
    // so a stray length cannot read past the one-byte buffer.
    if (pass == nullptr) {
        pass = reinterpret_cast<const char *>(kEmpty);
        passlen = 0;
    }
    if (salt == nullptr) {
        salt = kEmpty;
        saltlen = 0;
    }
    // Zero selects the default memory limit rather than no limit.
    if (maxmem == 0)
        maxmem = EVP_PBE_SCRYPT_DEFAULT_MAXMEM;
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    EVP_KDF_CTX *kctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (kctx == nullptr)
        return 0;
    CRVN_PARAM params[] = {
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_PASSWORD, const_cast<char *>(pass), passlen),
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_SALT, const_cast<unsigned char *>(salt), saltlen),
        CRVN_PARAM_construct_uint64(CRVN_KDF_PARAM_SCRYPT_N, &N),
        CRVN_PARAM_construct_uint64(CRVN_KDF_PARAM_SCRYPT_R, &r),
        CRVN_PARAM_construct_uint64(CRVN_KDF_PARAM_SCRYPT_P, &p),
        CRVN_PARAM_construct_uint64(CRVN_KDF_PARAM_SCRYPT_MAXMEM, &maxmem),
        CRVN_PARAM_construct_end(),
    };
    int rv = EVP_KDF_CTX_set_params(kctx, params) == 1 && EVP_KDF_derive(kctx, key, keylen) == 1;
    EVP_KDF_CTX_free(kctx);
    return rv;
}
