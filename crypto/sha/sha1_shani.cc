/* SHA-1 block function using the SHA extensions. */
#include "sha_local.h"

#ifdef CRVN_SHA_X86
#include <immintrin.h>

#include <utility>

namespace corvane {
namespace {

struct sha1_regs {
    __m128i abcd, abcd_prev, e0;
    __m128i m[4];
};

/* Four rounds of group G (0-19); rounds 16 and later first extend the
 * schedule in the ring m[], which holds the last sixteen words. */
template <int G>
inline void sha1_group(sha1_regs &r, const unsigned char *in, __m128i bswap)
{
    __m128i &w = r.m[G & 3];
    if constexpr (G < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * G)), bswap);
    } else {
        __m128i x = _mm_xor_si128(_mm_sha1msg1_epu32(w, r.m[(G + 1) & 3]), r.m[(G + 2) & 3]);
        w = _mm_sha1msg2_epu32(x, r.m[(G + 3) & 3]);
    }
    __m128i e = G == 0 ? _mm_add_epi32(r.e0, w) : _mm_sha1nexte_epu32(r.abcd_prev, w);
    r.abcd_prev = r.abcd;
    r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, G / 5);
}

template <int... G>
inline void sha1_all_groups(sha1_regs &r, const unsigned char *in, __m128i bswap, std::integer_sequence<int, G...>)
{
    (sha1_group<G>(r, in, bswap), ...);
}

}  // namespace

CRVN_KERNEL_ENTRY void sha1_block_shani(uint32_t h[5], const unsigned char *in, size_t num) noexcept
{
    const __m128i bswap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    sha1_regs r;
    /* The rounds want A in the top lane and E alone in the top lane of its own register. */
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(h)), 0x1b);
    __m128i e0 = _mm_set_epi32((int)h[4], 0, 0, 0);
    while (num--) {
        r.abcd = abcd;
        r.abcd_prev = abcd;
        r.e0 = e0;
        sha1_all_groups(r, in, bswap, std::make_integer_sequence<int, 20>{});
        e0 = _mm_sha1nexte_epu32(r.abcd_prev, e0);
        abcd = _mm_add_epi32(r.abcd, abcd);
        in += 64;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(h), _mm_shuffle_epi32(abcd, 0x1b));
    h[4] = (uint32_t)_mm_extract_epi32(e0, 3);
}

}  // namespace corvane
#endif
