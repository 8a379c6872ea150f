/* The memory channel, read-write and read-only. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>
#include <corvane/buffer.h>

#include "testutil/testutil.h"

namespace {

struct MemBio : ::testing::Test {
    BIO *b = nullptr;
    void SetUp() override
    {
        b = BIO_new(BIO_s_mem());
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        BIO_free(b);
        crvn_test::drain_errors();
    }
    // Consumes what is unread and stops at the first result that is not positive, so it works
    // whether an empty channel returns -1 or 0.
    std::string read_all()
    {
        std::string out;
        char buf[64];
        int n;
        while ((n = BIO_read(b, buf, sizeof(buf))) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }
};

TEST_F(MemBio, EmptyReadAsksForRetryUntilTheEmptyValueIsZero)
{
    char c;
    // An empty memory channel treats the lack of data as temporary by default: -1 with the retry
    // flags, even though BIO_eof already says 1.
    EXPECT_EQ(BIO_read(b, &c, 1), -1);
    EXPECT_TRUE(BIO_should_retry(b));
    EXPECT_TRUE(BIO_should_read(b));
    EXPECT_EQ(BIO_eof(b), 1);
    EXPECT_EQ(BIO_set_mem_eof_return(b, 0), 1);
    EXPECT_EQ(BIO_read(b, &c, 1), 0);
    EXPECT_FALSE(BIO_should_retry(b));
    // The 99 shows that got is overwritten. The call returns 0 for failure and still stores a
    // count of 0.
    size_t got = 99;
    EXPECT_EQ(BIO_read_ex(b, &c, 1, &got), 0);
    EXPECT_EQ(got, 0u);
}

TEST_F(MemBio, InterleavedWritesAndReadsKeepOrder)
{
    EXPECT_EQ(BIO_write(b, "0123456789", 10), 10);
    char buf[16];
    EXPECT_EQ(BIO_read(b, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(BIO_write(b, "ab", 2), 2);
    // 10 written, 4 read and 2 added leave 8; the new bytes go behind the unread ones.
    EXPECT_EQ(BIO_pending(b), 8);
    EXPECT_EQ(read_all(), "456789ab");
    // The counters are running totals and do not drop as data is consumed.
    EXPECT_EQ(BIO_number_written(b), 12u);
    EXPECT_EQ(BIO_number_read(b), 12u);
}

TEST_F(MemBio, InfoSeekTellAndPointer)
{
    BIO_puts(b, "hello world");
    char buf[8];
    BIO_read(b, buf, 6);
    char *p = nullptr;
    // Returns the number of unread bytes and points p at the first of them. The length is used to
    // build the string, so no terminator is relied on.
    EXPECT_EQ(BIO_get_mem_data(b, &p), 5);
    EXPECT_EQ(std::string(p, 5), "world");
    EXPECT_EQ(BIO_tell(b), 6);
    EXPECT_EQ(BIO_seek(b, 0), 0);
    // Returns the new position, and bytes already read can be reached again. The text has 11
    // bytes, so 11, just past the last one, is accepted while 12 and -1 are refused.
    EXPECT_EQ(BIO_seek(b, 11), 11);
    EXPECT_EQ(BIO_seek(b, 12), -1);
    EXPECT_EQ(BIO_seek(b, -1), -1);
    (void)BIO_seek(b, 6);
    /* The buffer handed out holds exactly the unread bytes. */
    BUF_MEM *bm = nullptr;
    EXPECT_EQ(BIO_get_mem_ptr(b, &bm), 1);
    EXPECT_EQ(std::string(bm->data, bm->length), "world");
}

TEST_F(MemBio, ResetClearsUnlessAskedToKeep)
{
    BIO_puts(b, "abc");
    // Without the flag set below, a reset throws away the unread bytes; 1 means success here,
    // where the file channel returns 0.
    EXPECT_EQ(BIO_reset(b), 1);
    EXPECT_EQ(BIO_pending(b), 0);

    // With this flag a reset moves back to the start of the data, so "xyz" can be read a second
    // time.
    BIO_set_flags(b, BIO_FLAGS_NONCLEAR_RST);
    BIO_puts(b, "xyz");
    EXPECT_EQ(read_all(), "xyz");
    EXPECT_EQ(BIO_reset(b), 1);
    EXPECT_EQ(read_all(), "xyz");
}

// The size is passed to BIO_gets as it stands and includes the terminator; want_ret does not count
// it.
struct gets_case {
    const char *data;
    int size;
    int want_ret;
    const char *want_line;
};

