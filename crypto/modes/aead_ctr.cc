/* Counter mode with a counter field of any width for CCM and SIV. */
#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

/* Adds n to the big-endian number in bytes [first, 16) of ctr, modulo its width. */
void add_counter(uint8_t ctr[16], unsigned int first, uint64_t n)
{
    for (int i = 15; i >= static_cast<int>(first) && n != 0; i--) {
        uint64_t v = uint64_t(ctr[i]) + (n & 0xff);
        ctr[i] = static_cast<uint8_t>(v);
        n = (n >> 8) + (v >> 8);
    }
}

inline uint32_t low32(const uint8_t ctr[16])
{
    return uint32_t(ctr[12]) << 24 | uint32_t(ctr[13]) << 16 | uint32_t(ctr[14]) << 8 | uint32_t(ctr[15]);
}

}  // namespace

void aead_ctr_blocks(const uint8_t *in, uint8_t *out, size_t blocks, const void *key, block_fn block,
                     ctr128_f ctr32, uint8_t ctr[16], unsigned int first) noexcept
{
    if (ctr32 != nullptr) {
        while (blocks != 0) {
            /* The kernel wraps the low 32 bits; stop there and carry by hand. */
            uint64_t room = (uint64_t(1) << 32) - low32(ctr);
            size_t n = room < blocks ? static_cast<size_t>(room) : blocks;
            ctr32(in, out, n, key, ctr);
            add_counter(ctr, first, n);
            in += 16 * n;
            out += 16 * n;
            blocks -= n;
        }
        return;
    }
    uint8_t ks[16];
    for (; blocks != 0; blocks--, in += 16, out += 16) {
        block(ctr, ks, key);
        add_counter(ctr, first, 1);
        for (int i = 0; i < 16; i++)
            out[i] = in[i] ^ ks[i];
    }
    CRYPTO_cleanse(ks, sizeof ks);
}

}  // namespace corvane
