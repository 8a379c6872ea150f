/*
 * SHA-512 with the message schedule computed two words at a time in SSE
 * registers and the rounds in general registers.  Included by the SSE2 and
 * the SSSE3 kernel files: with SSSE3 the byte swap is one shuffle and the
 * word pairs straddling two registers come from one byte alignment.
 * Everything here has internal linkage so the copies never mix.
 */
#ifndef CRVN_SHA512_VEC_H
#define CRVN_SHA512_VEC_H

#include <emmintrin.h>
#ifdef __SSSE3__
#include <tmmintrin.h>
#endif

#include "internal/md_bytes.h"
#include "sha_local.h"

namespace corvane {
namespace {

inline __m128i vrotr64(__m128i x, int n) { return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n)); }

inline __m128i load_be64x2(const unsigned char *p)
{
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
#ifdef __SSSE3__
    return _mm_shuffle_epi8(x, _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
#else
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1b), 0x1b);
    return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
#endif
}

/* {hi word of a, lo word of b}. */
inline __m128i straddle(__m128i a, __m128i b)
{
#ifdef __SSSE3__
    return _mm_alignr_epi8(b, a, 8);
#else
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 1));
#endif
}

/* W[t], W[t+1] from the ring of eight pairs, w[i] holding W[t-16], W[t-15]. */
inline __m128i sha512_next_w(const __m128i *w, int i)
{
    __m128i w15 = straddle(w[i & 7], w[(i + 1) & 7]);
    __m128i w7 = straddle(w[(i + 4) & 7], w[(i + 5) & 7]);
    __m128i w2 = w[(i + 7) & 7];
    __m128i s0 = _mm_xor_si128(_mm_xor_si128(vrotr64(w15, 1), vrotr64(w15, 8)), _mm_srli_epi64(w15, 7));
    __m128i s1 = _mm_xor_si128(_mm_xor_si128(vrotr64(w2, 19), vrotr64(w2, 61)), _mm_srli_epi64(w2, 6));
    return _mm_add_epi64(_mm_add_epi64(w[i & 7], s0), _mm_add_epi64(w7, s1));
}

inline uint64_t s512_bs0(uint64_t x) { return rotr64(x, 28) ^ rotr64(x, 34) ^ rotr64(x, 39); }
inline uint64_t s512_bs1(uint64_t x) { return rotr64(x, 14) ^ rotr64(x, 18) ^ rotr64(x, 41); }

/*
 * The rounds read W[t] + K[t] from a 16-word ring.  Each pair of rounds
 * consumes two entries and refills them with the words sixteen rounds
 * ahead, so a store is long complete before its load, and the vector
 * schedule fills issue slots the serial rounds leave idle.
 */
inline void sha512_vec_blocks(uint64_t h[8], const unsigned char *in, size_t num)
{
    const auto *kv = reinterpret_cast<const __m128i *>(sha512_k);
    alignas(16) uint64_t wk[16];
    while (num--) {
        __m128i w[8];
        for (int i = 0; i < 8; i++) {
            w[i] = load_be64x2(in + 16 * i);
            _mm_store_si128(reinterpret_cast<__m128i *>(wk + 2 * i), _mm_add_epi64(w[i], _mm_load_si128(kv + i)));
        }
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
#define CRVN_SHA512_ROUND(A, B, C, D, E, F, G, H, T)                                 \
    do {                                                                              \
        uint64_t t1 = H + wk[(T)] + s512_bs1(E) + (G ^ (E & (F ^ G)));               \
        D += t1;                                                                      \
        H = t1 + s512_bs0(A) + ((A & B) | (C & (A | B)));                             \
    } while (0)
/* Rounds 2j and 2j+1 of a sixteen-round chunk, then the schedule pair for
 * the next chunk when there is one. */
#define CRVN_SHA512_STEP(J, A, B, C, D, E, F, G, H)                                                     \
    do {                                                                                                 \
        CRVN_SHA512_ROUND(A, B, C, D, E, F, G, H, 2 * (J));                                              \
        CRVN_SHA512_ROUND(H, A, B, C, D, E, F, G, 2 * (J) + 1);                                          \
        if (chunk < 4) {                                                                                 \
            __m128i n = sha512_next_w(w, (J) + 8);                                                       \
            w[(J)] = n;                                                                                  \
            _mm_store_si128(reinterpret_cast<__m128i *>(wk + 2 * (J)),                                   \
                            _mm_add_epi64(n, _mm_load_si128(kv + 8 * (chunk + 1) + (J))));               \
        }                                                                                                \
    } while (0)
        for (int chunk = 0; chunk < 5; chunk++) {
            CRVN_SHA512_STEP(0, a, b, c, d, e, f, g, hh);
            CRVN_SHA512_STEP(1, g, hh, a, b, c, d, e, f);
            CRVN_SHA512_STEP(2, e, f, g, hh, a, b, c, d);
            CRVN_SHA512_STEP(3, c, d, e, f, g, hh, a, b);
            CRVN_SHA512_STEP(4, a, b, c, d, e, f, g, hh);
            CRVN_SHA512_STEP(5, g, hh, a, b, c, d, e, f);
            CRVN_SHA512_STEP(6, e, f, g, hh, a, b, c, d);
            CRVN_SHA512_STEP(7, c, d, e, f, g, hh, a, b);
        }
#undef CRVN_SHA512_STEP
#undef CRVN_SHA512_ROUND
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
        in += 128;
    }
}

}  // namespace
}  // namespace corvane

#endif
