/* SHA-224 and SHA-256 (FIPS 180-4): buffering, padding and the portable block functions. */
#include "internal/sha.h"

#include <corvane/crypto.h>

#include "internal/md_bytes.h"
#include "sha_local.h"

namespace corvane {

// Computes SHA-224 and SHA-256 over a message that arrives in pieces. An init call loads the
// starting state, update counts the bytes and feeds full blocks to the compression step, and final
// pads, writes the digest and wipes the context, so a context needs a new init before it is used
// again. Both digests share update and final; they differ only in starting state and output
// length. Blocks go through sha256_block_data_order, which may choose either of the two portable
// functions here. The table is aligned because vector kernels read it with aligned loads.
alignas(64) const uint32_t sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// Takes eight state words and the digest length in bytes. The length is kept in the context
// because the shared final has no other way to tell the two variants apart.
void init_with(sha256_ctx *c, const uint32_t iv[8], unsigned md_len)
{
    std::memcpy(c->h, iv, 8 * sizeof(uint32_t));
    c->nbytes = 0;
    c->num = 0;
    c->md_len = md_len;
    std::memset(c->buf, 0, sizeof(c->buf));
}

inline uint32_t big_sigma0(uint32_t x) { return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22); }
inline uint32_t big_sigma1(uint32_t x) { return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25); }
// The small sigmas serve the message schedule and end in a plain shift, so bits drop out; the big
// sigmas serve the rounds and only rotate.
inline uint32_t small_sigma0(uint32_t x) { return rotr32(x, 7) ^ rotr32(x, 18) ^ (x >> 3); }
inline uint32_t small_sigma1(uint32_t x) { return rotr32(x, 17) ^ rotr32(x, 19) ^ (x >> 10); }
// Bitwise select without a NOT: where a bit of e is 1 the two g terms cancel and leave f, and
// where it is 0 the result is g.
inline uint32_t ch(uint32_t e, uint32_t f, uint32_t g) { return g ^ (e & (f ^ g)); }
// Each result bit is the majority of the three inputs: 1 if a and b are both 1, or if c is 1
// together with at least one of them.
inline uint32_t maj(uint32_t a, uint32_t b, uint32_t c) { return (a & b) | (c & (a | b)); }

}  // namespace

void sha224_init(sha256_ctx *c) noexcept
{
    static constexpr uint32_t iv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                       0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    init_with(c, iv, kSha224DigestSize);
}

void sha256_init(sha256_ctx *c) noexcept
{
    static constexpr uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    init_with(c, iv, kSha256DigestSize);
}

void sha256_update(sha256_ctx *c, const void *data, size_t len) noexcept
{
    // With a zero length the data pointer is never touched, so it may be null.
    if (len == 0)
        return;
    c->nbytes += len;
    md_absorb<kSha256BlockSize>(c->buf, c->num, static_cast<const unsigned char *>(data), len,
                                [c](const unsigned char *p, size_t n) { sha256_block_data_order(c->h, p, n); });
}

void sha256_final(sha256_ctx *c, unsigned char *md) noexcept
{
    auto blocks = [c](const unsigned char *p, size_t n) { sha256_block_data_order(c->h, p, n); };
    // The padding marker takes one byte and the length eight. With 55 bytes buffered, 55 + 1 + 8 =
    // 64 fits one block; with 56 a further block is needed, which is why the padding step also
    // receives the block callback.
    md_pad<kSha256BlockSize>(c->buf, c->num, 8, blocks);
    // The length field is in bits, big-endian, at the very end of the block: a 3-byte message
    // stores 24. It must be written before the last block is compressed.
    store_be64(c->buf + kSha256BlockSize - 8, c->nbytes << 3);
    blocks(c->buf, 1);
    // Eight words are written for SHA-256 and seven for SHA-224, which leaves out h[7].
    for (unsigned i = 0; i < c->md_len / 4; i++)
        store_be32(md + 4 * i, c->h[i]);
    CRYPTO_cleanse(c, sizeof(*c));
}

/* One round with the working variables held in a ring, so the loop body
 * does not shuffle eight registers. */
