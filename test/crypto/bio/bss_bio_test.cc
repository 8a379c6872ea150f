/* The channel pair as a transport with bounded buffers. */
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace {

// Empties the error queue as it reads it, so a second call without a new error in between returns
// 0.
int last_reason()
{
    auto errs = crvn_test::drain_errors();
    return errs.empty() ? 0 : ERR_GET_REASON(errs.back());
}

struct Pair : ::testing::Test {
    BIO *a = nullptr;
    BIO *b = nullptr;
    // The first size bounds what a can write towards b, the second what b can write towards a.
    // They differ, so mixed-up directions would show.
    void SetUp() override { ASSERT_EQ(BIO_new_bio_pair(&a, 64, &b, 100), 1); }
    void TearDown() override
    {
        // Both ends are freed here whether or not the test has separated them; a test frees only
        // the channels it creates itself.
        BIO_free(a);
        BIO_free(b);
        crvn_test::drain_errors();
    }
};

TEST_F(Pair, BoundedBuffersGivePartialTransfersAndRetries)
{
    std::string big(200, 'x');
    EXPECT_EQ(BIO_get_write_guarantee(a), 64);
    // The 200 bytes meet a 64-byte buffer, so the write is partial. The next one finds no room at
    // all and returns -1 with the retry flag, not 0.
    EXPECT_EQ(BIO_write(a, big.data(), 200), 64);
    EXPECT_EQ(BIO_write(a, "y", 1), -1);
    EXPECT_TRUE(BIO_should_write(a));
    // The same 64 bytes are seen from both ends: readable at b, not yet taken at a.
    EXPECT_EQ(BIO_pending(b), 64);
    EXPECT_EQ(BIO_wpending(a), 64);

    char buf[256];
    EXPECT_EQ(BIO_read(b, buf, 10), 10);
    EXPECT_EQ(BIO_get_write_guarantee(a), 10);
    // 10 of the 64 bytes are gone already, so 54 remain however large the request is.
    EXPECT_EQ(BIO_read(b, buf, sizeof(buf)), 54);
    EXPECT_EQ(BIO_read(b, buf, 30), -1);
    EXPECT_TRUE(BIO_should_read(b));
    /* The writer learns how much the reader wanted. */
    EXPECT_EQ(BIO_ctrl_get_read_request(a), 30u);
    EXPECT_EQ(BIO_write(a, "z", 1), 1);
    // A single byte clears the request, although the reader had asked for 30.
    EXPECT_EQ(BIO_ctrl_get_read_request(a), 0u);
    EXPECT_EQ(BIO_read(b, buf, 30), 1);
}

TEST_F(Pair, ShutdownGivesEndOfInputAndRefusesFurtherWrites)
{
    EXPECT_EQ(BIO_write(b, "bye", 3), 3);
    EXPECT_EQ(BIO_shutdown_wr(b), 1);
    char buf[8];
    // The writer has closed, but three bytes are still unread, so this is not the end of input
    // yet. It becomes so only after the next read drains them.
    EXPECT_EQ(BIO_eof(a), 0);
    EXPECT_EQ(BIO_read(a, buf, sizeof(buf)), 3);
    EXPECT_EQ(BIO_eof(a), 1);
    // 0 without a retry flag marks the end for good; an empty pair that is still open gives -1 and
    // a retry.
    EXPECT_EQ(BIO_read(a, buf, sizeof(buf)), 0);
    EXPECT_FALSE(BIO_should_retry(a));
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_write(b, "more", 4), -1);
    auto errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(ERR_GET_REASON(errs.back()), BIO_R_BROKEN_PIPE);
    // The 100-byte buffer is empty by now, yet a closed direction guarantees no room.
    EXPECT_EQ(BIO_get_write_guarantee(b), 0);
}

