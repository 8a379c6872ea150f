/* Filters: buffer, line buffer, prefix, null and the non-blocking test filter. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace {

// The fixture tests stack one filter on a memory channel, drive the top of the chain and compare
// what has arrived underneath, so data held back can be told from data passed on. The fixture
// builds the pair through over() and frees it through top; mem is a second pointer into the same
// chain. This helper looks at the memory channel without consuming it, so successive checks in one
// test see a growing string. The retry tests use a channel that refuses some calls and repeat each
// call with the unsent rest.
std::string contents(BIO *mem)
{
    char *p = nullptr;
    long n = BIO_get_mem_data(mem, &p);
    return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

/* A filter over a memory channel; the chain is freed at the end. */
struct Filtered : ::testing::Test {
    BIO *mem = nullptr;
    BIO *top = nullptr;
    // BIO_push returns the upper channel, so top is the filter. The chain owns both channels: a
    // test may write to mem or inspect it, but must not free it.
    void over(const BIO_METHOD *m)
    {
        mem = BIO_new(BIO_s_mem());
        top = BIO_push(BIO_new(m), mem);
    }
    void TearDown() override
    {
        BIO_free_all(top);
        // Calls that are refused on purpose may leave errors queued; the next test must not find
        // them.
        crvn_test::drain_errors();
    }
};

struct BufferFilter : Filtered {
    void SetUp() override { over(BIO_f_buffer()); }
};

TEST_F(BufferFilter, WritesWaitForFlush)
{
    std::string data(100, 'w');
    EXPECT_EQ(BIO_write(top, data.data(), 100), 100);
    EXPECT_EQ(BIO_pending(mem), 0);
    EXPECT_EQ(BIO_wpending(top), 100);
    EXPECT_EQ(BIO_flush(top), 1);
    EXPECT_EQ(contents(mem), data);
    EXPECT_EQ(BIO_wpending(top), 0);
}

TEST_F(BufferFilter, OverflowAndLargeWritesGoThroughInOrder)
{
    std::string a(3000, 'a'), b(3000, 'b'), c(10000, 'c');
    EXPECT_EQ(BIO_write(top, a.data(), 3000), 3000);
    EXPECT_EQ(BIO_write(top, b.data(), 3000), 3000); /* fills and sends one buffer */
    // Of the 6000 bytes offered so far 4096 have gone down and 1904 are still held.
    EXPECT_EQ(BIO_pending(mem), 4096);
    // The 1904 held bytes must leave before any of this write, or the final comparison finds the
    // letters out of order.
    EXPECT_EQ(BIO_write(top, c.data(), 10000), 10000);
    (void)BIO_flush(top);
    EXPECT_EQ(contents(mem), a + b + c);
}

