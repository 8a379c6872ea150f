/*
 * AES-GCM with AES-NI and PCLMULQDQ in one pass: each step encrypts eight
 * counter blocks and, between their rounds, multiplies eight blocks of
 * ciphertext by H^8 ... H^1 - the step's own input when decrypting, the
 * previous step's output when encrypting - so that the two instruction
 * streams overlap.  The key schedule is the AES-NI kernel's.
 */
#include "internal/aead.h"
#include "internal/aes.h"

#ifdef CRVN_GHASH_CLMUL

#include "clmul_inline.h"

namespace corvane {

namespace {

constexpr size_t kLanes = 8;

inline __m128i load(const uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

inline __m128i power(const ghash_key *gk, size_t i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(gk->htab[i]));
}

inline __m128i karatsuba(const ghash_key *gk, size_t i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(gk->hkar[i]));
}

/* Multiplies block j of the eight at src (with x folded into the first) by
 * H^(8-j) into acc. */
inline void hash_one(clmul_acc *acc, const uint8_t *src, size_t j, __m128i x, const ghash_key *gk)
{
    __m128i c = clmul_bswap(load(src + 16 * j));
    if (j == 0)
        c = _mm_xor_si128(c, x);
    clmul_mul_add_karatsuba(acc, c, power(gk, GHASH_MAX_POWERS - kLanes + j),
                            karatsuba(gk, GHASH_MAX_POWERS - kLanes + j));
}

inline __m128i hash_eight(const uint8_t *src, __m128i x, const ghash_key *gk)
{
    clmul_acc acc = clmul_acc_zero();
    for (size_t j = 0; j < kLanes; j++)
        hash_one(&acc, src, j, x, gk);
    return clmul_reduce_karatsuba(acc);
}

/* One step: eight counter blocks through the rounds, with the eight blocks
 * at src (when Hash) multiplied in between. */
template <int Rounds, bool Hash>
inline void step(const __m128i *rk, __m128i *c, const uint8_t *in, uint8_t *out, const uint8_t *src, __m128i *x,
                 const ghash_key *gk)
{
    const __m128i one = _mm_set_epi32(0, 0, 0, 1);
    __m128i b[kLanes];
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; i++) {
        b[i] = _mm_xor_si128(clmul_bswap(*c), rk[0]);
        *c = _mm_add_epi32(*c, one);
    }
    clmul_acc acc = clmul_acc_zero();
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; r++) {
        __m128i k = rk[r];
#pragma GCC unroll 8
        for (size_t i = 0; i < kLanes; i++)
            b[i] = _mm_aesenc_si128(b[i], k);
        if (Hash && static_cast<size_t>(r) <= kLanes)
            hash_one(&acc, src, static_cast<size_t>(r) - 1, *x, gk);
    }
    __m128i k = rk[Rounds];
#pragma GCC unroll 8
    for (size_t i = 0; i < kLanes; i++)
        store(out + 16 * i, _mm_xor_si128(_mm_aesenclast_si128(b[i], k), load(in + 16 * i)));
    if (Hash)
        *x = clmul_reduce_karatsuba(acc);
}

template <int Rounds, bool Encrypt>
void run(const __m128i *rk, size_t groups, const uint8_t *in, uint8_t *out, __m128i *c, __m128i *x,
         const ghash_key *gk)
{
    const size_t step_bytes = 16 * kLanes;
    if (Encrypt) {
        /* The first step has no earlier output to hash; the last output is
         * hashed after the loop. */
        step<Rounds, false>(rk, c, in, out, nullptr, x, gk);
        for (size_t g = 1; g < groups; g++)
            step<Rounds, true>(rk, c, in + g * step_bytes, out + g * step_bytes, out + (g - 1) * step_bytes, x, gk);
        *x = hash_eight(out + (groups - 1) * step_bytes, *x, gk);
    } else {
        for (size_t g = 0; g < groups; g++)
            step<Rounds, true>(rk, c, in + g * step_bytes, out + g * step_bytes, in + g * step_bytes, x, gk);
    }
}

template <bool Encrypt>
size_t bulk(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16], uint8_t xi[16],
            const ghash_key *gk)
{
    const size_t groups = len / (16 * kLanes);
    if (groups == 0)
        return 0;
    const auto *ks = static_cast<const aes_key_schedule *>(key);
    /* The schedule need not be aligned: copy the round keys out. */
    __m128i rk[15];
    for (int r = 0; r <= ks->rounds; r++)
        rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ks->rk) + r);
    /* The counter block byte-reversed: the 32-bit counter is the low lane. */
    __m128i c = clmul_bswap(load(ctr));
    __m128i x = clmul_bswap(load(xi));
    switch (ks->rounds) {
    case 10:
        run<10, Encrypt>(rk, groups, in, out, &c, &x, gk);
        break;
    case 12:
        run<12, Encrypt>(rk, groups, in, out, &c, &x, gk);
        break;
    default:
        run<14, Encrypt>(rk, groups, in, out, &c, &x, gk);
        break;
    }
    store(ctr, clmul_bswap(c));
    store(xi, clmul_bswap(x));
    return groups * 16 * kLanes;
}

}  // namespace

size_t gcm_aesni_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t xi[16], const ghash_key *gk) noexcept
{
    return bulk<true>(in, out, len, key, ctr, xi, gk);
}

size_t gcm_aesni_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                         uint8_t xi[16], const ghash_key *gk) noexcept
{
    return bulk<false>(in, out, len, key, ctr, xi, gk);
}

}  // namespace corvane

#endif