TEST_F(Pair, ZeroCopyCallsWorkOnTheRingInPlace)
{
    char *p = nullptr;
    /* Wrap the ring: write 60, read 50, then the free space is split. */
    std::string fill(60, 'f');
    ASSERT_EQ(BIO_write(a, fill.data(), 60), 60);
    char buf[64];
    ASSERT_EQ(BIO_read(b, buf, 50), 50);
    // After 60 in and 50 out, the next write position is 60 of 64, so 4 bytes remain before the
    // wrap. This call only looks; the next one gets the same 4.
    EXPECT_EQ(BIO_nwrite0(a, &p), 4); /* only the run up to the end of the ring */
    // The bytes count as written as soon as this returns, so they must be filled in before the
    // other side reads.
    int n = BIO_nwrite(a, &p, 10);
    ASSERT_EQ(n, 4);
    memcpy(p, "ABCD", 4);
    n = BIO_nwrite(a, &p, 10);
    ASSERT_EQ(n, 10);
    memcpy(p, "0123456789", 10);
    // Unread data runs from position 50 to the end of the ring, 14 bytes; the ten digits at the
    // start need a second call.
    EXPECT_EQ(BIO_nread0(b, &p), 14);
    EXPECT_EQ(std::string(p, 14), std::string(10, 'f') + "ABCD");
    EXPECT_EQ(BIO_nread(b, &p, 100), 14);
    EXPECT_EQ(BIO_nread(b, &p, 100), 10);
    EXPECT_EQ(std::string(p, 10), "0123456789");
    // 50 bytes by the plain read plus 14 and 10 by BIO_nread; the look with BIO_nread0 adds
    // nothing.
    EXPECT_EQ(BIO_number_read(b), 50u + 24u);
}

TEST_F(Pair, JoiningRules)
{
    BIO *c = BIO_new(BIO_s_bio());
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_make_bio_pair(a, c), 0);
    EXPECT_EQ(last_reason(), BIO_R_IN_USE);
    // The buffer size is fixed while the channel is joined, so the refused call leaves 64 in
    // place.
    EXPECT_EQ(BIO_set_write_buf_size(a, 10), 0);
    EXPECT_EQ(BIO_get_write_buf_size(a, 0), 64u);
    /* An unjoined channel is not ready for I/O. */
    char buf[4];
    EXPECT_EQ(BIO_read(c, buf, 1), -1);
    EXPECT_EQ(last_reason(), BIO_R_UNINITIALIZED);
    // Separating through a also unjoins b, whose read then fails, and leaves a free to join c.
    EXPECT_EQ(BIO_destroy_bio_pair(a), 1);
    EXPECT_EQ(BIO_read(b, buf, 1), -1);
    EXPECT_EQ(BIO_make_bio_pair(a, c), 1);
    EXPECT_EQ(BIO_write(c, "hi", 2), 2);
    EXPECT_EQ(BIO_read(a, buf, 2), 2);
    BIO_free(c);
    /* Freeing one side leaves the other unjoined, not dangling. */
    EXPECT_EQ(BIO_read(a, buf, 1), -1);
}

/* Both directions at once with random chunk sizes, as two non-blocking
 * peers would drive a connection. */
TEST_F(Pair, FullDuplexTransferWithRandomChunks)
{
    std::mt19937 rng(7);
    std::string out_a(20000, 0), out_b(15000, 0);
    for (auto &c : out_a)
        c = static_cast<char>(rng());
    for (auto &c : out_b)
        c = static_cast<char>(rng());
    std::string in_a, in_b;
    size_t sent_a = 0, sent_b = 0;
    char buf[300];
    // The round limit turns a stalled transfer into a failed comparison at the end instead of an
    // endless loop.
    for (int round = 0; round < 100000 && (in_a.size() < out_b.size() || in_b.size() < out_a.size()); round++) {
        // Chunks of 1 to 150 bytes exceed both buffers, 64 and 100, at times, so partial writes
        // occur. Only the accepted count moves the send position forward.
        int k = static_cast<int>(rng() % 150) + 1;
        if (sent_a < out_a.size()) {
            int n = BIO_write(a, out_a.data() + sent_a, std::min<int>(k, static_cast<int>(out_a.size() - sent_a)));
            if (n > 0)
                sent_a += static_cast<size_t>(n);
            else
                ASSERT_TRUE(BIO_should_write(a));
        }
        if (sent_b < out_b.size()) {
            int n = BIO_write(b, out_b.data() + sent_b, std::min<int>(k, static_cast<int>(out_b.size() - sent_b)));
            if (n > 0)
                sent_b += static_cast<size_t>(n);
            else
                ASSERT_TRUE(BIO_should_write(b));
        }
        int m = static_cast<int>(rng() % sizeof(buf)) + 1;
        // Neither side shuts down, so an empty buffer has to ask for a retry even after the sender
        // has finished.
        int n = BIO_read(b, buf, m);
        if (n > 0)
            in_b.append(buf, static_cast<size_t>(n));
        else
            ASSERT_TRUE(BIO_should_read(b));
        n = BIO_read(a, buf, m);
        if (n > 0)
            in_a.append(buf, static_cast<size_t>(n));
        else
            ASSERT_TRUE(BIO_should_read(a));
    }
    EXPECT_EQ(in_b, out_a);
    EXPECT_EQ(in_a, out_b);
}

}  // namespace
