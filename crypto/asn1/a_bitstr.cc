/* BIT STRING: the unused-bit count octet, named bits and their DER trimming. */
#include <climits>
#include <cstring>

#include "internal/asn1.h"

namespace {

// Converts BIT STRING content octets to and from the in-memory string and edits single bits. The
// low three bits of flags hold the unused-bit count, which has meaning only while
// ASN1_STRING_FLAG_BITS_LEFT is set. Decoding stores the count and the encoder repeats it; setting
// a bit clears it, and the encoder then works it out from the last bit set. Bit 0 is the top bit
// of the first octet.
constexpr long bits_left_mask = 0x07;

int trailing_zero_bits(unsigned char b)
{
    int n = 0;
    while (n < 8 && !(b & (1u << n)))
        n++;
    return n;
}

}  // namespace

namespace corvane {

ASN1_BIT_STRING *c2i_bit_string(ASN1_BIT_STRING **a, const unsigned char **pp, long len)
{
    const unsigned char *p = *pp;
    if (len < 1) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_STRING_TOO_SHORT);
        return nullptr;
    }
    if (len >= INT_MAX) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        return nullptr;
    }
    int unused = p[0];
    if (unused > 7) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_INVALID_BIT_STRING_BITS_LEFT);
        return nullptr;
    }
    size_t n = (size_t)len - 1;
    // The extra byte holds the terminating NUL and keeps the request non-zero when only the count
    // octet is present.
    unsigned char *buf = static_cast<unsigned char *>(CRVN_malloc(n + 1));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    if (n > 0) {
        std::memcpy(buf, p + 1, n);
        // Padding bits are cleared whatever the input held: with 3 unused bits the last octet is
        // masked with 0xF8.
        buf[n - 1] &= (unsigned char)(0xFF << unused);
    }
    buf[n] = '\0';

    ASN1_BIT_STRING *ret = (a != nullptr && *a != nullptr) ? *a : ASN1_STRING_type_new(V_ASN1_BIT_STRING);
    if (ret == nullptr) {
        CRVN_free(buf);
        return nullptr;
    }
    // The string owns buf from here on, and its previous buffer is released.
    ASN1_STRING_set0(ret, buf, (int)n);
    ret->type = V_ASN1_BIT_STRING;
    ret->flags = (ret->flags & ~(ASN1_STRING_FLAG_BITS_LEFT | bits_left_mask)) | ASN1_STRING_FLAG_BITS_LEFT | unused;
    if (a != nullptr)
        *a = ret;
    *pp = p + len;
    return ret;
}

// Returns the content length including the count octet, 0 for a null string or -1 if too long. A
// null pp only measures; otherwise the caller supplies the room and *pp ends up after the last
// octet written.
int i2c_bit_string(const ASN1_BIT_STRING *a, unsigned char **pp)
{
    if (a == nullptr)
        return 0;
    int len = a->data != nullptr ? a->length : 0;
    int unused = 0;
    if (a->flags & ASN1_STRING_FLAG_BITS_LEFT) {
        unused = (int)(a->flags & bits_left_mask);
    } else {
        /* Named bits: drop trailing zero octets, count the zero bits after the last one set. */
        while (len > 0 && a->data[len - 1] == 0)
            len--;
        // For A0 00 the zero octet is dropped and A0 ends in five zero bits, so the output is 05
        // A0.
        if (len > 0)
            unused = trailing_zero_bits(a->data[len - 1]);
    }
    if (len >= INT_MAX)
        return -1;
    if (pp == nullptr)
        return len + 1;
    unsigned char *out = *pp;
    *out++ = (unsigned char)unused;
    if (len > 0) {
        std::memcpy(out, a->data, (size_t)len);
        out[len - 1] &= (unsigned char)(0xFF << unused);
    }
    *pp = out + len;
    return len + 1;
}

}  // namespace corvane

int ASN1_BIT_STRING_set(ASN1_BIT_STRING *a, const unsigned char *d, int length)
{
    return ASN1_STRING_set(a, d, length);
}

int ASN1_BIT_STRING_set_bit(ASN1_BIT_STRING *a, int n, int value)
{
    if (a == nullptr || n < 0)
        return 0;
    int w = n / 8;
    unsigned char v = (unsigned char)(0x80 >> (n & 7));
    /* The encoder derives the unused bits from the named bits again. */
    a->flags &= ~(ASN1_STRING_FLAG_BITS_LEFT | bits_left_mask);
    if (a->data == nullptr || a->length < w + 1) {
        // Bits past the end already read as zero, so clearing one needs no storage.
        if (!value)
            return 1;
        int old = a->data != nullptr ? a->length : 0;
        unsigned char *c = static_cast<unsigned char *>(CRVN_realloc(a->data, (size_t)w + 2));
        if (c == nullptr) {
            ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        // Zeroes the gap and the NUL: growing from 1 octet for bit 24 (w = 3) allocates 5 bytes
        // and clears bytes 1 to 4.
        std::memset(c + old, 0, (size_t)(w + 2 - old));
        a->data = c;
        a->length = w + 1;
    }
    a->data[w] = value ? (unsigned char)(a->data[w] | v) : (unsigned char)(a->data[w] & ~v);
    // Clearing the highest set bit can leave zero octets at the end; dropping them may bring the
    // length to 0.
    while (a->length > 0 && a->data[a->length - 1] == 0)
        a->length--;
    return 1;
}

int ASN1_BIT_STRING_get_bit(const ASN1_BIT_STRING *a, int n)
{
    if (a == nullptr || a->data == nullptr || n < 0)
        return 0;
    // Bit 10 is in octet 1 under mask 0x20.
    int w = n / 8;
    if (a->length < w + 1)
        return 0;
    return (a->data[w] & (0x80 >> (n & 7))) != 0;
}

// Returns 1 when each set bit is also set in the flags mask. Octets beyond flags_len permit
// nothing, and a string without data passes.
int ASN1_BIT_STRING_check(const ASN1_BIT_STRING *a, const unsigned char *flags, int flags_len)
{
    if (a == nullptr || a->data == nullptr)
        return 1;
    for (int i = 0; i < a->length; i++) {
        unsigned char allowed = (flags != nullptr && i < flags_len) ? flags[i] : 0;
        if (a->data[i] & ~allowed)
            return 0;
    }
    return 1;
}
