/*
 * Kernel choice for the SHA block functions.  The capability vector is read
 * on every call, so a changed vector takes effect at the next block.
 */
#include "internal/cryptlib.h"
#include "internal/sha.h"
#include "sha_local.h"

namespace corvane {
namespace {

// Chooses which block function handles each SHA-1, SHA-256 or SHA-512 call. The selection
// functions depend only on the capability words passed in, plus a length for SHA-256, so they can
// be asked about any vector without hashing. The block functions call them with ia32cap and jump
// to the kernel named. Since the choice can change between calls on one message, all kernels for
// an algorithm must take and leave the state in the same form.
constexpr unsigned kFam15 = 1u << 20;  /* word 0 */
constexpr unsigned kFxsr = 1u << 24;   /* word 0 */
constexpr unsigned kSse2 = 1u << 26;   /* word 0 */
constexpr unsigned kIntel = 1u << 30;  /* word 0 */
constexpr unsigned kSsse3 = 1u << 9;   /* word 1 */
constexpr unsigned kAvx = 1u << 28;    /* word 1 */
constexpr unsigned kShaExt = 1u << 29; /* word 2 */

// True only if every bit in the mask is set, not just one of them.
bool has(unsigned word, unsigned bits) { return (word & bits) == bits; }

/* The AVX paths are taken on Intel processors only. */
bool avx_wanted(const unsigned int cap[4]) { return has(cap[1], kAvx) && has(cap[0], kIntel); }

}  // namespace

const char *sha_kernel_name(sha_kernel k) noexcept
{
    switch (k) {
    case sha_kernel::integer: return "integer";
    case sha_kernel::compact: return "compact";
    case sha_kernel::unrolled: return "unrolled";
    case sha_kernel::sse2: return "sse2";
    case sha_kernel::ssse3: return "ssse3";
    case sha_kernel::avx: return "avx";
    case sha_kernel::shani: return "shani";
    }
    return "unknown";
}

// SSSE3 and FXSR together gate all the vector kernels, even the SHA extension one; without both
// the result is integer.
sha_kernel sha1_kernel_for(const unsigned int cap[4]) noexcept
{
#ifdef CRVN_SHA_X86
    if (has(cap[1], kSsse3) && has(cap[0], kFxsr)) {
        if (has(cap[2], kShaExt))
            return sha_kernel::shani;
        if (avx_wanted(cap))
            return sha_kernel::avx;
        return sha_kernel::ssse3;
    }
#endif
    return sha_kernel::integer;
}

// The kFam15 test comes first and overrides every vector capability. Unlike the SHA-1 choice, the
// SHA extension path here does not ask for SSSE3.
sha_kernel sha256_kernel_for(const unsigned int cap[4], size_t len) noexcept
{
    if (has(cap[0], kFam15))
        return sha_kernel::compact;
#ifdef CRVN_SHA_X86
    if (has(cap[0], kFxsr)) {
        if (has(cap[2], kShaExt))
            return sha_kernel::shani;
        if (avx_wanted(cap))
            return sha_kernel::avx;
        if (has(cap[1], kSsse3))
            return sha_kernel::ssse3;
    }
#endif
    // len is in bytes and matters only here: three blocks (192) take compact, four (256) take
    // unrolled.
    return len >= 4 * kSha256BlockSize ? sha_kernel::unrolled : sha_kernel::compact;
}

sha_kernel sha512_kernel_for(const unsigned int cap[4]) noexcept
{
#ifdef CRVN_SHA_X86
    // SSE2 is the entry condition, so SSSE3 without it still gives integer.
    if (has(cap[0], kSse2))
        return has(cap[0], kFxsr) && has(cap[1], kSsse3) ? sha_kernel::ssse3 : sha_kernel::sse2;
#endif
    return sha_kernel::integer;
}

void sha1_block_data_order(uint32_t h[5], const void *in, size_t num) noexcept
{
    const auto *p = static_cast<const unsigned char *>(in);
    switch (sha1_kernel_for(ia32cap)) {
#ifdef CRVN_SHA_X86
    case sha_kernel::shani: return sha1_block_shani(h, p, num);
    case sha_kernel::avx: return sha1_block_avx(h, p, num);
    case sha_kernel::ssse3: return sha1_block_ssse3(h, p, num);
#endif
    default: return sha1_block_integer(h, p, num);
    }
}

void sha256_block_data_order(uint32_t h[8], const void *in, size_t num) noexcept
{
    const auto *p = static_cast<const unsigned char *>(in);
    // Passes the size of this call, not of the message, so the single last block from sha256_final
    // counts as 64 bytes.
    switch (sha256_kernel_for(ia32cap, num * kSha256BlockSize)) {
#ifdef CRVN_SHA_X86
    case sha_kernel::shani: return sha256_block_shani(h, p, num);
    case sha_kernel::avx: return sha256_block_avx(h, p, num);
    case sha_kernel::ssse3: return sha256_block_ssse3(h, p, num);
#endif
    case sha_kernel::unrolled: return sha256_block_unrolled(h, p, num);
    default: return sha256_block_compact(h, p, num);
    }
}

void sha512_block_data_order(uint64_t h[8], const void *in, size_t num) noexcept
{
    const auto *p = static_cast<const unsigned char *>(in);
    switch (sha512_kernel_for(ia32cap)) {
#ifdef CRVN_SHA_X86
    case sha_kernel::ssse3: return sha512_block_ssse3(h, p, num);
    case sha_kernel::sse2: return sha512_block_sse2(h, p, num);
#endif
    // Handles the integer choice, which is the only one possible when the x86 kernels are not
    // built.
    default: return sha512_block_integer(h, p, num);
    }
}

}  // namespace corvane
