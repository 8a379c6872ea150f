/*
 * KMAC128 and KMAC256 (NIST SP 800-185) over the Keccak core, including
 * the XOF form, with the encodings they are built from.
 */
#ifndef CRVN_INTERNAL_KMAC_H
#define CRVN_INTERNAL_KMAC_H

#include <cstddef>
#include <cstdint>

#include "internal/core_status.h"
#include "internal/keccak.h"

namespace corvane {

inline constexpr size_t kKmacMinKey = 4;
inline constexpr size_t kKmacMaxKey = 255;
inline constexpr size_t kKmacMaxCustom = 127;
/* bytepad(encode_string(K), rate) of the longest key fills two blocks. */
inline constexpr size_t kKmacMaxKeyBlock = 2 * kKeccakMaxRate;
inline constexpr size_t kKmacMaxCustomEncoding = kKmacMaxCustom + 3;

/* left_encode and right_encode of x with the fewest bytes (at least one);
 * return the number of bytes written (at most 9). */
size_t sp800_185_left_encode(unsigned char *out, uint64_t x) noexcept;
size_t sp800_185_right_encode(unsigned char *out, uint64_t x) noexcept;

struct kmac_ctx {
    keccak_ctx st;
    size_t bitlen;   /* 128 or 256 */
    size_t out_len;  /* bytes */
    bool xof;
    bool key_set;
    bool live;
    size_t key_block_len;
    unsigned char key_block[kKmacMaxKeyBlock];
    size_t custom_len;
    unsigned char custom[kKmacMaxCustomEncoding];
};

/* bitlen 128 or 256; output length defaults to 32 or 64 bytes. */
[[nodiscard]] bool kmac_new(kmac_ctx *c, size_t bitlen) noexcept;
void kmac_cleanup(kmac_ctx *c) noexcept;
inline void kmac_copy(kmac_ctx *dst, const kmac_ctx *src) noexcept { *dst = *src; }
inline size_t kmac_rate(const kmac_ctx *c) noexcept { return (1600 - 2 * c->bitlen) / 8; }

/* invalid_key_length outside 4..255 bytes. */
[[nodiscard]] core_status kmac_set_key(kmac_ctx *c, const unsigned char *key, size_t keylen) noexcept;
/* invalid_custom_length above 127 bytes. */
[[nodiscard]] core_status kmac_set_custom(kmac_ctx *c, const unsigned char *custom, size_t len) noexcept;
/* invalid_size for an output whose bit length does not fit 64 bits. */
[[nodiscard]] core_status kmac_set_size(kmac_ctx *c, size_t out_len) noexcept;
inline void kmac_set_xof(kmac_ctx *c, bool xof) noexcept { c->xof = xof; }

/* Starts a message; no_key_set without a key. */
[[nodiscard]] core_status kmac_init(kmac_ctx *c) noexcept;
[[nodiscard]] bool kmac_update(kmac_ctx *c, const void *data, size_t len) noexcept;
/* Writes out_len bytes when outsize allows it, else fails without writing. */
[[nodiscard]] bool kmac_final(kmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept;

}  // namespace corvane

#endif
