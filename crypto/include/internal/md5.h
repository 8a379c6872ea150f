/* MD5 (RFC 1321).  A plain structure that can be copied byte for byte. */
#ifndef CRVN_INTERNAL_MD5_H
#define CRVN_INTERNAL_MD5_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kMd5BlockSize = 64;
inline constexpr size_t kMd5DigestSize = 16;

struct md5_ctx {
    uint32_t h[4];
    uint64_t nbytes;
    unsigned num;
    unsigned char buf[kMd5BlockSize];
};

void md5_init(md5_ctx *c) noexcept;
void md5_update(md5_ctx *c, const void *data, size_t len) noexcept;
/* Writes 16 bytes and wipes the state. */
void md5_final(md5_ctx *c, unsigned char *md) noexcept;
void md5_block_data_order(uint32_t h[4], const void *in, size_t num) noexcept;

}  // namespace corvane

#endif