TEST_F(MemBio, GetsStopsAfterNewlineOrAtSizeMinusOne)
{
    static const gets_case cases[] = {
        {"line1\nline2\n", 100, 6, "line1\n"},
        {"abcdef", 4, 3, "abc"},
        {"abc", 1, 0, ""},
        {"\n", 10, 1, "\n"},
        {"no newline", 100, 10, "no newline"},
    };
    for (const auto &c : cases) {
        // A length of -1 has the channel measure the text up to its terminator.
        BIO *m = BIO_new_mem_buf(c.data, -1);
        ASSERT_NE(m, nullptr);
        char buf[128];
        // Filling with X makes a missing terminator visible, notably in the size 1 case, where
        // only the terminator is stored.
        memset(buf, 'X', sizeof(buf));
        EXPECT_EQ(BIO_gets(m, buf, c.size), c.want_ret) << c.data;
        EXPECT_STREQ(buf, c.want_line) << c.data;
        BIO_free(m);
    }
    char buf[4];
    // A negative size is an error with an entry on the queue, unlike size 1, which succeeds with
    // an empty line.
    EXPECT_EQ(BIO_gets(b, buf, -1), -1);
    auto errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(ERR_GET_REASON(errs.back()), BIO_R_INVALID_ARGUMENT);
}

TEST(MemBuf, ReadOnlyChannelOverCallerBytes)
{
    static const char text[] = "abc";
    BIO *m = BIO_new_mem_buf(text, -1);
    ASSERT_NE(m, nullptr);
    char buf[8];
    EXPECT_EQ(BIO_read(m, buf, sizeof(buf)), 3);
    // No more data can arrive in a read-only channel, so its end is a plain 0 without a retry.
    EXPECT_EQ(BIO_read(m, buf, sizeof(buf)), 0);
    EXPECT_FALSE(BIO_should_retry(m));
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_write(m, "x", 1), -1);
    auto errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(ERR_GET_LIB(errs[0]), ERR_LIB_BIO);
    EXPECT_EQ(ERR_GET_REASON(errs[0]), BIO_R_WRITE_TO_READ_ONLY_BIO);
    /* Reset rewinds instead of clearing the caller's bytes. */
    EXPECT_EQ(BIO_reset(m), 1);
    EXPECT_EQ(BIO_read(m, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ab");
    BUF_MEM *bm = nullptr;
    EXPECT_EQ(BIO_get_mem_ptr(m, &bm), 1);
    // Two of the three bytes have been read since the reset, so the buffer handed out shows just
    // the last one.
    EXPECT_EQ(std::string(bm->data, bm->length), "c");
    BIO_free(m);
    EXPECT_STREQ(text, "abc");

    /* Embedded zeros with an explicit length. */
    static const unsigned char bin[] = {1, 0, 2};
    // The explicit length keeps the bytes after the zero; measuring with -1 would stop at 1.
    m = BIO_new_mem_buf(bin, 3);
    EXPECT_EQ(BIO_pending(m), 3);
    BIO_free(m);

    EXPECT_EQ(BIO_new_mem_buf(nullptr, 3), nullptr);
    errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(ERR_GET_REASON(errs[0]), ERR_R_PASSED_NULL_PARAMETER);
}

TEST(MemBuf, SetBufferTransfersOwnershipByCloseFlag)
{
    BIO *m = BIO_new(BIO_s_mem());
    BUF_MEM *mine = BUF_MEM_new();
    ASSERT_NE(mine, nullptr);
    // BIO_NOCLOSE leaves the buffer with the caller: it survives BIO_free, with its length updated
    // by the write, and the test has to free it.
    ASSERT_EQ(BIO_set_mem_buf(m, mine, BIO_NOCLOSE), 1);
    BIO_puts(m, "kept");
    BIO_free(m);
    EXPECT_EQ(std::string(mine->data, mine->length), "kept");
    BUF_MEM_free(mine);
}

TEST(MemBuf, SecureMemoryChannelBehavesTheSame)
{
    BIO *m = BIO_new(BIO_s_secmem());
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(BIO_method_name(m), "secure memory buffer");
    // The type is the same as for the ordinary memory channel, so only the name tells the two
    // apart.
    EXPECT_EQ(BIO_method_type(m), BIO_TYPE_MEM);
    EXPECT_EQ(BIO_write(m, "secret", 6), 6);
    char buf[8];
    EXPECT_EQ(BIO_read(m, buf, sizeof(buf)), 6);
    BIO_free(m);
}

TEST(NullChannel, SwallowsWritesAndReadsNothing)
{
    BIO *n = BIO_new(BIO_s_null());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(BIO_write(n, "abc", 3), 3);
    EXPECT_EQ(BIO_puts(n, "hello"), 5);
    // The starting text shows that BIO_gets stores an empty string even though it has nothing to
    // deliver.
    char buf[4] = "zz";
    EXPECT_EQ(BIO_read(n, buf, 3), 0);
    EXPECT_EQ(BIO_gets(n, buf, 3), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(BIO_eof(n), 1);
    EXPECT_EQ(BIO_flush(n), 1);
    EXPECT_EQ(BIO_pending(n), 0);
    // Discarded bytes still count as written: 3 from the write and 5 from the puts.
    EXPECT_EQ(BIO_number_written(n), 8u);
    BIO_free(n);
}

}  // namespace
