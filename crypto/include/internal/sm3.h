/* SM3 (GB/T 32905-2016).  A plain structure that can be copied byte for byte. */
#ifndef CRVN_INTERNAL_SM3_H
#define CRVN_INTERNAL_SM3_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kSm3BlockSize = 64;
inline constexpr size_t kSm3DigestSize = 32;

struct sm3_ctx {
    uint32_t h[8];
    uint64_t nbytes;
    unsigned num;
    unsigned char buf[kSm3BlockSize];
};

void sm3_init(sm3_ctx *c) noexcept;
void sm3_update(sm3_ctx *c, const void *data, size_t len) noexcept;
/* Writes 32 bytes and wipes the state. */
void sm3_final(sm3_ctx *c, unsigned char *md) noexcept;
void sm3_block_data_order(uint32_t h[8], const void *in, size_t num) noexcept;

}  // namespace corvane

#endif
