/*
 * Parameter records from text, as configuration files and command lines
 * give them: "key" takes its value as it stands (numbers in decimal, or
 * hexadecimal after "0x"), "hexkey" takes hexadecimal for the parameter
 * named "key".
 */
#include <cstring>

#include <corvane/strutil.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/params.h"

namespace {

// Turns a key and a text value into a newly allocated parameter record shaped by a matching
// definition. The entry point strips an optional "hex" prefix, finds the definition and branches
// on its type. Integers are parsed into a little-endian magnitude of any length, then written in
// two's complement at the definition's width or at the smallest width that fits; text and bytes
// are copied or hex-decoded. On success the record's data belongs to the caller, while its key
// still points at the definition's; on failure the output record is left untouched.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* An unsigned magnitude, little-endian, in an allocation of `cap` bytes. */
struct magnitude {
    // Owned by this object, which is why copying is deleted: two copies would free the same
    // allocation.
    unsigned char *bytes = nullptr;
    size_t cap = 0;
    size_t len = 0; /* significant bytes; 0 for zero */
    bool negative = false;

    magnitude() = default;
    magnitude(const magnitude &) = delete;
    magnitude &operator=(const magnitude &) = delete;
    ~magnitude() { CRVN_clear_free(bytes, cap); }
};

/* Multiplies the magnitude by `base` and adds `digit`. */
void accumulate(magnitude &m, unsigned int base, unsigned int digit)
{
    // One step of long multiplication. Appending the 0 that turns 30 into 300 gives 30 * 10 + 0 =
    // 300, so byte 0 becomes 0x2C and the carry 1 becomes a new byte 1. The carry stays within a
    // byte, since 255 * 16 + 15 = 4095 shifts down to 15.
    unsigned int carry = digit;
    for (size_t i = 0; i < m.len; i++) {
        const unsigned int t = m.bytes[i] * base + carry;
        m.bytes[i] = static_cast<unsigned char>(t);
        carry = t >> 8;
    }
    // Leading zeros of the text add no byte here, so len stays 0 until the first nonzero digit.
    if (carry != 0)
        m.bytes[m.len++] = static_cast<unsigned char>(carry);
}

enum class parse_result { ok, bad_syntax, no_memory };

/* "-"? digits, where digits are hexadecimal when `hex` or after "0x", else decimal. */
parse_result parse_number(const char *text, bool hex, magnitude &m)
{
    if (*text == '-') {
        m.negative = true;
        text++;
    }
    // Under a "hex" key the "0x" prefix is not skipped, so its "x" is rejected as a digit below.
    if (!hex && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        text += 2;
    }
    const size_t ndigits = std::strlen(text);
    // Catches an empty text as well as a bare "-" or "0x".
    if (ndigits == 0)
        return parse_result::bad_syntax;
    const unsigned int base = hex ? 16 : 10;
    // All digits are checked before anything is allocated, so the accumulating loop can use
    // hex_digit without looking for -1.
    for (size_t i = 0; i < ndigits; i++) {
        const int d = hex_digit(text[i]);
        if (d < 0 || static_cast<unsigned int>(d) >= base)
            return parse_result::bad_syntax;
    }
    /* Each pair of digits needs at most one byte, in either base. */
    m.cap = ndigits / 2 + 1;
    m.bytes = static_cast<unsigned char *>(CRVN_zalloc(m.cap));
    if (m.bytes == nullptr) {
        // Keeps the destructor from passing a nonzero size along with a null pointer.
        m.cap = 0;
        return parse_result::no_memory;
    }
    for (size_t i = 0; i < ndigits; i++)
        accumulate(m, base, static_cast<unsigned int>(hex_digit(text[i])));
    while (m.len > 0 && m.bytes[m.len - 1] == 0)
        m.len--;
    // "-0" is plain zero, so it is accepted for unsigned parameters too.
    if (m.len == 0)
        m.negative = false;
    return parse_result::ok;
}

/* Bytes of two's complement that hold the value when no width is given. */
size_t signed_width(const magnitude &m)
{
    if (m.len == 0)
        return 1;
    const unsigned char top = m.bytes[m.len - 1];
    // A set top bit would read as a minus sign, so 128 (0x80) needs a second, zero byte while 127
    // fits in one.
    if (!m.negative)
        return (top & 0x80) != 0 ? m.len + 1 : m.len;
    /* -2^(8n-1) is the most negative value of n bytes. */
    bool above_min = top > 0x80;
    // With a top byte of exactly 0x80 the lower bytes decide: -32768 (00 80) fits in two bytes,
    // but -32769 (01 80) needs three.
    for (size_t i = 0; !above_min && top == 0x80 && i + 1 < m.len; i++)
        above_min = m.bytes[i] != 0;
    return above_min ? m.len + 1 : m.len;
}

int integer_from_text(CRVN_PARAM *to, const CRVN_PARAM *def, const char *value, bool hex)
{
    magnitude m;
    switch (parse_number(value, hex, m)) {
    case parse_result::bad_syntax:
        return 0;
    case parse_result::no_memory:
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    case parse_result::ok:
        break;
    }
    const bool is_signed = def->data_type == CRVN_PARAM_TYPE_INT;
    if (m.negative && !is_signed) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    size_t size;
    if (def->data_size > 0) {
        if (m.len >= def->data_size) {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_SMALL_BUFFER);
            return 0;
        }
        size = def->data_size;
    } else {
        // Zero has no significant bytes but still gets a one-byte record.
        size = is_signed ? signed_width(m) : (m.len > 0 ? m.len : 1);
    }
    auto *buf = static_cast<unsigned char *>(CRVN_zalloc(size));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    if (m.len > 0)
        std::memcpy(buf, m.bytes, m.len);
    // Negates by inverting every byte and adding one. For -300 in four bytes, 2C 01 00 00 inverts
    // to D3 FE FF FF and becomes D4 FE FF FF; the zeroed surplus bytes turn into the sign fill, so
    // the loop must cover size and not just m.len.
    if (m.negative) {
        unsigned int carry = 1;
        for (size_t i = 0; i < size; i++) {
            const unsigned int t = static_cast<unsigned char>(~buf[i]) + carry;
            buf[i] = static_cast<unsigned char>(t);
            carry = t >> 8;
        }
    }
    *to = CRVN_PARAM{def->key, def->data_type, buf, size, CRVN_PARAM_NOT_SET};
    return 1;
}

