/* SHA-256 block function using the SHA extensions. */
#include "sha_local.h"

#ifdef CRVN_SHA_X86
#include <immintrin.h>

#include <utility>

namespace corvane {
namespace {

// Compresses SHA-256 blocks with instructions that do two rounds each. The entry function reorders
// the state once, runs sixteen groups of four rounds per block, adds the state saved from before
// the block, and restores the normal word order after the last block. The groups share the state
// and the schedule ring through this struct, so they must run in ascending order; the comma fold
// guarantees that.
struct sha256_regs {
    __m128i abef, cdgh;
    __m128i m[4];
};

/* Four rounds of group G (0-15); groups 4 and later first extend the
 * schedule in the ring m[], which holds the last sixteen words. */
template <int G>
inline void sha256_group(sha256_regs &r, const unsigned char *in, __m128i bswap)
{
    __m128i &w = r.m[G & 3];
    if constexpr (G < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * G)), bswap);
    } else {
        // For G = 4, w holds W[0..3]; msg1 adds sigma0 of W[1..4] and the alignment supplies
        // W[9..12]. msg2 then adds the sigma1 terms, including those that depend on the new W[16]
        // and W[17].
        __m128i x = _mm_add_epi32(_mm_sha256msg1_epu32(w, r.m[(G + 1) & 3]),
                                  _mm_alignr_epi8(r.m[(G + 3) & 3], r.m[(G + 2) & 3], 4));
        w = _mm_sha256msg2_epu32(x, r.m[(G + 3) & 3]);
    }
    __m128i wk = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i *>(sha256_k) + G));
    // After two rounds the old ABEF is the new CDGH, so the two registers swap roles instead of
    // being copied. The second call swaps them back and takes the upper two words of wk.
    r.cdgh = _mm_sha256rnds2_epu32(r.cdgh, r.abef, wk);
    r.abef = _mm_sha256rnds2_epu32(r.abef, r.cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

template <int... G>
inline void sha256_all_groups(sha256_regs &r, const unsigned char *in, __m128i bswap,
                              std::integer_sequence<int, G...>)
{
    (sha256_group<G>(r, in, bswap), ...);
}

}  // namespace

CRVN_KERNEL_ENTRY void sha256_block_shani(uint32_t h[8], const unsigned char *in, size_t num) noexcept
{
    const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    /* The round instructions keep the state as {A,B,E,F} and {C,D,G,H}. */
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(h + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    sha256_regs r;
    // Register names list lanes from high to low, so abef has F in lane 0 and A in lane 3.
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
    while (num--) {
        r.abef = abef;
        r.cdgh = cdgh;
        sha256_all_groups(r, in, bswap, std::make_integer_sequence<int, 16>{});
        abef = _mm_add_epi32(r.abef, abef);
        cdgh = _mm_add_epi32(r.cdgh, cdgh);
        in += 64;
    }
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace corvane
#endif
