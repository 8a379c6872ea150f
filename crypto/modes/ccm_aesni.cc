/*
 * AES-CCM with AES-NI: the CBC-MAC is one serial chain of block
 * encryptions, so each of its blocks runs its rounds beside the counter
 * block that encrypts (or, when decrypting, will decrypt) the next data
 * block, and the counter mode costs almost nothing on top of the MAC.  The
 * key schedule is the AES-NI kernel's.
 */
#include "internal/aead.h"
#include "internal/aes.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

namespace corvane {

namespace {

inline __m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

inline __m128i bswap(__m128i x)
{
    return _mm_shuffle_epi8(x, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
}

/* Two blocks through all rounds together. */
template <int Rounds>
inline void encrypt2(const __m128i *rk, __m128i *a, __m128i *b)
{
    __m128i x = _mm_xor_si128(*a, rk[0]), y = _mm_xor_si128(*b, rk[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; r++) {
        x = _mm_aesenc_si128(x, rk[r]);
        y = _mm_aesenc_si128(y, rk[r]);
    }
    *a = _mm_aesenclast_si128(x, rk[Rounds]);
    *b = _mm_aesenclast_si128(y, rk[Rounds]);
}

template <int Rounds>
inline __m128i encrypt1(const __m128i *rk, __m128i a)
{
    a = _mm_xor_si128(a, rk[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; r++)
        a = _mm_aesenc_si128(a, rk[r]);
    return _mm_aesenclast_si128(a, rk[Rounds]);
}

/* Blocks that can be done before the low 32 bits of the counter wrap. */
inline size_t blocks_before_wrap(const uint8_t ctr[16], size_t blocks)
{
    uint32_t c = uint32_t(ctr[12]) << 24 | uint32_t(ctr[13]) << 16 | uint32_t(ctr[14]) << 8 | uint32_t(ctr[15]);
    uint64_t room = (uint64_t(1) << 32) - c;
    return room < blocks ? static_cast<size_t>(room) : blocks;
}

template <int Rounds, bool Encrypt>
void run(const __m128i *rk, const uint8_t *in, uint8_t *out, size_t blocks, __m128i *ctr, __m128i *mac)
{
    const __m128i one = _mm_set_epi32(0, 0, 0, 1);
    __m128i c = *ctr, m = *mac;
    if (Encrypt) {
        for (size_t i = 0; i < blocks; i++, in += 16, out += 16) {
            __m128i p = load(in);
            __m128i s = bswap(c);
            c = _mm_add_epi32(c, one);
            m = _mm_xor_si128(m, p);
            encrypt2<Rounds>(rk, &m, &s);
            store(out, _mm_xor_si128(p, s));
        }
    } else {
        /* The key stream of block i + 1 is made beside the MAC of block i. */
        __m128i s = encrypt1<Rounds>(rk, bswap(c));
        c = _mm_add_epi32(c, one);
        for (size_t i = 0; i < blocks; i++, in += 16, out += 16) {
            __m128i p = _mm_xor_si128(load(in), s);
            store(out, p);
            m = _mm_xor_si128(m, p);
            if (i + 1 < blocks) {
                s = bswap(c);
                c = _mm_add_epi32(c, one);
                encrypt2<Rounds>(rk, &m, &s);
            } else {
                m = encrypt1<Rounds>(rk, m);
            }
        }
    }
    *ctr = c;
    *mac = m;
}

template <bool Encrypt>
size_t bulk(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16], uint8_t cmac[16])
{
    size_t blocks = blocks_before_wrap(ctr, len / 16);
    if (blocks == 0)
        return 0;
    const auto *ks = static_cast<const aes_key_schedule *>(key);
    /* The schedule need not be aligned: copy the round keys out. */
    __m128i rk[15];
    for (int r = 0; r <= ks->rounds; r++)
        rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ks->rk) + r);
    __m128i c = bswap(load(ctr)), m = load(cmac);
    switch (ks->rounds) {
    case 10:
        run<10, Encrypt>(rk, in, out, blocks, &c, &m);
        break;
    case 12:
        run<12, Encrypt>(rk, in, out, blocks, &c, &m);
        break;
    default:
        run<14, Encrypt>(rk, in, out, blocks, &c, &m);
        break;
    }
    store(ctr, bswap(c));
    store(cmac, m);
    return 16 * blocks;
}

}  // namespace

size_t ccm_aesni_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t cmac[16]) noexcept
{
    return bulk<true>(in, out, len, key, ctr, cmac);
}

size_t ccm_aesni_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t cmac[16]) noexcept
{
    return bulk<false>(in, out, len, key, ctr, cmac);
}

}  // namespace corvane

#endif
