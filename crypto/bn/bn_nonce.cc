/*
 * The hedged private nonce for DSA-style signatures: SHA-512 over the
 * private key, the message and fresh private random bytes, so that a weak
 * generator alone cannot repeat a nonce, and a repeated message alone
 * cannot either.
 */
#include <cstdint>
#include <cstring>

#include <corvane/evp.h>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace {

constexpr int kKeyBytes = 96;
constexpr int kRandomBytes = 64;
constexpr int kBlock = 64; /* SHA-512 output */

}  // namespace

extern "C" int BN_generate_dsa_nonce(BIGNUM *out, const BIGNUM *range, const BIGNUM *priv,
                                     const unsigned char *message, size_t message_len, BN_CTX *ctx)
{
    if (out == nullptr || range == nullptr || priv == nullptr || ctx == nullptr
        || (message == nullptr && message_len != 0)) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    unsigned char key[kKeyBytes];
    if (BN_bn2binpad(priv, key, sizeof(key)) < 0) {
        ERR_raise(ERR_LIB_BN, BN_R_PRIVATE_KEY_TOO_LARGE);
        return 0;
    }
    CRVN_LIB_CTX *libctx = corvane::bn_get_libctx(ctx);
    EVP_MD *md = EVP_MD_fetch(libctx, "SHA512", nullptr);
    if (md == nullptr) {
        CRYPTO_cleanse(key, sizeof(key));
        ERR_raise(ERR_LIB_BN, BN_R_NO_SUITABLE_DIGEST);
        return 0;
    }
    const size_t need = static_cast<size_t>((BN_num_bits(range) + 7) / 8) + 8;
    const size_t blocks = (need + kBlock - 1) / kBlock;
    auto *k_bytes = static_cast<unsigned char *>(CRVN_secure_malloc(blocks * kBlock));
    EVP_MD_CTX *mdctx = EVP_MD_CTX_new();
    unsigned char random[kRandomBytes];
    int ret = 0;
    if (k_bytes == nullptr || mdctx == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        goto end;
    }
    for (size_t done = 0; done < need; done += kBlock) {
        /* The count of bytes produced so far, in native order, keeps the blocks distinct. */
        const uint32_t counter = static_cast<uint32_t>(done);
        if (!crvn_bn_get_rand_source()(libctx, 1, random, sizeof(random), 0)
            || !EVP_DigestInit_ex(mdctx, md, nullptr) || !EVP_DigestUpdate(mdctx, &counter, sizeof(counter))
            || !EVP_DigestUpdate(mdctx, key, sizeof(key))
            || (message_len > 0 && !EVP_DigestUpdate(mdctx, message, message_len))
            || !EVP_DigestUpdate(mdctx, random, sizeof(random))
            || !EVP_DigestFinal_ex(mdctx, k_bytes + done, nullptr))
            goto end;
    }
    if (BN_bin2bn(k_bytes, static_cast<int>(need), out) == nullptr || !BN_mod(out, out, range, ctx))
        goto end;
    ret = 1;
end:
    EVP_MD_CTX_free(mdctx);
    EVP_MD_free(md);
    CRVN_secure_clear_free(k_bytes, blocks * kBlock);
    CRYPTO_cleanse(key, sizeof(key));
    CRYPTO_cleanse(random, sizeof(random));
    return ret;
}
