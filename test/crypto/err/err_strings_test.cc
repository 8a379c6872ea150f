/* Texts of codes: the string table, the exact formats and the short form. */
#include <cstring>
#include <string>
#include <vector>

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace {

// Checks how error codes turn into text: the table that maps codes to library names and reasons,
// the full line built from them, and the short form used when the buffer is too tight. The fixture
// loads the built-in strings first, since the expected names come from that table. Tests that add
// strings use library numbers 200 and 201 and unload them again, because the table outlives a
// single test.
class ErrStrings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1); }
    void TearDown() override { ERR_clear_error(); }
};

std::string text_of(unsigned long e)
{
    // Must be larger than the longest expected text by at least two bytes, or the short form would
    // come back.
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    return buf;
}

// The code is a full error code in the exact formats, a bare reason among the common reasons, and
// a library number among the library names.
struct format_case {
    unsigned long code;
    const char *text;
};

TEST_F(ErrStrings, ExactFormats)
{
    // The library number sits above the low 23 bits: library 6 gives 0x03000000, and adding reason
    // 0x8010C gives 0308010C. The function field stays empty, hence the double colon. A library or
    // reason without a text is shown as its number in brackets.
    const format_case cases[] = {
        {ERR_PACK(ERR_LIB_EVP, 0, ERR_R_UNSUPPORTED),
         "error:0308010C:digital envelope routines::unsupported"},
        {ERR_PACK(ERR_LIB_CRYPTO, 0, ERR_R_INIT_FAIL),
         "error:078C0105:common libcrvcore routines::init fail"},
        {ERR_PACK(99, 0, ERR_R_MALLOC_FAILURE), "error:318C0100:lib(99)::malloc failure"},
        {ERR_PACK(ERR_LIB_EVP, 0, 5), "error:03000005:digital envelope routines::reason(5)"},
        {ERR_PACK(ERR_LIB_COMP, 0, 5), "error:14800005:lib(41)::reason(5)"},
        {ERR_PACK(ERR_LIB_PROP, 0, 7), "error:1B800007:lib(55)::reason(7)"},
        /* Common reasons without a text print with their flags. */
        {ERR_PACK(ERR_LIB_CRYPTO, 0, ERR_R_PASSED_INVALID_ARGUMENT),
         "error:07880106:common libcrvcore routines::reason(524550)"},
        {ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_TOO_SMALL_BUFFER),
         "error:07800074:common libcrvcore routines::too small buffer"},
        {ERR_PACK(ERR_LIB_SSL, 0, ERR_R_EVP_LIB), "error:0A080006:SSL routines::EVP lib"},
        {ERR_PACK(ERR_LIB_SYS, 0, 0x7FFFFFF0), "error:FFFFFFF0:system library::reason(2147483632)"},
    };
    for (const format_case &c : cases)
        EXPECT_EQ(text_of(c.code), c.text) << std::hex << c.code;
}

TEST_F(ErrStrings, SystemErrorUsesTheRunTimeText)
{
    // The text comes from the platform, so the expected one has to be asked for at run time. The
    // table has no reason for it, which is why the lookup below returns null.
    std::string expect = std::string("error:80000002:system library::") + std::strerror(2);
    EXPECT_EQ(text_of(ERR_PACK(ERR_LIB_SYS, 0, 2)), expect);
    EXPECT_EQ(ERR_reason_error_string(0x80000002ul), nullptr);
    EXPECT_STREQ(ERR_lib_error_string(0x80000002ul), "system library");
}

