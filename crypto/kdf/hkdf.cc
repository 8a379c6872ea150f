/* HKDF (RFC 5869): extract a pseudorandom key, expand it block by block. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"

namespace corvane {

// The salt is the HMAC key and the input key is the message, so the two pairs must not be swapped.
// prklen must equal the digest size exactly, and a null pointer is accepted only with a zero
// length.
core_status hkdf_extract(const hash_core *md, const unsigned char *salt, size_t saltlen, const unsigned char *key,
                         size_t keylen, unsigned char *prk, size_t prklen) noexcept
{
    if (md == nullptr || prklen != md->md_size || (salt == nullptr && saltlen != 0) ||
        (key == nullptr && keylen != 0))
        return core_status::invalid_argument;
    /* "if not provided, [salt] is set to a string of HashLen zeros": the
     * HMAC key pads with zeros anyway, so an empty key is the same. */
    return hmac_oneshot(md, salt, saltlen, key, keylen, prk, prklen, nullptr) ? core_status::ok
                                                                              : core_status::digest_failure;
}

// Each block is the HMAC under prk of the previous block, info and a one-byte counter starting at
// 1; the blocks are joined and the last one is cut to fit.
core_status hkdf_expand(const hash_core *md, const unsigned char *prk, size_t prklen, const unsigned char *info,
                        size_t infolen, unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || out == nullptr || (prk == nullptr && prklen != 0) || (info == nullptr && infolen != 0))
        return core_status::invalid_argument;
    const size_t hl = md->md_size;
    /* "L <= 255*HashLen" */
    if (outlen == 0 || outlen / hl + (outlen % hl != 0) > 255)
        return core_status::invalid_key_length;

    hmac_ctx c{};
    unsigned char t[kHashMaxSize];
    // A zero tlen makes the previous block empty for the first round.
    size_t tlen = 0, done = 0;
    bool ok = hmac_init(&c, md, prk, prklen);
    // The limit of 255 blocks keeps this one-byte counter from repeating a value within one
    // output. With a 32-byte digest that is 8160 bytes.
    for (unsigned char i = 1; ok && done < outlen; i++) {
        ok = hmac_restart(&c) && hmac_update(&c, t, tlen) && hmac_update(&c, info, infolen) &&
             hmac_update(&c, &i, 1) && hmac_final(&c, t, sizeof(t), &tlen);
        if (ok) {
            // For outlen 42 and a 32-byte digest, the first round copies 32 bytes and the second
            // 10.
            size_t n = outlen - done < hl ? outlen - done : hl;
            std::memcpy(out + done, t, n);
            done += n;
        }
    }
    hmac_cleanup(&c);
    CRYPTO_cleanse(t, sizeof(t));
    if (!ok) {
        // Earlier rounds may already have written output, so a failure wipes the whole buffer.
        CRYPTO_cleanse(out, outlen);
        return core_status::digest_failure;
    }
    return core_status::ok;
}

core_status hkdf(const hash_core *md, hkdf_mode mode, const unsigned char *salt, size_t saltlen,
                 const unsigned char *key, size_t keylen, const unsigned char *info, size_t infolen,
                 unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || out == nullptr)
        return core_status::invalid_argument;
    if (outlen == 0)
        return core_status::invalid_key_length;
    switch (mode) {
    case hkdf_mode::extract_only:
        // Checked here to report the buffer size; hkdf_extract would return invalid_argument for
        // the same mismatch.
        if (outlen != md->md_size)
            return core_status::wrong_output_buffer_size;
        return hkdf_extract(md, salt, saltlen, key, keylen, out, outlen);
    case hkdf_mode::expand_only:
        // In this mode the caller's key is itself the pseudorandom key, and the salt is ignored.
        return hkdf_expand(md, key, keylen, info, infolen, out, outlen);
    case hkdf_mode::extract_and_expand: {
        unsigned char prk[kHashMaxSize];
        core_status st = hkdf_extract(md, salt, saltlen, key, keylen, prk, md->md_size);
        if (st == core_status::ok)
            st = hkdf_expand(md, prk, md->md_size, info, infolen, out, outlen);
        // The intermediate key is wiped whether or not the expansion succeeded.
        CRYPTO_cleanse(prk, sizeof(prk));
        return st;
    }
    }
    // Reached only when mode holds none of the three values.
    return core_status::invalid_argument;
}

}  // namespace corvane
