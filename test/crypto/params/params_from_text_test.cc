/* Parameter records from text: numbers, text and bytes, and their failures. */
#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>

#include "testutil/testutil.h"

namespace {

// The definitions that text is converted against. Data is null because a record here gives just a
// name, a type and a width. For integers, width 0 means as many bytes as the value needs. The null
// key ends the table and stops the lookup.
const CRVN_PARAM kDefs[] = {
    {"i4", CRVN_PARAM_TYPE_INT, nullptr, 4, 0},
    {"u1", CRVN_PARAM_TYPE_UINT, nullptr, 1, 0},
    {"u2", CRVN_PARAM_TYPE_UINT, nullptr, 2, 0},
    {"i0", CRVN_PARAM_TYPE_INT, nullptr, 0, 0},
    {"u0", CRVN_PARAM_TYPE_UINT, nullptr, 0, 0},
    {"s", CRVN_PARAM_TYPE_UTF8_STRING, nullptr, 0, 0},
    {"key", CRVN_PARAM_TYPE_OCTET_STRING, nullptr, 0, 0},
    {"r", CRVN_PARAM_TYPE_REAL, nullptr, 8, 0},
    {nullptr, 0, nullptr, 0, 0},
};

constexpr int kNoError = 0;

// One conversion and its expected result. A failure with kNoError means the text is refused
// without anything being put on the error queue.
struct text_case {
    const char *key;
    const char *value;
    bool ok;
    const char *bytes; /* hex of the value on success */
    int reason;        /* CRYPTO reason on failure, or kNoError */
};

// GoogleTest finds this overload by argument type and prints key=value for a failing case instead
// of raw bytes.
void PrintTo(const text_case &c, std::ostream *os) { *os << c.key << "=" << c.value; }

class FromText : public ::testing::TestWithParam<text_case> {};

// Runs one table row. The name must be found whether or not the value converts, and then the
// result record or the queued error is compared.
TEST_P(FromText, Converts)
{
    const text_case &c = GetParam();
    crvn_test::drain_errors();
    CRVN_PARAM to;
    // The filler pattern makes a field that the call forgot to set stand out in the comparisons
    // below.
    std::memset(&to, 0x5A, sizeof(to));
    int found = -1;
    const int ok = CRVN_PARAM_allocate_from_text(&to, kDefs, c.key, c.value, std::strlen(c.value), &found);
    EXPECT_EQ(found, 1);
    const auto errors = crvn_test::drain_errors();
    if (c.ok) {
        ASSERT_EQ(ok, 1);
        EXPECT_TRUE(errors.empty());
        // The "hex" prefix selects how the value is read and is not part of the defined name, so
        // "hexi4" is looked up as "i4".
        const char *name = std::strncmp(c.key, "hex", 3) == 0 ? c.key + 3 : c.key;
        const CRVN_PARAM *def = CRVN_PARAM_locate_const(kDefs, name);
        // This compares pointers: the result borrows the key string of the definition, so kDefs
        // must outlive it.
        EXPECT_EQ(to.key, def->key);
        EXPECT_EQ(to.data_type, def->data_type);
        EXPECT_EQ(to.return_size, CRVN_PARAM_NOT_SET);
        EXPECT_EQ(crvn_test::to_hex(static_cast<unsigned char *>(to.data), to.data_size), c.bytes);
        // Only the data is allocated. The record itself is the caller's, here on the stack.
        CRVN_free(to.data);
        return;
    }
    EXPECT_EQ(ok, 0);
    if (c.reason == kNoError) {
        EXPECT_TRUE(errors.empty());
    } else {
        // The index below is valid only with an entry present, hence the fatal assertion. It also
        // rules out a second error for the same failure.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(ERR_GET_LIB(errors[0]), ERR_LIB_CRYPTO);
        EXPECT_EQ(ERR_GET_REASON(errors[0]), c.reason);
    }
}

// Expected bytes are little-endian. For i4, 16777215 has a three-byte magnitude and fits, while
// 16777216 needs four and is refused. With any width, signed 200 is c8 plus a zero byte to keep it
// positive, but unsigned 200 is just c8. The value -129 is ff7f, stored as 7fff. Text counts its
// NUL, so "hello" takes six bytes. Colons may stand between hex pairs but not inside one.
const text_case kCases[] = {
    /* signed, fixed width: two's complement over the record */
    {"i4", "-3", true, "fdffffff", kNoError},
    {"i4", "123456", true, "40e20100", kNoError},
    {"i4", "0x10", true, "10000000", kNoError},
    {"i4", "-0", true, "00000000", kNoError},
    {"hexi4", "ff", true, "ff000000", kNoError},
    {"hexi4", "-FF", true, "01ffffff", kNoError},
    {"hexi4", "000000000000ab", true, "ab000000", kNoError},
    /* the magnitude must be shorter than the record */
    {"i4", "16777215", true, "ffffff00", kNoError},
    {"i4", "16777216", false, "", CRYPTO_R_TOO_SMALL_BUFFER},
    {"u1", "255", false, "", CRYPTO_R_TOO_SMALL_BUFFER},
    {"u1", "0", true, "00", kNoError},
    {"u2", "255", true, "ff00", kNoError},
    {"u2", "-1", false, "", ERR_R_PASSED_INVALID_ARGUMENT},
    /* not a number: no error, just a refusal */
    {"i4", "12x", false, "", kNoError},
    {"i4", "", false, "", kNoError},
    {"i4", "-", false, "", kNoError},
    {"i4", " 1", false, "", kNoError},
    {"i4", "0x", false, "", kNoError},
    {"hexi4", "0x10", false, "", kNoError},
    {"hexi4", "fg", false, "", kNoError},
    /* any width: as many bytes as the value needs */
    {"i0", "127", true, "7f", kNoError},
    {"i0", "200", true, "c800", kNoError},
    {"i0", "-128", true, "80", kNoError},
    {"i0", "-129", true, "7fff", kNoError},
    {"i0", "0", true, "00", kNoError},
    {"i0", "-340282366920938463463374607431768211456", true, "00000000000000000000000000000000ff", kNoError},
    {"u0", "200", true, "c8", kNoError},
    {"u0", "0", true, "00", kNoError},
    {"u0", "18446744073709551616", true, "000000000000000001", kNoError},
    {"u0", "340282366920938463463374607431768211455", true, "ffffffffffffffffffffffffffffffff", kNoError},
    /* text */
    {"s", "hello", true, "68656c6c6f00", kNoError},
    {"s", "", true, "00", kNoError},
    {"hexs", "00", false, "", ERR_R_PASSED_INVALID_ARGUMENT},
    /* bytes */
    {"key", "abc", true, "616263", kNoError},
    {"hexkey", "0102", true, "0102", kNoError},
    {"hexkey", "01:02", true, "0102", kNoError},
    {"hexkey", "01::02:", true, "0102", kNoError},
    {"hexkey", "aBcD", true, "abcd", kNoError},
    {"hexkey", "", true, "", kNoError},
    {"hexkey", "012", false, "", CRYPTO_R_ODD_NUMBER_OF_DIGITS},
    {"hexkey", "0g", false, "", CRYPTO_R_ILLEGAL_HEX_DIGIT},
    {"hexkey", "0:1", false, "", CRYPTO_R_ILLEGAL_HEX_DIGIT},
    /* other types get an empty value */
    {"r", "1.5", true, "", kNoError},
};

// The index keeps names unique, since many rows share a key. The value is left out because
// characters such as "-" or ":" are not allowed in test names.
std::string text_case_name(const ::testing::TestParamInfo<text_case> &info)
{
    std::string s = std::to_string(info.index) + "_" + info.param.key;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, FromText, ::testing::ValuesIn(kCases), text_case_name);

// A name without a definition fails with found set to 0 and nothing queued, so a caller can tell
// it from a bad value, where found is 1.
TEST(FromTextLookup, UnknownNamesAreNotFound)
{
    crvn_test::drain_errors();
    CRVN_PARAM to;
    int found = -1;
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "nokey", "1", 1, &found), 0);
    EXPECT_EQ(found, 0);
    // The name is missing with its prefix removed too, and the hex value is not looked at for an
    // error.
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "hexnokey", "01", 2, &found), 0);
    EXPECT_EQ(found, 0);
    /* "hex" alone names the empty key. */
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "hex", "01", 2, &found), 0);
    EXPECT_EQ(found, 0);
    // A null table acts like an empty one: not found, and no null-argument error.
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, nullptr, "i4", "1", 1, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_TRUE(crvn_test::drain_errors().empty());
    /* found is optional. */
    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "u2", "7", 1, nullptr), 1);
    CRVN_free(to.data);
}

