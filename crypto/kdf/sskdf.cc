/*
 * The one-step KDF of SP 800-56C (hash and MAC forms) and the ANSI X9.63
 * KDF, which differs from the hash form only in where the counter goes.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "internal/md_bytes.h"
#include "kdf_local.h"

namespace corvane {
namespace {

// Lengths in bytes of the all-zero key that sskdf_kmac uses when the caller gives no salt.
constexpr size_t kKmac128DefaultSalt = 164;
constexpr size_t kKmac256DefaultSalt = 132;

// An empty z or info passes, but a zero outlen is an error here, unlike in sshkdf. The loops below
// count output in a uint32_t, so the limit on outlen must stay within 32 bits.
core_status check_lengths(size_t zlen, size_t infolen, size_t outlen) noexcept
{
    if (outlen == 0 || zlen > kSskdfMaxInput || infolen > kSskdfMaxInput || outlen > kSskdfMaxInput)
        return core_status::bad_length;
    return core_status::ok;
}

/* out = H(a || b || c) for counter = 1, 2, ...; the counter is one of the
 * pieces, chosen by `counter_first`. */
core_status hash_counter_kdf(const hash_core *md, bool counter_first, const unsigned char *z, size_t zlen,
                             const unsigned char *info, size_t infolen, unsigned char *out, size_t outlen) noexcept
{
    // out may not be null whatever outlen is, since check_lengths refuses an empty output anyway.
    if (md == nullptr || kdf_bad_buffer(z, zlen) || kdf_bad_buffer(info, infolen) || out == nullptr)
        return core_status::invalid_argument;
    core_status st = check_lengths(zlen, infolen, outlen);
    if (st != core_status::ok)
        return st;
    unsigned char digest[kHashMaxSize], ctr[4];
    bool ok = true;
    // The counter starts at 1, not 0. With a 32-byte digest and outlen 80, counters 1, 2 and 3
    // yield 32, 32 and 16 bytes.
    for (uint32_t i = 1, done = 0; ok && done < outlen; i++) {
        store_be32(ctr, i);
        ok = counter_first ? hash_digest(md, digest, ctr, 4, z, zlen, info, infolen)
                           : hash_digest(md, digest, z, zlen, ctr, 4, info, infolen);
        size_t n = outlen - done < md->md_size ? outlen - done : md->md_size;
        // After a failed hash the digest is not copied out; done still advances, but the loop ends
        // on ok.
        if (ok)
            std::memcpy(out + done, digest, n);
        done += (uint32_t)n;
    }
    CRYPTO_cleanse(digest, sizeof(digest));
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

}  // namespace

core_status sskdf_hash(const hash_core *md, const unsigned char *z, size_t zlen, const unsigned char *info,
                       size_t infolen, unsigned char *out, size_t outlen) noexcept
{
    return hash_counter_kdf(md, true, z, zlen, info, infolen, out, outlen);
}

core_status x963kdf(const hash_core *md, const unsigned char *z, size_t zlen, const unsigned char *info,
                    size_t infolen, unsigned char *out, size_t outlen) noexcept
{
    return hash_counter_kdf(md, false, z, zlen, info, infolen, out, outlen);
}