TEST_F(ErrStrings, ShortFormWhenTheBufferIsFilledExactly)
{
    unsigned long e = ERR_PACK(ERR_LIB_EVP, 0, ERR_R_UNSUPPORTED);
    std::string full = text_of(e);
    // One byte more than the text and its terminator need, the smallest size that gives the full
    // form.
    std::vector<char> buf(full.size() + 2, '#');

    // Ten bytes are too few even for the short form, which is cut to nine characters and still
    // terminated.
    ERR_error_string_n(e, buf.data(), 10);
    EXPECT_STREQ(buf.data(), "err:30801");
    // The text and its terminator would just fit, but a filled buffer cannot be told from a cut
    // one, so the short form is used: the code, library, function and reason in hex.
    ERR_error_string_n(e, buf.data(), full.size() + 1);
    EXPECT_STREQ(buf.data(), "err:308010c:6:0:8010c");
    ERR_error_string_n(e, buf.data(), full.size() + 2);
    EXPECT_EQ(buf.data(), full);

    buf[0] = '#';
    // With a length of 0 nothing may be written, not even a terminator.
    ERR_error_string_n(e, buf.data(), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(ErrStrings, ErrorStringUsesAStaticBufferWhenGivenNone)
{
    unsigned long e = ERR_PACK(ERR_LIB_BN, 0, ERR_R_INTERNAL_ERROR);
    // The result lives in a buffer shared by all calls without one, so it must be used before the
    // next such call. The call with `own` writes elsewhere and leaves `s` readable.
    char *s = ERR_error_string(e, nullptr);
    EXPECT_STREQ(s, "error:018C0103:bignum routines::internal error");
    char own[256];
    EXPECT_EQ(ERR_error_string(e, own), own);
    EXPECT_STREQ(own, s);
}

/* Every common reason's number and text. */
TEST_F(ErrStrings, CommonReasonsShareTheirTexts)
{
    const format_case reasons[] = {
        {0x80002, "system lib"}, {0x80003, "BN lib"}, {0x80004, "RSA lib"}, {0x80005, "DH lib"},
        {0x80006, "EVP lib"}, {0x80007, "BUF lib"}, {0x80008, "OBJ lib"}, {0x80009, "PEM lib"},
        {0x8000A, "DSA lib"}, {0x8000B, "X509 lib"}, {0x8000D, "ASN1 lib"}, {0x80010, "EC lib"},
        {0x80020, "BIO lib"}, {0x80021, "PKCS7 lib"}, {0x80022, "X509V3 lib"}, {0x80026, "ENGINE lib"},
        {0x80028, "UI lib"}, {0x8002C, "STORE lib"}, {0x8002A, "ECDSA lib"},
        {0x8010A, "nested asn1 error"}, {0x8010B, "missing asn1 eos"}, {0xC0000, "fatal"},
        {0xC0100, "malloc failure"}, {0xC0101, "called a function you should not call"},
        {0xC0102, "passed a null parameter"}, {0xC0103, "internal error"},
        {0xC0104, "called a function that was disabled at compile-time"}, {0xC0105, "init fail"},
        {0xC0107, "operation fail"}, {0xC0108, "invalid provider functions"},
        {0x80109, "interrupted or cancelled"}, {0x8010C, "unsupported"}, {0x8010D, "fetch failed"},
    };
    for (const format_case &r : reasons) {
        EXPECT_STREQ(ERR_reason_error_string(r.code), r.text) << std::hex << r.code;
        // Common reasons are stored without a library. A code that has no entry of its own falls
        // back to its bare reason, so any library can use them.
        EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_X509, 0, r.code)), r.text)
            << std::hex << r.code;
    }
    // This common reason has no text, so the lookup returns null and the full line shows its
    // number.
    EXPECT_EQ(ERR_reason_error_string(0x80106), nullptr);
    EXPECT_EQ(ERR_func_error_string(ERR_PACK(ERR_LIB_EVP, 0, ERR_R_UNSUPPORTED)), nullptr);
}

TEST_F(ErrStrings, LibraryNames)
{
    const format_case libs[] = {
        {ERR_LIB_NONE, "unknown library"}, {ERR_LIB_RSA, "rsa routines"},
        {ERR_LIB_DH, "Diffie-Hellman routines"}, {ERR_LIB_X509, "x509 certificate routines"},
        {ERR_LIB_CRYPTO, "common libcrvcore routines"}, {ERR_LIB_RAND, "random number generator"},
        {ERR_LIB_DSO, "DSO support routines"}, {ERR_LIB_TS, "time stamp routines"},
        {ERR_LIB_PROV, "Provider routines"}, {ERR_LIB_HTTP, "HTTP routines"},
    };
    for (const format_case &l : libs)
        EXPECT_STREQ(ERR_lib_error_string(ERR_PACK(l.code, 0, 1)), l.text) << l.code;
    EXPECT_EQ(ERR_lib_error_string(ERR_PACK(ERR_LIB_COMP, 0, 1)), nullptr);
    EXPECT_EQ(ERR_lib_error_string(ERR_PACK(ERR_LIB_PROP, 0, 1)), nullptr);
    EXPECT_EQ(ERR_lib_error_string(ERR_PACK(12, 0, 1)), nullptr);
}

