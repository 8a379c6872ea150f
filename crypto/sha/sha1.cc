/* SHA-1 (FIPS 180-4): buffering, padding and the portable block function. */
#include "internal/sha.h"

#include <corvane/crypto.h>

#include "internal/md_bytes.h"
#include "sha_local.h"

namespace corvane {

// Computes a SHA-1 digest over data supplied in pieces of any size. After initialisation, updates
// count the bytes and pass full blocks to the block function, which folds them into the chaining
// value; finishing pads the rest, appends the length and writes the digest. Finishing also wipes
// the context, so it must be initialised again before reuse. The block function at the end uses
// plain integer operations and changes only the chaining value.
void sha1_init(sha1_ctx *c) noexcept
{
    static constexpr uint32_t iv[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
    std::memcpy(c->h, iv, sizeof(iv));
    c->nbytes = 0;
    c->num = 0;
    std::memset(c->buf, 0, sizeof(c->buf));
}

void sha1_update(sha1_ctx *c, const void *data, size_t len) noexcept
{
    if (len == 0)
        return;
    c->nbytes += len;
    md_absorb<kSha1BlockSize>(c->buf, c->num, static_cast<const unsigned char *>(data), len,
                              [c](const unsigned char *p, size_t n) { sha1_block_data_order(c->h, p, n); });
}

void sha1_final(sha1_ctx *c, unsigned char *md) noexcept
{
    auto blocks = [c](const unsigned char *p, size_t n) { sha1_block_data_order(c->h, p, n); };
    // Keeps the last 8 bytes for the length. A tail of up to 55 bytes fits with its 0x80 marker;
    // from 56 on, an extra block is needed.
    md_pad<kSha1BlockSize>(c->buf, c->num, 8, blocks);
    // The length is stored in bits: 3 bytes of message give 24.
    store_be64(c->buf + kSha1BlockSize - 8, c->nbytes << 3);
    blocks(c->buf, 1);
    for (int i = 0; i < 5; i++)
        store_be32(md + 4 * i, c->h[i]);
    CRYPTO_cleanse(c, sizeof(*c));
}

namespace {

// Each bit of b picks the bit of c when set and of d when clear.
inline uint32_t f_ch(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
inline uint32_t f_parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t f_maj(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

}  // namespace

void sha1_block_integer(uint32_t h[5], const unsigned char *in, size_t num) noexcept
{
    while (num--) {
        uint32_t w[16];
        for (int i = 0; i < 16; i++)
            w[i] = load_be32(in + 4 * i);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        /* A 16-word ring holds the schedule; W[t] for t >= 16 is formed in place. */
        auto round = [&](int t, uint32_t f, uint32_t k) {
            uint32_t wt;
            if (t < 16) {
                wt = w[t];
            } else {
                // Modulo 16 these are W[t-3], W[t-8], W[t-14] and W[t-16]; for t = 16, entries 13,
                // 8, 2 and 0. The result replaces W[t-16], which no later round needs.
                wt = rotl32(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = wt;
            }
            uint32_t tmp = (e + k + wt + f) + rotl32(a, 5);
            e = d;
            d = c;
            c = rotl32(b, 30);
            b = a;
            a = tmp;
        };
#pragma GCC unroll 20
        for (int t = 0; t < 20; t++)
            round(t, f_ch(b, c, d), 0x5a827999);
#pragma GCC unroll 20
        for (int t = 20; t < 40; t++)
            round(t, f_parity(b, c, d), 0x6ed9eba1);
#pragma GCC unroll 20
        for (int t = 40; t < 60; t++)
            round(t, f_maj(b, c, d), 0x8f1bbcdc);
#pragma GCC unroll 20
        for (int t = 60; t < 80; t++)
            round(t, f_parity(b, c, d), 0xca62c1d6);
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        in += kSha1BlockSize;
    }
}

}  // namespace corvane