// Runs the counter-first construction over a PRF that the caller has already keyed. The caller
// also keeps ownership of the context: nothing here cleans it up, so sskdf_hmac and sskdf_kmac do
// that after the call.
core_status sskdf_mac(const kdf_prf &prf, const unsigned char *z, size_t zlen, const unsigned char *info,
                      size_t infolen, unsigned char *out, size_t outlen) noexcept
{
    // A zero prf.size would keep done from advancing and the loop from ending; the upper bound
    // keeps the copies inside block.
    if (kdf_bad_buffer(z, zlen) || kdf_bad_buffer(info, infolen) || out == nullptr || prf.size == 0 ||
        prf.size > kHashMaxSize * 4)
        return core_status::invalid_argument;
    core_status st = check_lengths(zlen, infolen, outlen);
    if (st != core_status::ok)
        return st;
    // Four times the largest digest, because a KMAC output length is chosen by the caller;
    // sskdf_kmac holds maclen to the same bound.
    unsigned char block[kHashMaxSize * 4], ctr[4];
    bool ok = true;
    for (uint32_t i = 1, done = 0; ok && done < outlen; i++) {
        store_be32(ctr, i);
        // The restart returns the PRF to its keyed starting state, so each block covers just its
        // own counter, z and info, and nothing from the block before.
        ok = prf.restart(prf.ctx) && prf.update(prf.ctx, ctr, 4) && prf.update(prf.ctx, z, zlen) &&
             prf.update(prf.ctx, info, infolen) && prf.final(prf.ctx, block, sizeof(block));
        // With a prf.size of 20 and outlen 48, the passes copy 20, 20 and 8 bytes.
        size_t n = outlen - done < prf.size ? outlen - done : prf.size;
        if (ok)
            std::memcpy(out + done, block, n);
        done += (uint32_t)n;
    }
    CRYPTO_cleanse(block, sizeof(block));
    return kdf_fail(out, outlen, ok ? core_status::ok : core_status::digest_failure);
}

// The salt is the HMAC key, while the secret z is part of the message.
core_status sskdf_hmac(const hash_core *md, const unsigned char *salt, size_t saltlen, const unsigned char *z,
                       size_t zlen, const unsigned char *info, size_t infolen, unsigned char *out,
                       size_t outlen) noexcept
{
    if (md == nullptr || kdf_bad_buffer(salt, saltlen))
        return core_status::invalid_argument;
    /* Without a salt the key is the digest size of zeros. */
    static const unsigned char zeros[kHashMaxSize] = {0};
    hmac_ctx c{};
    // saltlen decides, not the pointer: a non-null salt of length zero also selects the zero key.
    core_status st = hmac_init(&c, md, saltlen != 0 ? salt : zeros, saltlen != 0 ? saltlen : md->md_size)
                         ? sskdf_mac(kdf_prf_hmac(&c), z, zlen, info, infolen, out, outlen)
                         : core_status::digest_failure;
    // Reached on failure as well as success, which is why c starts out zeroed.
    hmac_cleanup(&c);
    return st;
}

core_status sskdf_kmac(size_t bitlen, size_t maclen, const unsigned char *salt, size_t saltlen,
                       const unsigned char *z, size_t zlen, const unsigned char *info, size_t infolen,
                       unsigned char *out, size_t outlen) noexcept
{
    // Sized for the longer of the two defaults, 164 bytes, so the 132-byte case reads a prefix of
    // it.
    static const unsigned char zeros[kKmac128DefaultSalt] = {0};
    static const unsigned char custom[] = {'K', 'D', 'F'};
    kmac_ctx c;
    if (!kmac_new(&c, bitlen) || kdf_bad_buffer(salt, saltlen) || maclen == 0 || maclen > kHashMaxSize * 4)
        return core_status::invalid_argument;
    const size_t dflt = bitlen == 128 ? kKmac128DefaultSalt : kKmac256DefaultSalt;
    core_status st = kmac_set_key(&c, saltlen != 0 ? salt : zeros, saltlen != 0 ? saltlen : dflt);
    if (st == core_status::ok)
        st = kmac_set_custom(&c, custom, sizeof(custom));
    // Must precede kdf_prf_kmac, which copies the size. KMAC also hashes its output length, so
    // another maclen changes the whole derived key, not just where the blocks are cut.
    if (st == core_status::ok)
        st = kmac_set_size(&c, maclen);
    if (st == core_status::ok)
        st = sskdf_mac(kdf_prf_kmac(&c), z, zlen, info, infolen, out, outlen);
    kmac_cleanup(&c);
    return st;
}

}  // namespace corvane
