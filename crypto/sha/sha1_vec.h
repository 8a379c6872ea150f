/*
 * SHA-1 with the message schedule computed four words at a time in SSE
 * registers and the rounds in general registers.  Included by the SSSE3 and
 * the AVX kernel files, which compile it with their own instruction sets;
 * everything here has internal linkage so the two copies never mix.
 */
#ifndef CRVN_SHA1_VEC_H
#define CRVN_SHA1_VEC_H

#include <tmmintrin.h>

#include "internal/md_bytes.h"

namespace corvane {
namespace {

inline __m128i vrotl32(__m128i x, int n) { return _mm_or_si128(_mm_slli_epi32(x, n), _mm_srli_epi32(x, 32 - n)); }

/* W[t..t+3] from the four previous groups a = W[t-16..], b = W[t-12..], c = W[t-8..], d = W[t-4..]. */
inline __m128i sha1_next_w(__m128i a, __m128i b, __m128i c, __m128i d)
{
    __m128i x = _mm_xor_si128(_mm_xor_si128(a, _mm_alignr_epi8(b, a, 8)), _mm_xor_si128(c, _mm_srli_si128(d, 4)));
    __m128i r = vrotl32(x, 1);
    /* Lane 3 also depends on W[t], computed in lane 0 of this same group. */
    return _mm_xor_si128(r, vrotl32(_mm_slli_si128(x, 12), 2));
}

/* From W[32] on, W[t] = rotl2(W[t-6] ^ W[t-16] ^ W[t-28] ^ W[t-32]) has no
 * dependency inside a group of four.  w is a ring of the last eight groups
 * and g the group being formed. */
inline __m128i sha1_next_w_late(const __m128i *w, int g)
{
    __m128i x = _mm_alignr_epi8(w[(g - 1) & 7], w[(g - 2) & 7], 8);
    x = _mm_xor_si128(_mm_xor_si128(x, w[(g - 4) & 7]), _mm_xor_si128(w[(g - 7) & 7], w[(g - 8) & 7]));
    return vrotl32(x, 2);
}

/*
 * The rounds read W[t] + K[t] from a 16-word ring.  Each group of four
 * rounds consumes four entries and refills them with the words sixteen
 * rounds ahead, so a store is long complete before its load, and the vector
 * schedule fills issue slots the serial rounds leave idle.
 */
inline void sha1_vec_blocks(uint32_t h[5], const unsigned char *in, size_t num)
{
    const __m128i bswap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    const __m128i k[4] = {_mm_set1_epi32(0x5a827999), _mm_set1_epi32(0x6ed9eba1), _mm_set1_epi32((int)0x8f1bbcdc),
                          _mm_set1_epi32((int)0xca62c1d6)};
    alignas(16) uint32_t wk[16];
    while (num--) {
        __m128i w[8];
        for (int i = 0; i < 4; i++) {
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i)), bswap);
            _mm_store_si128(reinterpret_cast<__m128i *>(wk + 4 * i), _mm_add_epi32(w[i], k[0]));
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
#pragma GCC unroll 20
        for (int grp = 0; grp < 20; grp++) {
#pragma GCC unroll 4
            for (int i = 0; i < 4; i++) {
                uint32_t f;
                switch (grp / 5) {
                case 0: f = d ^ (b & (c ^ d)); break;
                case 2: f = (b & c) | (d & (b | c)); break;
                default: f = b ^ c ^ d; break;
                }
                uint32_t tmp = (e + wk[4 * (grp & 3) + i] + f) + rotl32(a, 5);
                e = d;
                d = c;
                c = rotl32(b, 30);
                b = a;
                a = tmp;
            }
            if (grp < 16) {
                int g = grp + 4;
                __m128i n = g < 8 ? sha1_next_w(w[g - 4], w[g - 3], w[g - 2], w[g - 1]) : sha1_next_w_late(w, g);
                w[g & 7] = n;
                _mm_store_si128(reinterpret_cast<__m128i *>(wk + 4 * (g & 3)), _mm_add_epi32(n, k[g / 5]));
            }
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        in += 64;
    }
}

}  // namespace
}  // namespace corvane

#endif
