/* AES key wrap (RFC 3394) and key wrap with padding (RFC 5649) over a
 * 16-byte block function.  The integrity checks compare in constant time
 * and a failed unwrap leaves no plaintext behind. */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/constant_time.h"
#include "internal/modes.h"

namespace corvane {

namespace {

constexpr unsigned char kDefaultIv[8] = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};
constexpr unsigned char kDefaultAiv[4] = {0xA6, 0x59, 0x59, 0xA6};
/* Bounds the step counter 6n and keeps lengths well inside size_t. */
constexpr size_t kWrapMax = size_t(1) << 31;

void xor_counter(unsigned char a[8], uint64_t t)
{
    for (int k = 7; k >= 0; --k, t >>= 8)
        a[k] ^= (unsigned char)t;
}

/* The wrapping function W over n >= 1 semiblocks in r (in place), with the
 * initial value a. */
void wrap_core(const void *key, unsigned char a[8], unsigned char *r, size_t n, block_fn block)
{
    unsigned char b[16];
    uint64_t t = 1;
    for (int j = 0; j < 6; ++j)
        for (size_t i = 0; i < n; ++i, ++t) {
            std::memcpy(b, a, 8);
            std::memcpy(b + 8, r + 8 * i, 8);
            block(b, b, key);
            std::memcpy(a, b, 8);
            xor_counter(a, t);
            std::memcpy(r + 8 * i, b + 8, 8);
        }
    CRYPTO_cleanse(b, sizeof b);
}

/* The unwrapping function W^-1; a is the first semiblock on entry and the
 * recovered initial value on return. */
void unwrap_core(const void *key, unsigned char a[8], unsigned char *r, size_t n, block_fn block)
{
    unsigned char b[16];
    uint64_t t = 6 * uint64_t(n);
    for (int j = 5; j >= 0; --j)
        for (size_t i = n; i-- > 0; --t) {
            std::memcpy(b, a, 8);
            xor_counter(b, t);
            std::memcpy(b + 8, r + 8 * i, 8);
            block(b, b, key);
            std::memcpy(a, b, 8);
            std::memcpy(r + 8 * i, b + 8, 8);
        }
    CRYPTO_cleanse(b, sizeof b);
}

}  // namespace

size_t wrap128(const void *key, const unsigned char *iv, unsigned char *out, const unsigned char *in,
               size_t inlen, block_fn block) noexcept
{
    if (inlen % 8 != 0 || inlen < 16 || inlen > kWrapMax)
        return 0;
    unsigned char a[8];
    std::memcpy(a, iv != nullptr ? iv : kDefaultIv, 8);
    std::memmove(out + 8, in, inlen);
    wrap_core(key, a, out + 8, inlen / 8, block);
    std::memcpy(out, a, 8);
    return inlen + 8;
}

size_t unwrap128(const void *key, const unsigned char *iv, unsigned char *out, const unsigned char *in,
                 size_t inlen, block_fn block) noexcept
{
    if (inlen % 8 != 0 || inlen < 24 || inlen > kWrapMax + 8)
        return 0;
    unsigned char a[8];
    std::memcpy(a, in, 8);
    std::memmove(out, in + 8, inlen - 8);
    unwrap_core(key, a, out, inlen / 8 - 1, block);
    if (ct::memcmp(a, iv != nullptr ? iv : kDefaultIv, 8) != 0) {
        CRYPTO_cleanse(out, inlen - 8);
        return 0;
    }
    return inlen - 8;
}

size_t wrap128_pad(const void *key, const unsigned char *iv, unsigned char *out, const unsigned char *in,
                   size_t inlen, block_fn block) noexcept
{
    if (inlen == 0 || inlen > kWrapMax)
        return 0;
    const size_t padded = (inlen + 7) / 8 * 8;
    unsigned char a[8];
    std::memcpy(a, iv != nullptr ? iv : kDefaultAiv, 4);
    for (int k = 0; k < 4; ++k)
        a[4 + k] = (unsigned char)(inlen >> (24 - 8 * k));
    std::memmove(out + 8, in, inlen);
    std::memset(out + 8 + inlen, 0, padded - inlen);
    if (padded == 8) {
        /* A single semiblock is one block of the cipher. */
        std::memcpy(out, a, 8);
        block(out, out, key);
        return 16;
    }
    wrap_core(key, a, out + 8, padded / 8, block);
    std::memcpy(out, a, 8);
    return padded + 8;
}

size_t unwrap128_pad(const void *key, const unsigned char *iv, unsigned char *out, const unsigned char *in,
                     size_t inlen, block_fn block) noexcept
{
    if (inlen % 8 != 0 || inlen < 16 || inlen > kWrapMax + 8)
        return 0;
    const size_t padded = inlen - 8;
    unsigned char a[8];
    if (inlen == 16) {
        unsigned char b[16];
        block(in, b, key);
        std::memcpy(a, b, 8);
        std::memcpy(out, b + 8, 8);
        CRYPTO_cleanse(b, sizeof b);
    } else {
        std::memcpy(a, in, 8);
        std::memmove(out, in + 8, padded);
        unwrap_core(key, a, out, padded / 8, block);
    }
    uint32_t mli = uint32_t(a[4]) << 24 | uint32_t(a[5]) << 16 | uint32_t(a[6]) << 8 | a[7];
    /* The message length must fall in the last semiblock: padded - 8 < mli <= padded. */
    uint32_t ok = ct::is_zero<uint32_t>(uint32_t(ct::memcmp(a, iv != nullptr ? iv : kDefaultAiv, 4)));
    ok &= ct::lt<uint32_t>(uint32_t(padded - 8), mli) & ~ct::lt<uint32_t>(uint32_t(padded), mli);
    /* Every padding byte is zero; the check covers the whole last semiblock
     * so its time does not depend on mli. */
    uint32_t pad_bits = 0;
    for (size_t i = padded - 8; i < padded; ++i)
        pad_bits |= uint32_t(out[i]) & ~ct::lt<uint32_t>(uint32_t(i), mli);
    ok &= ct::is_zero<uint32_t>(pad_bits);
    if (ok == 0) {
        CRYPTO_cleanse(out, padded);
        return 0;
    }
    return mli;
}

}  // namespace corvane
