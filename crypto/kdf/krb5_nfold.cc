/*
 * n-fold (RFC 3961 section 5.1): the input is repeated to the least common
 * multiple of the two lengths, each repetition rotated right by 13 more
 * bits, and the output-sized pieces are added with end-around carry.
 */
#include <cstdint>

#include "internal/kdf_cores.h"

namespace corvane {
namespace {

size_t gcd(size_t a, size_t b) noexcept
{
    while (b != 0) {
        size_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

unsigned bit(const unsigned char *in, size_t k) noexcept { return (in[k / 8] >> (7 - k % 8)) & 1; }

/* Byte `pos` of the input rotated right by `rot` bits. */
unsigned char rotated_byte(const unsigned char *in, size_t inlen, size_t pos, size_t rot) noexcept
{
    const size_t nbits = inlen * 8;
    unsigned v = 0;
    for (size_t b = 0; b < 8; b++)
        v = v << 1 | bit(in, (pos * 8 + b + nbits - rot % nbits) % nbits);
    return (unsigned char)v;
}

}  // namespace

bool krb5_nfold(const unsigned char *in, size_t inlen, unsigned char *out, size_t outlen) noexcept
{
    if (outlen == 0 || outlen > kKrb5MaxFold || inlen > kKrb5MaxFold)
        return false;
    if (inlen == 0) {
        for (size_t i = 0; i < outlen; i++)
            out[i] = 0;
        return true;
    }
    const size_t lcm = inlen / gcd(inlen, outlen) * outlen;
    uint32_t acc[kKrb5MaxFold] = {0};
    for (size_t i = 0; i < lcm; i++)
        acc[i % outlen] += rotated_byte(in, inlen, i % inlen, 13 * (i / inlen));
    /* One's-complement addition: carries out of the top wrap around. */
    uint32_t carry;
    do {
        carry = 0;
        for (size_t j = outlen; j-- > 0;) {
            uint32_t t = acc[j] + carry;
            acc[j] = t & 0xff;
            carry = t >> 8;
        }
        acc[outlen - 1] += carry;
    } while (carry != 0);
    for (size_t j = 0; j < outlen; j++)
        out[j] = (unsigned char)acc[j];
    return true;
}

}  // namespace corvane
