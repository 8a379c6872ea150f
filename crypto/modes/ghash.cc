/*
 * GHASH: the kernel choice and the portable kernel.
 *
 * The portable kernel multiplies without tables.  A carry-less product of
 * two 64-bit words is built from ordinary integer products of the words
 * with all but every fourth bit masked off: in each such product a result
 * bit collects at most 15 one-bit terms below bit 60, so the sums never
 * carry into the next bit of the same class, and the lowest bit of each
 * 4-bit slot is the exclusive-or of its terms.  The upper half of the
 * product comes from the same routine over the bit-reversed operands.
 *
 * Field elements are 128-bit integers whose bit 127 is the first bit of the
 * block (the block read big-endian), so that multiplying by x is a right
 * shift; a product of two such integers is the true product shifted right by
 * one bit, which the reduction puts back.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/cpuid_ext.h"
#include "internal/cryptlib.h"
#include "internal/ghash.h"

namespace corvane {

namespace {

struct u128 {
    uint64_t lo, hi;
};

inline uint64_t load_be64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; i++)
        v = (v << 8) | p[i];
    return v;
}

inline void store_be64(uint8_t *p, uint64_t v)
{
    for (int i = 7; i >= 0; i--) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

inline uint64_t load_le64(const uint8_t *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | p[i];
    return v;
}

inline void store_le64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

/* The block as a field element (bit 127 = first bit). */
inline u128 load_block(const uint8_t *p) { return {load_be64(p + 8), load_be64(p)}; }

inline void store_block(uint8_t *p, u128 v)
{
    store_be64(p, v.hi);
    store_be64(p + 8, v.lo);
}

/* Low 64 bits of the carry-less product. */
inline uint64_t bmul64(uint64_t x, uint64_t y)
{
    constexpr uint64_t m0 = 0x1111111111111111, m1 = 0x2222222222222222;
    constexpr uint64_t m2 = 0x4444444444444444, m3 = 0x8888888888888888;
    uint64_t x0 = x & m0, x1 = x & m1, x2 = x & m2, x3 = x & m3;
    uint64_t y0 = y & m0, y1 = y & m1, y2 = y & m2, y3 = y & m3;
    uint64_t z0 = (x0 * y0) ^ (x1 * y3) ^ (x2 * y2) ^ (x3 * y1);
    uint64_t z1 = (x0 * y1) ^ (x1 * y0) ^ (x2 * y3) ^ (x3 * y2);
    uint64_t z2 = (x0 * y2) ^ (x1 * y1) ^ (x2 * y0) ^ (x3 * y3);
    uint64_t z3 = (x0 * y3) ^ (x1 * y2) ^ (x2 * y1) ^ (x3 * y0);
    return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

inline uint64_t rev64(uint64_t x)
{
    x = ((x & 0x5555555555555555) << 1) | ((x >> 1) & 0x5555555555555555);
    x = ((x & 0x3333333333333333) << 2) | ((x >> 2) & 0x3333333333333333);
    x = ((x & 0x0F0F0F0F0F0F0F0F) << 4) | ((x >> 4) & 0x0F0F0F0F0F0F0F0F);
    x = ((x & 0x00FF00FF00FF00FF) << 8) | ((x >> 8) & 0x00FF00FF00FF00FF);
    x = ((x & 0x0000FFFF0000FFFF) << 16) | ((x >> 16) & 0x0000FFFF0000FFFF);
    return (x << 32) | (x >> 32);
}

/* The full 128-bit carry-less product of two words. */
inline u128 clmul64(uint64_t x, uint64_t y)
{
    uint64_t lo = bmul64(x, y);
    uint64_t hi = rev64(bmul64(rev64(x), rev64(y))) >> 1;
    return {lo, hi};
}

/* a * b in the field, Karatsuba over the two halves. */
u128 gf_mul(u128 a, u128 b)
{
    u128 l = clmul64(a.lo, b.lo);
    u128 h = clmul64(a.hi, b.hi);
    u128 m = clmul64(a.lo ^ a.hi, b.lo ^ b.hi);
    m.lo ^= l.lo ^ h.lo;
    m.hi ^= l.hi ^ h.hi;
    /* The 256-bit product d3:d2:d1:d0, then shifted left by one bit. */
    uint64_t d0 = l.lo, d1 = l.hi ^ m.lo, d2 = h.lo ^ m.hi, d3 = h.hi;
    d3 = (d3 << 1) | (d2 >> 63);
    d2 = (d2 << 1) | (d1 >> 63);
    d1 = (d1 << 1) | (d0 >> 63);
    d0 <<= 1;
    /* Fold the low half (the terms of degree 128 and up) into the high half:
     * x^128 = x^7 + x^2 + x + 1, where multiplying by x^k is a right shift. */
    d1 ^= (d0 << 63) ^ (d0 << 62) ^ (d0 << 57);
    uint64_t lo = d2 ^ d0 ^ (d0 >> 1) ^ (d1 << 63) ^ (d0 >> 2) ^ (d1 << 62) ^ (d0 >> 7) ^ (d1 << 57);
    uint64_t hi = d3 ^ d1 ^ (d1 >> 1) ^ (d1 >> 2) ^ (d1 >> 7);
    return {lo, hi};
}

u128 key_h(const ghash_key *key) { return {load_le64(key->htab[15]), load_le64(key->htab[15] + 8)}; }

}  // namespace

