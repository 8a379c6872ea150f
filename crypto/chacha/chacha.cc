/* ChaCha20: the portable kernel, the stream over any kernel, and the choice
 * of kernel from the capability vector. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/chacha.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t load_le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

// The ChaCha quarter round on four words of the state. Each line uses the result of the one
// before, so the order is fixed.
inline void quarter(uint32_t *x, int a, int b, int c, int d)
{
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = rotl(x[b] ^ x[c], 7);
}

// Makes one block of key stream at a time and accepts any len, including a tail shorter than 64
// bytes. It counts on a copy of ctr, so the caller has to advance its own counter.
void portable_ctr32(unsigned char *out, const unsigned char *in, size_t len, const uint32_t key[8],
                    const uint32_t ctr[4])
{
    uint32_t c[4] = {ctr[0], ctr[1], ctr[2], ctr[3]};
    unsigned char ks[64];
    while (len > 0) {
        chacha20_block(ks, key, c);
        size_t n = len < 64 ? len : 64;
        for (size_t i = 0; i < n; ++i)
            out[i] = in[i] ^ ks[i];
        // Only the low word counts and it wraps without a carry; chacha20_stream_xor splits its
        // calls so that the wrap falls between them.
        ++c[0];
        in += n;
        out += n;
        len -= n;
    }
    CRYPTO_cleanse(ks, sizeof ks);
}

constexpr unsigned int kW1Avx = 1u << 28;
constexpr unsigned int kW2Avx2 = 1u << 5;
constexpr unsigned int kW2Avx512f = 1u << 16;

}  // namespace

void chacha20_block(unsigned char out[64], const uint32_t key[8], const uint32_t ctr[4]) noexcept
{
    /* "expand 32-byte k" */
    const uint32_t in[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574, key[0], key[1], key[2], key[3],
                             key[4],     key[5],     key[6],     key[7],     ctr[0], ctr[1], ctr[2], ctr[3]};
    uint32_t x[16];
    std::memcpy(x, in, sizeof x);
    // Ten passes of two rounds make the 20 rounds: four quarter rounds on the columns of the 4x4
    // state, then four on its diagonals.
    for (int i = 0; i < 10; ++i) {
        quarter(x, 0, 4, 8, 12);
        quarter(x, 1, 5, 9, 13);
        quarter(x, 2, 6, 10, 14);
        quarter(x, 3, 7, 11, 15);
        quarter(x, 0, 5, 10, 15);
        quarter(x, 1, 6, 11, 12);
        quarter(x, 2, 7, 8, 13);
        quarter(x, 3, 4, 9, 14);
    }
    // Adding the input words back makes the block function one-way; the rounds alone could be run
    // backwards to the key.
    for (int i = 0; i < 16; ++i)
        store_le32(out + 4 * i, x[i] + in[i]);
}

const chacha20_kernel chacha20_kernel_portable = {"portable", portable_ctr32};

const chacha20_kernel *chacha20_select_kernel() noexcept
{
#if defined(__i386__) || defined(__x86_64__)
    /* The AVX-512 kernel leaves its tails to the AVX2 one. */
    if ((ia32cap[2] & (kW2Avx512f | kW2Avx2)) == (kW2Avx512f | kW2Avx2) && (ia32cap[1] & kW1Avx) != 0)
        return &chacha20_kernel_avx512;
    // AVX is reported in word 1 and AVX2 in word 2 of the capability vector, and both bits must be
    // set.
    if ((ia32cap[2] & kW2Avx2) != 0 && (ia32cap[1] & kW1Avx) != 0)
        return &chacha20_kernel_avx2;
#endif
    return &chacha20_kernel_portable;
}

void chacha20_stream_init(chacha20_stream *s, const unsigned char key[32],
                          const unsigned char iv[16]) noexcept
{
    for (int i = 0; i < 8; ++i)
        s->key[i] = load_le32(key + 4 * i);
    for (int i = 0; i < 4; ++i)
        s->ctr[i] = load_le32(iv + 4 * i);
    // used counts the bytes of buf already spent, so 64 means that nothing is left over and the
    // first call starts a new block.
    s->used = 64;
    s->kernel = chacha20_select_kernel();
}

// Encrypts or decrypts, as both are the same XOR. Data may come in pieces of any size: the result
// depends on the total stream, not on where the calls split it.
void chacha20_stream_xor(chacha20_stream *s, unsigned char *out, const unsigned char *in, size_t len) noexcept
{
    /* First the rest of a block begun by the previous call. */
    while (s->used < 64 && len > 0) {
        *out++ = *in++ ^ s->buf[s->used++];
        --len;
    }
    while (len >= 64) {
        /* Never run one kernel call past the wrap of the block counter. */
        uint64_t room = (uint64_t(1) << 32) - s->ctr[0];
        size_t blocks = len / 64;
        if (blocks > room)
            blocks = size_t(room);
        // With ctr[0] = 0xFFFFFFFE and 256 bytes to do, room is 2, so this call covers 128 bytes.
        // The low word then wraps to 0, the carry goes to ctr[1], and a second pass does the other
        // 128.
        s->kernel->ctr32(out, in, 64 * blocks, s->key, s->ctr);
        uint32_t before = s->ctr[0];
        s->ctr[0] += uint32_t(blocks);
        // An unchanged counter after a nonzero number of blocks means exactly 2^32 of them, which
        // is also a wrap.
        if (s->ctr[0] < before || (blocks != 0 && s->ctr[0] == before))
            ++s->ctr[1];
        in += 64 * blocks;
        out += 64 * blocks;
        len -= 64 * blocks;
    }
    if (len > 0) {
        chacha20_block(s->buf, s->key, s->ctr);
        if (++s->ctr[0] == 0)
            ++s->ctr[1];
        // used ends at len, below 64, so the next call goes on with the unspent bytes of buf.
        for (s->used = 0; s->used < len; ++s->used)
            out[s->used] = in[s->used] ^ s->buf[s->used];
    }
}

void chacha20_stream_cleanse(chacha20_stream *s) noexcept { CRYPTO_cleanse(s, sizeof *s); }

}  // namespace corvane
