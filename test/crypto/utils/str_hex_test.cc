/*
 * Checks the bounded string functions and the conversions between bytes and hexadecimal text. Most
 * tests walk a table of cases, each holding the input, the expected output and the expected return
 * value or error reason. The conversions are tried with a null buffer to learn the size, with a
 * buffer of the caller's, and in the forms that allocate their result. Error checks read a shared
 * error queue, so it is drained before a call whose error is to be examined.
 */
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/strutil.h>

#include "testutil/testutil.h"

namespace {

/* ---- bounded strings -------------------------------------------------------- */

struct CopyCase {
    const char *dst_before; /* for strlcat */
    const char *src;
    size_t size;
    const char *dst_after;
    // Length the untruncated result would have, so a value of size or more means the text was cut:
    // "abcdef" into 4 bytes stores "abc" and returns 6.
    size_t ret;
};

TEST(Strings, Strlcpy)
{
    const CopyCase cases[] = {
        {"", "abcdef", 4, "abc", 6}, {"", "abc", 4, "abc", 3}, {"", "abc", 10, "abc", 3},
        {"", "abc", 1, "", 3},       {"", "", 5, "", 0},
    };
    for (const CopyCase &c : cases) {
        char dst[16];
        // The '#' fill makes a stray write visible. dst must stay larger than the largest size in
        // the table, 10, because dst[c.size] is read below.
        std::memset(dst, '#', sizeof(dst));
        EXPECT_EQ(CORVANE_strlcpy(dst, c.src, c.size), c.ret) << c.src << " " << c.size;
        EXPECT_STREQ(dst, c.dst_after);
        EXPECT_EQ(dst[c.size], '#'); /* nothing written past size */
    }
    char untouched = '#';
    // With size 0 not even a terminator may be written, yet the source length is still returned.
    EXPECT_EQ(CORVANE_strlcpy(&untouched, "xyz", 0), 3u);
    EXPECT_EQ(untouched, '#');
}

TEST(Strings, Strlcat)
{
    const CopyCase cases[] = {
        {"ab", "cd", 10, "abcd", 4}, {"ab", "cdef", 5, "abcd", 6}, {"ab", "cd", 3, "ab", 4},
        {"abc", "de", 3, "abc", 5}, /* no terminator within size: l = size */
        {"", "xyz", 2, "x", 3},
    };
    // For "ab" + "cdef" in 5 bytes, two characters fit before the terminator, giving "abcd" and 2
    // + 4 = 6. For "abc" + "de" in 3 bytes no terminator lies within the size, so nothing is
    // appended and the result is 3 + 2 = 5.
    for (const CopyCase &c : cases) {
        char dst[16];
        std::memset(dst, '#', sizeof(dst));
        std::memcpy(dst, c.dst_before, std::strlen(c.dst_before) + 1);
        EXPECT_EQ(CORVANE_strlcat(dst, c.src, c.size), c.ret) << c.dst_before << "+" << c.src;
        EXPECT_STREQ(dst, c.dst_after);
    }
}

TEST(Strings, Strnlen)
{
    EXPECT_EQ(CORVANE_strnlen("abcdef", 3), 3u);
    EXPECT_EQ(CORVANE_strnlen("ab", 10), 2u);
    EXPECT_EQ(CORVANE_strnlen("", 10), 0u);
    // The array has no terminator, so only the bound of 4 can stop the scan.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(CORVANE_strnlen(unterminated, 4), 4u);
}

/* ---- hexadecimal ------------------------------------------------------------ */

TEST(Hex, DigitValues)
{
    const std::string digits = "0123456789abcdefABCDEF";
    for (size_t i = 0; i < digits.size(); i++) {
        // The first 16 characters have their index as value. The capitals start at index 16, so
        // 'A' is 16 - 6 = 10 and 'F' is 21 - 6 = 15.
        const int want = static_cast<int>(i < 16 ? i : i - 6);
        EXPECT_EQ(CORVANE_hexchar2int(static_cast<unsigned char>(digits[i])), want) << digits[i];
    }
    // Most of these are the direct neighbours of the valid ranges: '/' and ':' around the digits,
    // '@' and 'G' around the capitals, '`' and 'g' around the small letters.
    for (int c : std::initializer_list<int>{'g', 'G', ':', ' ', '/', '@', '`', 0x80, 0xFF, 0})
        EXPECT_EQ(CORVANE_hexchar2int(static_cast<unsigned char>(c)), -1) << c;
}

TEST(Hex, BytesToText)
{
    const unsigned char bytes[] = {0x01, 0xAB, 0x00, 0xff};
    char *s = CORVANE_buf2hexstr(bytes, 2);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "01:AB");
    CRVN_free(s);
    s = CORVANE_buf2hexstr(bytes, 4);
    EXPECT_STREQ(s, "01:AB:00:FF");
    CRVN_free(s);
    // Zero bytes still give an allocated empty string that has to be freed; null is kept for
    // failure, as with the negative length below.
    s = CORVANE_buf2hexstr(bytes, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    CRVN_free(s);
    EXPECT_EQ(CORVANE_buf2hexstr(bytes, -1), nullptr);
    crvn_test::drain_errors();
}

struct SizeCase {
    size_t n;
    char sep;
    // Buffer size with the terminator: 2n + 1 without a separator, 3n with one, since the
    // terminator takes the place of a last separator. Three bytes with '-' need 9; no bytes need 1
    // either way.
    size_t need;
    const char *text;
};

TEST(Hex, BytesToTextSizes)
{
    const unsigned char bytes[] = {0x01, 0xAB, 0x7F};
    const SizeCase cases[] = {{2, 0, 5, "01AB"},    {2, ':', 6, "01:AB"}, {3, '-', 9, "01-AB-7F"},
                              {1, ' ', 3, "01"},    {0, 0, 1, ""},        {0, ':', 1, ""}};
    for (const SizeCase &c : cases) {
        size_t need = 0;
        // A null buffer asks for the size only and succeeds.
        EXPECT_EQ(CORVANE_buf2hexstr_ex(nullptr, 0, &need, bytes, c.n, c.sep), 1);
        EXPECT_EQ(need, c.need) << c.text;
        std::vector<char> out(c.need, '#');
        EXPECT_EQ(CORVANE_buf2hexstr_ex(out.data(), out.size(), nullptr, bytes, c.n, c.sep), 1);
        EXPECT_STREQ(out.data(), c.text);
        if (c.need > 0) {
            crvn_test::drain_errors();
            // One byte short must fail. In the empty cases this passes size 0 with a non-null
            // buffer, which counts as too small and not as a size query.
            EXPECT_EQ(CORVANE_buf2hexstr_ex(out.data(), c.need - 1, nullptr, bytes, c.n, c.sep), 0);
            unsigned long e = ERR_get_error();
            EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
            EXPECT_EQ(ERR_GET_REASON(e), CRYPTO_R_TOO_SMALL_BUFFER);
        }
    }
}

struct ParseCase {
    const char *text;
    char sep;
    int reason;       /* 0: success */
    const char *hex;  /* expected bytes */
};

TEST(Hex, TextToBytes)
{
    const ParseCase cases[] = {
        {"01:ab:CD", ':', 0, "01abcd"},
        {"01::ab:CD:", ':', 0, "01abcd"}, /* separators are skipped wherever a pair would begin */
        {":::", ':', 0, ""},
        {"", ':', 0, ""},
        {"0102", 0, 0, "0102"},
        {"01 02", ' ', 0, "0102"},
        {"0:1", ':', CRYPTO_R_ILLEGAL_HEX_DIGIT, nullptr}, /* a separator inside a pair */
        {"012", ':', CRYPTO_R_ODD_NUMBER_OF_DIGITS, nullptr},
        {"01:2", ':', CRYPTO_R_ODD_NUMBER_OF_DIGITS, nullptr},
        {"0g", ':', CRYPTO_R_ILLEGAL_HEX_DIGIT, nullptr},
        {"g0", ':', CRYPTO_R_ILLEGAL_HEX_DIGIT, nullptr},
        {"01:02", 0, CRYPTO_R_ILLEGAL_HEX_DIGIT, nullptr}, /* no separator given */
    };
    // Each text is parsed twice, once to count and once to store, and both calls must agree. In
    // "0:1" the ':' stands where the second digit belongs, so it is an illegal digit; in "012" the
    // 2 has no partner, so the count is odd.
    for (const ParseCase &c : cases) {
        crvn_test::drain_errors();
        // 99 is a length no case produces, so it shows whether the call wrote to len.
        size_t len = 99;
        int ok = CORVANE_hexstr2buf_ex(nullptr, 0, &len, c.text, c.sep);
        unsigned char buf[8];
        size_t len2 = 99;
        int ok2 = CORVANE_hexstr2buf_ex(buf, sizeof(buf), &len2, c.text, c.sep);
        if (c.reason == 0) {
            EXPECT_EQ(ok, 1) << c.text;
            ASSERT_EQ(ok2, 1) << c.text;
            // Two hex digits stand for one byte: "01abcd" has 6 digits and gives 3.
            EXPECT_EQ(len, std::strlen(c.hex) / 2);
            EXPECT_EQ(crvn_test::to_hex(buf, len2), c.hex);
        } else {
            EXPECT_EQ(ok, 0) << c.text;
            EXPECT_EQ(ok2, 0) << c.text;
            EXPECT_EQ(len, 99u); /* not reported on failure */
            std::vector<unsigned long> errs = crvn_test::drain_errors();
            // One error from each of the two failed calls; more would mean that a call reported
            // twice.
            ASSERT_EQ(errs.size(), 2u) << c.text;
            EXPECT_EQ(ERR_GET_LIB(errs[0]), ERR_LIB_CRYPTO);
            EXPECT_EQ(ERR_GET_REASON(errs[0]), c.reason) << c.text;
        }
    }
}

TEST(Hex, TextToBytesOutputLimit)
{
    unsigned char buf[3];
    size_t len = 0;
    EXPECT_EQ(CORVANE_hexstr2buf_ex(buf, 3, &len, "010203", 0), 1);
    EXPECT_EQ(len, 3u);
    crvn_test::drain_errors();
    // Three bytes do not fit in 2, so the call fails instead of storing a part.
    EXPECT_EQ(CORVANE_hexstr2buf_ex(buf, 2, &len, "010203", 0), 0);
    unsigned long e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), CRYPTO_R_TOO_SMALL_BUFFER);
}