void ghash_init_portable(ghash_key *key, const uint8_t h[16]) noexcept
{
    std::memset(key->htab, 0, sizeof key->htab);
    std::memset(key->hkar, 0, sizeof key->hkar);
    u128 v = load_block(h);
    store_le64(key->htab[15], v.lo);
    store_le64(key->htab[15] + 8, v.hi);
}

void ghash_gmult_portable(uint8_t xi[16], const ghash_key *key) noexcept
{
    store_block(xi, gf_mul(load_block(xi), key_h(key)));
}

void ghash_blocks_portable(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept
{
    u128 h = key_h(key);
    u128 x = load_block(xi);
    for (; len >= 16; len -= 16, in += 16) {
        u128 c = load_block(in);
        x.lo ^= c.lo;
        x.hi ^= c.hi;
        x = gf_mul(x, h);
    }
    store_block(xi, x);
}

bool cpu_has_vpclmul512() noexcept
{
    return (ia32cap[2] & IA32CAP2_AVX512_FBWVL) == IA32CAP2_AVX512_FBWVL &&
           (cpuid_leaf7_ecx() & CPUID7_ECX_VPCLMULQDQ) != 0;
}

ghash_kernel ghash_kernel_available() noexcept
{
#ifdef CRVN_GHASH_CLMUL
    /* Word 1 is leaf 1 ECX: bit 1 is PCLMULQDQ, bit 9 SSSE3 (the byte swaps). */
    constexpr unsigned int pclmul = (1u << 1) | (1u << 9);
    if ((ia32cap[1] & pclmul) == pclmul)
        return cpu_has_vpclmul512() ? ghash_kernel::vpclmul : ghash_kernel::pclmul;
#endif
    return ghash_kernel::portable;
}

void ghash_init(ghash_key *key, const uint8_t h[16]) noexcept
{
    key->kernel = ghash_kernel_available();
    switch (key->kernel) {
#ifdef CRVN_GHASH_CLMUL
    case ghash_kernel::vpclmul:
        ghash_init_pclmul(key, h);
        key->gmult = ghash_gmult_pclmul;
        key->ghash = ghash_blocks_vpclmul;
        return;
    case ghash_kernel::pclmul:
        ghash_init_pclmul(key, h);
        key->gmult = ghash_gmult_pclmul;
        key->ghash = ghash_blocks_pclmul;
        return;
#endif
    default:
        ghash_init_portable(key, h);
        key->gmult = ghash_gmult_portable;
        key->ghash = ghash_blocks_portable;
        key->kernel = ghash_kernel::portable;
        return;
    }
}

void ghash_cleanse(ghash_key *key) noexcept
{
    CRYPTO_cleanse(key->htab, sizeof key->htab);
    CRYPTO_cleanse(key->hkar, sizeof key->hkar);
}

}  // namespace corvane
