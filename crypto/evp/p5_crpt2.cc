/* PKCS5_PBKDF2_HMAC: PBKDF2 through the "PBKDF2" KDF for older callers. */
#include <cstring>

#include <corvane/bio.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_kdf.h>
#include <corvane/params.h>
#include <corvane/trace.h>

#include "evp_kdf_local.h"

namespace {

/* The salt and the iteration count; never the password or the key. */
void trace_inputs(const unsigned char *salt, int saltlen, int iter)
{
    // Leaves before any formatting when the category is off, so ordinary derivations pay only for
    // this test.
    if (!CRVN_trace_enabled(CRVN_TRACE_CATEGORY_PKCS5V2))
        return;
    BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_PKCS5V2);
    if (out == nullptr)
        return;
    BIO_printf(out, "Salt:");
    // Two hex digits per byte with no separator: the bytes 0x0a 0xff print as "0aff". A saltlen of
    // 0 prints an empty salt.
    for (int i = 0; i < saltlen; i++)
        BIO_printf(out, "%02x", salt[i]);
    BIO_printf(out, "\n");
    BIO_printf(out, "Iteration count %d\n", iter);
    // The channel obtained from CRVN_trace_begin has to be handed back, so nothing may return
    // between the two calls.
    CRVN_trace_end(CRVN_TRACE_CATEGORY_PKCS5V2, out);
}

}  // namespace

// Normalises the older calling style, then runs the KDF with all inputs as one parameter list.
// Returns 1 on success and 0 on failure.
int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen, int iter,
                      const EVP_MD *digest, int keylen, unsigned char *out)
{
    static const char kEmpty[] = "";
    // A null password means an empty one whatever passlen says. A length of -1 asks for strlen,
    // and other negative lengths are rejected below.
    if (pass == nullptr) {
        pass = kEmpty;
        passlen = 0;
    } else if (passlen == -1) {
        passlen = static_cast<int>(std::strlen(pass));
    }
    // A null salt is replaced only when its length is 0. With saltlen 8 it stays null and fails
    // the check below.
    if (salt == nullptr && saltlen == 0)
        salt = reinterpret_cast<const unsigned char *>(kEmpty);
    const char *mdname = EVP_MD_name(digest);
    // Lengths are checked while still signed, because the later casts to size_t would turn -1 into
    // a huge value. A null out is accepted only with keylen 0.
    if (passlen < 0 || saltlen < 0 || keylen < 0 || salt == nullptr || mdname == nullptr
        || (out == nullptr && keylen != 0)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    EVP_KDF_CTX *kctx = EVP_KDF_CTX_new(kdf);
    // The local method reference is dropped before the context is tested, so neither exit has to
    // do it.
    EVP_KDF_free(kdf);
    if (kctx == nullptr)
        return 0;
    int mode = 1;
    // The records hold addresses of mode, iter and the caller's buffers, so these must stay alive
    // until the parameters are set. The const_casts only fit the constructors' types.
    CRVN_PARAM params[] = {
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_PASSWORD, const_cast<char *>(pass),
                                          static_cast<size_t>(passlen)),
        CRVN_PARAM_construct_int(CRVN_KDF_PARAM_PKCS5, &mode),
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_SALT, const_cast<unsigned char *>(salt),
                                          static_cast<size_t>(saltlen)),
        CRVN_PARAM_construct_int(CRVN_KDF_PARAM_ITER, &iter),
        CRVN_PARAM_construct_utf8_string(CRVN_KDF_PARAM_DIGEST, const_cast<char *>(mdname), 0),
        CRVN_PARAM_construct_end(),
    };
    // Both calls must return exactly 1, and derivation is skipped if the parameters are refused.
    int rv = EVP_KDF_CTX_set_params(kctx, params) == 1
             && EVP_KDF_derive(kctx, out, static_cast<size_t>(keylen)) == 1;
    EVP_KDF_CTX_free(kctx);
    // Runs after the derivation whether or not it worked, so a failed call is traced too.
    trace_inputs(salt, saltlen, iter);
    return rv;
}

// Fetches SHA1 for the length of one call and passes all other arguments on unchanged, so the
// rules for null and -1 are the same. The fetched digest is released whatever the result.
int PKCS5_PBKDF2_HMAC_SHA1(const char *pass, int passlen, const unsigned char *salt, int saltlen, int iter,
                           int keylen, unsigned char *out)
{
    EVP_MD *sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (sha1 == nullptr)
        return 0;
    int rv = PKCS5_PBKDF2_HMAC(pass, passlen, salt, saltlen, iter, sha1, keylen, out);
    EVP_MD_free(sha1);
    return rv;
}