int bytes_from_text(CRVN_PARAM *to, const CRVN_PARAM *def, const char *value, size_t value_n, bool hex)
{
    size_t size;
    switch (def->data_type) {
    case CRVN_PARAM_TYPE_UTF8_STRING:
        if (hex) {
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
            return 0;
        }
        // The terminating NUL is stored and counted, and value_n plays no part for text.
        size = std::strlen(value) + 1;
        break;
    case CRVN_PARAM_TYPE_OCTET_STRING:
        // For hex this is an upper bound that serves as the buffer size: "01:02:03" has 8
        // characters, giving 4, and decoding then lowers size to 3. Raw bytes use value_n instead,
        // so they may contain NULs.
        size = hex ? std::strlen(value) / 2 : value_n;
        break;
    default:
        size = 0;
        break;
    }
    // An empty value still gets one byte, so the record has a non-null data pointer and a null
    // result can be taken as out of memory.
    auto *buf = static_cast<unsigned char *>(CRVN_zalloc(size > 0 ? size : 1));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    if (def->data_type == CRVN_PARAM_TYPE_OCTET_STRING && hex) {
        /* Separators take room in the text but not in the value: keep the decoded count. */
        if (!CORVANE_hexstr2buf_ex(buf, size, &size, value, ':')) {
            CRVN_free(buf);
            return 0;
        }
    } else if (size > 0) {
        std::memcpy(buf, value, size);
    }
    *to = CRVN_PARAM{def->key, def->data_type, buf, size, CRVN_PARAM_NOT_SET};
    return 1;
}

}  // namespace

extern "C" int CRVN_PARAM_allocate_from_text(CRVN_PARAM *to, const CRVN_PARAM *paramdefs, const char *key,
                                             const char *value, size_t value_n, int *found)
{
    // Cleared before any check, so it is defined on every return. A zero result with *found set
    // means the key was known but its value could not be used.
    if (found != nullptr)
        *found = 0;
    if (to == nullptr || key == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // The definition is looked up under the bare name, so "hexkey" and "key" both lead to the
    // definition of "key".
    const bool hex = std::strncmp(key, "hex", 3) == 0;
    const CRVN_PARAM *def = CRVN_PARAM_locate_const(paramdefs, hex ? key + 3 : key);
    if (found != nullptr)
        *found = def != nullptr;
    if (def == nullptr)
        return 0;
    if (value == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (def->data_type == CRVN_PARAM_TYPE_INT || def->data_type == CRVN_PARAM_TYPE_UINT)
        return integer_from_text(to, def, value, hex);
    return bytes_from_text(to, def, value, value_n, hex);
}
