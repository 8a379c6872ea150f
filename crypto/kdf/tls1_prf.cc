/*
 * The TLS 1.0-1.2 PRF.  P_hash(secret, seed) = HMAC(secret, A(1) || seed) ||
 * HMAC(secret, A(2) || seed) || ... with A(0) = seed and A(i) = HMAC(secret,
 * A(i-1)).  TLS 1.0 and 1.1 split the secret into halves and XOR P_MD5 of
 * the first with P_SHA1 of the second.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "kdf_local.h"

namespace corvane {
namespace {

/* XORs P_hash into out when `xor_in`, otherwise writes it. */
bool p_hash(const hash_core *md, const unsigned char *secret, size_t secretlen, const unsigned char *seed,
            size_t seedlen, unsigned char *out, size_t outlen, bool xor_in) noexcept
{
    hmac_ctx c{};
    unsigned char a[kHashMaxSize], block[kHashMaxSize];
    const size_t hl = md->md_size;
    bool ok = hmac_init(&c, md, secret, secretlen) && hmac_update(&c, seed, seedlen) &&
              hmac_final(&c, a, sizeof(a), nullptr);
    for (size_t done = 0; ok && done < outlen;) {
        ok = hmac_restart(&c) && hmac_update(&c, a, hl) && hmac_update(&c, seed, seedlen) &&
             hmac_final(&c, block, sizeof(block), nullptr);
        if (!ok)
            break;
        size_t n = outlen - done < hl ? outlen - done : hl;
        for (size_t i = 0; i < n; i++)
            out[done + i] = xor_in ? (unsigned char)(out[done + i] ^ block[i]) : block[i];
        done += n;
        if (done < outlen)
            ok = hmac_restart(&c) && hmac_update(&c, a, hl) && hmac_final(&c, a, sizeof(a), nullptr);
    }
    hmac_cleanup(&c);
    CRYPTO_cleanse(a, sizeof(a));
    CRYPTO_cleanse(block, sizeof(block));
    return ok;
}

}  // namespace

core_status tls1_prf(const hash_core *md, const unsigned char *secret, size_t secretlen, const unsigned char *seed,
                     size_t seedlen, unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || kdf_bad_buffer(secret, secretlen) || kdf_bad_buffer(seed, seedlen) || out == nullptr)
        return core_status::invalid_argument;
    if (outlen == 0)
        return core_status::invalid_key_length;
    bool ok;
    if (md == hash_core_md5_sha1()) {
        /* "L_S1 = L_S2 = ceil(L_S / 2)": the halves share the middle byte
         * of an odd-length secret. */
        const size_t half = secretlen / 2 + (secretlen & 1);
        ok = p_hash(hash_core_md5(), secret, half, seed, seedlen, out, outlen, false) &&
             p_hash(hash_core_sha1(), secret + secretlen - half, half, seed, seedlen, out, outlen, true);
    } else {
        ok = p_hash(md, secret, secretlen, seed, seedlen, out, outlen, false);
    }
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace corvane
