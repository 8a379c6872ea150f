/*
 * GHASH with PCLMULQDQ.  Eight blocks are multiplied by H^8 ... H^1 and
 * summed before one reduction, so the reduction's latency is paid once per
 * eight blocks.
 */
#include "internal/ghash.h"

#ifdef CRVN_GHASH_CLMUL

#include "clmul_inline.h"

namespace corvane {

namespace {

inline __m128i load_power(const ghash_key *key, size_t i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(key->htab[i]));
}

inline __m128i load_karatsuba(const ghash_key *key, size_t i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(key->hkar[i]));
}

/* n blocks (1 <= n <= 8): x = (x ^ b0) H^n ^ b1 H^(n-1) ^ ... ^ b(n-1) H. */
inline __m128i fold_blocks(__m128i x, const ghash_key *key, const uint8_t *in, size_t n)
{
    clmul_acc acc = clmul_acc_zero();
    size_t first = GHASH_MAX_POWERS - n;
    for (size_t j = 0; j < n; j++) {
        __m128i c = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * j)));
        if (j == 0)
            c = _mm_xor_si128(c, x);
        clmul_mul_add(&acc, c, load_power(key, first + j));
    }
    return clmul_reduce(acc);
}

/* The same for exactly eight blocks, unrolled, with Karatsuba's three
 * products per block and two accumulators so that the sums do not form one
 * long chain. */
inline __m128i fold_eight(__m128i x, const ghash_key *key, const uint8_t *in)
{
    clmul_acc a = clmul_acc_zero(), b = clmul_acc_zero();
    const size_t first = GHASH_MAX_POWERS - 8;
#pragma GCC unroll 8
    for (size_t j = 0; j < 8; j++) {
        __m128i c = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * j)));
        if (j == 0)
            c = _mm_xor_si128(c, x);
        clmul_mul_add_karatsuba(j % 2 == 0 ? &a : &b, c, load_power(key, first + j),
                                load_karatsuba(key, first + j));
    }
    a.lo = _mm_xor_si128(a.lo, b.lo);
    a.mid = _mm_xor_si128(a.mid, b.mid);
    a.hi = _mm_xor_si128(a.hi, b.hi);
    return clmul_reduce_karatsuba(a);
}

}  // namespace

void ghash_init_pclmul(ghash_key *key, const uint8_t h[16]) noexcept
{
    __m128i hh = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)));
    __m128i p = hh;
    for (size_t i = GHASH_MAX_POWERS; i-- > 0;) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(key->htab[i]), p);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(key->hkar[i]), clmul_fold_halves(p));
        p = clmul_gfmul(p, hh);
    }
}

void ghash_gmult_pclmul(uint8_t xi[16], const ghash_key *key) noexcept
{
    __m128i x = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xi)));
    x = clmul_gfmul(x, load_power(key, GHASH_MAX_POWERS - 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(xi), clmul_bswap(x));
}

void ghash_blocks_pclmul(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept
{
    __m128i x = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xi)));
    for (; len >= 128; len -= 128, in += 128)
        x = fold_eight(x, key, in);
    if (len >= 16)
        x = fold_blocks(x, key, in, len / 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(xi), clmul_bswap(x));
}

}  // namespace corvane

#endif