TEST_F(BufferFilter, ReadsGetsAndPeek)
{
    BIO_puts(mem, "first line\nsecond\nthird");
    char buf[64];
    // Peeking fills the buffer from mem without consuming, which gives the line count below
    // something to count.
    EXPECT_EQ(BIO_ctrl(top, BIO_CTRL_PEEK, 5, buf), 5);
    EXPECT_EQ(std::string(buf, 5), "first");
    // Newlines are counted, so the unterminated "third" does not add one.
    EXPECT_EQ(BIO_get_buffer_num_lines(top), 2);
    EXPECT_EQ(BIO_gets(top, buf, sizeof(buf)), 11);
    EXPECT_STREQ(buf, "first line\n");
    // Room for the terminator only: nothing is consumed, and the next call still starts at
    // "second".
    EXPECT_EQ(BIO_gets(top, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(BIO_gets(top, buf, 4), 3);
    EXPECT_STREQ(buf, "sec");
    // The 23 bytes less 11 and 3 leave 9; a read, unlike gets, runs on past the newline.
    EXPECT_EQ(BIO_read(top, buf, sizeof(buf)), 9);
    EXPECT_EQ(std::string(buf, 9), "ond\nthird");
    // An empty memory channel asks for a retry here, and the filter hands up both the -1 and the
    // flag.
    EXPECT_EQ(BIO_read(top, buf, sizeof(buf)), -1);
    EXPECT_TRUE(BIO_should_read(top));
    /* Requests larger than the buffer bypass it. */
    std::string big(9000, 'z');
    BIO_write(mem, big.data(), 9000);
    char large[9000];
    EXPECT_EQ(BIO_read(top, large, 9000), 9000);
}

TEST_F(BufferFilter, ResizingKeepsPendingOutput)
{
    BIO_write(top, "pending", 7);
    EXPECT_EQ(BIO_set_write_buffer_size(top, 100), 1); /* at most the default: kept */
    EXPECT_EQ(BIO_set_buffer_size(top, 16384), 1);
    std::string more(12000, 'm');
    // With the 7 bytes already waiting this makes 12007, which fits in 16384, so nothing reaches
    // mem before the flush.
    EXPECT_EQ(BIO_write(top, more.data(), 12000), 12000);
    EXPECT_EQ(BIO_pending(mem), 0);
    (void)BIO_flush(top);
    EXPECT_EQ(contents(mem), "pending" + more);
    EXPECT_EQ(BIO_set_buffer_size(top, 0), 0);
}

TEST_F(BufferFilter, PresetReadData)
{
    EXPECT_EQ(BIO_set_buffer_read_data(top, const_cast<char *>("preset"), 6), 1);
    char buf[8];
    // Nothing was written to mem, so these 6 bytes can only be the preset ones; the request for 8
    // comes back short.
    EXPECT_EQ(BIO_read(top, buf, sizeof(buf)), 6);
    EXPECT_EQ(std::string(buf, 6), "preset");
}

/* A sink that takes at most three bytes per call, then asks for a retry
 * every other call: a slow non-blocking peer. */
struct trickle {
    std::string got;
    int calls = 0;
};

int trickle_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    auto *t = static_cast<trickle *>(BIO_get_data(b));
    BIO_clear_retry_flags(b);
    // The count starts at 0, so the first call accepts data and every second one refuses with the
    // write-retry flag set.
    if (t->calls++ % 2 == 1) {
        BIO_set_retry_write(b);
        return -1;
    }
    size_t n = inl < 3 ? inl : 3;
    t->got.append(in, n);
    *written = n;
    return 1;
}

long trickle_ctrl(BIO *, int cmd, long, void *) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

TEST(BufferFilterRetry, PartialDownstreamWritesAreFinishedByFlush)
{
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_SOURCE_SINK | 210, "trickle");
    BIO_meth_set_write_ex(m, trickle_write);
    BIO_meth_set_ctrl(m, trickle_ctrl);
    trickle t;
    BIO *sink = BIO_new(m);
    // The sink refers to the local t, so the chain has to be freed before t goes out of scope.
    BIO_set_data(sink, &t);
    BIO *buf = BIO_push(BIO_new(BIO_f_buffer()), sink);
    std::string data(5000, 'x');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>('a' + i % 26);
    size_t sent = 0;
    // Only accepted bytes advance sent, so a retry offers exactly the unsent tail and no byte is
    // handed over twice.
    while (sent < data.size()) {
        int n = BIO_write(buf, data.data() + sent, static_cast<int>(data.size() - sent));
        if (n > 0)
            sent += static_cast<size_t>(n);
        else
            ASSERT_TRUE(BIO_should_retry(buf) && BIO_should_write(buf));
    }
    int r;
    int rounds = 0;
    while ((r = BIO_flush(buf)) <= 0) {
        ASSERT_TRUE(BIO_should_retry(buf));
        // At three bytes a call, 5000 bytes need at least 1667 accepting calls with refusals
        // between them; the limit leaves room for that and still ends a flush that makes no
        // progress.
        ASSERT_LT(++rounds, 10000);
    }
    EXPECT_EQ(t.got, data);
    BIO_free_all(buf);
    // The method table goes last, after the channel that uses it.
    BIO_meth_free(m);
}

struct LineBuffer : Filtered {
    void SetUp() override { over(BIO_f_linebuffer()); }
};

TEST_F(LineBuffer, PassesCompleteLinesAndHoldsTheRest)
{
    EXPECT_EQ(BIO_write(top, "partial", 7), 7);
    EXPECT_EQ(contents(mem), "");
    EXPECT_EQ(BIO_write(top, " line\nnext", 10), 10);
    EXPECT_EQ(contents(mem), "partial line\n");
    // The held "next" is completed by "a\n" and leaves with "b\n"; only "c" stays, hence the
    // pending count of 1.
    EXPECT_EQ(BIO_puts(top, "a\nb\nc"), 5);
    EXPECT_EQ(contents(mem), "partial line\nnexta\nb\n");
    EXPECT_EQ(BIO_wpending(top), 1);
    EXPECT_EQ(BIO_flush(top), 1);
    EXPECT_EQ(contents(mem), "partial line\nnexta\nb\nc");
    /* A partial line longer than the buffer is not held back. */
    ASSERT_EQ(BIO_set_write_buffer_size(top, 16), 1);
    std::string longer(40, 'L');
    EXPECT_EQ(BIO_write(top, longer.data(), 40), 40);
    // 22 bytes were there before: 13 for "partial line\n", 6 for "nexta\n", 2 for "b\n" and 1 for
    // "c".
    EXPECT_EQ(contents(mem).size(), 22u + 40u);
    char buf[8];
    (void)BIO_reset(mem);
    // Input is not held for a newline: "in" has none and is still delivered.
    BIO_puts(mem, "in");
    EXPECT_EQ(BIO_read(top, buf, sizeof(buf)), 2);
}

