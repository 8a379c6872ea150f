/*
 * PBKDF2 (RFC 8018) with HMAC.  The password is absorbed once into the
 * inner and outer HMAC states; every iterate then starts from copies of
 * them.  For Merkle-Damgard hashes the iterate's inner and outer messages
 * are exactly one padded block each, so the loop drives the compression
 * function on two prepared blocks instead of the buffering update.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/kdf_cores.h"
#include "internal/md_bytes.h"

namespace corvane {
namespace {

/* One padded block holding a digest-sized message after one key block:
 * message || 0x80 || zeros || bit length of (block + digest). */
void prepare_block(unsigned char *blk, const hash_core *md) noexcept
{
    const size_t B = md->block_size, L = md->md->length_bytes;
    std::memset(blk, 0, B);
    blk[md->md_size] = 0x80;
    const uint64_t bits = (uint64_t)(B + md->md_size) * 8;
    for (unsigned i = 0; i < 8; i++) {
        unsigned char b = (unsigned char)(bits >> (8 * i));
        if (md->md->length_big_endian)
            blk[B - 1 - i] = b;
        else
            blk[B - L + i] = b;
    }
}

bool fast_path_fits(const hash_core *md) noexcept
{
    return md->md != nullptr && md->copy == nullptr && md->md_size + 1 + md->md->length_bytes <= md->block_size;
}

/* T ^= U_2 ^ ... ^ U_iter, with U_1 already in `u` and T. */
void iterate_blocks(const hmac_ctx *c, unsigned char *u, unsigned char *t, uint64_t iter) noexcept
{
    const hash_core *md = c->md;
    const hash_core_md *m = md->md;
    const size_t hl = md->md_size;
    unsigned char ib[kHashMaxBlock], ob[kHashMaxBlock];
    prepare_block(ib, md);
    prepare_block(ob, md);
    hash_state w;
    std::memcpy(ib, u, hl);
    for (uint64_t j = 1; j < iter; j++) {
        std::memcpy(w.b, c->inner.b, md->state_size);
        m->compress(w.b, ib, 1);
        m->serialize(w.b, ob);
        std::memcpy(w.b, c->outer.b, md->state_size);
        m->compress(w.b, ob, 1);
        m->serialize(w.b, ib);
        for (size_t i = 0; i < hl; i++)
            t[i] ^= ib[i];
    }
    CRYPTO_cleanse(ib, sizeof(ib));
    CRYPTO_cleanse(ob, sizeof(ob));
    CRYPTO_cleanse(w.b, md->state_size);
}

bool iterate_hmac(hmac_ctx *c, unsigned char *u, unsigned char *t, uint64_t iter) noexcept
{
    const size_t hl = c->md->md_size;
    for (uint64_t j = 1; j < iter; j++) {
        if (!hmac_restart(c) || !hmac_update(c, u, hl) || !hmac_final(c, u, hl, nullptr))
            return false;
        for (size_t i = 0; i < hl; i++)
            t[i] ^= u[i];
    }
    return true;
}

core_status check(const hash_core *md, size_t saltlen, uint64_t iter, bool lower_bound_checks,
                  size_t outlen) noexcept
{
    /* "If dkLen > (2^32 - 1) * hLen, output "derived key too long"" */
    if ((uint64_t)(outlen / md->md_size) >= 0xffffffffull)
        return core_status::invalid_key_len;
    if (lower_bound_checks) {
        if ((uint64_t)outlen * 8 < kPbkdf2MinKeyBits)
            return core_status::invalid_key_len;
        if (saltlen < kPbkdf2MinSalt)
            return core_status::invalid_salt_length;
        if (iter < kPbkdf2MinIterations)
            return core_status::invalid_iteration_count;
    }
    if (iter < 1)
        return core_status::invalid_iteration_count;
    return core_status::ok;
}

}  // namespace

core_status pbkdf2(const hash_core *md, const unsigned char *pass, size_t passlen, const unsigned char *salt,
                   size_t saltlen, uint64_t iter, bool lower_bound_checks, unsigned char *out, size_t outlen) noexcept
{
    if (md == nullptr || (out == nullptr && outlen != 0) || (pass == nullptr && passlen != 0) ||
        (salt == nullptr && saltlen != 0))
        return core_status::invalid_argument;
    core_status st = check(md, saltlen, iter, lower_bound_checks, outlen);
    if (st != core_status::ok)
        return st;

    const size_t hl = md->md_size;
    const bool fast = fast_path_fits(md);
    hmac_ctx c{};
    unsigned char u[kHashMaxSize], t[kHashMaxSize];
    bool ok = hmac_init(&c, md, pass, passlen);
    for (uint32_t i = 1; ok && (size_t)(i - 1) * hl < outlen; i++) {
        unsigned char ctr[4];
        store_be32(ctr, i);
        ok = hmac_restart(&c) && hmac_update(&c, salt, saltlen) && hmac_update(&c, ctr, 4) &&
             hmac_final(&c, u, sizeof(u), nullptr);
        if (!ok)
            break;
        std::memcpy(t, u, hl);
        if (fast)
            iterate_blocks(&c, u, t, iter);
        else
            ok = iterate_hmac(&c, u, t, iter);
        size_t off = (size_t)(i - 1) * hl, n = outlen - off < hl ? outlen - off : hl;
        std::memcpy(out + off, t, n);
    }
    hmac_cleanup(&c);
    CRYPTO_cleanse(u, sizeof(u));
    CRYPTO_cleanse(t, sizeof(t));
    if (!ok) {
        CRYPTO_cleanse(out, outlen);
        return core_status::digest_failure;
    }
    return core_status::ok;
}

}  // namespace corvane
