/* The error-queue calls that use channels. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace {

// Raises known errors into an emptied queue, passes a memory channel to the error calls, and
// checks the text that results in the channel or on the newest error. The helper copies the
// channel's bytes by length, since they need not end in a terminator, and returns an empty string
// when there are none.
std::string contents(BIO *mem)
{
    char *p = nullptr;
    long n = BIO_get_mem_data(mem, &p);
    return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

TEST(ErrPrintBio, ErrorsPrintToAChannelOldestFirst)
{
    ERR_load_BIO_strings();
    crvn_test::drain_errors();
    ERR_raise(ERR_LIB_BIO, BIO_R_WRITE_TO_READ_ONLY_BIO);
    ERR_raise_data(ERR_LIB_BIO, BIO_R_BAD_FOPEN_MODE, "mode=%s", "zz");
    BIO *mem = BIO_new(BIO_s_mem());
    ERR_print_errors(mem);
    // Printing also consumes the entries, so the queue is empty afterwards.
    EXPECT_EQ(ERR_peek_error(), 0u);
    std::string out = contents(mem);
    // The last hex digits are the reason, 66 for the first error and 72 for the second, so their
    // positions show the order.
    size_t first = out.find(":error:10000066:BIO routines:");
    size_t second = out.find(":error:10000072:BIO routines:");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_NE(out.find("write to read only BIO:"), std::string::npos) << out;
    EXPECT_NE(out.find("bad fopen mode:"), std::string::npos) << out;
    EXPECT_NE(out.find(":mode=zz\n"), std::string::npos) << out;
    BIO_free(mem);
}

TEST(ErrPrintBio, MemoryChannelTextJoinsTheNewestError)
{
    crvn_test::drain_errors();
    ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
    BIO *mem = BIO_new(BIO_s_mem());
    BIO_puts(mem, "details");
    // The error has no text yet, so the separator is left out: "details", not "\ndetails".
    ERR_add_error_mem_bio("\n", mem);
    const char *data = nullptr;
    int flags = 0;
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_STREQ(data, "details");
    BIO_free(mem);

    /* A single byte (the terminator alone) adds nothing. */
    mem = BIO_new(BIO_s_mem());
    ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_ARGUMENT);
    ERR_add_error_mem_bio("\n", mem);
    ERR_peek_last_error_data(&data, &flags);
    EXPECT_STREQ(data, "");
    BIO_free(mem);
    crvn_test::drain_errors();
}

}  // namespace
