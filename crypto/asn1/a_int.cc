/* INTEGER and ENUMERATED: two's-complement content to magnitude and sign and back. */
#include <climits>
#include <cstring>

#include "internal/asn1.h"

namespace {

// Stores integers as a big-endian magnitude with the sign in the V_ASN1_NEG bit of the type, and
// converts between that form, two's-complement content and C integers. Readers first strip leading
// zeros through a borrowed view of the string's data, so the byte count alone tells whether a
// value fits. INTEGER and ENUMERATED share the C integer helpers, which take the expected type as
// an argument and refuse a mismatch when reading.
struct magnitude {
    const unsigned char *p;
    size_t n; /* 0 for zero */
};

// The view points into a's own buffer, so it is valid only while that buffer is neither changed
// nor freed. Missing data gives an empty view, which reads as zero.
magnitude significant(const ASN1_INTEGER *a)
{
    magnitude m{a->data, a->data != nullptr && a->length > 0 ? (size_t)a->length : 0};
    while (m.n > 0 && *m.p == 0) {
        m.p++;
        m.n--;
    }
    return m;
}

// A zero magnitude is never negative, even if the type carries the sign bit, so minus zero equals
// zero.
bool is_negative(const ASN1_INTEGER *a, const magnitude &m) { return (a->type & V_ASN1_NEG) != 0 && m.n > 0; }

/* Writes the negation of the n-byte magnitude m in two's complement. */
void negate_into(unsigned char *out, const unsigned char *m, size_t n)
{
    // Inverts each byte and adds one from the low end. For 01 00 the low byte gives FF + 1 = 00
    // with carry 1, and the high byte FE + 1 = FF, so the result is FF 00.
    unsigned int carry = 1;
    for (size_t i = n; i-- > 0;) {
        unsigned int v = (~m[i] & 0xffu) + carry;
        out[i] = (unsigned char)v;
        carry = v >> 8;
    }
}

/* A negative magnitude above 2^(8n-1) needs one more octet than it has. */
bool negative_needs_pad(const magnitude &m)
{
    // The magnitude must not be empty. 80 (-128) fits in one octet, while 81 (-129) has to become
    // FF 7F.
    if (m.p[0] > 0x80)
        return true;
    if (m.p[0] < 0x80)
        return false;
    for (size_t i = 1; i < m.n; i++)
        if (m.p[i] != 0)
            return true;
    return false;
}

int get_uint64(uint64_t *r, const magnitude &m)
{
    // Leading zeros are already stripped, so more than eight bytes really means a value above 64
    // bits.
    if (m.n > sizeof(uint64_t)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LARGE);
        return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < m.n; i++)
        v = (v << 8) | m.p[i];
    *r = v;
    return 1;
}

int get_int64(int64_t *pr, const ASN1_INTEGER *a, int itype)
{
    if (a == nullptr || pr == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if ((a->type & ~V_ASN1_NEG) != itype) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_INTEGER_TYPE);
        return 0;
    }
    magnitude m = significant(a);
    uint64_t r;
    if (!get_uint64(&r, m))
        return 0;
    if (is_negative(a, m)) {
        // The negative range reaches one further than the positive one. The magnitude 2^63 is
        // mapped to INT64_MIN directly, because it cannot be held as a positive int64_t and then
        // negated.
        if (r > (uint64_t)INT64_MAX + 1) {
            ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_SMALL);
            return 0;
        }
        *pr = r == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)r;
        return 1;
    }
    if (r > (uint64_t)INT64_MAX) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LARGE);
        return 0;
    }
    *pr = (int64_t)r;
    return 1;
}

int set_uint64(ASN1_INTEGER *a, uint64_t r, int type)
{
    unsigned char buf[sizeof(uint64_t)];
    size_t n = sizeof(buf);
    for (size_t i = sizeof(buf); i-- > 0; r >>= 8)
        buf[i] = (unsigned char)r;
    size_t off = 0;
    // Stops before the last byte so that zero still stores one octet. For 300 the offset is 6 and
    // 01 2C is kept.
    while (off < n - 1 && buf[off] == 0)
        off++;
    if (!ASN1_STRING_set(a, buf + off, (int)(n - off)))
        return 0;
    // Set only after the bytes are stored, so a failed allocation leaves the old type in place.
    a->type = type;
    return 1;
}

int set_int64(ASN1_INTEGER *a, int64_t r, int itype)
{
    if (a == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Negating in unsigned arithmetic gives the right magnitude even for INT64_MIN, where negating
    // the signed value would overflow.
    if (r < 0)
        return set_uint64(a, 0 - (uint64_t)r, itype | V_ASN1_NEG);
    return set_uint64(a, (uint64_t)r, itype);
}

// Returns 0 for null and -1 on error. A stored -1 gives the same result, so only the error queue
// tells them apart.
long get_long(const ASN1_INTEGER *a, int itype)
{
    if (a == nullptr)
        return 0;
    int64_t r;
    if (!get_int64(&r, a, itype))
        return -1;
    // Matters where long is narrower than 64 bits.
    if (r > LONG_MAX || r < LONG_MIN) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LARGE);
        return -1;
    }
    return (long)r;
}

}  // namespace

