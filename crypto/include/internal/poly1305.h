/*
 * Poly1305 (RFC 8439, section 2.5): a one-time authenticator keyed by a
 * 32-byte key (r, clamped, and s).  The accumulator is kept in five 26-bit
 * limbs; the vector kernels evaluate four (AVX2) or eight (AVX-512) blocks
 * at a time with precomputed powers of r and hand the accumulator back in
 * the same form, so every kernel gives the same results.  No kernel
 * branches on or indexes by secret data.
 */
#ifndef CRVN_INTERNAL_POLY1305_H
#define CRVN_INTERNAL_POLY1305_H

#include <cstddef>
#include <cstdint>

namespace corvane {

constexpr size_t POLY1305_BLOCK_BYTES = 16;
constexpr size_t POLY1305_KEY_BYTES = 32;
constexpr size_t POLY1305_TAG_BYTES = 16;

enum class poly1305_kernel : int { portable = 0, avx2 = 1, avx512 = 2 };

struct poly1305_ctx {
    uint32_t h[5];        /* accumulator, 26-bit limbs (slightly more between blocks) */
    uint32_t r[5];        /* clamped r, 26-bit limbs */
    uint32_t s[4];        /* the added key half, little-endian words */
    uint32_t rpow[8][5];  /* r^1 ... r^8, reduced, for the vector kernels */
    int powers;           /* entries of rpow computed so far */
    poly1305_kernel kernel;
    size_t num;           /* bytes held in buf */
    uint8_t buf[POLY1305_BLOCK_BYTES];
};

/* Chooses the kernel from the capability vector and sets the key. */
void poly1305_init(poly1305_ctx *ctx, const uint8_t key[POLY1305_KEY_BYTES]) noexcept;
void poly1305_update(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept;
/* Writes the tag and wipes the context. */
void poly1305_final(poly1305_ctx *ctx, uint8_t mac[POLY1305_TAG_BYTES]) noexcept;

poly1305_kernel poly1305_kernel_available() noexcept;

/* The portable block function: whole 16-byte blocks, each with 2^128 added
 * when pad is set (every block but a padded final one). */
void poly1305_blocks_portable(poly1305_ctx *ctx, const uint8_t *in, size_t len, bool pad) noexcept;
/* Makes rpow hold r^1 ... r^n. */
void poly1305_make_powers(poly1305_ctx *ctx, int n) noexcept;

#if defined(__i386__) || defined(__x86_64__)
#define CRVN_POLY1305_SIMD 1
/* Vector kernels: process whole groups of 4 (AVX2) or 8 (AVX-512) padded
 * blocks from in, given the powers, and return the bytes consumed (a
 * multiple of the group size, possibly 0). */
size_t poly1305_blocks_avx2(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept;
size_t poly1305_blocks_avx512(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept;
#endif

}  // namespace corvane

#endif
