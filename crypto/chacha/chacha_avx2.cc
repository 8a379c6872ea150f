/* ChaCha20 on AVX2: eight blocks at once, one register per state word with
 * a block in each 32-bit lane; the result is transposed back to blocks. */
#include <immintrin.h>

#include "internal/chacha.h"

namespace corvane {

namespace {

// XORs the input with ChaCha20 keystream in 512-byte batches and leaves a shorter tail to the
// portable kernel. avx2_ctr32 runs the loop and advances the block counter, while eight_blocks
// builds the state, runs the rounds and writes the output for one batch. No state survives a call,
// so a caller that continues a stream must pass the advanced counter itself. Other code reaches
// this through the kernel table at the end, as the AVX-512 kernel does for its own tail.
constexpr size_t kBlocks = 8;

template <int N>
inline __m256i rotl(__m256i x)
{
    // Rotations by whole bytes need one shuffle instead of two shifts and an OR. The index lists
    // run from the highest byte down, so for N = 8 result byte 0 comes from source byte 3:
    // 0x11223344 becomes 0x22334411.
    if constexpr (N == 16)
        return _mm256_shuffle_epi8(x, _mm256_set_epi8(13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2,
                                                      13, 12, 15, 14, 9, 8, 11, 10, 5, 4, 7, 6, 1, 0, 3, 2));
    else if constexpr (N == 8)
        return _mm256_shuffle_epi8(x, _mm256_set_epi8(14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3,
                                                      14, 13, 12, 15, 10, 9, 8, 11, 6, 5, 4, 7, 2, 1, 0, 3));
    else
        return _mm256_or_si256(_mm256_slli_epi32(x, N), _mm256_srli_epi32(x, 32 - N));
}

inline void quarter(__m256i &a, __m256i &b, __m256i &c, __m256i &d)
{
    a = _mm256_add_epi32(a, b);
    d = rotl<16>(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = rotl<12>(_mm256_xor_si256(b, c));
    a = _mm256_add_epi32(a, b);
    d = rotl<8>(_mm256_xor_si256(d, a));
    c = _mm256_add_epi32(c, d);
    b = rotl<7>(_mm256_xor_si256(b, c));
}

inline void xor_store(unsigned char *out, const unsigned char *in, __m256i v)
{
    // The input is loaded before the store, so out may be the same pointer as in.
    __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_xor_si256(x, v));
}

/* Eight blocks (512 bytes) from counter c. */
void eight_blocks(unsigned char *out, const unsigned char *in, const uint32_t key[8], const uint32_t ctr[4],
                  uint32_t c)
{
    __m256i s[16], x[16];
    s[0] = _mm256_set1_epi32(0x61707865);
    s[1] = _mm256_set1_epi32(0x3320646e);
    s[2] = _mm256_set1_epi32(0x79622d32);
    s[3] = _mm256_set1_epi32(0x6b206574);
    for (int i = 0; i < 8; ++i)
        s[4 + i] = _mm256_set1_epi32(int(key[i]));
    // Lane i counts block c + i. The addition wraps within 32 bits and never carries into s[13]:
    // from c = 0xffffffff the lanes hold 0xffffffff, 0, 1 and so on.
    s[12] = _mm256_add_epi32(_mm256_set1_epi32(int(c)), _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    for (int i = 1; i < 4; ++i)
        s[12 + i] = _mm256_set1_epi32(int(ctr[i]));
    for (int i = 0; i < 16; ++i)
        x[i] = s[i];
    // Ten double rounds make the 20 rounds: four column quarters, then four diagonal ones.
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
    // Adding the starting state back keeps the rounds from simply being run in reverse.
    for (int i = 0; i < 16; ++i)
        x[i] = _mm256_add_epi32(x[i], s[i]);
    /* Words 4g..4g+3 of block 4j+m end up in lane j of y[g][m]. */
    __m256i y[4][4];
    for (int g = 0; g < 4; ++g) {
        __m256i t0 = _mm256_unpacklo_epi32(x[4 * g], x[4 * g + 1]);
        __m256i t1 = _mm256_unpackhi_epi32(x[4 * g], x[4 * g + 1]);
        __m256i t2 = _mm256_unpacklo_epi32(x[4 * g + 2], x[4 * g + 3]);
        __m256i t3 = _mm256_unpackhi_epi32(x[4 * g + 2], x[4 * g + 3]);
        y[g][0] = _mm256_unpacklo_epi64(t0, t2);
        y[g][1] = _mm256_unpackhi_epi64(t0, t2);
        y[g][2] = _mm256_unpacklo_epi64(t1, t3);
        y[g][3] = _mm256_unpackhi_epi64(t1, t3);
    }
    for (int m = 0; m < 4; ++m) {
        unsigned char *o0 = out + 64 * m, *o1 = out + 64 * (4 + m);
        const unsigned char *i0 = in + 64 * m, *i1 = in + 64 * (4 + m);
        // Selector 0x20 joins the low lanes, giving block m, and 0x31 below joins the high lanes,
        // giving block 4 + m.
        xor_store(o0, i0, _mm256_permute2x128_si256(y[0][m], y[1][m], 0x20));
        xor_store(o0 + 32, i0 + 32, _mm256_permute2x128_si256(y[2][m], y[3][m], 0x20));
        xor_store(o1, i1, _mm256_permute2x128_si256(y[0][m], y[1][m], 0x31));
        xor_store(o1 + 32, i1 + 32, _mm256_permute2x128_si256(y[2][m], y[3][m], 0x31));
    }
}

void avx2_ctr32(unsigned char *out, const unsigned char *in, size_t len, const uint32_t key[8],
                const uint32_t ctr[4])
{
    uint32_t c = ctr[0];
    for (; len >= 64 * kBlocks; len -= 64 * kBlocks, in += 64 * kBlocks, out += 64 * kBlocks, c += kBlocks)
        eight_blocks(out, in, key, ctr, c);
    if (len > 0) {
        // The tail goes on from the advanced counter: 1100 bytes take two batches, then 76 bytes
        // start at ctr[0] + 16.
        const uint32_t rest[4] = {c, ctr[1], ctr[2], ctr[3]};
        chacha20_kernel_portable.ctr32(out, in, len, key, rest);
    }
}

}  // namespace

const chacha20_kernel chacha20_kernel_avx2 = {"avx2", avx2_ctr32};

}  // namespace corvane
