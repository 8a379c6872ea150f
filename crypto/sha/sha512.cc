/* SHA-384, SHA-512, SHA-512/224 and SHA-512/256 (FIPS 180-4): buffering,
 * padding and the portable block function. */
#include "internal/sha.h"

#include <corvane/crypto.h>

#include "internal/md_bytes.h"
#include "sha_local.h"

namespace corvane {

// Computes SHA-512 and its three shorter variants over a message that arrives in pieces. The init
// functions differ only in starting state and digest length; update and final are common to all
// four. Update keeps a 128-bit byte count and passes full blocks to sha512_block_data_order, which
// may choose the integer function here or a vector kernel. Final pads, appends the bit length,
// compresses the last block, copies out as much of the state as the variant needs and wipes the
// context, so an init must come before any reuse.
alignas(64) const uint64_t sha512_k[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

namespace {

// The byte count, the buffer fill and the buffer all restart from zero, so this also resets a
// context that was abandoned halfway. md_len is in bytes and decides how much final writes.
void init_with(sha512_ctx *c, const uint64_t iv[8], unsigned md_len)
{
    std::memcpy(c->h, iv, 8 * sizeof(uint64_t));
    c->nbytes_lo = c->nbytes_hi = 0;
    c->num = 0;
    c->md_len = md_len;
    std::memset(c->buf, 0, sizeof(c->buf));
}

inline uint64_t big_sigma0(uint64_t x) { return rotr64(x, 28) ^ rotr64(x, 34) ^ rotr64(x, 39); }
inline uint64_t big_sigma1(uint64_t x) { return rotr64(x, 14) ^ rotr64(x, 18) ^ rotr64(x, 41); }
// As in SHA-256, the schedule sigmas end in a shift and the round sigmas only rotate, but the
// distances are different and the words are 64 bits wide.
inline uint64_t small_sigma0(uint64_t x) { return rotr64(x, 1) ^ rotr64(x, 8) ^ (x >> 7); }
inline uint64_t small_sigma1(uint64_t x) { return rotr64(x, 19) ^ rotr64(x, 61) ^ (x >> 6); }
// Picks f where e has a 1 bit and g where it has a 0 bit, using one AND and two XORs.
inline uint64_t ch(uint64_t e, uint64_t f, uint64_t g) { return g ^ (e & (f ^ g)); }
inline uint64_t maj(uint64_t a, uint64_t b, uint64_t c) { return (a & b) | (c & (a | b)); }

}  // namespace

// The caller's output buffer needs room for 48 bytes, the first six of the eight state words.
void sha384_init(sha512_ctx *c) noexcept
{
    static constexpr uint64_t iv[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                       0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                       0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    init_with(c, iv, kSha384DigestSize);
}

void sha512_init(sha512_ctx *c) noexcept
{
    static constexpr uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                       0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                       0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    init_with(c, iv, kSha512DigestSize);
}

// This variant has its own starting state, so its result is not a SHA-512 digest cut to 28 bytes.
void sha512_224_init(sha512_ctx *c) noexcept
{
    static constexpr uint64_t iv[8] = {0x8c3d37c819544da2, 0x73e1996689dcd4d6, 0x1dfab7ae32ff9c82,
                                       0x679dd514582f9fcf, 0x0f6d2b697bd44da8, 0x77e36f7304c48942,
                                       0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1};
    init_with(c, iv, kSha512_224DigestSize);
}

// Writes four whole state words, 32 bytes. Its starting state also differs from that of SHA-512,
// so the two digests of one message share no prefix by construction.
void sha512_256_init(sha512_ctx *c) noexcept
{
    static constexpr uint64_t iv[8] = {0x22312194fc2bf72c, 0x9f555fa3c84c64c2, 0x2393b86b6f53b151,
                                       0x963877195940eabd, 0x96283ee2a88effe3, 0xbe5e1e2553863992,
                                       0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2};
    init_with(c, iv, kSha512_256DigestSize);
}

void sha512_update(sha512_ctx *c, const void *data, size_t len) noexcept
{
    // Returns before data is used, so a null pointer with zero length is accepted.
    if (len == 0)
        return;
    uint64_t lo = c->nbytes_lo + (uint64_t)len;
    // Unsigned addition wraps, so a sum smaller than the old value means a carry. With nbytes_lo
    // at 2^64 - 1 and len 2, lo becomes 1 and nbytes_hi goes up by one.
    c->nbytes_hi += lo < c->nbytes_lo;
    c->nbytes_lo = lo;
    md_absorb<kSha512BlockSize>(c->buf, c->num, static_cast<const unsigned char *>(data), len,
                                [c](const unsigned char *p, size_t n) { sha512_block_data_order(c->h, p, n); });
}

void sha512_final(sha512_ctx *c, unsigned char *md) noexcept
{
    auto blocks = [c](const unsigned char *p, size_t n) { sha512_block_data_order(c->h, p, n); };
    // The length field is 16 bytes here. With 111 bytes buffered, 111 + 1 + 16 = 128 fills one
    // block exactly; with 112 the padding runs into another block.
    md_pad<kSha512BlockSize>(c->buf, c->num, 16, blocks);
    // Turns the 128-bit byte count into bits. The top three bits of the low half move into the
    // high half: 2^61 bytes give a high word of 1 and a low word of 0.
    store_be64(c->buf + kSha512BlockSize - 16, c->nbytes_hi << 3 | c->nbytes_lo >> 61);
    store_be64(c->buf + kSha512BlockSize - 8, c->nbytes_lo << 3);
    blocks(c->buf, 1);
    /* SHA-512/224 ends in the middle of a word. */
    unsigned char full[kSha512DigestSize];
    // The whole state is serialised first and then cut by bytes, because 28 bytes are three and a
    // half words and a loop over words could not stop there.
    for (int i = 0; i < 8; i++)
        store_be64(full + 8 * i, c->h[i]);
    std::memcpy(md, full, c->md_len);
    // The full array also holds the state words that a shorter digest leaves out, so it is wiped
    // along with the context.
    CRYPTO_cleanse(full, sizeof(full));
    CRYPTO_cleanse(c, sizeof(*c));
}

void sha512_block_integer(uint64_t h[8], const unsigned char *in, size_t num) noexcept
{
    // The blocks are chained: each starts from the h left by the one before. With num equal to 0,
    // h is unchanged.
    while (num--) {
        // Holds the latest sixteen schedule words; each new word replaces the one from sixteen
        // rounds earlier.
        uint64_t w[16];
        uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
// T is the full round number, because the constant table is indexed up to 79, while the ring needs
// only T & 15. In round 16, slot 0 still holds W[0] and gains terms from slots 14, 9 and 1.
// Writing D and H alone is enough, as the next line of the loop passes the variables under shifted
// names.
#define CRVN_SHA512_ROUND(A, B, C, D, E, F, G, H, T)                                                  \
    do {                                                                                               \
        uint64_t wt;                                                                                   \
        if ((T) < 16) {                                                                                \
            wt = w[(T)&15] = load_be64(in + 8 * ((T)&15));                                             \
        } else {                                                                                       \
            wt = w[(T)&15] += small_sigma1(w[((T)-2) & 15]) + w[((T)-7) & 15] +                        \
                              small_sigma0(w[((T)-15) & 15]);                                          \
        }                                                                                              \
        uint64_t t1 = H + big_sigma1(E) + ch(E, F, G) + sha512_k[(T)] + wt;                            \
        D += t1;                                                                                       \
        H = t1 + big_sigma0(A) + maj(A, B, C);                                                         \
    } while (0)
        /* Sixteen rounds written out; the loop runs them five times with the
         * round index offset, which keeps the code small enough for i386. */
        for (int r = 0; r < 80; r += 16) {
            // The names return to their starting places after eight rounds, so sixteen rounds are
            // two full turns and every pass can begin with the same order. Only the pass with r =
            // 0 reads the input; the pass with r = 64 does rounds 64 to 79.
            CRVN_SHA512_ROUND(a, b, c, d, e, f, g, hh, r + 0);
            CRVN_SHA512_ROUND(hh, a, b, c, d, e, f, g, r + 1);
            CRVN_SHA512_ROUND(g, hh, a, b, c, d, e, f, r + 2);
            CRVN_SHA512_ROUND(f, g, hh, a, b, c, d, e, r + 3);
            CRVN_SHA512_ROUND(e, f, g, hh, a, b, c, d, r + 4);
            CRVN_SHA512_ROUND(d, e, f, g, hh, a, b, c, r + 5);
            CRVN_SHA512_ROUND(c, d, e, f, g, hh, a, b, r + 6);
            CRVN_SHA512_ROUND(b, c, d, e, f, g, hh, a, r + 7);
            CRVN_SHA512_ROUND(a, b, c, d, e, f, g, hh, r + 8);
            CRVN_SHA512_ROUND(hh, a, b, c, d, e, f, g, r + 9);
            CRVN_SHA512_ROUND(g, hh, a, b, c, d, e, f, r + 10);
            CRVN_SHA512_ROUND(f, g, hh, a, b, c, d, e, r + 11);
            CRVN_SHA512_ROUND(e, f, g, hh, a, b, c, d, r + 12);
            CRVN_SHA512_ROUND(d, e, f, g, hh, a, b, c, r + 13);
            CRVN_SHA512_ROUND(c, d, e, f, g, hh, a, b, r + 14);
            CRVN_SHA512_ROUND(b, c, d, e, f, g, hh, a, r + 15);
        }
#undef CRVN_SHA512_ROUND
        // Adds the result to the state from before the block. 80 rounds are ten full turns of the
        // names, so a belongs to h[0] and hh to h[7].
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += hh;
        in += kSha512BlockSize;
    }
}

}  // namespace corvane
