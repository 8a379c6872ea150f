/* AES-NI kernels.  Round keys are stored as the bytes the instructions
 * take; the bulk modes keep eight independent blocks in flight so that the
 * latency of each round instruction is hidden. */
#include <cstring>

#include <immintrin.h>

#include "aes_local.h"
#include <corvane/crypto.h>

#include "internal/aes.h"

namespace corvane {

namespace {

constexpr size_t kLanes = 8;

/* The schedule may sit at any address a caller's allocator gives, so round
 * keys are loaded without assuming 16-byte alignment. */
struct round_keys {
    const unsigned char *p;
    __m128i operator[](int r) const { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * r)); }
};

inline round_keys rk_of(const void *key)
{
    return {reinterpret_cast<const unsigned char *>(static_cast<const aes_key_schedule *>(key)->rk)};
}

inline int rounds_of(const void *key) { return static_cast<const aes_key_schedule *>(key)->rounds; }

inline __m128i load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(unsigned char *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

/* Each 32-bit word of a FIPS schedule as the four bytes it stands for. */
inline __m128i bswap_words(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
}

/* The S-box of the four bytes of w: AESENCLAST with a zero round key on a
 * state whose four columns are w, where ShiftRows cannot move anything. */
uint32_t sub_word_aesni(uint32_t w)
{
    __m128i v = _mm_set1_epi32(int(__builtin_bswap32(w)));
    v = _mm_aesenclast_si128(v, _mm_setzero_si128());
    return __builtin_bswap32(uint32_t(_mm_cvtsi128_si32(v)));
}

int set_encrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    int rounds = aes_rounds_for_bits(bits);
    if (rounds == 0)
        return -2;
    uint32_t w[60];
    aes_expand_words(key, bits / 32, w, sub_word_aesni);
    auto *rk = reinterpret_cast<__m128i *>(ks->rk);
    for (int r = 0; r <= rounds; ++r)
        _mm_storeu_si128(rk + r, bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * r))));
    ks->rounds = rounds;
    CRYPTO_cleanse(w, sizeof w);
    return 0;
}

int set_decrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    int ret = set_encrypt_key(key, bits, ks);
    if (ret != 0)
        return ret;
    auto *rk = reinterpret_cast<__m128i *>(ks->rk);
    const int n = ks->rounds;
    __m128i k[15];
    for (int i = 0; i <= n; ++i)
        k[i] = _mm_loadu_si128(rk + n - i);
    for (int i = 0; i <= n; ++i)
        _mm_storeu_si128(rk + i, (i == 0 || i == n) ? k[i] : _mm_aesimc_si128(k[i]));
    return 0;
}

inline __m128i encrypt1(__m128i b, round_keys rk, int rounds)
{
    b = _mm_xor_si128(b, rk[0]);
    for (int r = 1; r < rounds; ++r)
        b = _mm_aesenc_si128(b, rk[r]);
    return _mm_aesenclast_si128(b, rk[rounds]);
}

inline __m128i decrypt1(__m128i b, round_keys rk, int rounds)
{
    b = _mm_xor_si128(b, rk[0]);
    for (int r = 1; r < rounds; ++r)
        b = _mm_aesdec_si128(b, rk[r]);
    return _mm_aesdeclast_si128(b, rk[rounds]);
}

template <size_t N>
inline void encrypt_n(__m128i *b, round_keys rk, int rounds)
{
    __m128i k = rk[0];
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
        b[i] = _mm_xor_si128(b[i], k);
    for (int r = 1; r < rounds; ++r) {
        k = rk[r];
#pragma GCC unroll 16
        for (size_t i = 0; i < N; ++i)
            b[i] = _mm_aesenc_si128(b[i], k);
    }
    k = rk[rounds];
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
        b[i] = _mm_aesenclast_si128(b[i], k);
}

template <size_t N>
inline void decrypt_n(__m128i *b, round_keys rk, int rounds)
{
    __m128i k = rk[0];
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
        b[i] = _mm_xor_si128(b[i], k);
    for (int r = 1; r < rounds; ++r) {
        k = rk[r];
#pragma GCC unroll 16
        for (size_t i = 0; i < N; ++i)
            b[i] = _mm_aesdec_si128(b[i], k);
    }
    k = rk[rounds];
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i)
        b[i] = _mm_aesdeclast_si128(b[i], k);
}

void block_encrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    store(out, encrypt1(load(in), rk_of(key), rounds_of(key)));
}

void block_decrypt(const unsigned char in[16], unsigned char out[16], const void *key)
{
    store(out, decrypt1(load(in), rk_of(key), rounds_of(key)));
}

template <bool Enc>
void ecb(const unsigned char *in, unsigned char *out, size_t blocks, const void *key)
{
    const round_keys rk = rk_of(key);
    int rounds = rounds_of(key);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            b[i] = load(in + 16 * i);
        if constexpr (Enc)
            encrypt_n<kLanes>(b, rk, rounds);
        else
            decrypt_n<kLanes>(b, rk, rounds);
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            store(out + 16 * i, b[i]);
    }
    for (; blocks > 0; --blocks, in += 16, out += 16)
        store(out, Enc ? encrypt1(load(in), rk, rounds) : decrypt1(load(in), rk, rounds));
}