TEST(FromTextLookup, OctetsTakeTheGivenLength)
{
    CRVN_PARAM to;
    const char value[] = "ab\0cd";
    // The length 5 covers the embedded NUL. Measuring the array as a string would stop after "ab".
    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "key", value, 5, nullptr), 1);
    EXPECT_EQ(crvn_test::to_hex(static_cast<unsigned char *>(to.data), to.data_size), "6162006364");
    CRVN_free(to.data);
}

// Unlike an unknown name, a null result record, key or value is a caller error, and each call
// queues one.
TEST(FromTextLookup, NullArgumentsRaise)
{
    crvn_test::drain_errors();
    CRVN_PARAM to;
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(nullptr, kDefs, "i4", "1", 1, nullptr), 0);
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, nullptr, "1", 1, nullptr), 0);
    // Null text is refused even with length 0, whereas an empty string is a valid value.
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "s", nullptr, 0, nullptr), 0);
    const auto errors = crvn_test::drain_errors();
    ASSERT_EQ(errors.size(), 3u);
    for (unsigned long e : errors)
        EXPECT_EQ(ERR_GET_REASON(e), ERR_R_PASSED_NULL_PARAMETER);
}

/* What a text value becomes reads back through the typed getters. */
TEST(FromTextLookup, ResultsReadBackThroughGetters)
{
    CRVN_PARAM to;
    // The value needs three bytes, 90 ee fe, so the 64-bit getter has to extend the sign to
    // recover -70000.
    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "i0", "-70000", 6, nullptr), 1);
    int64_t v = 0;
    ASSERT_EQ(CRVN_PARAM_get_int64(&to, &v), 1);
    EXPECT_EQ(v, -70000);
    CRVN_free(to.data);

    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&to, kDefs, "s", "name", 4, nullptr), 1);
    // Starting from null makes the getter allocate a copy, which is freed separately from the
    // record's data.
    char *s = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string(&to, &s, 0), 1);
    EXPECT_STREQ(s, "name");
    CRVN_free(s);
    CRVN_free(to.data);
}

}  // namespace
