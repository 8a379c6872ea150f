/* Printing the queue: one line per error, oldest first, removing each. */
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace {

// Checks how queued errors are printed, through a callback and to a stdio stream. Each test raises
// errors, lets a print call take them off the queue, and inspects the lines that came out. The
// callback stores each line in a collector, whose result decides whether printing goes on. The
// error strings are loaded first so that names and reasons resolve, and the queue is cleared
// before and after each test because the tests share a thread.
class ErrPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
        ERR_clear_error();
    }
    void TearDown() override { ERR_clear_error(); }
};

struct collector {
    std::vector<std::string> lines;
    // Returned by the callback for each line; 0 makes printing stop after the line just stored.
    int result = 1;
};

// `u` is the pointer given to ERR_print_errors_cb and must point to a live collector. The line is
// copied by its length, so it can be inspected after the print call has returned.
int collect(const char *str, size_t len, void *u)
{
    auto *c = static_cast<collector *>(u);
    c->lines.emplace_back(str, len);
    return c->result;
}

/* The id's four low bytes, least significant first. */
std::string expected_thread_id()
{
    unsigned long id = CRYPTO_THREAD_get_current_id();
    char buf[9];
    // The masks keep each value to two digits, so the result is eight characters plus the
    // terminator. An id of 0x12345678 gives "78563412".
    std::snprintf(buf, sizeof(buf), "%02X%02X%02X%02X", static_cast<unsigned>(id & 0xFF),
                  static_cast<unsigned>((id >> 8) & 0xFF), static_cast<unsigned>((id >> 16) & 0xFF),
                  static_cast<unsigned>((id >> 24) & 0xFF));
    return buf;
}

TEST_F(ErrPrint, LineFormat)
{
    ERR_raise_data(ERR_LIB_EVP, ERR_R_UNSUPPORTED, "name=%s", "SHA2-256");
    // Must stay directly below the raise, since the expected line number is derived from this one.
    int line = __LINE__ - 1;
    ERR_raise(ERR_LIB_SYS, 2);
    ERR_raise(ERR_LIB_BN, 1);
    ERR_set_error_data(const_cast<char *>("\x01\x02"), 0); /* not a string: prints "" */

    collector c;
    ERR_print_errors_cb(collect, &c);
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(ERR_peek_error(), 0ul);

    /* thread id, code, library, function, reason, file, line, text */
    const std::regex shape("^([0-9A-F]{8}):error:([0-9A-F]{8}):([^:]*):([^:]*):([^:]*):([^:]*):([0-9-]+):(.*)\n$",
                           std::regex::extended);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(c.lines[0], m, shape)) << c.lines[0];
    EXPECT_EQ(m[1], expected_thread_id());
    EXPECT_EQ(m[2], "0308010C");
    EXPECT_EQ(m[3], "digital envelope routines");
    EXPECT_EQ(m[4], "TestBody");
    EXPECT_EQ(m[5], "unsupported");
    EXPECT_EQ(m[6], __FILE__);
    EXPECT_EQ(m[7], std::to_string(line));
    EXPECT_EQ(m[8], "name=SHA2-256");

    ASSERT_TRUE(std::regex_match(c.lines[1], m, shape)) << c.lines[1];
    EXPECT_EQ(m[2], "80000002");
    EXPECT_EQ(m[3], "system library");
    EXPECT_EQ(m[8], "");

    // Reason 1 has no text in this library, so its number is printed in brackets instead.
    ASSERT_TRUE(std::regex_match(c.lines[2], m, shape)) << c.lines[2];
    EXPECT_EQ(m[5], "reason(1)");
    EXPECT_EQ(m[8], "");
}

TEST_F(ErrPrint, StopsWhenTheCallbackRefuses)
{
    for (int i = 1; i <= 3; i++)
        ERR_raise(ERR_LIB_EVP, i);
    collector c;
    c.result = 0;
    ERR_print_errors_cb(collect, &c);
    EXPECT_EQ(c.lines.size(), 1u);
    // An entry leaves the queue before the callback sees it: error 1 is gone although it was
    // refused, while 2 and 3 stay queued.
    EXPECT_EQ(crvn_test::drain_errors(),
              (std::vector<unsigned long>{ERR_PACK(ERR_LIB_EVP, 0, 2), ERR_PACK(ERR_LIB_EVP, 0, 3)}));
}

TEST_F(ErrPrint, FileStreamGetsTheSameLines)
{
    ERR_raise_data(ERR_LIB_RSA, ERR_R_PASSED_NULL_PARAMETER, "arg %d", 1);
    ERR_raise(ERR_LIB_CRYPTO, ERR_R_INIT_FAIL);
    collector c;
    ERR_print_errors_cb(collect, &c); /* empties the queue */
    ASSERT_EQ(c.lines.size(), 2u);

    ERR_raise_data(ERR_LIB_RSA, ERR_R_PASSED_NULL_PARAMETER, "arg %d", 1);
    ERR_raise(ERR_LIB_CRYPTO, ERR_R_INIT_FAIL);
    std::FILE *fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    ERR_print_errors_fp(fp);
    // A stream that was written to must be repositioned before it is read.
    std::rewind(fp);
    std::string written;
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), fp)) > 0;)
        written.append(chunk, n);
    std::fclose(fp);

    /* Only the line numbers differ between the two rounds. */
    const std::regex line_no(":[0-9]+:");
    std::string expect = c.lines[0] + c.lines[1];
    // The error codes survive this replacement because their hex digits include a letter, as in
    // 078C0105.
    EXPECT_EQ(std::regex_replace(written, line_no, ":N:"), std::regex_replace(expect, line_no, ":N:"));
    EXPECT_NE(written.find(":error:078C0105:common libcrvcore routines:TestBody:init fail:"), written.npos);
    EXPECT_EQ(ERR_peek_error(), 0ul);
}

}  // namespace
