/* Processor kernels of the SHA block functions, one file per instruction set. */
#ifndef CRVN_SHA_LOCAL_H
#define CRVN_SHA_LOCAL_H

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define CRVN_SHA_X86 1
#endif

/* The 32-bit Windows ABI only promises a 4-byte aligned stack; kernels that
 * spill vector registers realign it on entry. */
#if defined(__i386__) && defined(__GNUC__)
#define CRVN_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define CRVN_KERNEL_ENTRY
#endif

namespace corvane {

extern const uint32_t sha256_k[64];
extern const uint64_t sha512_k[80];

/* Portable paths. */
void sha1_block_integer(uint32_t h[5], const unsigned char *in, size_t num) noexcept;
void sha256_block_compact(uint32_t h[8], const unsigned char *in, size_t num) noexcept;
void sha256_block_unrolled(uint32_t h[8], const unsigned char *in, size_t num) noexcept;
void sha512_block_integer(uint64_t h[8], const unsigned char *in, size_t num) noexcept;

#ifdef CRVN_SHA_X86
void sha1_block_ssse3(uint32_t h[5], const unsigned char *in, size_t num) noexcept;
void sha1_block_avx(uint32_t h[5], const unsigned char *in, size_t num) noexcept;
void sha1_block_shani(uint32_t h[5], const unsigned char *in, size_t num) noexcept;
void sha256_block_ssse3(uint32_t h[8], const unsigned char *in, size_t num) noexcept;
void sha256_block_avx(uint32_t h[8], const unsigned char *in, size_t num) noexcept;
void sha256_block_shani(uint32_t h[8], const unsigned char *in, size_t num) noexcept;
void sha512_block_sse2(uint64_t h[8], const unsigned char *in, size_t num) noexcept;
void sha512_block_ssse3(uint64_t h[8], const unsigned char *in, size_t num) noexcept;
#endif

}  // namespace corvane

#endif
