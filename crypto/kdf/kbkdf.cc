/*
 * SP 800-108 in counter and feedback modes over a keyed PRF:
 * K(i) = PRF(K(i-1) [feedback] || [i]_r || Label || 0x00 || Context || [L]_32).
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "internal/md_bytes.h"
#include "kdf_local.h"

namespace corvane {
namespace {

// Size of the chaining buffer in kbkdf. check() refuses a larger PRF output, so a block or a
// full-length iv fits in it.
constexpr size_t kMaxPrfOut = kHashMaxSize * 4;

// With 8 bits, 255 blocks fit and 256 do not, as the counter starts at 1. A 32-bit counter needs
// no test because check() also limits the output length.
bool counter_fits(unsigned bits, size_t blocks) noexcept
{
    return bits == 32 || (uint64_t)blocks < ((uint64_t)1 << bits);
}

core_status check(const kdf_prf &prf, const kbkdf_params &p, size_t outlen) noexcept
{
    // A zero prf.size must be refused before the divisions below.
    if (kdf_bad_buffer(p.label, p.labellen) || kdf_bad_buffer(p.context, p.contextlen) ||
        kdf_bad_buffer(p.iv, p.ivlen) || prf.size == 0 || prf.size > kMaxPrfOut)
        return core_status::invalid_argument;
    if (outlen == 0)
        return core_status::invalid_key_length;
    // Only feedback mode may go without a counter, since there the previous block already makes
    // each input different.
    const bool counter_ok = p.counter_bits == 8 || p.counter_bits == 16 || p.counter_bits == 24 ||
                            p.counter_bits == 32 || (p.counter_bits == 0 && p.mode == kbkdf_mode::feedback);
    if (!counter_ok || (p.mode != kbkdf_mode::counter && p.mode != kbkdf_mode::feedback))
        return core_status::invalid_argument;
    // The iv stands in for the block before the first, so it is either absent or exactly one PRF
    // output long.
    if (p.mode == kbkdf_mode::feedback && p.ivlen != 0 && p.ivlen != prf.size)
        return core_status::invalid_seed_length;
    /* "n := ceiling(L/h); if n > 2^r - 1, then output an error" */
    const size_t blocks = outlen / prf.size + (outlen % prf.size != 0);
    // The length in bits must fit the 32-bit field, whether or not that field is used: at most
    // 536870911 bytes. This also keeps the 32-bit done in kbkdf within range.
    if ((uint64_t)outlen * 8 > 0xffffffffull || (p.counter_bits != 0 && !counter_fits(p.counter_bits, blocks)))
        return core_status::invalid_key_length;
    return core_status::ok;
}

}  // namespace

core_status kbkdf(const kdf_prf &prf, const kbkdf_params &p, unsigned char *out, size_t outlen) noexcept
{
    if (out == nullptr)
        return core_status::invalid_argument;
    core_status st = check(prf, p, outlen);
    if (st != core_status::ok)
        return st;

    unsigned char k[kMaxPrfOut], ctr[4], l[4];
    size_t klen = 0;
    // Without an iv, klen stays 0 and the first feedback input is empty.
    if (p.mode == kbkdf_mode::feedback && p.ivlen != 0) {
        std::memcpy(k, p.iv, p.ivlen);
        klen = p.ivlen;
    }
    // The encoded length is in bits: 40 bytes gives 320, stored as 00 00 01 40.
    store_be32(l, (uint32_t)(outlen * 8));
    const unsigned char zero = 0;
    const size_t ctrlen = p.counter_bits / 8;
    bool ok = true;
    for (uint32_t i = 1, done = 0; ok && done < outlen; i++) {
        store_be32(ctr, i);
        // k is fed in before final overwrites it with the new block. The counter is the last
        // ctrlen bytes of the big-endian word, so 16 bits with i = 1 gives 00 01, and a width of 0
        // adds nothing.
        ok = prf.restart(prf.ctx) && (p.mode == kbkdf_mode::counter || prf.update(prf.ctx, k, klen)) &&
             prf.update(prf.ctx, ctr + 4 - ctrlen, ctrlen) && prf.update(prf.ctx, p.label, p.labellen) &&
             (!p.use_separator || prf.update(prf.ctx, &zero, 1)) && prf.update(prf.ctx, p.context, p.contextlen) &&
             (!p.use_l || prf.update(prf.ctx, l, 4)) && prf.final(prf.ctx, k, sizeof(k));
        klen = prf.size;
        // The last block is cut to what is left: 40 bytes from a 32-byte PRF are copied as 32 and
        // then 8.
        size_t n = outlen - done < prf.size ? outlen - done : prf.size;
        if (ok)
            std::memcpy(out + done, k, n);
        done += (uint32_t)n;
    }
    // k still holds the last block, which is key material, so it is wiped on success as well.
    CRYPTO_cleanse(k, sizeof(k));
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace corvane