namespace corvane {

ASN1_INTEGER *c2i_integer(ASN1_INTEGER **a, const unsigned char **pp, long len)
{
    const unsigned char *p = *pp;
    if (len <= 0) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_ZERO_CONTENT);
        return nullptr;
    }
    if (len >= INT_MAX) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_TOO_LONG);
        return nullptr;
    }
    /* X.690 8.3.2: the first nine bits are neither all zero nor all one. */
    if (len > 1 && ((p[0] == 0x00 && !(p[1] & 0x80)) || (p[0] == 0xFF && (p[1] & 0x80)))) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_PADDING);
        return nullptr;
    }
    bool neg = (p[0] & 0x80) != 0;
    size_t n = (size_t)len;
    unsigned char *buf = static_cast<unsigned char *>(CRVN_malloc(n + 1));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // Negation is its own inverse, so the encoder's helper also recovers the magnitude: FF 7F
    // becomes 00 81, then 81 after stripping, which is 129.
    if (neg)
        negate_into(buf, p, n);
    else
        std::memcpy(buf, p, n);
    size_t off = 0;
    while (off < n - 1 && buf[off] == 0)
        off++;
    // The bytes move down instead of the pointer moving up, because the string must hold the start
    // of the allocation to free it later.
    if (off > 0)
        std::memmove(buf, buf + off, n - off);
    n -= off;
    buf[n] = '\0';

    ASN1_INTEGER *ret = (a != nullptr && *a != nullptr) ? *a : ASN1_STRING_type_new(V_ASN1_INTEGER);
    if (ret == nullptr) {
        CRVN_free(buf);
        return nullptr;
    }
    ASN1_STRING_set0(ret, buf, (int)n);
    // Written on every decode, so a reused object does not keep its former sign.
    ret->type = neg ? V_ASN1_NEG_INTEGER : V_ASN1_INTEGER;
    if (a != nullptr)
        *a = ret;
    *pp = p + len;
    return ret;
}

// Returns the content length, or -1 if it exceeds INT_MAX; a null pp only measures. Zero is
// written as the single octet 00.
int i2c_integer(const ASN1_INTEGER *a, unsigned char **pp)
{
    magnitude m = significant(a);
    if (m.n == 0) {
        if (pp != nullptr)
            *(*pp)++ = 0;
        return 1;
    }
    bool neg = is_negative(a, m);
    // The top bit of the first octet must show the sign: 128 is written 00 80, -128 is 80 and -129
    // is FF 7F.
    bool pad = neg ? negative_needs_pad(m) : (m.p[0] & 0x80) != 0;
    size_t len = m.n + (pad ? 1 : 0);
    if (len > (size_t)INT_MAX)
        return -1;
    if (pp == nullptr)
        return (int)len;
    unsigned char *out = *pp;
    if (pad)
        *out++ = neg ? 0xFF : 0x00;
    if (neg)
        negate_into(out, m.p, m.n);
    else
        std::memcpy(out, m.p, m.n);
    *pp = out + m.n;
    return (int)len;
}

}  // namespace corvane

ASN1_INTEGER *ASN1_INTEGER_dup(const ASN1_INTEGER *x) { return ASN1_STRING_dup(x); }

// Orders by sign, then by stripped length, then by bytes, and reverses the result when both are
// negative. The INTEGER or ENUMERATED type is not compared.
int ASN1_INTEGER_cmp(const ASN1_INTEGER *x, const ASN1_INTEGER *y)
{
    magnitude mx = significant(x), my = significant(y);
    bool nx = is_negative(x, mx), ny = is_negative(y, my);
    if (nx != ny)
        return nx ? -1 : 1;
    int r;
    if (mx.n != my.n)
        r = mx.n < my.n ? -1 : 1;
    else
        r = mx.n == 0 ? 0 : std::memcmp(mx.p, my.p, mx.n);
    return nx ? -r : r;
}

long ASN1_INTEGER_get(const ASN1_INTEGER *a) { return get_long(a, V_ASN1_INTEGER); }
int ASN1_INTEGER_set(ASN1_INTEGER *a, long v) { return set_int64(a, v, V_ASN1_INTEGER); }
int ASN1_INTEGER_get_int64(int64_t *pr, const ASN1_INTEGER *a) { return get_int64(pr, a, V_ASN1_INTEGER); }
int ASN1_INTEGER_set_int64(ASN1_INTEGER *a, int64_t r) { return set_int64(a, r, V_ASN1_INTEGER); }

int ASN1_INTEGER_get_uint64(uint64_t *pr, const ASN1_INTEGER *a)
{
    if (a == nullptr || pr == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if ((a->type & ~V_ASN1_NEG) != V_ASN1_INTEGER) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_WRONG_INTEGER_TYPE);
        return 0;
    }
    magnitude m = significant(a);
    // A negative value is refused here, since get_uint64 sees only the magnitude and would return
    // -5 as 5.
    if (is_negative(a, m)) {
        ERR_raise(ERR_LIB_ASN1, ASN1_R_ILLEGAL_NEGATIVE_VALUE);
        return 0;
    }
    return get_uint64(pr, m);
}

int ASN1_INTEGER_set_uint64(ASN1_INTEGER *a, uint64_t r)
{
    if (a == nullptr) {
        ERR_raise(ERR_LIB_ASN1, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    return set_uint64(a, r, V_ASN1_INTEGER);
}

long ASN1_ENUMERATED_get(const ASN1_ENUMERATED *a) { return get_long(a, V_ASN1_ENUMERATED); }
int ASN1_ENUMERATED_set(ASN1_ENUMERATED *a, long v) { return set_int64(a, v, V_ASN1_ENUMERATED); }
int ASN1_ENUMERATED_get_int64(int64_t *pr, const ASN1_ENUMERATED *a) { return get_int64(pr, a, V_ASN1_ENUMERATED); }
int ASN1_ENUMERATED_set_int64(ASN1_ENUMERATED *a, int64_t r) { return set_int64(a, r, V_ASN1_ENUMERATED); }