void cbc_encrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    const round_keys rk = rk_of(key);
    int rounds = rounds_of(key);
    __m128i c = load(iv);
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        c = encrypt1(_mm_xor_si128(c, load(in)), rk, rounds);
        store(out, c);
    }
    store(iv, c);
}

void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                 unsigned char iv[16])
{
    const round_keys rk = rk_of(key);
    int rounds = rounds_of(key);
    __m128i prev = load(iv);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i c[kLanes], b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            b[i] = c[i] = load(in + 16 * i);
        decrypt_n<kLanes>(b, rk, rounds);
        store(out, _mm_xor_si128(b[0], prev));
#pragma GCC unroll 16
        for (size_t i = 1; i < kLanes; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], c[i - 1]));
        prev = c[kLanes - 1];
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i c = load(in);
        store(out, _mm_xor_si128(decrypt1(c, rk, rounds), prev));
        prev = c;
    }
    store(iv, prev);
}

/* The counter block with its last word turned into a little-endian number,
 * so that 32-bit lane additions count it. */
inline __m128i ctr_swap(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_set_epi8(12, 13, 14, 15, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

void ctr32(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
           const unsigned char ivec[16])
{
    const round_keys rk = rk_of(key);
    int rounds = rounds_of(key);
    __m128i ctr = ctr_swap(load(ivec));
    const __m128i one = _mm_set_epi32(1, 0, 0, 0);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i b[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i) {
            b[i] = ctr_swap(ctr);
            ctr = _mm_add_epi32(ctr, one);
        }
        encrypt_n<kLanes>(b, rk, rounds);
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], load(in + 16 * i)));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        store(out, _mm_xor_si128(encrypt1(ctr_swap(ctr), rk, rounds), load(in)));
        ctr = _mm_add_epi32(ctr, one);
    }
}

/* t * x in GF(2^128) with the little-endian convention of XTS. */
inline __m128i xts_mul_x(__m128i t)
{
    __m128i s = _mm_srai_epi32(t, 31);
    s = _mm_shuffle_epi32(s, _MM_SHUFFLE(0, 1, 0, 3));
    s = _mm_and_si128(s, _mm_set_epi32(0, 1, 0, 0x87));
    return _mm_xor_si128(_mm_add_epi64(t, t), s);
}

template <bool Enc>
void xts(const unsigned char *in, unsigned char *out, size_t blocks, const void *key, unsigned char tweak[16])
{
    const round_keys rk = rk_of(key);
    int rounds = rounds_of(key);
    __m128i t = load(tweak);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i b[kLanes], tw[kLanes];
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i) {
            tw[i] = t;
            t = xts_mul_x(t);
            b[i] = _mm_xor_si128(load(in + 16 * i), tw[i]);
        }
        if constexpr (Enc)
            encrypt_n<kLanes>(b, rk, rounds);
        else
            decrypt_n<kLanes>(b, rk, rounds);
#pragma GCC unroll 16
        for (size_t i = 0; i < kLanes; ++i)
            store(out + 16 * i, _mm_xor_si128(b[i], tw[i]));
    }
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        __m128i b = _mm_xor_si128(load(in), t);
        b = Enc ? encrypt1(b, rk, rounds) : decrypt1(b, rk, rounds);
        store(out, _mm_xor_si128(b, t));
        t = xts_mul_x(t);
    }
    store(tweak, t);
}

}  // namespace

void aes_aesni_encrypt_words(const uint32_t *w, int rounds, const unsigned char *in,
                             unsigned char *out) noexcept
{
    __m128i b = _mm_xor_si128(load(in), bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w))));
    for (int r = 1; r < rounds; ++r)
        b = _mm_aesenc_si128(b, bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * r))));
    b = _mm_aesenclast_si128(b,
                             bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * rounds))));
    store(out, b);
}

void aes_aesni_decrypt_words(const uint32_t *dw, int rounds, const unsigned char *in,
                             unsigned char *out) noexcept
{
    __m128i b = _mm_xor_si128(load(in), bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dw))));
    for (int r = 1; r < rounds; ++r)
        b = _mm_aesdec_si128(b, bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dw + 4 * r))));
    b = _mm_aesdeclast_si128(
        b, bswap_words(_mm_loadu_si128(reinterpret_cast<const __m128i *>(dw + 4 * rounds))));
    store(out, b);
}

const aes_kernel aes_kernel_aesni = {
    "aesni",    set_encrypt_key, set_decrypt_key, block_encrypt, block_decrypt, ecb<true>,
    ecb<false>, cbc_encrypt,     cbc_decrypt,     ctr32,         xts<true>,     xts<false>,
};

}  // namespace corvane
