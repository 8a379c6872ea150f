/*
 * CMAC (NIST SP 800-38B, RFC 4493) over any block_core.  The state keeps
 * the expanded key and the two subkeys, so a new message restarts without
 * the key.  Zero-initialise before first use (`cmac_ctx c{};`).
 */
#ifndef CRVN_INTERNAL_CMAC_H
#define CRVN_INTERNAL_CMAC_H

#include <cstddef>

#include "internal/block_core.h"

namespace corvane {

struct cmac_ctx {
    const block_core *cipher;
    block_schedule ks;
    unsigned char k1[kBlockMaxSize], k2[kBlockMaxSize];
    unsigned char x[kBlockMaxSize];     /* chaining value */
    unsigned char last[kBlockMaxSize];  /* the held-back last block */
    size_t nlast;
    bool keyed;
    bool live;
};

/* Fails, leaving the state empty, on a key of the wrong length. */
[[nodiscard]] bool cmac_init(cmac_ctx *c, const block_core *cipher, const unsigned char *key, size_t keylen) noexcept;
[[nodiscard]] bool cmac_restart(cmac_ctx *c) noexcept;
[[nodiscard]] bool cmac_update(cmac_ctx *c, const void *data, size_t len) noexcept;
/* Writes the block size when outsize allows it; otherwise fails without
 * writing.  A new message then needs cmac_restart. */
[[nodiscard]] bool cmac_final(cmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept;
void cmac_copy(cmac_ctx *dst, const cmac_ctx *src) noexcept;
void cmac_cleanup(cmac_ctx *c) noexcept;
inline size_t cmac_size(const cmac_ctx *c) noexcept { return c->cipher != nullptr ? c->cipher->block_size : 0; }

[[nodiscard]] bool cmac_oneshot(const block_core *cipher, const unsigned char *key, size_t keylen, const void *data,
                                size_t len, unsigned char *out, size_t outsize, size_t *outlen) noexcept;

}  // namespace corvane

#endif
