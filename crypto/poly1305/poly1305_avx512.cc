/*
 * Poly1305 with AVX-512: eight interleaved accumulators, one per 64-bit
 * lane of a 512-bit register, each limb of the eight in one register.  Every
 * step multiplies all lanes by r^8 and adds the next eight blocks; at the
 * end lane j is multiplied by r^(8-j) and the lanes are added:
 *   h' = (h + m0) r^8n + m1 r^(8n-1) + ... + m(8n-1) r.
 */
#include "internal/poly1305.h"

#ifdef CRVN_POLY1305_SIMD

#include <immintrin.h>

/* GCC 12's lane-extract intrinsics pass an intentionally undefined vector
 * that its own flow analysis then reports. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace corvane {

namespace {

struct limbs {
    __m512i v[5];
};

inline __m512i mask26() { return _mm512_set1_epi64(0x3ffffff); }

/* Eight blocks as limbs, block j in lane j. */
inline limbs load_blocks(const uint8_t *in)
{
    __m512i a = _mm512_loadu_si512(in);
    __m512i b = _mm512_loadu_si512(in + 64);
    __m512i lo = _mm512_permutex2var_epi64(a, _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0), b);
    __m512i hi = _mm512_permutex2var_epi64(a, _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1), b);
    const __m512i m = mask26();
    limbs l;
    l.v[0] = _mm512_and_si512(lo, m);
    l.v[1] = _mm512_and_si512(_mm512_srli_epi64(lo, 26), m);
    l.v[2] = _mm512_and_si512(_mm512_or_si512(_mm512_srli_epi64(lo, 52), _mm512_slli_epi64(hi, 12)), m);
    l.v[3] = _mm512_and_si512(_mm512_srli_epi64(hi, 14), m);
    l.v[4] = _mm512_or_si512(_mm512_srli_epi64(hi, 40), _mm512_set1_epi64(1 << 24));
    return l;
}

/* h * r with r and 5r given limb by limb (s[0] unused); partly carried. */
inline limbs mul_carry(const limbs &h, const __m512i r[5], const __m512i s[5])
{
#define MUL(a, b) _mm512_mul_epu32(a, b)
    __m512i d0 = _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[0], r[0]), MUL(h.v[1], s[4])),
                                  _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[2], s[3]), MUL(h.v[3], s[2])),
                                                   MUL(h.v[4], s[1])));
    __m512i d1 = _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[0], r[1]), MUL(h.v[1], r[0])),
                                  _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[2], s[4]), MUL(h.v[3], s[3])),
                                                   MUL(h.v[4], s[2])));
    __m512i d2 = _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[0], r[2]), MUL(h.v[1], r[1])),
                                  _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[2], r[0]), MUL(h.v[3], s[4])),
                                                   MUL(h.v[4], s[3])));
    __m512i d3 = _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[0], r[3]), MUL(h.v[1], r[2])),
                                  _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[2], r[1]), MUL(h.v[3], r[0])),
                                                   MUL(h.v[4], s[4])));
    __m512i d4 = _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[0], r[4]), MUL(h.v[1], r[3])),
                                  _mm512_add_epi64(_mm512_add_epi64(MUL(h.v[2], r[2]), MUL(h.v[3], r[1])),
                                                   MUL(h.v[4], r[0])));
#undef MUL
    /* Two interleaved carry chains; limbs end below 2^26 plus a little. */
    const __m512i m = mask26();
    __m512i c;
    c = _mm512_srli_epi64(d0, 26), d0 = _mm512_and_si512(d0, m), d1 = _mm512_add_epi64(d1, c);
    c = _mm512_srli_epi64(d3, 26), d3 = _mm512_and_si512(d3, m), d4 = _mm512_add_epi64(d4, c);
    c = _mm512_srli_epi64(d1, 26), d1 = _mm512_and_si512(d1, m), d2 = _mm512_add_epi64(d2, c);
    c = _mm512_srli_epi64(d4, 26), d4 = _mm512_and_si512(d4, m);
    d0 = _mm512_add_epi64(d0, _mm512_add_epi64(c, _mm512_slli_epi64(c, 2)));
    c = _mm512_srli_epi64(d2, 26), d2 = _mm512_and_si512(d2, m), d3 = _mm512_add_epi64(d3, c);
    c = _mm512_srli_epi64(d0, 26), d0 = _mm512_and_si512(d0, m), d1 = _mm512_add_epi64(d1, c);
    c = _mm512_srli_epi64(d3, 26), d3 = _mm512_and_si512(d3, m), d4 = _mm512_add_epi64(d4, c);
    return {{d0, d1, d2, d3, d4}};
}

inline void add_into(limbs *h, const limbs &m)
{
    for (int k = 0; k < 5; k++)
        h->v[k] = _mm512_add_epi64(h->v[k], m.v[k]);
}

/* The sum of the eight lanes of each limb, carried back into 26-bit limbs. */
inline void store_sum(uint32_t h[5], const limbs &x)
{
    uint64_t d[5];
    for (int k = 0; k < 5; k++) {
        __m256i q = _mm256_add_epi64(_mm512_castsi512_si256(x.v[k]), _mm512_extracti64x4_epi64(x.v[k], 1));
        __m128i s = _mm_add_epi64(_mm256_castsi256_si128(q), _mm256_extracti128_si256(q, 1));
        s = _mm_add_epi64(s, _mm_unpackhi_epi64(s, s));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&d[k]), s);
    }
    d[1] += d[0] >> 26;
    d[2] += d[1] >> 26;
    d[3] += d[2] >> 26;
    d[4] += d[3] >> 26;
    uint64_t f0 = (d[0] & 0x3ffffff) + (d[4] >> 26) * 5;
    h[0] = static_cast<uint32_t>(f0 & 0x3ffffff);
    h[1] = static_cast<uint32_t>((d[1] & 0x3ffffff) + (f0 >> 26));
    h[2] = static_cast<uint32_t>(d[2] & 0x3ffffff);
    h[3] = static_cast<uint32_t>(d[3] & 0x3ffffff);
    h[4] = static_cast<uint32_t>(d[4] & 0x3ffffff);
}

}  // namespace

size_t poly1305_blocks_avx512(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept
{
    size_t groups = len / 128;
    if (groups == 0)
        return 0;
    const uint32_t(*p)[5] = ctx->rpow;
    __m512i r[5], s[5];
    for (int k = 0; k < 5; k++) {
        r[k] = _mm512_set1_epi64(p[7][k]);
        s[k] = _mm512_set1_epi64(p[7][k] * 5);
    }
    limbs h = load_blocks(in);
    for (int k = 0; k < 5; k++)
        h.v[k] = _mm512_add_epi64(h.v[k], _mm512_set_epi64(0, 0, 0, 0, 0, 0, 0, ctx->h[k]));
    for (size_t g = 1; g < groups; g++) {
        h = mul_carry(h, r, s);
        add_into(&h, load_blocks(in + 128 * g));
    }
    /* Lane j holds block j of each group: multiply it by r^(8-j). */
    for (int k = 0; k < 5; k++) {
        r[k] = _mm512_set_epi64(p[0][k], p[1][k], p[2][k], p[3][k], p[4][k], p[5][k], p[6][k], p[7][k]);
        s[k] = _mm512_add_epi64(r[k], _mm512_slli_epi64(r[k], 2));
    }
    store_sum(ctx->h, mul_carry(h, r, s));
    return groups * 128;
}

}  // namespace corvane

#endif
