/* The sponge construction over Keccak-f[1600] (FIPS 202, sections 4 and 6). */
#include "internal/keccak.h"

#include <corvane/crypto.h>

#include <cstring>

namespace corvane {
namespace {

#if UINTPTR_MAX == 0xffffffffu
namespace native = keccak_interleaved;
#else
namespace native = keccak_lanes;
#endif

/* A wiped or never initialised state has no rate. */
bool usable(const keccak_ctx *c) { return c->block_size != 0 && c->block_size <= kKeccakMaxRate; }

/* Pads the buffered tail with the domain byte and the final 1 bit, absorbs
 * it, and positions the squeeze at the start of the first output block. */
void pad_and_switch(keccak_ctx *c)
{
    size_t r = c->block_size;
    // Needs num below the rate, which update ensures by absorbing a block as soon as it is full.
    // Clearing the rest removes bytes left from earlier blocks.
    std::memset(c->buf + c->num, 0, r - c->num);
    c->buf[c->num] = c->pad;
    // OR rather than assignment, because with num at r - 1 both marks share one byte: a domain
    // byte of 0x06 becomes 0x86.
    c->buf[r - 1] |= 0x80;
    native::xor_bytes(c->A, c->buf, r);
    native::permute(c->A);
    // From here on num counts the bytes already given out of the current block, no longer the
    // bytes buffered.
    c->num = 0;
    c->squeezing = true;
}

}  // namespace

bool keccak_init(keccak_ctx *c, unsigned char pad, size_t bitlen, size_t md_size) noexcept
{
    if (bitlen == 0 || bitlen >= 800)
        return false;
    // The capacity is twice bitlen: 256 leaves 1600 - 512 = 1088 bits, a rate of 136 bytes. The
    // check above keeps this from reaching zero or wrapping.
    size_t rate_bits = 1600 - 2 * bitlen;
    if (rate_bits % 64 != 0 || rate_bits / 8 > kKeccakMaxRate)
        return false;
    std::memset(c, 0, sizeof(*c));
    c->block_size = rate_bits / 8;
    c->md_size = md_size;
    c->pad = pad;
    return true;
}

bool sha3_init(keccak_ctx *c, size_t bitlen) noexcept { return keccak_init(c, kSha3Pad, bitlen, bitlen / 8); }
bool shake_init(keccak_ctx *c, size_t bitlen) noexcept { return keccak_init(c, kShakePad, bitlen, bitlen / 8); }
bool keccak_kmac_init(keccak_ctx *c, size_t bitlen) noexcept
{
    return keccak_init(c, kKeccakKmacPad, bitlen, 2 * bitlen / 8);
}

// Absorbs whole blocks and returns the count of trailing bytes left untouched, which the caller
// must keep. With a rate of 136, 300 bytes make two blocks and leave 28. The rate must not be
// zero, or the loop would not end.
size_t sha3_absorb(uint64_t A[25], const unsigned char *in, size_t len, size_t rate) noexcept
{
    while (len >= rate) {
        native::xor_bytes(A, in, rate);
        native::permute(A);
        in += rate;
        len -= rate;
    }
    return len;
}

// Pass next as false when the state already holds an unread block, as it does right after padding.
// The unused part of a short last block is not remembered.
void sha3_squeeze(uint64_t A[25], unsigned char *out, size_t len, size_t rate, bool next) noexcept
{
    while (len != 0) {
        if (next)
            native::permute(A);
        size_t n = len < rate ? len : rate;
        native::extract_bytes(A, out, n);
        out += n;
        len -= n;
        next = true;
    }
}

bool keccak_update(keccak_ctx *c, const void *data, size_t len) noexcept
{
    if (c->squeezing || !usable(c))
        return false;
    const auto *p = static_cast<const unsigned char *>(data);
    size_t r = c->block_size;
    if (len == 0)
        return true;
    if (c->num != 0) {
        size_t take = r - c->num;
        // Strictly less: input that exactly fills the buffer is absorbed at once, which keeps num
        // below the rate.
        if (len < take) {
            std::memcpy(c->buf + c->num, p, len);
            c->num += len;
            return true;
        }
        std::memcpy(c->buf + c->num, p, take);
        (void)sha3_absorb(c->A, c->buf, r, r);
        p += take;
        len -= take;
        c->num = 0;
    }
    size_t rem = sha3_absorb(c->A, p, len, r);
    std::memcpy(c->buf, p + len - rem, rem);
    c->num = rem;
    return true;
}

bool keccak_squeeze(keccak_ctx *c, unsigned char *out, size_t len) noexcept
{
    if (!usable(c))
        return false;
    if (!c->squeezing)
        pad_and_switch(c);
    size_t r = c->block_size;
    while (len != 0) {
        // The permutation waits until another byte is wanted, so output ending on a block boundary
        // does not run it needlessly.
        if (c->num == r) {
            native::permute(c->A);
            c->num = 0;
        }
        size_t n = r - c->num < len ? r - c->num : len;
        if (c->num == 0) {
            native::extract_bytes(c->A, out, n);
        } else {
            /* Resuming inside a block: extract the block and copy the part not yet given out. */
            unsigned char block[kKeccakMaxRate];
            native::extract_bytes(c->A, block, c->num + n);
            std::memcpy(out, block + c->num, n);
            CRYPTO_cleanse(block, sizeof(block));
        }
        c->num += n;
        out += n;
        len -= n;
    }
    return true;
}

bool keccak_final(keccak_ctx *c, unsigned char *out, size_t len) noexcept
{
    if (!keccak_squeeze(c, out, len))
        return false;
    // Wiping also zeroes the rate, so further calls are refused until the context is initialised
    // again.
    CRYPTO_cleanse(c, sizeof(*c));
    return true;
}

}  // namespace corvane
