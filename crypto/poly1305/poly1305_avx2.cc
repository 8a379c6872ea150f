/*
 * Poly1305 with AVX2: four interleaved accumulators, one per 64-bit lane,
 * each limb of the four in one register.  Every step multiplies all lanes by
 * r^4 and adds the next four blocks; at the end lane j is multiplied by the
 * power that puts its blocks in place and the lanes are added:
 *   h' = (h + m0) r^4n + m1 r^(4n-1) + ... + m(4n-1) r.
 */
#include "internal/poly1305.h"

#ifdef CRVN_POLY1305_SIMD

#include <immintrin.h>

namespace corvane {

namespace {

struct limbs {
    __m256i v[5];
};

inline __m256i mask26() { return _mm256_set1_epi64x(0x3ffffff); }

/* Four blocks as limbs, in lanes ordered m0, m2, m1, m3. */
inline limbs load_blocks(const uint8_t *in)
{
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32));
    __m256i lo = _mm256_unpacklo_epi64(a, b);
    __m256i hi = _mm256_unpackhi_epi64(a, b);
    const __m256i m = mask26();
    limbs l;
    l.v[0] = _mm256_and_si256(lo, m);
    l.v[1] = _mm256_and_si256(_mm256_srli_epi64(lo, 26), m);
    l.v[2] = _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi64(lo, 52), _mm256_slli_epi64(hi, 12)), m);
    l.v[3] = _mm256_and_si256(_mm256_srli_epi64(hi, 14), m);
    l.v[4] = _mm256_or_si256(_mm256_srli_epi64(hi, 40), _mm256_set1_epi64x(1 << 24));
    return l;
}

/* h * r with r and 5r given limb by limb (s[0] unused); partly carried. */
inline limbs mul_carry(const limbs &h, const __m256i r[5], const __m256i s[5])
{
#define MUL(a, b) _mm256_mul_epu32(a, b)
    __m256i d0 = _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[0], r[0]), MUL(h.v[1], s[4])),
                                  _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[2], s[3]), MUL(h.v[3], s[2])),
                                                   MUL(h.v[4], s[1])));
    __m256i d1 = _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[0], r[1]), MUL(h.v[1], r[0])),
                                  _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[2], s[4]), MUL(h.v[3], s[3])),
                                                   MUL(h.v[4], s[2])));
    __m256i d2 = _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[0], r[2]), MUL(h.v[1], r[1])),
                                  _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[2], r[0]), MUL(h.v[3], s[4])),
                                                   MUL(h.v[4], s[3])));
    __m256i d3 = _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[0], r[3]), MUL(h.v[1], r[2])),
                                  _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[2], r[1]), MUL(h.v[3], r[0])),
                                                   MUL(h.v[4], s[4])));
    __m256i d4 = _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[0], r[4]), MUL(h.v[1], r[3])),
                                  _mm256_add_epi64(_mm256_add_epi64(MUL(h.v[2], r[2]), MUL(h.v[3], r[1])),
                                                   MUL(h.v[4], r[0])));
#undef MUL
    /* Two interleaved carry chains; limbs end below 2^26 plus a little. */
    const __m256i m = mask26();
    __m256i c;
    c = _mm256_srli_epi64(d0, 26), d0 = _mm256_and_si256(d0, m), d1 = _mm256_add_epi64(d1, c);
    c = _mm256_srli_epi64(d3, 26), d3 = _mm256_and_si256(d3, m), d4 = _mm256_add_epi64(d4, c);
    c = _mm256_srli_epi64(d1, 26), d1 = _mm256_and_si256(d1, m), d2 = _mm256_add_epi64(d2, c);
    c = _mm256_srli_epi64(d4, 26), d4 = _mm256_and_si256(d4, m);
    d0 = _mm256_add_epi64(d0, _mm256_add_epi64(c, _mm256_slli_epi64(c, 2)));
    c = _mm256_srli_epi64(d2, 26), d2 = _mm256_and_si256(d2, m), d3 = _mm256_add_epi64(d3, c);
    c = _mm256_srli_epi64(d0, 26), d0 = _mm256_and_si256(d0, m), d1 = _mm256_add_epi64(d1, c);
    c = _mm256_srli_epi64(d3, 26), d3 = _mm256_and_si256(d3, m), d4 = _mm256_add_epi64(d4, c);
    return {{d0, d1, d2, d3, d4}};
}

inline void add_into(limbs *h, const limbs &m)
{
    for (int k = 0; k < 5; k++)
        h->v[k] = _mm256_add_epi64(h->v[k], m.v[k]);
}

/* The sum of the four lanes of each limb, carried back into 26-bit limbs. */
inline void store_sum(uint32_t h[5], const limbs &x)
{
    uint64_t d[5];
    for (int k = 0; k < 5; k++) {
        __m128i s = _mm_add_epi64(_mm256_castsi256_si128(x.v[k]), _mm256_extracti128_si256(x.v[k], 1));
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

size_t poly1305_blocks_avx2(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept
{
    size_t groups = len / 64;
    if (groups == 0)
        return 0;
    const uint32_t(*p)[5] = ctx->rpow;
    __m256i r[5], s[5];
    for (int k = 0; k < 5; k++) {
        r[k] = _mm256_set1_epi64x(p[3][k]);
        s[k] = _mm256_set1_epi64x(p[3][k] * 5);
    }
    limbs h = load_blocks(in);
    for (int k = 0; k < 5; k++)
        h.v[k] = _mm256_add_epi64(h.v[k], _mm256_set_epi64x(0, 0, 0, ctx->h[k]));
    for (size_t g = 1; g < groups; g++) {
        h = mul_carry(h, r, s);
        add_into(&h, load_blocks(in + 64 * g));
    }
    /* Lanes hold m0, m2, m1, m3: multiply by r^4, r^2, r^3, r. */
    for (int k = 0; k < 5; k++) {
        r[k] = _mm256_set_epi64x(p[0][k], p[2][k], p[1][k], p[3][k]);
        s[k] = _mm256_set_epi64x(p[0][k] * 5, p[2][k] * 5, p[1][k] * 5, p[3][k] * 5);
    }
    store_sum(ctx->h, mul_carry(h, r, s));
    return groups * 64;
}

}  // namespace corvane

#endif
