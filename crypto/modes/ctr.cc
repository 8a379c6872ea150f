/* Counter mode: over the block function with a 128-bit counter, and over a
 * 32-bit-counter kernel that the caller's counter block is carried for. */
#include <cstring>

#include <corvane/modes.h>

#include "internal/modes.h"

namespace corvane {

namespace {

/* Adds 1 to the big-endian number in p[0..n). */
void increment_be(unsigned char *p, size_t n)
{
    unsigned int carry = 1;
    for (size_t i = n; i-- > 0;) {
        carry += p[i];
        p[i] = (unsigned char)carry;
        carry >>= 8;
    }
}

inline uint32_t load_be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

/* Advances the low 32-bit counter by n blocks, carrying into bytes 0-11 when
 * it wraps to 0. */
void advance_ctr32(unsigned char ivec[16], uint32_t n)
{
    uint32_t c = load_be32(ivec + 12) + n;
    store_be32(ivec + 12, c);
    if (c == 0)
        increment_be(ivec, 12);
}

}  // namespace

void ctr128_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key,
                    unsigned char ivec[16], unsigned char ecount_buf[16], unsigned int *num,
                    block_fn block) noexcept
{
    unsigned int n = *num % 16;
    for (; len > 0; --len) {
        if (n == 0) {
            block(ivec, ecount_buf, key);
            increment_be(ivec, 16);
        }
        *out++ = *in++ ^ ecount_buf[n];
        n = (n + 1) % 16;
    }
    *num = n;
}

}  // namespace corvane

extern "C" void CRYPTO_ctr128_encrypt_ctr32(const unsigned char *in, unsigned char *out, size_t len,
                                            const void *key, unsigned char ivec[16],
                                            unsigned char ecount_buf[16], unsigned int *num,
                                            ctr128_f ctr32_fn)
{
    unsigned int n = *num;
    while (n != 0 && len > 0) {
        *out++ = *in++ ^ ecount_buf[n];
        --len;
        n = (n + 1) % 16;
    }
    uint32_t c = corvane::load_be32(ivec + 12);
    while (len >= 16) {
        size_t blocks = len / 16;
        /* Never let one call run the low counter past its wrap. */
        uint64_t room = (uint64_t(1) << 32) - c;
        if (blocks > room)
            blocks = size_t(room);
        ctr32_fn(in, out, blocks, key, ivec);
        corvane::advance_ctr32(ivec, uint32_t(blocks));
        c = corvane::load_be32(ivec + 12);
        in += 16 * blocks;
        out += 16 * blocks;
        len -= 16 * blocks;
    }
    if (len > 0) {
        std::memset(ecount_buf, 0, 16);
        ctr32_fn(ecount_buf, ecount_buf, 1, key, ivec);
        corvane::advance_ctr32(ivec, 1);
        for (; len > 0; --len, ++n)
            *out++ = *in++ ^ ecount_buf[n];
    }
    *num = n;
}