TEST_F(ErrStrings, LoadStringsRewritesTheTableInPlace)
{
    // Must be writable, because loading stores the library number in each code. The zero entry
    // ends the table and stays zero.
    static ERR_STRING_DATA table[] = {
        {1, "first reason"},
        {ERR_PACK(5, 0, 2), "second reason"},
        {0, nullptr},
    };
    ASSERT_EQ(ERR_load_strings(200, table), 1);
    EXPECT_EQ(table[0].error, 0x64000001ul);
    // The library already in the code is replaced, not merged: combining 5 with 200 would give
    // 0x66800002. The text is therefore found under 200 and not under 5.
    EXPECT_EQ(table[1].error, 0x64000002ul);
    EXPECT_EQ(table[2].error, 0ul);
    EXPECT_EQ(text_of(ERR_PACK(200, 0, 1)), "error:64000001:lib(200)::first reason");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(200, 0, 2)), "second reason");
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(5, 0, 2)), nullptr);

    // A code with reason 0 names the library itself. The constant loader takes codes as they are,
    // so the library number has to be packed in here.
    static const ERR_STRING_DATA name[] = {{ERR_PACK(200, 0, 0), "library two hundred"}, {0, nullptr}};
    ASSERT_EQ(ERR_load_strings_const(name), 1);
    EXPECT_EQ(text_of(ERR_PACK(200, 0, 1)), "error:64000001:library two hundred::first reason");

    ASSERT_EQ(ERR_unload_strings(200, table), 1);
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(200, 0, 1)), nullptr);
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(200, 0, 2)), nullptr);
    // The name is a separate entry that was not in the unloaded table, so it remains until it is
    // unloaded as well.
    EXPECT_STREQ(ERR_lib_error_string(ERR_PACK(200, 0, 1)), "library two hundred");
    ERR_unload_strings(200, const_cast<ERR_STRING_DATA *>(name));
    EXPECT_EQ(ERR_lib_error_string(ERR_PACK(200, 0, 1)), nullptr);
}

/* Enough entries to grow the table several times; unloading every other one
 * must leave the rest reachable. */
TEST_F(ErrStrings, ManyEntriesSurviveGrowthAndRemoval)
{
    constexpr int n = 3000;
    std::vector<std::string> texts;
    std::vector<ERR_STRING_DATA> table;
    // All texts must be in place before the next loop takes pointers to them. Growing the vector
    // moves its strings, and short ones like these keep their characters inside the object, so
    // earlier pointers would dangle.
    for (int i = 0; i < n; i++)
        texts.push_back("reason " + std::to_string(i));
    for (int i = 0; i < n; i++)
        table.push_back({static_cast<unsigned long>(i + 1), texts[i].c_str()});
    table.push_back({0, nullptr});
    ASSERT_EQ(ERR_load_strings(201, table.data()), 1);

    std::vector<ERR_STRING_DATA> odd;
    // Copied after loading, so these codes already include library 201. Index 1 is reason 2, which
    // means the even reasons are removed and the odd ones must remain.
    for (int i = 1; i < n; i += 2)
        odd.push_back(table[i]);
    odd.push_back({0, nullptr});
    ASSERT_EQ(ERR_unload_strings(201, odd.data()), 1);
    for (int i = 0; i < n; i++) {
        const char *t = ERR_reason_error_string(ERR_PACK(201, 0, i + 1));
        if (i % 2 == 0)
            ASSERT_STREQ(t, texts[i].c_str()) << i;
        else
            ASSERT_EQ(t, nullptr) << i;
    }
    // Half of these entries are already gone, and unloading them again must still succeed. It has
    // to happen before the local vectors holding the texts are destroyed.
    ASSERT_EQ(ERR_unload_strings(201, table.data()), 1);
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(201, 0, 1)), nullptr);
    // Removing the library's own entries leaves the common reasons untouched.
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(201, 0, ERR_R_UNSUPPORTED)), "unsupported");
}

TEST_F(ErrStrings, LoadersAreIdempotent)
{
    // The fixture has already loaded these strings, so each call here is a repeat and must still
    // report success.
    EXPECT_EQ(ERR_load_ERR_strings(), 1);
    EXPECT_EQ(ERR_load_CRYPTO_strings(), 1);
    EXPECT_EQ(ERR_load_KDF_strings(), 1);
    EXPECT_EQ(crvn_err_load_crypto_strings_int(), 1);
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_CONFLICTING_NAMES)),
                 "conflicting names");
}

TEST_F(ErrStrings, NextLibraryNumbersStartAt128)
{
    int first = ERR_get_next_error_library();
    // The counter runs on for the whole process. The check holds only while no earlier call in the
    // same process has taken a number.
    EXPECT_EQ(first, 128);
    EXPECT_EQ(ERR_get_next_error_library(), first + 1);
}

}  // namespace
