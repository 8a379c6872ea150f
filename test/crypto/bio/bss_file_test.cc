/* File (stdio) and descriptor channels. */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "internal/platform_fd.h"
#include "testutil/testutil.h"

namespace plat = corvane::platform;

namespace {

/* A file name of the running test's own, removed afterwards. */
struct FileTest : ::testing::Test {
    std::string path;
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Using the test's name keeps the tests of this fixture from sharing a file. Removing it
        // first clears what an aborted run may have left, which would spoil the missing-file test.
        path = std::string("bio_") + info->name() + ".tmp";
        std::remove(path.c_str());
    }
    void TearDown() override
    {
        std::remove(path.c_str());
        crvn_test::drain_errors();
    }
    // Reads with plain stdio in binary mode, so the result does not depend on the channel under
    // test and line ends arrive untranslated. A file that cannot be opened gives an empty string,
    // the same as an empty file.
    std::string raw_contents()
    {
        std::string out;
        FILE *fp = std::fopen(path.c_str(), "rb");
        if (fp == nullptr)
            return out;
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), fp)) > 0)
            out.append(buf, n);
        std::fclose(fp);
        return out;
    }
};

TEST_F(FileTest, WriteThenReadBack)
{
    BIO *w = BIO_new_file(path.c_str(), "wb");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BIO_puts(w, "hello\nworld\n"), 12);
    EXPECT_EQ(BIO_printf(w, "%d:%s", 42, "x"), 4);
    EXPECT_EQ(BIO_flush(w), 1);
    // Freeing closes the stream, so the file is complete before it is read by other means.
    BIO_free(w);
    EXPECT_EQ(raw_contents(), "hello\nworld\n42:x");

    BIO *r = BIO_new_file(path.c_str(), "rb");
    ASSERT_NE(r, nullptr);
    char buf[64];
    EXPECT_EQ(BIO_gets(r, buf, sizeof(buf)), 6);
    EXPECT_STREQ(buf, "hello\n");
    EXPECT_EQ(BIO_tell(r), 6);
    // A size of 4 leaves room for three characters and the terminator, so the line is cut and its
    // rest stays for the next read.
    EXPECT_EQ(BIO_gets(r, buf, 4), 3);
    EXPECT_STREQ(buf, "wor");
    // The file has 16 bytes and 9 are consumed, so 7 remain; a plain read does not stop at the
    // line end.
    EXPECT_EQ(BIO_read(r, buf, sizeof(buf)), 7);
    EXPECT_EQ(std::string(buf, 7), "ld\n42:x");
    EXPECT_EQ(BIO_read(r, buf, sizeof(buf)), 0);
    EXPECT_EQ(BIO_eof(r), 1);
    /* The stream's convention: 0 for a successful rewind. */
    EXPECT_EQ(BIO_reset(r), 0);
    EXPECT_EQ(BIO_eof(r), 0);
    // Seeking also returns 0 for success, not the new position as the memory channel does.
    EXPECT_EQ(BIO_seek(r, 12), 0);
    EXPECT_EQ(BIO_read(r, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "42");
    // Size 1 holds only the terminator, so nothing is consumed and 0 is returned.
    EXPECT_EQ(BIO_gets(r, buf, 1), 0);
    BIO_free(r);
}

TEST_F(FileTest, MissingFileReportsTheSystemErrorFirst)
{
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_new_file(path.c_str(), "rb"), nullptr);
    const char *data = nullptr;
    int flags = 0;
    // Takes the oldest entry off the queue, so the call below sees the one after it. The system's
    // cause comes before the channel's own reason, and its text names the path and the mode.
    unsigned long first = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
    EXPECT_EQ(ERR_GET_LIB(first), ERR_LIB_SYS);
    EXPECT_EQ(std::string(data), "calling fopen(" + path + ", rb)");
    unsigned long second = ERR_get_error();
    EXPECT_EQ(ERR_GET_LIB(second), ERR_LIB_BIO);
    EXPECT_EQ(ERR_GET_REASON(second), BIO_R_NO_SUCH_FILE);
}

