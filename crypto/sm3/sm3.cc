/* SM3 (GB/T 32905-2016). */
#include "internal/sm3.h"

#include <corvane/crypto.h>

#include "internal/md_bytes.h"

namespace corvane {

void sm3_init(sm3_ctx *c) noexcept
{
    static constexpr uint32_t iv[8] = {0x7380166f, 0x4914b2b9, 0x172442d7, 0xda8a0600,
                                       0xa96f30bc, 0x163138aa, 0xe38dee4d, 0xb0fb0e4e};
    std::memcpy(c->h, iv, sizeof(iv));
    c->nbytes = 0;
    c->num = 0;
    std::memset(c->buf, 0, sizeof(c->buf));
}

// The early return lets an empty update pass a null pointer.
void sm3_update(sm3_ctx *c, const void *data, size_t len) noexcept
{
    if (len == 0)
        return;
    c->nbytes += len;
    md_absorb<kSm3BlockSize>(c->buf, c->num, static_cast<const unsigned char *>(data), len,
                             [c](const unsigned char *p, size_t n) { sm3_block_data_order(c->h, p, n); });
}

// Writes the digest before wiping the context, since h is part of what is wiped. Another message
// needs sm3_init first.
void sm3_final(sm3_ctx *c, unsigned char *md) noexcept
{
    auto blocks = [c](const unsigned char *p, size_t n) { sm3_block_data_order(c->h, p, n); };
    md_pad<kSm3BlockSize>(c->buf, c->num, 8, blocks);
    // The last 8 bytes of the final block hold the message length in bits, big-endian: 3 bytes
    // give 24. It must be written after the padding and before the last compression.
    store_be64(c->buf + kSm3BlockSize - 8, c->nbytes << 3);
    blocks(c->buf, 1);
    for (int i = 0; i < 8; i++)
        store_be32(md + 4 * i, c->h[i]);
    CRYPTO_cleanse(c, sizeof(*c));
}

namespace {

inline uint32_t p0(uint32_t x) { return x ^ rotl32(x, 9) ^ rotl32(x, 17); }
inline uint32_t p1(uint32_t x) { return x ^ rotl32(x, 15) ^ rotl32(x, 23); }

/* T_j rotated left by j mod 32, as the compression function uses it. */
struct rotated_constants {
    uint32_t t[64];
    constexpr rotated_constants() : t()
    {
        // Built at compile time. For j = 33, r is 1 and 0x7a879d8a becomes 0xf50f3b14. At j = 0
        // and 32 the base is used as it is, because a 32-bit shift by 32 is undefined.
        for (unsigned j = 0; j < 64; j++) {
            uint32_t base = j < 16 ? 0x79cc4519u : 0x7a879d8au;
            unsigned r = j % 32;
            t[j] = r == 0 ? base : (base << r) | (base >> (32 - r));
        }
    }
};
constexpr rotated_constants kTj;

}  // namespace

void sm3_block_data_order(uint32_t h[8], const void *in, size_t num) noexcept
{
    const auto *p = static_cast<const unsigned char *>(in);
    while (num--) {
        // Round j reads w[j + 4] as well as w[j], so the 64 rounds need words up to w[67].
        uint32_t w[68];
        for (int j = 0; j < 16; j++)
            w[j] = load_be32(p + 4 * j);
        for (int j = 16; j < 68; j++)
            w[j] = p1(w[j - 16] ^ w[j - 9] ^ rotl32(w[j - 3], 15)) ^ rotl32(w[j - 13], 7) ^ w[j - 6];
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // The caller computes ff and gg from the registers before the body shifts them. Inside,
        // tt1 and tt2 must be complete before the first assignment, and each register is copied
        // onward before it is overwritten.
        auto round = [&](int j, uint32_t ff, uint32_t gg) {
            uint32_t a12 = rotl32(a, 12);
            uint32_t ss1 = rotl32(a12 + e + kTj.t[j], 7);
            uint32_t ss2 = ss1 ^ a12;
            uint32_t tt1 = ff + d + ss2 + (w[j] ^ w[j + 4]);
            uint32_t tt2 = gg + hh + ss1 + w[j];
            d = c;
            c = rotl32(b, 9);
            b = a;
            a = tt1;
            hh = g;
            g = rotl32(f, 19);
            f = e;
            e = p0(tt2);
        };
#pragma GCC unroll 16
        for (int j = 0; j < 16; j++)
            round(j, a ^ b ^ c, e ^ f ^ g);
#pragma GCC unroll 48
        // The first expression is the bitwise majority of a, b and c; the second picks f where a
        // bit of e is 1 and g where it is 0.
        for (int j = 16; j < 64; j++)
            round(j, (a & b) | (c & (a | b)), g ^ (e & (f ^ g)));
        // The old state is combined by XOR, not by addition as in SHA-256, and becomes the input
        // of the next block.
        h[0] ^= a;
        h[1] ^= b;
        h[2] ^= c;
        h[3] ^= d;
        h[4] ^= e;
        h[5] ^= f;
        h[6] ^= g;
        h[7] ^= hh;
        p += kSm3BlockSize;
    }
}

}  // namespace corvane
