/*
 * AES-GCM with VAES and VPCLMULQDQ on 512-bit registers: each step
 * encrypts sixteen counter blocks (four per register) and, between their
 * rounds, multiplies sixteen blocks of ciphertext by H^16 ... H^1 - the
 * step's own input when decrypting, the previous step's output when
 * encrypting.  The products are summed lane by lane and reduced once per
 * step.  The key schedule is the AES-NI kernel's, each round key broadcast
 * to the four lanes.
 */
#include "internal/aead.h"
#include "internal/aes.h"

#ifdef CRVN_GHASH_CLMUL

#include "clmul_inline.h"

/* GCC 12's lane-extract and broadcast intrinsics pass an intentionally
 * undefined vector that its own flow analysis then reports. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace corvane {

namespace {

constexpr size_t kRegs = 4;
constexpr size_t kBlocks = 4 * kRegs;

inline __m512i bswap512(__m512i x)
{
    const __m512i rev = _mm512_set_epi64(0x0001020304050607, 0x08090a0b0c0d0e0f, 0x0001020304050607,
                                         0x08090a0b0c0d0e0f, 0x0001020304050607, 0x08090a0b0c0d0e0f,
                                         0x0001020304050607, 0x08090a0b0c0d0e0f);
    return _mm512_shuffle_epi8(x, rev);
}

struct wide_acc {
    __m512i lo, mid, hi;
};

inline void wide_mul_add(wide_acc *acc, __m512i a, __m512i b)
{
    acc->lo = _mm512_xor_si512(acc->lo, _mm512_clmulepi64_epi128(a, b, 0x00));
    acc->hi = _mm512_xor_si512(acc->hi, _mm512_clmulepi64_epi128(a, b, 0x11));
    acc->mid = _mm512_ternarylogic_epi64(acc->mid, _mm512_clmulepi64_epi128(a, b, 0x01),
                                         _mm512_clmulepi64_epi128(a, b, 0x10), 0x96);
}

inline __m128i lanes_xor(__m512i v)
{
    __m256i h = _mm256_xor_si256(_mm512_castsi512_si256(v), _mm512_extracti64x4_epi64(v, 1));
    return _mm_xor_si128(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
}

/* Register j of the sixteen blocks at src (x folded into the first) times
 * its four powers. */
inline void hash_reg(wide_acc *acc, const uint8_t *src, size_t j, __m128i x, const ghash_key *gk)
{
    __m512i c = bswap512(_mm512_loadu_si512(src + 64 * j));
    if (j == 0)
        c = _mm512_xor_si512(c, _mm512_zextsi128_si512(x));
    wide_mul_add(acc, c, _mm512_loadu_si512(gk->htab[4 * j]));
}

inline __m128i reduce(const wide_acc &acc)
{
    return clmul_reduce({lanes_xor(acc.lo), lanes_xor(acc.mid), lanes_xor(acc.hi)});
}

/* One step: sixteen counter blocks through the rounds, with the sixteen
 * blocks at src (when Hash) multiplied in between. */
template <int Rounds, bool Hash>
inline void step(const __m512i *k, __m512i *c, const uint8_t *in, uint8_t *out, const uint8_t *src, __m128i *x,
                 const ghash_key *gk)
{
    const __m512i four = _mm512_set_epi32(0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4);
    __m512i b[kRegs];
#pragma GCC unroll 4
    for (size_t i = 0; i < kRegs; i++) {
        b[i] = _mm512_xor_si512(bswap512(*c), k[0]);
        *c = _mm512_add_epi32(*c, four);
    }
    wide_acc acc = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; r++) {
#pragma GCC unroll 4
        for (size_t i = 0; i < kRegs; i++)
            b[i] = _mm512_aesenc_epi128(b[i], k[r]);
        /* One register of hashing every other round. */
        if (Hash && (r & 1) != 0 && r / 2 < static_cast<int>(kRegs))
            hash_reg(&acc, src, static_cast<size_t>(r / 2), *x, gk);
    }
#pragma GCC unroll 4
    for (size_t i = 0; i < kRegs; i++)
        _mm512_storeu_si512(out + 64 * i, _mm512_xor_si512(_mm512_aesenclast_epi128(b[i], k[Rounds]),
                                                           _mm512_loadu_si512(in + 64 * i)));
    if (Hash)
        *x = reduce(acc);
}

template <int Rounds, bool Encrypt>
void run(const __m128i *rk, size_t groups, const uint8_t *in, uint8_t *out, __m512i *c, __m128i *x,
         const ghash_key *gk)
{
    __m512i k[Rounds + 1];
    for (int r = 0; r <= Rounds; r++)
        k[r] = _mm512_broadcast_i32x4(_mm_loadu_si128(rk + r));
    const size_t step_bytes = 16 * kBlocks;
    if (Encrypt) {
        /* The first step has no earlier output to hash; the last output is
         * hashed after the loop. */
        step<Rounds, false>(k, c, in, out, nullptr, x, gk);
        for (size_t g = 1; g < groups; g++)
            step<Rounds, true>(k, c, in + g * step_bytes, out + g * step_bytes, out + (g - 1) * step_bytes, x, gk);
        wide_acc acc = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (size_t j = 0; j < kRegs; j++)
            hash_reg(&acc, out + (groups - 1) * step_bytes, j, *x, gk);
        *x = reduce(acc);
    } else {
        for (size_t g = 0; g < groups; g++)
            step<Rounds, true>(k, c, in + g * step_bytes, out + g * step_bytes, in + g * step_bytes, x, gk);
    }
}

template <bool Encrypt>
size_t bulk(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16], uint8_t xi[16],
            const ghash_key *gk)
{
    const size_t groups = len / (16 * kBlocks);
    if (groups == 0)
        return 0;
    const auto *ks = static_cast<const aes_key_schedule *>(key);
    const __m128i *rk = reinterpret_cast<const __m128i *>(ks->rk);
    /* Counters byte-reversed, the 32-bit counter in the low lane of each
     * 128-bit lane: blocks n, n + 1, n + 2, n + 3. */
    __m512i c = _mm512_add_epi32(_mm512_broadcast_i32x4(clmul_bswap(_mm_loadu_si128(
                                     reinterpret_cast<const __m128i *>(ctr)))),
                                 _mm512_set_epi32(0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0));
    __m128i x = clmul_bswap(_mm_loadu_si128(reinterpret_cast<const __m128i *>(xi)));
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
    _mm_storeu_si128(reinterpret_cast<__m128i *>(ctr), clmul_bswap(_mm512_castsi512_si128(c)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(xi), clmul_bswap(x));
    return groups * 16 * kBlocks;
}

}  // namespace

size_t gcm_vaes_encrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                        uint8_t xi[16], const ghash_key *gk) noexcept
{
    return bulk<true>(in, out, len, key, ctr, xi, gk);
}

size_t gcm_vaes_decrypt(const uint8_t *in, uint8_t *out, size_t len, const void *key, uint8_t ctr[16],
                        uint8_t xi[16], const ghash_key *gk) noexcept
{
    return bulk<false>(in, out, len, key, ctr, xi, gk);
}

}  // namespace corvane

#endif
