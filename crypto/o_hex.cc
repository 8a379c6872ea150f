/*
 * Converts between bytes and hex text, with an optional separator. The _ex functions write to the
 * caller's buffer, or with a null one only measure; the other two allocate the result, use ':' as
 * separator and leave the release to the caller. Failures go to the error queue.
 */
#include <climits>
#include <cstdint>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/strutil.h>

namespace {

constexpr char hexdig[] = "0123456789ABCDEF";

/* Index by byte: the digit's value, or -1. */
constexpr struct digit_table {
    // With 256 entries, an unsigned char index needs no range check; signed char holds -1 even
    // where plain char is unsigned.
    signed char v[256];
    constexpr digit_table() : v()
    {
        for (int i = 0; i < 256; i++)
            v[i] = -1;
        for (int i = 0; i < 10; i++)
            v['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; i++) {
            v['a' + i] = static_cast<signed char>(10 + i);
            v['A' + i] = static_cast<signed char>(10 + i);
        }
    }
} digits;

/* With a separator each byte takes three characters, the last separator
 * becoming the terminator; an empty input still needs the terminator. */
size_t text_size(size_t n, bool with_sep)
{
    // Three bytes as AB:CD:EF need 8 characters and a terminator, 9 = 3 * 3; without separators
    // they need 2 * 3 + 1 = 7.
    if (with_sep)
        return n == 0 ? 1 : 3 * n;
    return 2 * n + 1;
}

}  // namespace

extern "C" {

int CORVANE_hexchar2int(unsigned char c)
{
    return digits.v[c];
}

// Separators are skipped only between digit pairs, in any number: with ':', "::0A:" gives one
// byte, while "0:A" fails because ':' is taken as the low digit. On failure *buflen is untouched,
// but buf may already hold the bytes decoded so far.
int CORVANE_hexstr2buf_ex(unsigned char *buf, size_t buf_n, size_t *buflen, const char *str, const char sep)
{
    if (str == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    size_t cnt = 0;
    for (const char *p = str; *p != '\0';) {
        const unsigned char ch = static_cast<unsigned char>(*p++);
        if (sep != '\0' && ch == static_cast<unsigned char>(sep))
            continue;
        const unsigned char cl = static_cast<unsigned char>(*p);
        if (cl == '\0') {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_ODD_NUMBER_OF_DIGITS);
            return 0;
        }
        p++;
        const int hi = CORVANE_hexchar2int(ch), lo = CORVANE_hexchar2int(cl);
        if (hi < 0 || lo < 0) {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_ILLEGAL_HEX_DIGIT);
            return 0;
        }
        if (buf != nullptr) {
            if (cnt >= buf_n) {
                ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_SMALL_BUFFER);
                return 0;
            }
            buf[cnt] = static_cast<unsigned char>(hi << 4 | lo);
        }
        cnt++;
    }
    if (buflen != nullptr)
        *buflen = cnt;
    return 1;
}

unsigned char *CORVANE_hexstr2buf(const char *str, long *buflen)
{
    if (str == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    const size_t len = std::strlen(str);
    if (len < 2) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_HEX_STRING_TOO_SHORT);
        return nullptr;
    }
    // An upper bound, since separators only lower the count: "AA:BB" has 5 characters and fills
    // both of its 2 bytes, "::AA" fills one of 2.
    const size_t buf_n = len / 2;
    // Keeps the cast to long below in range.
    if (buf_n > static_cast<size_t>(LONG_MAX)) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    auto *buf = static_cast<unsigned char *>(CRVN_malloc(buf_n));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    size_t n;
    if (!CORVANE_hexstr2buf_ex(buf, buf_n, &n, str, ':')) {
        CRVN_free(buf);
        return nullptr;
    }
    if (buflen != nullptr)
        *buflen = static_cast<long>(n);
    return buf;
}

int CORVANE_buf2hexstr_ex(char *str, size_t str_n, size_t *strlength, const unsigned char *buf, size_t buflen,
                          const char sep)
{
    const bool with_sep = sep != '\0';
    // Bounds buflen so that neither 3 * n nor 2 * n + 1 can wrap in text_size.
    if (buflen > (SIZE_MAX - 1) / 3) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    const size_t need = text_size(buflen, with_sep);
    // Set before the buffer is checked, so a caller whose buffer is too small still learns the
    // size, terminator included.
    if (strlength != nullptr)
        *strlength = need;
    if (str == nullptr)
        return 1;
    if (str_n < need) {
        ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_SMALL_BUFFER);
        return 0;
    }
    if (buflen != 0 && buf == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    char *q = str;
    for (size_t i = 0; i < buflen; i++) {
        *q++ = hexdig[buf[i] >> 4];
        *q++ = hexdig[buf[i] & 0x0f];
        if (with_sep)
            *q++ = sep;
    }
    // Steps back onto the last separator so that the terminator replaces it, as text_size counted.
    if (with_sep && buflen != 0)
        q--;
    *q = '\0';
    return 1;
}

char *CORVANE_buf2hexstr(const unsigned char *buf, long buflen)
{
    // The sign is tested first, as a negative length would turn into a huge unsigned one.
    if (buflen < 0 || static_cast<unsigned long>(buflen) > (SIZE_MAX - 1) / 3) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    const size_t n = text_size(static_cast<size_t>(buflen), true);
    auto *str = static_cast<char *>(CRVN_malloc(n));
    if (str == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    if (!CORVANE_buf2hexstr_ex(str, n, nullptr, buf, static_cast<size_t>(buflen), ':')) {
        CRVN_free(str);
        return nullptr;
    }
    return str;
}

}  // extern "C"
