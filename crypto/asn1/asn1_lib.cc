/* Identifier and length octets: parsing, writing and measuring headers. */
#include <climits>

#include "internal/asn1.h"

namespace {

/* The high-tag-number form keeps the tag below 2^31: a continued digit may
 * not push the value past this before the next shift. */
constexpr long max_tag_before_shift = 0xFFFFFF;

/* Reads the identifier octets; false if they run past max. */
bool read_identifier(const unsigned char *&p, long &max, int &tag, int &xclass, int &cons)
{
    if (max <= 0)
        return false;
    int b = *p++;
    max--;
    xclass = b & V_ASN1_PRIVATE;
    cons = b & V_ASN1_CONSTRUCTED;
    tag = b & V_ASN1_PRIMITIVE_TAG;
    // Tags below 31 fit in the first octet; the value 31 announces that the tag follows in groups
    // of seven bits.
    if (tag != V_ASN1_PRIMITIVE_TAG)
        return true;
    long l = 0;
    for (;;) {
        if (max <= 0)
            return false;
        b = *p++;
        max--;
        l = (l << 7) | (b & 0x7f);
        if (!(b & 0x80))
            break;
        // Tested just when another octet follows. At the limit, 0xFFFFFF << 7 | 0x7f is 2^31 - 1,
        // which still fits an int.
        if (l > max_tag_before_shift)
            return false;
    }
    tag = (int)l;
    return true;
}

/* Reads the length octets; false on a malformed or oversized length. */
bool read_length(const unsigned char *&p, long &max, long &len, int &inf, int cons)
{
    if (max <= 0)
        return false;
    int b = *p++;
    max--;
    inf = 0;
    len = 0;
    if (b == 0x80) {
        // An indefinite length needs an end-of-contents pair inside the value, so a primitive
        // cannot have one.
        if (!cons)
            return false;
        inf = 1;
        return true;
    }
    if (!(b & 0x80)) {
        len = b;
        return true;
    }
    long n = b & 0x7f;
    /* Only the length octets themselves must be present: a long-form zero
     * length may end the input, as it may end a kept element. */
    if (max < n)
        return false;
    // Leading zero octets add nothing to the length and are skipped before the four-octet limit is
    // applied.
    while (n > 0 && *p == 0) {
        p++;
        max--;
        n--;
    }
    if (n > 4)
        return false;
    unsigned long v = 0;
    for (; n > 0; n--) {
        v = (v << 8) | *p++;
        max--;
    }
    if (v > (unsigned long)INT_MAX)
        return false;
    len = (long)v;
    return true;
}

int tag_octets(int tag)
{
    if (tag < V_ASN1_PRIMITIVE_TAG)
        return 1;
    int n = 1;
    // One octet for the identifier plus one per seven bits: tag 200 needs 1 + 2 = 3.
    for (unsigned int t = (unsigned int)tag; t > 0; t >>= 7)
        n++;
    return n;
}

}  // namespace

int ASN1_get_object(const unsigned char **pp, long *plength, int *ptag, int *pclass, long omax)
{
    const unsigned char *p = *pp;
    long max = omax;
    int tag = 0, xclass = 0, cons = 0, inf = 0;
    long len = 0;

    // On a malformed header the caller's outputs and *pp stay untouched.
    if (!read_identifier(p, max, tag, xclass, cons) || !read_length(p, max, len, inf, cons)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_HEADER_TOO_LONG);
        return ASN1_GET_OBJECT_ERROR;
    }
    *ptag = tag;
    *pclass = xclass;
    *plength = len;
    *pp = p;
    int ret = cons | inf;
    // Here the header itself was readable, so the outputs are already set and the error bit is
    // added to the flags.
    if (!inf && len > max) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        ret |= ASN1_GET_OBJECT_ERROR;
    }
    return ret;
}

void ASN1_put_object(unsigned char **pp, int constructed, int length, int tag, int xclass)
{
    unsigned char *p = *pp;
    int id = (xclass & V_ASN1_PRIVATE) | (constructed ? V_ASN1_CONSTRUCTED : 0);

    if (tag < V_ASN1_PRIMITIVE_TAG) {
        *p++ = (unsigned char)(id | tag);
    } else {
        *p++ = (unsigned char)(id | V_ASN1_PRIMITIVE_TAG);
        int digits = tag_octets(tag) - 1;
        // Highest group first, with the top bit set on all but the last: tag 200 is written as
        // 0x81 0x48.
        for (int i = digits - 1; i >= 0; i--) {
            unsigned char d = (unsigned char)((tag >> (7 * i)) & 0x7f);
            *p++ = i > 0 ? (unsigned char)(d | 0x80) : d;
        }
    }
    // The value 2 asks for the indefinite form; the caller must close the content with
    // ASN1_put_eoc.
    if (constructed == 2) {
        *p++ = 0x80;
    } else if (length <= 127) {
        *p++ = (unsigned char)length;
    } else {
        int n = 0;
        for (int l = length; l > 0; l >>= 8)
            n++;
        *p++ = (unsigned char)(0x80 | n);
        // Big-endian length octets: 300 is written as 0x82 0x01 0x2c.
        for (int i = n - 1; i >= 0; i--)
            *p++ = (unsigned char)(length >> (8 * i));
    }
    *pp = p;
}

int ASN1_put_eoc(unsigned char **pp)
{
    unsigned char *p = *pp;
    *p++ = 0;
    *p++ = 0;
    *pp = p;
    return 2;
}

int ASN1_object_size(int constructed, int length, int tag)
{
    if (length < 0 || tag < 0)
        return -1;
    int ret = tag_octets(tag);
    if (constructed == 2) {
        // One octet for 0x80 and two for the closing end-of-contents.
        ret += 3;
    } else {
        ret++;
        if (length > 127)
            for (int l = length; l > 0; l >>= 8)
                ret++;
    }
    // Guards the sum against overflow. Length 300 with a low tag gives 4 + 300 = 304.
    if (ret >= INT_MAX - length)
        return -1;
    return ret + length;
}

int ASN1_const_check_infinite_end(const unsigned char **p, long len)
{
    // Running out of input counts as the end too; 0 means that more content follows.
    if (len <= 0)
        return 1;
    if (len >= 2 && (*p)[0] == 0 && (*p)[1] == 0) {
        *p += 2;
        return 1;
    }
    return 0;
}

int ASN1_check_infinite_end(unsigned char **p, long len)
{
    const unsigned char *q = *p;
    int ret = ASN1_const_check_infinite_end(&q, len);
    *p = const_cast<unsigned char *>(q);
    return ret;
}