struct PrefixFilter : Filtered {
    void SetUp() override { over(BIO_f_prefix()); }
};

TEST_F(PrefixFilter, StartsEachLineWithPrefixAndIndent)
{
    EXPECT_EQ(BIO_set_prefix(top, "> "), 1);
    EXPECT_EQ(BIO_set_indent(top, 2), 1);
    EXPECT_EQ(BIO_get_indent(top), 2);
    // The result counts the caller's bytes, not the prefix and indent added below.
    EXPECT_EQ(BIO_puts(top, "one\ntw"), 6);
    // The filter remembers that "tw" left a line open, so "o" gets no prefix, while the empty line
    // after it does.
    EXPECT_EQ(BIO_puts(top, "o\n\nthree"), 8);
    EXPECT_EQ(contents(mem), ">   one\n>   two\n>   \n>   three");
    EXPECT_EQ(BIO_set_indent(top, -1), 0);
}

TEST(FilterEdges, FiltersWithoutANextChannelDoNothing)
{
    const BIO_METHOD *methods[] = {BIO_f_buffer(), BIO_f_linebuffer(), BIO_f_null(), BIO_f_nbio_test(),
                                   BIO_f_prefix()};
    // None of these is pushed onto anything, so each call has nowhere to go and must answer 0.
    for (const BIO_METHOD *m : methods) {
        BIO *f = BIO_new(m);
        ASSERT_NE(f, nullptr);
        char buf[4];
        EXPECT_EQ(BIO_write(f, "abc", 3), 0) << BIO_method_name(f);
        EXPECT_EQ(BIO_read(f, buf, 3), 0) << BIO_method_name(f);
        EXPECT_EQ(BIO_ctrl(f, BIO_CTRL_PENDING, 0, nullptr), 0) << BIO_method_name(f);
        BIO_free(f);
    }
}

TEST(FilterEdges, NamesAndTypes)
{
    // The types are written as literals so that a changed constant shows up. The two memory
    // channels share one type and differ in name only.
    struct {
        const BIO_METHOD *m;
        int type;
        const char *name;
    } rows[] = {
        {BIO_s_mem(), 0x0401, "memory buffer"},     {BIO_s_secmem(), 0x0401, "secure memory buffer"},
        {BIO_s_file(), 0x0402, "FILE pointer"},     {BIO_s_fd(), 0x0504, "file descriptor"},
        {BIO_s_socket(), 0x0505, "socket"},         {BIO_s_null(), 0x0406, "NULL"},
        {BIO_s_connect(), 0x050c, "socket connect"}, {BIO_s_accept(), 0x050d, "socket accept"},
        {BIO_s_bio(), 0x0413, "BIO pair"},          {BIO_s_datagram(), 0x0515, "datagram socket"},
        {BIO_f_buffer(), 0x0209, "buffer"},         {BIO_f_linebuffer(), 0x0214, "linebuffer"},
        {BIO_f_nbio_test(), 0x0210, "non-blocking IO test filter"},
        {BIO_f_null(), 0x0211, "NULL filter"},      {BIO_f_prefix(), 0x0218, "prefix"},
    };
    for (const auto &r : rows) {
        BIO *b = BIO_new(r.m);
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_EQ(BIO_method_type(b), r.type) << r.name;
        EXPECT_STREQ(BIO_method_name(b), r.name);
        BIO_free(b);
    }
}

TEST(NbioTest, DeliversEverythingInSmallPiecesWithRetries)
{
    BIO *mem = BIO_new(BIO_s_mem());
    BIO *top = BIO_push(BIO_new(BIO_f_nbio_test()), mem);
    std::string data(500, '?');
    // The values wrap after 255, so zero bytes are included and lengths, not terminators, must
    // carry the data.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i);
    size_t sent = 0;
    int retries = 0;
    while (sent < data.size()) {
        int n = BIO_write(top, data.data() + sent, static_cast<int>(data.size() - sent));
        if (n <= 0) {
            ASSERT_TRUE(BIO_should_write(top));
            retries++;
            continue;
        }
        // With at most 7 bytes accepted at a time, 500 bytes take at least 72 successful writes.
        EXPECT_LE(n, 7);
        sent += static_cast<size_t>(n);
    }
    // Without this check a filter that never refused a call would pass as well.
    EXPECT_GT(retries, 0);
    std::string back;
    char buf[64];
    while (back.size() < data.size()) {
        int n = BIO_read(top, buf, sizeof(buf));
        if (n > 0)
            back.append(buf, static_cast<size_t>(n));
        else
            ASSERT_TRUE(BIO_should_retry(top));
    }
    EXPECT_EQ(back, data);
    BIO_free_all(top);
}

}  // namespace
