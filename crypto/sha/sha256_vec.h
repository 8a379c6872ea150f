/*
 * SHA-256 with the message schedule computed four words at a time in SSE
 * registers and the rounds in general registers.  Included by the SSSE3 and
 * the AVX kernel files, which compile it with their own instruction sets;
 * everything here has internal linkage so the two copies never mix.
 */
#ifndef CRVN_SHA256_VEC_H
#define CRVN_SHA256_VEC_H

#include <tmmintrin.h>

#include "internal/md_bytes.h"
#include "sha_local.h"

namespace corvane {
namespace {

inline __m128i vrotr32(__m128i x, int n) { return _mm_or_si128(_mm_srli_epi32(x, n), _mm_slli_epi32(x, 32 - n)); }
inline __m128i vsigma0(__m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(vrotr32(x, 7), vrotr32(x, 18)), _mm_srli_epi32(x, 3));
}
inline __m128i vsigma1(__m128i x)
{
    return _mm_xor_si128(_mm_xor_si128(vrotr32(x, 17), vrotr32(x, 19)), _mm_srli_epi32(x, 10));
}

/* W[t..t+3] from a = W[t-16..], b = W[t-12..], c = W[t-8..], d = W[t-4..]. */
inline __m128i sha256_next_w(__m128i a, __m128i b, __m128i c, __m128i d)
{
    __m128i p = _mm_add_epi32(_mm_add_epi32(a, vsigma0(_mm_alignr_epi8(b, a, 4))), _mm_alignr_epi8(d, c, 4));
    /* Lanes 0-1 take sigma1 of W[t-2], W[t-1]; lanes 2-3 need W[t], W[t+1]
     * from the first half. */
    __m128i lo = vsigma1(_mm_shuffle_epi32(d, _MM_SHUFFLE(3, 2, 3, 2)));
    __m128i first = _mm_add_epi32(p, lo);
    __m128i hi = vsigma1(_mm_shuffle_epi32(first, _MM_SHUFFLE(1, 0, 1, 0)));
    return _mm_add_epi32(p, _mm_unpacklo_epi64(lo, hi));
}

inline uint32_t s256_bs0(uint32_t x) { return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22); }
inline uint32_t s256_bs1(uint32_t x) { return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25); }

/*
 * The rounds read W[t] + K[t] from a 16-word ring.  Each group of four
 * rounds consumes four entries and refills them with the words sixteen
 * rounds ahead, so a store is long complete before its load, and the vector
 * schedule fills issue slots the serial rounds leave idle.
 */
inline void sha256_vec_blocks(uint32_t h[8], const unsigned char *in, size_t num)
{
    const __m128i bswap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const auto *kv = reinterpret_cast<const __m128i *>(sha256_k);
    alignas(16) uint32_t wk[16];
    while (num--) {
        __m128i w[4];
        for (int i = 0; i < 4; i++) {
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i)), bswap);
            _mm_store_si128(reinterpret_cast<__m128i *>(wk + 4 * i), _mm_add_epi32(w[i], _mm_load_si128(kv + i)));
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#define CRVN_SHA256_ROUND(A, B, C, D, E, F, G, H, T)                                 \
    do {                                                                              \
        uint32_t t1 = H + wk[(T)] + s256_bs1(E) + (G ^ (E & (F ^ G)));               \
        D += t1;                                                                      \
        H = t1 + s256_bs0(A) + ((A & B) | (C & (A | B)));                             \
    } while (0)
#define CRVN_SHA256_STEP(J, A, B, C, D, E, F, G, H)                                                     \
    do {                                                                                                 \
        CRVN_SHA256_ROUND(A, B, C, D, E, F, G, H, 4 * (J));                                              \
        CRVN_SHA256_ROUND(H, A, B, C, D, E, F, G, 4 * (J) + 1);                                          \
        CRVN_SHA256_ROUND(G, H, A, B, C, D, E, F, 4 * (J) + 2);                                          \
        CRVN_SHA256_ROUND(F, G, H, A, B, C, D, E, 4 * (J) + 3);                                          \
        if (chunk < 3) {                                                                                 \
            __m128i n = sha256_next_w(w[(J)], w[((J) + 1) & 3], w[((J) + 2) & 3], w[((J) + 3) & 3]);     \
            w[(J)] = n;                                                                                  \
            _mm_store_si128(reinterpret_cast<__m128i *>(wk + 4 * (J)),                                   \
                            _mm_add_epi32(n, _mm_load_si128(kv + 4 * (chunk + 1) + (J))));               \
        }                                                                                                \
    } while (0)
        for (int chunk = 0; chunk < 4; chunk++) {
            CRVN_SHA256_STEP(0, a, b, c, d, e, f, g, hh);
            CRVN_SHA256_STEP(1, e, f, g, hh, a, b, c, d);
            CRVN_SHA256_STEP(2, a, b, c, d, e, f, g, hh);
            CRVN_SHA256_STEP(3, e, f, g, hh, a, b, c, d);
        }
#undef CRVN_SHA256_STEP
#undef CRVN_SHA256_ROUND
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
        in += 64;
    }
}

}  // namespace
}  // namespace corvane

#endif
