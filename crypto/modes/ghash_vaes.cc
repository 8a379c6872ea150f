/*
 * GHASH with VPCLMULQDQ on 512-bit registers: four blocks per register,
 * sixteen blocks multiplied by H^16 ... H^1 and summed per reduction.  The
 * products are summed lane by lane, the four lanes are added together and
 * the sum is reduced once with the 128-bit code (reduction is linear).
 */
#include "internal/ghash.h"

#ifdef CRVN_GHASH_CLMUL

#include "clmul_inline.h"

/* GCC 12's lane-extract intrinsics pass an intentionally undefined vector
 * that its own flow analysis then reports. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace corvane {

namespace {

struct wide_acc {
    __m512i lo, mid, hi;
};

inline __m512i bswap512(__m512i x)
{
    /* Bytes 15 ... 0 of every 128-bit lane. */
    const __m512i rev = _mm512_set_epi64(0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607,
                                         0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                         0x0001020304050607, 0x08090a0b0c0d0e0f);
    return _mm512_shuffle_epi8(x, rev);
}

inline void wide_mul_add(wide_acc *acc, __m512i a, __m512i b)
{
    /* 0x96 is the three-way exclusive-or. */
    acc->lo = _mm512_xor_si512(acc->lo, _mm512_clmulepi64_epi128(a, b, 0x00));
    acc->hi = _mm512_xor_si512(acc->hi, _mm512_clmulepi64_epi128(a, b, 0x11));
    acc->mid = _mm512_ternarylogic_epi64(acc->mid, _mm512_clmulepi64_epi128(a, b, 0x01),
                                         _mm512_clmulepi64_epi128(a, b, 0x10), 0x96);
}

inline __m128i lanes_xor(__m512i v)
{
    __m128i a = _mm_xor_si128(_mm512_castsi512_si128(v), _mm512_extracti32x4_epi32(v, 1));
    __m128i b = _mm_xor_si128(_mm512_extracti32x4_epi32(v, 2), _mm512_extracti32x4_epi32(v, 3));
    return _mm_xor_si128(a, b);
}

inline __m128i wide_reduce(const wide_acc &acc)
{
    return clmul_reduce({lanes_xor(acc.lo), lanes_xor(acc.mid), lanes_xor(acc.hi)});
}

/* Up to sixteen blocks; lanes past the data are masked to zero, and the
 * powers are taken so that the last block meets H. */
inline __m128i fold_blocks(__m128i x, const ghash_key *key, const uint8_t *in, size_t n)
{
    wide_acc acc = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    const uint8_t *powers = key->htab[GHASH_MAX_POWERS - n];
    for (size_t j = 0; 4 * j < n; j++) {
        size_t left = n - 4 * j;
        __mmask8 m = left >= 4 ? 0xff : static_cast<__mmask8>((1u << (2 * left)) - 1);
        __m512i c = bswap512(_mm512_maskz_loadu_epi64(m, in + 64 * j));
        if (j == 0)
            c = _mm512_xor_si512(c, _mm512_zextsi128_si512(x));
        wide_mul_add(&acc, c, _mm512_maskz_loadu_epi64(m, powers + 64 * j));
    }
    return wide_reduce(acc);
}

}  // namespace

void ghash_blocks_vpclmul(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept
{
    __m128i x = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xi)));
    for (; len >= 256; len -= 256, in += 256) {
        wide_acc acc;
        const uint8_t *pw = key->htab[0];
        __m512i c0 = bswap512(_mm512_loadu_si512(in));
        __m512i c1 = bswap512(_mm512_loadu_si512(in + 64));
        __m512i c2 = bswap512(_mm512_loadu_si512(in + 128));
        __m512i c3 = bswap512(_mm512_loadu_si512(in + 192));
        c0 = _mm512_xor_si512(c0, _mm512_zextsi128_si512(x));
        const __m512i p0 = _mm512_loadu_si512(pw);
        acc.lo = _mm512_clmulepi64_epi128(c0, p0, 0x00);
        acc.hi = _mm512_clmulepi64_epi128(c0, p0, 0x11);
        acc.mid = _mm512_xor_si512(_mm512_clmulepi64_epi128(c0, p0, 0x01), _mm512_clmulepi64_epi128(c0, p0, 0x10));
        wide_mul_add(&acc, c1, _mm512_loadu_si512(pw + 64));
        wide_mul_add(&acc, c2, _mm512_loadu_si512(pw + 128));
        wide_mul_add(&acc, c3, _mm512_loadu_si512(pw + 192));
        x = wide_reduce(acc);
    }
    if (len >= 16)
        x = fold_blocks(x, key, in, len / 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(xi), clmul_bswap(x));
}

}  // namespace corvane

#endif
