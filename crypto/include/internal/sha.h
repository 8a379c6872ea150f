/*
 * SHA-1 and SHA-2 hash cores.  Each state is a plain structure that can be
 * copied byte for byte; init, update and final never allocate.  The block
 * functions process whole blocks and choose their processor kernel from
 * corvane::ia32cap on every call.
 */
#ifndef CRVN_INTERNAL_SHA_H
#define CRVN_INTERNAL_SHA_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kSha1BlockSize = 64;
inline constexpr size_t kSha1DigestSize = 20;
inline constexpr size_t kSha256BlockSize = 64;
inline constexpr size_t kSha224DigestSize = 28;
inline constexpr size_t kSha256DigestSize = 32;
inline constexpr size_t kSha512BlockSize = 128;
inline constexpr size_t kSha384DigestSize = 48;
inline constexpr size_t kSha512DigestSize = 64;
inline constexpr size_t kSha512_224DigestSize = 28;
inline constexpr size_t kSha512_256DigestSize = 32;

struct sha1_ctx {
    uint32_t h[5];
    uint64_t nbytes;  /* message length so far, modulo 2^64 */
    unsigned num;     /* bytes buffered in `buf` */
    unsigned char buf[kSha1BlockSize];
};

struct sha256_ctx {
    uint32_t h[8];
    uint64_t nbytes;
    unsigned num;
    unsigned md_len;  /* 28 or 32 */
    unsigned char buf[kSha256BlockSize];
};

struct sha512_ctx {
    uint64_t h[8];
    uint64_t nbytes_lo, nbytes_hi;  /* 128-bit message length in bytes */
    unsigned num;
    unsigned md_len;  /* 28, 32, 48 or 64 */
    unsigned char buf[kSha512BlockSize];
};

void sha1_init(sha1_ctx *c) noexcept;
void sha1_update(sha1_ctx *c, const void *data, size_t len) noexcept;
/* Writes 20 bytes and wipes the state. */
void sha1_final(sha1_ctx *c, unsigned char *md) noexcept;

void sha224_init(sha256_ctx *c) noexcept;
void sha256_init(sha256_ctx *c) noexcept;
void sha256_update(sha256_ctx *c, const void *data, size_t len) noexcept;
/* Writes md_len bytes (28 or 32) and wipes the state. */
void sha256_final(sha256_ctx *c, unsigned char *md) noexcept;

void sha384_init(sha512_ctx *c) noexcept;
void sha512_init(sha512_ctx *c) noexcept;
void sha512_224_init(sha512_ctx *c) noexcept;
void sha512_256_init(sha512_ctx *c) noexcept;
void sha512_update(sha512_ctx *c, const void *data, size_t len) noexcept;
/* Writes md_len bytes and wipes the state. */
void sha512_final(sha512_ctx *c, unsigned char *md) noexcept;

/* Compress `num` consecutive 64-byte (SHA-1, SHA-256) or 128-byte (SHA-512)
 * blocks into the chaining value. */
void sha1_block_data_order(uint32_t h[5], const void *in, size_t num) noexcept;
void sha256_block_data_order(uint32_t h[8], const void *in, size_t num) noexcept;
void sha512_block_data_order(uint64_t h[8], const void *in, size_t num) noexcept;

/* The processor code paths of the block functions, and the choice each
 * block function makes for a capability vector and an input length. */
enum class sha_kernel { integer, compact, unrolled, sse2, ssse3, avx, shani };
const char *sha_kernel_name(sha_kernel k) noexcept;
sha_kernel sha1_kernel_for(const unsigned int cap[4]) noexcept;
sha_kernel sha256_kernel_for(const unsigned int cap[4], size_t len) noexcept;
sha_kernel sha512_kernel_for(const unsigned int cap[4]) noexcept;

}  // namespace corvane

#endif
