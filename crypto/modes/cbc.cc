/* ECB and CBC over a block function of 8 or 16 bytes. */
#include <cstring>

#include "internal/modes.h"

namespace corvane {

void ecb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, block_fn block,
                 size_t bs) noexcept
{
    for (; len >= bs; len -= bs, in += bs, out += bs)
        block(in, out, key);
}

void cbc_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 block_fn block, size_t bs) noexcept
{
    unsigned char buf[16];
    const unsigned char *prev = iv;
    for (; len >= bs; len -= bs, in += bs, out += bs) {
        for (size_t i = 0; i < bs; ++i)
            buf[i] = in[i] ^ prev[i];
        block(buf, out, key);
        prev = out;
    }
    if (prev != iv)
        std::memmove(iv, prev, bs);
}

void cbc_decrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 block_fn block, size_t bs) noexcept
{
    unsigned char c[16], p[16];
    for (; len >= bs; len -= bs, in += bs, out += bs) {
        /* The ciphertext is kept before out, which may be in, is written. */
        std::memcpy(c, in, bs);
        block(c, p, key);
        for (size_t i = 0; i < bs; ++i)
            out[i] = p[i] ^ iv[i];
        std::memcpy(iv, c, bs);
    }
}

}  // namespace corvane