TEST(Hex, AllocatingParser)
{
    long len = 0;
    unsigned char *p = CORVANE_hexstr2buf("01:ab:CD", &len);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(crvn_test::to_hex(p, 3), "01abcd");
    CRVN_free(p);
    // The length pointer may be null when the caller doesn't need the count.
    p = CORVANE_hexstr2buf("ff", nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0xFF);
    CRVN_free(p);

    // Texts of fewer than two characters have a reason of their own, so "1" is too short while
    // "012" has an odd number of digits.
    const struct {
        const char *text;
        int reason;
    } failures[] = {{"1", CRYPTO_R_HEX_STRING_TOO_SHORT},
                    {"", CRYPTO_R_HEX_STRING_TOO_SHORT},
                    {"0:1", CRYPTO_R_ILLEGAL_HEX_DIGIT},
                    {"012", CRYPTO_R_ODD_NUMBER_OF_DIGITS}};
    for (const auto &f : failures) {
        crvn_test::drain_errors();
        // 42 must survive the call, as a failure leaves the length alone.
        len = 42;
        EXPECT_EQ(CORVANE_hexstr2buf(f.text, &len), nullptr) << f.text;
        EXPECT_EQ(len, 42);
        unsigned long e = ERR_get_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
        EXPECT_EQ(ERR_GET_REASON(e), f.reason) << f.text;
    }
}

TEST(Hex, RoundTripOfEveryByte)
{
    unsigned char all[256];
    for (int i = 0; i < 256; i++)
        all[i] = static_cast<unsigned char>(i);
    char *text = CORVANE_buf2hexstr(all, 256);
    ASSERT_NE(text, nullptr);
    // 256 pairs of digits and 255 colons between them: 512 + 255 = 767.
    EXPECT_EQ(std::strlen(text), 3u * 256 - 1);
    long len = 0;
    unsigned char *back = CORVANE_hexstr2buf(text, &len);
    ASSERT_NE(back, nullptr);
    // Stops here on a wrong length, since the comparison below reads 256 bytes from back.
    ASSERT_EQ(len, 256);
    EXPECT_EQ(std::memcmp(back, all, 256), 0);
    CRVN_free(back);
    CRVN_free(text);
}

}  // namespace
