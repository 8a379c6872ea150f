/* AES-NI kernels.  Round keys are stored as the bytes the instructions
 * take; the bulk modes keep eight independent blocks in flight so that the
 * latency of each round instruction is hidden. */
#include <immintrin.h>

#include "aes_local.h"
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

/* Key expansion with AESKEYGENASSIST, each round key built in a register
 * from the previous ones and stored as the bytes the round instructions
 * take (the key's own byte order), as FIPS 197 defines the words. */

/* w[i] ^= w[i-1] ^ ... ^ w[0] for the four words of k: the running XOR
 * each group of four words takes from the group before. */
inline __m128i xor_prefix(__m128i k)
{
    k = _mm_xor_si128(k, _mm_slli_si128(k, 4));
    return _mm_xor_si128(k, _mm_slli_si128(k, 8));
}

/* The next four words after k, given the word t (in every lane) that
 * SubWord/RotWord/Rcon make of the last word before them. */
inline __m128i next4(__m128i k, __m128i t) { return _mm_xor_si128(xor_prefix(k), t); }

template <int Rcon>
inline __m128i next128(__m128i k)
{
    return next4(k, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(k, Rcon), 0xff));
}

inline void put(unsigned char *rk, int r, __m128i v) { store(rk + 16 * r, v); }

void expand128(const unsigned char *key, unsigned char *rk)
{
    __m128i k = load(key);
    put(rk, 0, k);
    k = next128<0x01>(k), put(rk, 1, k);
    k = next128<0x02>(k), put(rk, 2, k);
    k = next128<0x04>(k), put(rk, 3, k);
    k = next128<0x08>(k), put(rk, 4, k);
    k = next128<0x10>(k), put(rk, 5, k);
    k = next128<0x20>(k), put(rk, 6, k);
    k = next128<0x40>(k), put(rk, 7, k);
    k = next128<0x80>(k), put(rk, 8, k);
    k = next128<0x1b>(k), put(rk, 9, k);
    k = next128<0x36>(k), put(rk, 10, k);
}

/* Six words at a time: lo holds words 0-3 of a group, hi words 4-5 in its
 * low half.  Groups do not line up with round keys, so each is stored at
 * its word offset; the last needs only its first four words (52 in all). */
template <int Rcon>
inline void next192(__m128i &lo, __m128i &hi)
{
    lo = next4(lo, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(hi, Rcon), 0x55));
    hi = _mm_xor_si128(_mm_xor_si128(hi, _mm_slli_si128(hi, 4)), _mm_shuffle_epi32(lo, 0xff));
}

template <int Rcon>
inline void step192(__m128i &lo, __m128i &hi, unsigned char *&p)
{
    next192<Rcon>(lo, hi);
    store(p, lo);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), hi);
    p += 24;
}

void expand192(const unsigned char *key, unsigned char *rk)
{
    __m128i lo = load(key);
    __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(key + 16));
    store(rk, lo);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(rk + 16), hi);
    unsigned char *p = rk + 24;
    step192<0x01>(lo, hi, p);
    step192<0x02>(lo, hi, p);
    step192<0x04>(lo, hi, p);
    step192<0x08>(lo, hi, p);
    step192<0x10>(lo, hi, p);
    step192<0x20>(lo, hi, p);
    step192<0x40>(lo, hi, p);
    store(p, next4(lo, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(hi, 0x80), 0x55)));
}

/* For 256-bit keys the odd round keys take SubWord without RotWord or Rcon
 * of the even one before them (lane 2 of the assist). */
template <int Rcon>
inline void step256(__m128i &a, __m128i &b, unsigned char *rk, int r)
{
    a = next4(a, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(b, Rcon), 0xff));
    put(rk, r, a);
    b = next4(b, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(a, 0), 0xaa));
    put(rk, r + 1, b);
}

void expand256(const unsigned char *key, unsigned char *rk)
{
    __m128i a = load(key), b = load(key + 16);
    put(rk, 0, a);
    put(rk, 1, b);
    step256<0x01>(a, b, rk, 2);
    step256<0x02>(a, b, rk, 4);
    step256<0x04>(a, b, rk, 6);
    step256<0x08>(a, b, rk, 8);
    step256<0x10>(a, b, rk, 10);
    step256<0x20>(a, b, rk, 12);
    a = next4(a, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(b, 0x40), 0xff));
    put(rk, 14, a);
}

inline unsigned char *rk_bytes(aes_key_schedule *ks) { return reinterpret_cast<unsigned char *>(ks->rk); }

int set_encrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    unsigned char *rk = rk_bytes(ks);
    switch (bits) {
    case 128:
        expand128(key, rk);
        ks->rounds = 10;
        return 0;
    case 192:
        expand192(key, rk);
        ks->rounds = 12;
        return 0;
    case 256:
        expand256(key, rk);
        ks->rounds = 14;
        return 0;
    default:
        return -2;
    }
}

/* The equivalent inverse cipher's schedule: the round keys in reverse
 * order, the inner ones through InvMixColumns. */
int set_decrypt_key(const unsigned char *key, int bits, aes_key_schedule *ks)
{
    int ret = set_encrypt_key(key, bits, ks);
    if (ret != 0)
        return ret;
    unsigned char *rk = rk_bytes(ks);
    const int n = ks->rounds;
    __m128i first = load(rk), last = load(rk + 16 * n);
    put(rk, 0, last);
    put(rk, n, first);
    for (int i = 1, j = n - 1; i < j; ++i, --j) {
        __m128i a = load(rk + 16 * i), b = load(rk + 16 * j);
        put(rk, i, _mm_aesimc_si128(b));
        put(rk, j, _mm_aesimc_si128(a));
    }
    put(rk, n / 2, _mm_aesimc_si128(load(rk + 8 * n)));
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
