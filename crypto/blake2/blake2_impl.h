/*
 * The BLAKE2 compression function and buffering (RFC 7693, section 3),
 * written once for both word sizes.  BLAKE2 must know which block is the
 * last, so a full buffer is only compressed once more input arrives.
 */
#ifndef CRVN_BLAKE2_IMPL_H
#define CRVN_BLAKE2_IMPL_H

#include <corvane/crypto.h>

#include "blake2_sigma.h"
#include "internal/md_bytes.h"

namespace corvane {
namespace {

// Implements the BLAKE2 hash core as a template over a traits type that supplies the word size,
// round count, rotations, IV and byte order. init derives the chaining value from the parameter
// block and queues the key, if there is one, as a first full block. update buffers input and
// compresses the blocks known not to be the last; final marks, pads and compresses the last one.
// The context carries h, the counter t, the flags f and the buffer between calls, and final wipes
// it, so init must come before any reuse.
struct blake2b_traits {
    using word = uint64_t;
    static constexpr int rounds = 12;
    static constexpr unsigned r1 = 32, r2 = 24, r3 = 16, r4 = 63;
    static constexpr word iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                   0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                   0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    static word load(const unsigned char *p) { return load_le64(p); }
    static void store(unsigned char *p, word v) { store_le64(p, v); }
    static word rotr(word x, unsigned n) { return rotr64(x, n); }
};

struct blake2s_traits {
    using word = uint32_t;
    static constexpr int rounds = 10;
    static constexpr unsigned r1 = 16, r2 = 12, r3 = 8, r4 = 7;
    static constexpr word iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static word load(const unsigned char *p) { return load_le32(p); }
    static void store(unsigned char *p, word v) { store_le32(p, v); }
    static word rotr(word x, unsigned n) { return rotr32(x, n); }
};

template <class T>
struct blake2_core {
    using word = typename T::word;
    // Sixteen message words: 128 bytes for the 64-bit variant, 64 bytes for the 32-bit one.
    static constexpr size_t kBlock = 16 * sizeof(word);

    static void compress(word h[8], const word t[2], const word f[2], const unsigned char *block)
    {
        word m[16], v[16];
        for (int i = 0; i < 16; i++)
            m[i] = T::load(block + sizeof(word) * i);
        for (int i = 0; i < 8; i++) {
            v[i] = h[i];
            v[i + 8] = T::iv[i];
        }
        // The counter and the final flag enter the state here, so equal blocks at different
        // positions, or as last and not last, compress differently.
        v[12] ^= t[0];
        v[13] ^= t[1];
        v[14] ^= f[0];
        v[15] ^= f[1];
        // One mixing step: it stirs two message words into four state words. The statement order
        // is part of the algorithm, since each line uses the result of the one before.
        auto g = [&v](int a, int b, int c, int d, word x, word y) {
            v[a] = v[a] + v[b] + x;
            v[d] = T::rotr(v[d] ^ v[a], T::r1);
            v[c] = v[c] + v[d];
            v[b] = T::rotr(v[b] ^ v[c], T::r2);
            v[a] = v[a] + v[b] + y;
            v[d] = T::rotr(v[d] ^ v[a], T::r3);
            v[c] = v[c] + v[d];
            v[b] = T::rotr(v[b] ^ v[c], T::r4);
        };
        for (int r = 0; r < T::rounds; r++) {
            // The schedule has ten rows, so rounds 10 and 11 of the 12-round variant use rows 0
            // and 1 again.
            const uint8_t *s = kBlake2Sigma[r % 10];
            // The first four calls work on the columns of the 4x4 state, the next four on its
            // diagonals.
            g(0, 4, 8, 12, m[s[0]], m[s[1]]);
            g(1, 5, 9, 13, m[s[2]], m[s[3]]);
            g(2, 6, 10, 14, m[s[4]], m[s[5]]);
            g(3, 7, 11, 15, m[s[6]], m[s[7]]);
            g(0, 5, 10, 15, m[s[8]], m[s[9]]);
            g(1, 6, 11, 12, m[s[10]], m[s[11]]);
            g(2, 7, 8, 13, m[s[12]], m[s[13]]);
            g(3, 4, 9, 14, m[s[14]], m[s[15]]);
        }
        for (int i = 0; i < 8; i++)
            h[i] ^= v[i] ^ v[i + 8];
    }

    /* The byte counter is two words wide. */
    static void count(word t[2], word n)
    {
        t[0] += n;
        // An unsigned sum smaller than its addend has wrapped. With 32-bit words, 0xffffffc0 + 64
        // gives 0, and 0 < 64 carries 1 into t[1].
        t[1] += t[0] < n;
    }

    /* `param` is the serialised parameter block, 8 words. */
    template <class Ctx>
    static void init(Ctx *c, const unsigned char *param, size_t outlen, const void *key, size_t keylen)
    {
        // Zeroes the counter, the flags and buflen as well; update and final rely on that start.
        std::memset(c, 0, sizeof(*c));
        for (int i = 0; i < 8; i++)
            c->h[i] = T::iv[i] ^ T::load(param + sizeof(word) * i);
        c->outlen = outlen;
        if (keylen != 0) {
            // The key is padded with zeros to a whole block, so keylen must not exceed kBlock.
            // update only buffers it, because it may turn out to be the last block when no message
            // follows.
            unsigned char block[kBlock] = {0};
            std::memcpy(block, key, keylen);
            update(c, block, kBlock);
            CRYPTO_cleanse(block, sizeof(block));
        }
    }

    template <class Ctx>
    static void update(Ctx *c, const unsigned char *p, size_t len)
    {
        if (len == 0)
            return;
        size_t fill = kBlock - c->buflen;
        // Strictly greater: input that exactly fills the buffer stays there. With 100 of 128 bytes
        // held, 28 more are only stored, while 29 cause a compression and leave 1 byte.
        if (len > fill) {
            std::memcpy(c->buf + c->buflen, p, fill);
            // The counter includes the block about to be compressed, so it is raised first.
            count(c->t, (word)kBlock);
            compress(c->h, c->t, c->f, c->buf);
            c->buflen = 0;
            p += fill;
            len -= fill;
            // Whole blocks are compressed straight from the input, but 1 to kBlock bytes are left
            // over so that final has a last block.
            while (len > kBlock) {
                count(c->t, (word)kBlock);
                compress(c->h, c->t, c->f, p);
                p += kBlock;
                len -= kBlock;
            }
        }
        std::memcpy(c->buf + c->buflen, p, len);
        c->buflen += len;
    }

    template <class Ctx>
    static void final(Ctx *c, unsigned char *md)
    {
        // Counts only the real bytes; the zero padding below is not part of the length. An unkeyed
        // empty message therefore compresses a zero block with a count of 0.
        count(c->t, (word)c->buflen);
        c->f[0] = ~(word)0;
        std::memset(c->buf + c->buflen, 0, kBlock - c->buflen);
        compress(c->h, c->t, c->f, c->buf);
        unsigned char full[8 * sizeof(word)];
        for (int i = 0; i < 8; i++)
            T::store(full + sizeof(word) * i, c->h[i]);
        // The digest is the leading outlen bytes of the full state. It has to be copied before the
        // wipe, which clears outlen too.
        std::memcpy(md, full, c->outlen);
        CRYPTO_cleanse(full, sizeof(full));
        CRYPTO_cleanse(c, sizeof(*c));
    }
};

}  // namespace
}  // namespace corvane

#endif