TEST_F(FileTest, OpenByFlagsBuildsTheMode)
{
    BIO *b = BIO_new(BIO_s_file());
    ASSERT_NE(b, nullptr);
    crvn_test::drain_errors();
    // BIO_CLOSE alone says nothing about reading, writing or appending, so no mode can be built
    // and the call fails before a file is opened.
    EXPECT_EQ(BIO_ctrl(b, BIO_C_SET_FILENAME, BIO_CLOSE, const_cast<char *>(path.c_str())), 0);
    auto errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(ERR_GET_REASON(errs[0]), BIO_R_BAD_FOPEN_MODE);

    ASSERT_EQ(BIO_write_filename(b, const_cast<char *>(path.c_str())), 1);
    BIO_puts(b, "one");
    // Closing the first stream also flushes "one", so "two" is appended after it.
    ASSERT_EQ(BIO_append_filename(b, const_cast<char *>(path.c_str())), 1); /* closes the first stream */
    BIO_puts(b, "two");
    // Opening for reading and writing must keep the contents: the file still starts with "one".
    ASSERT_EQ(BIO_rw_filename(b, const_cast<char *>(path.c_str())), 1);
    char buf[8];
    EXPECT_EQ(BIO_read(b, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "one");
    // A new stream starts at the beginning again, so the read finds the six bytes "onetwo".
    ASSERT_EQ(BIO_read_filename(b, const_cast<char *>(path.c_str())), 1);
    EXPECT_EQ(BIO_read(b, buf, sizeof(buf)), 6);
    FILE *fp = nullptr;
    EXPECT_EQ(BIO_get_fp(b, &fp), 1);
    EXPECT_NE(fp, nullptr);
    BIO_free(b);
}

TEST_F(FileTest, CallerStreamStaysOpenWithoutTheCloseFlag)
{
    FILE *fp = std::fopen(path.c_str(), "wb+");
    ASSERT_NE(fp, nullptr);
    BIO *b = BIO_new_fp(fp, BIO_NOCLOSE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BIO_write(b, "abc", 3), 3);
    BIO_free(b);
    // This works only because BIO_NOCLOSE left the stream open when the channel was freed. The
    // test still owns it and closes it itself, and "d" lands right behind "abc".
    EXPECT_GE(std::fputs("d", fp), 0);
    std::fclose(fp);
    EXPECT_EQ(raw_contents(), "abcd");
}

TEST_F(FileTest, TextModeTranslatesLineEndsWhereThePlatformDoes)
{
    // The mode has no "b", which matters only where text streams translate line ends.
    BIO *w = BIO_new_file(path.c_str(), "w");
    ASSERT_NE(w, nullptr);
    BIO_puts(w, "a\n");
    BIO_free(w);
#if defined(_WIN32)
    EXPECT_EQ(raw_contents(), "a\r\n");
#else
    EXPECT_EQ(raw_contents(), "a\n");
#endif
}

TEST(FdChannel, PipeTransferAndEndOfInput)
{
    int fds[2];
    ASSERT_TRUE(plat::fd_pipe(fds));
    BIO *r = BIO_new_fd(fds[0], BIO_CLOSE);
    BIO *w = BIO_new_fd(fds[1], BIO_CLOSE);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(BIO_get_fd(w, nullptr), fds[1]);
    EXPECT_EQ(BIO_puts(w, "line one\nrest"), 13);
    // While a write end is open, a read on the drained pipe would wait for more data; closing it
    // is what lets the later read return 0.
    BIO_free(w); /* closes the write end */
    char buf[32];
    // The bytes after the newline must stay available, since the next read expects the four
    // letters of "rest".
    EXPECT_EQ(BIO_gets(r, buf, sizeof(buf)), 9);
    EXPECT_STREQ(buf, "line one\n");
    EXPECT_EQ(BIO_read(r, buf, sizeof(buf)), 4);
    // The pipe is already drained, but the end is known only after a read has returned 0.
    EXPECT_EQ(BIO_eof(r), 0);
    EXPECT_EQ(BIO_read(r, buf, sizeof(buf)), 0);
    EXPECT_FALSE(BIO_should_retry(r));
    EXPECT_EQ(BIO_eof(r), 1);
    BIO_free(r);
    BIO *none = BIO_new(BIO_s_fd());
    // A channel that was never given a descriptor reports -1.
    EXPECT_EQ(BIO_get_fd(none, nullptr), -1);
    BIO_free(none);
}

}  // namespace
