/*
 * BLAKE2b and BLAKE2s (RFC 7693), with the full BLAKE2 parameter block so
 * that keyed, salted and personalised hashing (the BLAKE2 MACs) use the
 * same cores.  The states are plain structures that can be
 * copied byte for byte.
 */
#ifndef CRVN_INTERNAL_BLAKE2_H
#define CRVN_INTERNAL_BLAKE2_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kBlake2bBlockSize = 128;
inline constexpr size_t kBlake2bMaxDigest = 64;
inline constexpr size_t kBlake2bMaxKey = 64;
inline constexpr size_t kBlake2bSaltSize = 16;
inline constexpr size_t kBlake2bPersonalSize = 16;
inline constexpr size_t kBlake2sBlockSize = 64;
inline constexpr size_t kBlake2sMaxDigest = 32;
inline constexpr size_t kBlake2sMaxKey = 32;
inline constexpr size_t kBlake2sSaltSize = 8;
inline constexpr size_t kBlake2sPersonalSize = 8;

/* The fields of the parameter block; the key length is set from the key. */
struct blake2b_param {
    uint8_t digest_length;
    uint8_t fanout, depth;
    uint32_t leaf_length;
    uint64_t node_offset;
    uint8_t node_depth, inner_length;
    uint8_t salt[kBlake2bSaltSize];
    uint8_t personal[kBlake2bPersonalSize];
};

struct blake2s_param {
    uint8_t digest_length;
    uint8_t fanout, depth;
    uint32_t leaf_length;
    uint64_t node_offset; /* 48 bits */
    uint8_t node_depth, inner_length;
    uint8_t salt[kBlake2sSaltSize];
    uint8_t personal[kBlake2sPersonalSize];
};

struct blake2b_ctx {
    uint64_t h[8];
    uint64_t t[2];
    uint64_t f[2];
    unsigned char buf[kBlake2bBlockSize];
    size_t buflen;
    size_t outlen;
};

struct blake2s_ctx {
    uint32_t h[8];
    uint32_t t[2];
    uint32_t f[2];
    unsigned char buf[kBlake2sBlockSize];
    size_t buflen;
    size_t outlen;
};

/* Sequential mode (fanout 1, depth 1), no salt or personalisation. */
blake2b_param blake2b_default_param(size_t outlen) noexcept;
blake2s_param blake2s_default_param(size_t outlen) noexcept;

/* Unkeyed BLAKE2b-512 and BLAKE2s-256. */
void blake2b512_init(blake2b_ctx *c) noexcept;
void blake2s256_init(blake2s_ctx *c) noexcept;

/* Fails, leaving the state untouched, when the digest length is 0 or above
 * the maximum, or the key is longer than the maximum.  A key of length 0 is
 * unkeyed hashing. */
[[nodiscard]] bool blake2b_init(blake2b_ctx *c, const blake2b_param &p, const void *key, size_t keylen) noexcept;
[[nodiscard]] bool blake2s_init(blake2s_ctx *c, const blake2s_param &p, const void *key, size_t keylen) noexcept;

void blake2b_update(blake2b_ctx *c, const void *data, size_t len) noexcept;
void blake2s_update(blake2s_ctx *c, const void *data, size_t len) noexcept;
/* Writes outlen bytes and wipes the state. */
void blake2b_final(blake2b_ctx *c, unsigned char *md) noexcept;
void blake2s_final(blake2s_ctx *c, unsigned char *md) noexcept;

}  // namespace corvane

#endif
