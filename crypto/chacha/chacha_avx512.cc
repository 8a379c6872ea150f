/* ChaCha20 on AVX-512: sixteen blocks at once, one register per state word
 * with a block in each 32-bit lane, rotations by VPROLD; the result is
 * transposed back to blocks. */
#include <immintrin.h>

/* GCC 12's own AVX-512 headers trip this warning on their placeholders. */
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

#include "internal/chacha.h"

namespace corvane {

namespace {

constexpr size_t kBlocks = 16;

inline void quarter(__m512i &a, __m512i &b, __m512i &c, __m512i &d)
{
    a = _mm512_add_epi32(a, b);
    d = _mm512_rol_epi32(_mm512_xor_si512(d, a), 16);
    c = _mm512_add_epi32(c, d);
    b = _mm512_rol_epi32(_mm512_xor_si512(b, c), 12);
    a = _mm512_add_epi32(a, b);
    d = _mm512_rol_epi32(_mm512_xor_si512(d, a), 8);
    c = _mm512_add_epi32(c, d);
    b = _mm512_rol_epi32(_mm512_xor_si512(b, c), 7);
}

inline void xor_store(unsigned char *out, const unsigned char *in, __m512i v)
{
    _mm512_storeu_si512(out, _mm512_xor_si512(_mm512_loadu_si512(in), v));
}

/* Sixteen blocks (1024 bytes) from counter c. */
void sixteen_blocks(unsigned char *out, const unsigned char *in, const uint32_t key[8], const uint32_t ctr[4],
                    uint32_t c)
{
    __m512i s[16], x[16];
    s[0] = _mm512_set1_epi32(0x61707865);
    s[1] = _mm512_set1_epi32(0x3320646e);
    s[2] = _mm512_set1_epi32(0x79622d32);
    s[3] = _mm512_set1_epi32(0x6b206574);
    for (int i = 0; i < 8; ++i)
        s[4 + i] = _mm512_set1_epi32(int(key[i]));
    s[12] = _mm512_add_epi32(_mm512_set1_epi32(int(c)),
                             _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    for (int i = 1; i < 4; ++i)
        s[12 + i] = _mm512_set1_epi32(int(ctr[i]));
    for (int i = 0; i < 16; ++i)
        x[i] = s[i];
    for (int r = 0; r < 10; ++r) {
        quarter(x[0], x[4], x[8], x[12]);
        quarter(x[1], x[5], x[9], x[13]);
        quarter(x[2], x[6], x[10], x[14]);
        quarter(x[3], x[7], x[11], x[15]);
        quarter(x[0], x[5], x[10], x[15]);
        quarter(x[1], x[6], x[11], x[12]);
        quarter(x[2], x[7], x[8], x[13]);
        quarter(x[3], x[4], x[9], x[14]);
    }
    for (int i = 0; i < 16; ++i)
        x[i] = _mm512_add_epi32(x[i], s[i]);
    /* Words 4g..4g+3 of block 4j+m end up in lane j of y[g][m]. */
    __m512i y[4][4];
    for (int g = 0; g < 4; ++g) {
        __m512i t0 = _mm512_unpacklo_epi32(x[4 * g], x[4 * g + 1]);
        __m512i t1 = _mm512_unpackhi_epi32(x[4 * g], x[4 * g + 1]);
        __m512i t2 = _mm512_unpacklo_epi32(x[4 * g + 2], x[4 * g + 3]);
        __m512i t3 = _mm512_unpackhi_epi32(x[4 * g + 2], x[4 * g + 3]);
        y[g][0] = _mm512_unpacklo_epi64(t0, t2);
        y[g][1] = _mm512_unpackhi_epi64(t0, t2);
        y[g][2] = _mm512_unpacklo_epi64(t1, t3);
        y[g][3] = _mm512_unpackhi_epi64(t1, t3);
    }
    /* A 4x4 transpose of 128-bit lanes gives block 4j+m in one register. */
    for (int m = 0; m < 4; ++m) {
        __m512i u0 = _mm512_shuffle_i32x4(y[0][m], y[1][m], 0x44);
        __m512i u1 = _mm512_shuffle_i32x4(y[0][m], y[1][m], 0xee);
        __m512i u2 = _mm512_shuffle_i32x4(y[2][m], y[3][m], 0x44);
        __m512i u3 = _mm512_shuffle_i32x4(y[2][m], y[3][m], 0xee);
        xor_store(out + 64 * m, in + 64 * m, _mm512_shuffle_i32x4(u0, u2, 0x88));
        xor_store(out + 64 * (4 + m), in + 64 * (4 + m), _mm512_shuffle_i32x4(u0, u2, 0xdd));
        xor_store(out + 64 * (8 + m), in + 64 * (8 + m), _mm512_shuffle_i32x4(u1, u3, 0x88));
        xor_store(out + 64 * (12 + m), in + 64 * (12 + m), _mm512_shuffle_i32x4(u1, u3, 0xdd));
    }
}

void avx512_ctr32(unsigned char *out, const unsigned char *in, size_t len, const uint32_t key[8],
                  const uint32_t ctr[4])
{
    uint32_t c = ctr[0];
    for (; len >= 64 * kBlocks; len -= 64 * kBlocks, in += 64 * kBlocks, out += 64 * kBlocks, c += kBlocks)
        sixteen_blocks(out, in, key, ctr, c);
    /* The AVX2 kernel is there whenever AVX-512 is. */
    if (len > 0) {
        const uint32_t rest[4] = {c, ctr[1], ctr[2], ctr[3]};
        chacha20_kernel_avx2.ctr32(out, in, len, key, rest);
    }
}

}  // namespace

const chacha20_kernel chacha20_kernel_avx512 = {"avx512", avx512_ctr32};

}  // namespace corvane
