/*
 * Keccak-f[1600] sponge for SHA-3, SHAKE and the KMAC inner hash.  The state
 * is a plain structure that can be copied byte for byte.  On 32-bit builds
 * each lane is kept bit-interleaved (even bits in the low word, odd bits in
 * the high word) so that the permutation needs only 32-bit rotations; the
 * representation never shows outside these functions.
 */
#ifndef CRVN_INTERNAL_KECCAK_H
#define CRVN_INTERNAL_KECCAK_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kKeccakMaxRate = 168;
inline constexpr unsigned char kSha3Pad = 0x06;
inline constexpr unsigned char kShakePad = 0x1f;
inline constexpr unsigned char kKeccakKmacPad = 0x04;

struct keccak_ctx {
    uint64_t A[25];
    size_t block_size;  /* rate in bytes */
    size_t md_size;     /* output size in bytes */
    size_t num;         /* absorbing: bytes buffered; squeezing: bytes of the current block already output */
    unsigned char buf[kKeccakMaxRate];
    unsigned char pad;
    bool squeezing;
};

/* Capacity 2*bitlen; output md_size bytes by default.  Fails (state
 * untouched) when the rate would be 0, above 168 bytes or not whole bytes. */
[[nodiscard]] bool keccak_init(keccak_ctx *c, unsigned char pad, size_t bitlen, size_t md_size) noexcept;
/* SHA3-224/256/384/512: pad 0x06, output bitlen/8. */
[[nodiscard]] bool sha3_init(keccak_ctx *c, size_t bitlen) noexcept;
/* SHAKE128/256: pad 0x1F, default output bitlen/8. */
[[nodiscard]] bool shake_init(keccak_ctx *c, size_t bitlen) noexcept;
/* KECCAK-KMAC-128/256: pad 0x04, default output 2*bitlen/8. */
[[nodiscard]] bool keccak_kmac_init(keccak_ctx *c, size_t bitlen) noexcept;

/* Absorbs input; fails once squeezing has started, and on a state that
 * was never initialised or was already finished. */
[[nodiscard]] bool keccak_update(keccak_ctx *c, const void *data, size_t len) noexcept;
/* Pads and writes `len` bytes (usually md_size) of output, then wipes the
 * state; fails, writing nothing, on a state without a rate. */
[[nodiscard]] bool keccak_final(keccak_ctx *c, unsigned char *out, size_t len) noexcept;
/* Extendable output in pieces: pads on the first call, then every call
 * continues the output stream where the previous one stopped. */
[[nodiscard]] bool keccak_squeeze(keccak_ctx *c, unsigned char *out, size_t len) noexcept;

/* Sponge primitives over the state alone.  `absorb` XORs whole blocks of
 * `rate` bytes into the state, permuting after each, and returns the number
 * of trailing bytes it left unprocessed; `squeeze` writes `len` bytes, one
 * rate per permutation, permuting before each block after the first when
 * `next` is false and before every block when it is true. */
size_t sha3_absorb(uint64_t A[25], const unsigned char *in, size_t len, size_t rate) noexcept;
void sha3_squeeze(uint64_t A[25], unsigned char *out, size_t len, size_t rate, bool next) noexcept;

/* Both lane representations are built everywhere so each can be checked;
 * the sponge above uses the one native to the build. */
namespace keccak_lanes {
void permute(uint64_t A[25]) noexcept;
void xor_bytes(uint64_t A[25], const unsigned char *in, size_t len) noexcept;
void extract_bytes(const uint64_t A[25], unsigned char *out, size_t len) noexcept;
}  // namespace keccak_lanes
namespace keccak_interleaved {
void permute(uint64_t A[25]) noexcept;
void xor_bytes(uint64_t A[25], const unsigned char *in, size_t len) noexcept;
void extract_bytes(const uint64_t A[25], unsigned char *out, size_t len) noexcept;
}  // namespace keccak_interleaved

}  // namespace corvane

#endif
