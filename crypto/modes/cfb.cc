/* OFB and the three CFB segment sizes over a block function of 8 or 16
 * bytes.  All of them only ever encrypt with the block function. */
#include <cstring>

#include "internal/modes.h"

namespace corvane {

// The same call encrypts and decrypts. iv doubles as the current key stream block and *num counts
// its used bytes, so a stream split over calls must carry both along.
void ofb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 unsigned int *num, block_fn block, size_t bs) noexcept
{
    unsigned int n = *num % bs;
    for (; len > 0; --len) {
        if (n == 0)
            block(iv, iv, key);
        *out++ = *in++ ^ iv[n];
        n = (n + 1) % bs;
    }
    *num = n;
}

// Each ciphertext byte replaces the key stream byte it used, so when n wraps to 0, iv holds the
// whole previous ciphertext block, ready to be encrypted.
void cfb_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                 unsigned int *num, bool enc, block_fn block, size_t bs) noexcept
{
    unsigned int n = *num % bs;
    for (; len > 0; --len) {
        if (n == 0)
            block(iv, iv, key);
        // Read before the output is written, so in and out may be the same buffer.
        unsigned char c = *in++;
        if (enc) {
            c ^= iv[n];
            iv[n] = c;
            *out++ = c;
        } else {
            *out++ = c ^ iv[n];
            iv[n] = c;
        }
        n = (n + 1) % bs;
    }
    *num = n;
}

namespace {

/* Shifts the register left by `nbits` (1..8) and appends the top nbits of
 * the byte `in`. */
void shift_in(unsigned char *reg, size_t bs, unsigned char in, unsigned int nbits)
{
    if (nbits == 8) {
        std::memmove(reg, reg + 1, bs - 1);
        reg[bs - 1] = in;
        return;
    }
    // Going upwards reads reg[i + 1] before it changes. With nbits 1, bytes 01 80 become 03 and
    // then 00 plus the top bit of in.
    for (size_t i = 0; i + 1 < bs; ++i)
        reg[i] = (unsigned char)((reg[i] << nbits) | (reg[i + 1] >> (8 - nbits)));
    reg[bs - 1] = (unsigned char)((reg[bs - 1] << nbits) | (in >> (8 - nbits)));
}

}  // namespace

void cfb8_encrypt(const unsigned char *in, unsigned char *out, size_t len, const void *key, unsigned char *iv,
                  bool enc, block_fn block, size_t bs) noexcept
{
    unsigned char ks[16];
    for (; len > 0; --len) {
        block(iv, ks, key);
        unsigned char c = *in++;
        unsigned char o = c ^ ks[0];
        *out++ = o;
        // The ciphertext byte is fed back in both directions: the output when encrypting, the
        // input when decrypting.
        shift_in(iv, bs, enc ? o : c, 8);
    }
}

void cfb1_encrypt(const unsigned char *in, unsigned char *out, size_t bits, const void *key,
                  unsigned char *iv, bool enc, block_fn block, size_t bs) noexcept
{
    unsigned char ks[16];
    for (size_t i = 0; i < bits; ++i) {
        // Bits run from the top of each byte: i = 10 is byte 1, shift 5.
        const unsigned int shift = 7 - unsigned(i % 8);
        block(iv, ks, key);
        unsigned char c = (unsigned char)(((in[i / 8] >> shift) & 1) << 7);
        unsigned char o = (unsigned char)(c ^ (ks[0] & 0x80));
        // Replaces one bit only, so bits of the last byte past the count keep their old value.
        out[i / 8] = (unsigned char)((out[i / 8] & ~(1u << shift)) | ((o >> 7) << shift));
        shift_in(iv, bs, enc ? o : c, 1);
    }
}

}  // namespace corvane
