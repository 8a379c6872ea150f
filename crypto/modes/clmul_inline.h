/*
 * Carry-less-multiply helpers shared by the GHASH and GCM kernels.  Only
 * files compiled for PCLMULQDQ include this; everything here has internal
 * linkage so that no instruction-set-specific copy of a function can be
 * picked by the linker for code that runs without the instructions.
 *
 * Field elements are held byte-reversed, as 128-bit integers whose bit 127
 * is the first bit of the block (see ghash.cc).
 */
#ifndef CRVN_MODES_CLMUL_INLINE_H
#define CRVN_MODES_CLMUL_INLINE_H

#include <immintrin.h>

namespace corvane {
namespace {

inline __m128i clmul_bswap(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

/* Unreduced product accumulation: lo, mid and hi collect the 64x64-bit
 * partial products of weight 0, 64 and 128. */
struct clmul_acc {
    __m128i lo, mid, hi;
};

inline clmul_acc clmul_acc_zero() { return {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()}; }

inline void clmul_mul_add(clmul_acc *acc, __m128i a, __m128i b)
{
    acc->lo = _mm_xor_si128(acc->lo, _mm_clmulepi64_si128(a, b, 0x00));
    acc->hi = _mm_xor_si128(acc->hi, _mm_clmulepi64_si128(a, b, 0x11));
    acc->mid = _mm_xor_si128(acc->mid, _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x01),
                                                     _mm_clmulepi64_si128(a, b, 0x10)));
}

/* Karatsuba: two products for the halves and one for their sums, the last
 * against the precomputed sum of b's halves (bk).  Sums of such products
 * go through clmul_reduce_karatsuba. */
inline __m128i clmul_fold_halves(__m128i a) { return _mm_xor_si128(a, _mm_shuffle_epi32(a, 0x4e)); }

inline void clmul_mul_add_karatsuba(clmul_acc *acc, __m128i a, __m128i b, __m128i bk)
{
    acc->lo = _mm_xor_si128(acc->lo, _mm_clmulepi64_si128(a, b, 0x00));
    acc->hi = _mm_xor_si128(acc->hi, _mm_clmulepi64_si128(a, b, 0x11));
    acc->mid = _mm_xor_si128(acc->mid, _mm_clmulepi64_si128(clmul_fold_halves(a), bk, 0x00));
}

/* 128-bit right shift of a by n (0 < n < 64). */
template <int N>
inline __m128i clmul_srl128(__m128i a)
{
    return _mm_or_si128(_mm_srli_epi64(a, N), _mm_srli_si128(_mm_slli_epi64(a, 64 - N), 8));
}

/* Reduces an accumulated 256-bit product to a field element. */
inline __m128i clmul_reduce(clmul_acc acc)
{
    __m128i lo = _mm_xor_si128(acc.lo, _mm_slli_si128(acc.mid, 8));
    __m128i hi = _mm_xor_si128(acc.hi, _mm_srli_si128(acc.mid, 8));
    /* The product of two reversed elements is the reversed product shifted
     * right by one: shift the 256-bit value hi:lo left by one. */
    __m128i lo_top = _mm_srli_epi64(lo, 63);
    __m128i hi_top = _mm_srli_epi64(hi, 63);
    lo = _mm_or_si128(_mm_slli_epi64(lo, 1), _mm_slli_si128(lo_top, 8));
    hi = _mm_or_si128(_mm_slli_epi64(hi, 1), _mm_slli_si128(hi_top, 8));
    hi = _mm_or_si128(hi, _mm_srli_si128(lo_top, 8));
    /* Fold the terms of degree 128 and up (lo) with x^128 = x^7 + x^2 + x + 1;
     * the bits that would fall off the right shifts wrap in first. */
    __m128i spill = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi64(lo, 63), _mm_slli_epi64(lo, 62)),
                                  _mm_slli_epi64(lo, 57));
    __m128i u = _mm_xor_si128(lo, _mm_slli_si128(spill, 8));
    __m128i f = _mm_xor_si128(_mm_xor_si128(u, clmul_srl128<1>(u)),
                              _mm_xor_si128(clmul_srl128<2>(u), clmul_srl128<7>(u)));
    return _mm_xor_si128(hi, f);
}

inline __m128i clmul_reduce_karatsuba(clmul_acc acc)
{
    acc.mid = _mm_xor_si128(acc.mid, _mm_xor_si128(acc.lo, acc.hi));
    return clmul_reduce(acc);
}

inline __m128i clmul_gfmul(__m128i a, __m128i b)
{
    clmul_acc acc = clmul_acc_zero();
    clmul_mul_add(&acc, a, b);
    return clmul_reduce(acc);
}

}  // namespace
}  // namespace corvane

#endif