void sha256_block_compact(uint32_t h[8], const unsigned char *in, size_t num) noexcept
{
    while (num--) {
        uint32_t w[64];
        for (int t = 0; t < 16; t++)
            w[t] = load_be32(in + 4 * t);
        // Each word depends on earlier ones, so the order is fixed. W[16], for example, comes from
        // W[14], W[9], W[1] and W[0].
        for (int t = 16; t < 64; t++)
            w[t] = small_sigma1(w[t - 2]) + w[t - 7] + small_sigma0(w[t - 15]) + w[t - 16];
        uint32_t v[8];
        // The rounds work on a copy, since the old state is still needed for the addition after
        // the last round.
        std::memcpy(v, h, sizeof(v));
        for (int t = 0; t < 64; t++) {
            uint32_t t1 = v[7] + big_sigma1(v[4]) + ch(v[4], v[5], v[6]) + sha256_k[t] + w[t];
            uint32_t t2 = big_sigma0(v[0]) + maj(v[0], v[1], v[2]);
            // v[0] to v[7] stand for a to h. The moves run from the top down so that each value is
            // copied before its slot is overwritten; t1 and t2 were taken from the old values
            // first.
            v[7] = v[6];
            v[6] = v[5];
            v[5] = v[4];
            v[4] = v[3] + t1;
            v[3] = v[2];
            v[2] = v[1];
            v[1] = v[0];
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; i++)
            h[i] += v[i];
        in += kSha256BlockSize;
    }
}

/* Every round written out with the variables renamed instead of moved, and
 * the schedule kept in a 16-word ring. */
void sha256_block_unrolled(uint32_t h[8], const unsigned char *in, size_t num) noexcept
{
    while (num--) {
        // Sixteen words are enough because no schedule word reaches back further than sixteen
        // rounds.
        uint32_t w[16];
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
// From round 16 on, the slot T & 15 still holds W[T-16], so += supplies that term and replaces it
// in one go. In round 16, slot 0 gains terms from slots 14, 9 and 1. Only D and H are written: D
// becomes the new e and H the new a.
#define CRVN_SHA256_ROUND(A, B, C, D, E, F, G, H, T)                                                  \
    do {                                                                                               \
        uint32_t wt;                                                                                   \
        if ((T) < 16) {                                                                                \
            wt = w[(T)] = load_be32(in + 4 * (T));                                                     \
        } else {                                                                                       \
            wt = w[(T) & 15] += small_sigma1(w[((T) - 2) & 15]) + w[((T) - 7) & 15] +                  \
                                small_sigma0(w[((T) - 15) & 15]);                                      \
        }                                                                                              \
        uint32_t t1 = H + big_sigma1(E) + ch(E, F, G) + sha256_k[(T)] + wt;                            \
        D += t1;                                                                                       \
        H = t1 + big_sigma0(A) + maj(A, B, C);                                                         \
    } while (0)
// Each line shifts the names one place to the right to stand in for the moves. After eight rounds
// they are back where they began, so the same block can be repeated.
#define CRVN_SHA256_ROUND8(T)                                       \
    do {                                                            \
        CRVN_SHA256_ROUND(a, b, c, d, e, f, g, hh, (T) + 0);        \
        CRVN_SHA256_ROUND(hh, a, b, c, d, e, f, g, (T) + 1);        \
        CRVN_SHA256_ROUND(g, hh, a, b, c, d, e, f, (T) + 2);        \
        CRVN_SHA256_ROUND(f, g, hh, a, b, c, d, e, (T) + 3);        \
        CRVN_SHA256_ROUND(e, f, g, hh, a, b, c, d, (T) + 4);        \
        CRVN_SHA256_ROUND(d, e, f, g, hh, a, b, c, (T) + 5);        \
        CRVN_SHA256_ROUND(c, d, e, f, g, hh, a, b, (T) + 6);        \
        CRVN_SHA256_ROUND(b, c, d, e, f, g, hh, a, (T) + 7);        \
    } while (0)
        // The first two groups read the input; the later ones extend the ring in place, so the
        // groups must run in ascending order.
        CRVN_SHA256_ROUND8(0);
        CRVN_SHA256_ROUND8(8);
        CRVN_SHA256_ROUND8(16);
        CRVN_SHA256_ROUND8(24);
        CRVN_SHA256_ROUND8(32);
        CRVN_SHA256_ROUND8(40);
        CRVN_SHA256_ROUND8(48);
        CRVN_SHA256_ROUND8(56);
#undef CRVN_SHA256_ROUND8
#undef CRVN_SHA256_ROUND
        // 64 rounds are a whole number of name rotations, so a to hh again match h[0] to h[7].
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
        in += kSha256BlockSize;
    }
}

}  // namespace corvane
