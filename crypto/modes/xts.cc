/* XTS-AES (IEEE 1619): each 16-byte block j of a data unit is
 * E(P ^ T_j) ^ T_j with T_j = E_K2(tweak) * x^j, and a final partial block
 * steals the tail of the last whole one. */
#include <cstring>

#include "internal/modes.h"

namespace corvane {

void xts_double(unsigned char t[16]) noexcept
{
    unsigned int carry = 0;
    for (int i = 0; i < 16; ++i) {
        unsigned int b = t[i];
        t[i] = (unsigned char)((b << 1) | carry);
        carry = b >> 7;
    }
    /* Reduction by x^128 + x^7 + x^2 + x + 1, without a branch. */
    t[0] ^= (unsigned char)(0x87 & (0u - carry));
}

namespace {

struct xts_job {
    const void *key;
    block_fn block;
    xts_fn kernel;
};

void blocks_with_tweak(const xts_job &j, const unsigned char *in, unsigned char *out, size_t n,
                       unsigned char t[16])
{
    if (n == 0)
        return;
    if (j.kernel != nullptr) {
        j.kernel(in, out, n, j.key, t);
        return;
    }
    unsigned char b[16];
    for (size_t k = 0; k < n; ++k, in += 16, out += 16) {
        for (int i = 0; i < 16; ++i)
            b[i] = in[i] ^ t[i];
        j.block(b, b, j.key);
        for (int i = 0; i < 16; ++i)
            out[i] = b[i] ^ t[i];
        xts_double(t);
    }
}

void one_block(const xts_job &j, const unsigned char *in, unsigned char *out, const unsigned char t[16])
{
    unsigned char b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = in[i] ^ t[i];
    j.block(b, b, j.key);
    for (int i = 0; i < 16; ++i)
        out[i] = b[i] ^ t[i];
}

}  // namespace

bool xts128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key1,
                    const void *key2, const unsigned char iv[16], block_fn block1, block_fn block2,
                    xts_fn kernel, bool enc) noexcept
{
    if (len < 16)
        return false;
    const xts_job job{key1, block1, kernel};
    unsigned char t[16];
    block2(iv, t, key2);
    const size_t rem = len % 16;
    size_t full = len / 16;
    if (rem == 0) {
        blocks_with_tweak(job, in, out, full, t);
        return true;
    }
    /* All but the last whole block go through unchanged. */
    blocks_with_tweak(job, in, out, full - 1, t);
    in += 16 * (full - 1);
    out += 16 * (full - 1);
    unsigned char last[16], tail[16], cc[16];
    std::memcpy(last, in, 16);
    std::memcpy(tail, in + 16, rem);
    if (enc) {
        one_block(job, last, cc, t);
        xts_double(t);
        unsigned char pp[16];
        std::memcpy(pp, tail, rem);
        std::memcpy(pp + rem, cc + rem, 16 - rem);
        std::memcpy(out + 16, cc, rem);
        one_block(job, pp, out, t);
    } else {
        /* The last whole ciphertext block was made with the later tweak. */
        unsigned char t_next[16];
        std::memcpy(t_next, t, 16);
        xts_double(t_next);
        unsigned char pp[16];
        one_block(job, last, pp, t_next);
        std::memcpy(cc, tail, rem);
        std::memcpy(cc + rem, pp + rem, 16 - rem);
        std::memcpy(out + 16, pp, rem);
        one_block(job, cc, out, t);
    }
    return true;
}

}  // namespace corvane
