/*
 * GHASH, the universal hash of GCM: X = (X ^ block) * H in GF(2^128) with
 * the polynomial x^128 + x^7 + x^2 + x + 1 and GCM's reflected bit order.
 *
 * A key holds H and, for the carry-less-multiply kernels, its powers; the
 * kernel is chosen from the capability vector once, when the key is set, and
 * every kernel gives the same results.  None of them indexes memory by
 * secret data.
 */
#ifndef CRVN_INTERNAL_GHASH_H
#define CRVN_INTERNAL_GHASH_H

#include <cstddef>
#include <cstdint>

namespace corvane {

enum class ghash_kernel : int {
    portable = 0, /* masked integer multiplication */
    pclmul = 1,   /* PCLMULQDQ, eight blocks per reduction */
    vpclmul = 2,  /* VPCLMULQDQ on 512-bit registers, sixteen blocks per reduction */
};

/* Blocks the widest kernel folds per reduction; the key keeps that many powers. */
constexpr size_t GHASH_MAX_POWERS = 16;

struct ghash_key;
using ghash_mult_fn = void (*)(uint8_t xi[16], const ghash_key *key) noexcept;
/* len is a multiple of 16. */
using ghash_blocks_fn = void (*)(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept;

struct ghash_key {
    /* htab[i] is H^(16 - i) as a 128-bit integer whose bit 127 is the first
     * bit of the block (the block read big-endian), stored low half first:
     * the form both the portable and the carry-less kernels work in.  The
     * portable kernel uses only htab[15], which is H itself.  No alignment
     * is assumed: a key may live in any allocated context and be copied
     * with memcpy. */
    uint8_t htab[GHASH_MAX_POWERS][16];
    /* For the carry-less kernels: the two halves of htab[i] xored together,
     * in both halves, for Karatsuba's middle product. */
    uint8_t hkar[GHASH_MAX_POWERS][16];
    ghash_mult_fn gmult;
    ghash_blocks_fn ghash;
    ghash_kernel kernel;
};

/* Sets H (the encryption of the zero block) and chooses the kernel. */
void ghash_init(ghash_key *key, const uint8_t h[16]) noexcept;
/* Wipes the key. */
void ghash_cleanse(ghash_key *key) noexcept;

/* The kernel the capability vector selects now. */
ghash_kernel ghash_kernel_available() noexcept;

/* Whether the processor has VPCLMULQDQ on 512-bit registers usable here. */
bool cpu_has_vpclmul512() noexcept;

/* Kernel entry points (the carry-less ones exist only on x86). */
void ghash_init_portable(ghash_key *key, const uint8_t h[16]) noexcept;
void ghash_gmult_portable(uint8_t xi[16], const ghash_key *key) noexcept;
void ghash_blocks_portable(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept;
#if defined(__i386__) || defined(__x86_64__)
#define CRVN_GHASH_CLMUL 1
void ghash_init_pclmul(ghash_key *key, const uint8_t h[16]) noexcept;
void ghash_gmult_pclmul(uint8_t xi[16], const ghash_key *key) noexcept;
void ghash_blocks_pclmul(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept;
void ghash_blocks_vpclmul(uint8_t xi[16], const ghash_key *key, const uint8_t *in, size_t len) noexcept;
#endif

}  // namespace corvane

#endif
