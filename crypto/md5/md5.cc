/* MD5 (RFC 1321). */
#include "internal/md5.h"

#include <corvane/crypto.h>

#include "internal/md_bytes.h"

namespace corvane {

// Needed before the first update and again after md5_final, which wipes the context.
void md5_init(md5_ctx *c) noexcept
{
    c->h[0] = 0x67452301;
    c->h[1] = 0xefcdab89;
    c->h[2] = 0x98badcfe;
    c->h[3] = 0x10325476;
    c->nbytes = 0;
    c->num = 0;
    std::memset(c->buf, 0, sizeof(c->buf));
}

void md5_update(md5_ctx *c, const void *data, size_t len) noexcept
{
    if (len == 0)
        return;
    // Counts all input bytes, including those still waiting in buf, because the padding needs the
    // total message length.
    c->nbytes += len;
    md_absorb<kMd5BlockSize>(c->buf, c->num, static_cast<const unsigned char *>(data), len,
                             [c](const unsigned char *p, size_t n) { md5_block_data_order(c->h, p, n); });
}

void md5_final(md5_ctx *c, unsigned char *md) noexcept
{
    auto blocks = [c](const unsigned char *p, size_t n) { md5_block_data_order(c->h, p, n); };
    // The last 8 bytes of the block are reserved for the message length in bits, little-endian and
    // modulo 2^64. For a 3-byte message that is 24. The final block can be hashed only once the
    // length is in place.
    md_pad<kMd5BlockSize>(c->buf, c->num, 8, blocks);
    store_le64(c->buf + kMd5BlockSize - 8, c->nbytes << 3);
    blocks(c->buf, 1);
    for (int i = 0; i < 4; i++)
        store_le32(md + 4 * i, c->h[i]);
    CRYPTO_cleanse(c, sizeof(*c));
}

namespace {

/* T[i] = floor(2^32 * |sin(i + 1)|). */
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The row is the group of 16 rounds, the column the round number modulo 4.
constexpr unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

// num counts 64-byte blocks, not bytes; with 0 the state is left unchanged.
void md5_block_data_order(uint32_t h[4], const void *in, size_t num) noexcept
{
    const auto *p = static_cast<const unsigned char *>(in);
    while (num--) {
        uint32_t x[16];
        for (int i = 0; i < 16; i++)
            x[i] = load_le32(p + 4 * i);
        uint32_t v[4] = {h[0], h[1], h[2], h[3]};
        /* Round i works on v[(-i) mod 4] with the other three as b, c, d in turn. */
#pragma GCC unroll 64
        for (int i = 0; i < 64; i++) {
            // Turning the indexes replaces moving the four values after each round. In round 1, a
            // is v[3] and b, c, d are v[0], v[1], v[2]. Only a is a reference, so the result lands
            // directly in v.
            uint32_t &a = v[(4 - i % 4) % 4];
            uint32_t b = v[(5 - i % 4) % 4], c = v[(6 - i % 4) % 4], d = v[(7 - i % 4) % 4];
            uint32_t f;
            int k;
            switch (i / 16) {
            // Selects bits of c where b is 1 and bits of d where b is 0, without needing a
            // complement. The next case does the same with d as the selector.
            case 0: f = d ^ (b & (c ^ d)); k = i; break;
            // Each later group reads the message words in its own order: round 17 takes word (5 *
            // 17 + 1) % 16 = 6.
            case 1: f = c ^ (d & (b ^ c)); k = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
            }
            a = b + rotl32(a + f + x[k] + kT[i], kShift[i / 16][i % 4]);
        }
        // Adding the chaining value from before the block is why the rounds work on a copy of h.
        h[0] += v[0];
        h[1] += v[1];
        h[2] += v[2];
        h[3] += v[3];
        p += kMd5BlockSize;
    }
}

}  // namespace corvane
