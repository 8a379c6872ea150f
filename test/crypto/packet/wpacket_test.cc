/* The packet writer in its modes, prefixes at their limits, flags and failures. */
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/packet.h"
#include "testutil/testutil.h"

namespace {

// Drives the packet writer over fixed, growable, counting and backwards output and compares return
// codes, running totals and final bytes. Opening a level sets aside room for its length prefix,
// closing it fills the prefix in, and finish does the same for the root once the inner levels are
// closed. A refused write has to leave the total unchanged, so tests go on using the same writer
// after a failure. The total can still be read after finish, which gives the length for the hex
// comparisons. Writers that are abandoned before finish are released with cleanup.
size_t written(const WPACKET *pkt)
{
    size_t n = 0;
    EXPECT_TRUE(WPACKET_get_total_written(pkt, &n));
    return n;
}

/* A growable buffer for the writer, recording every length it was asked for. */
struct growable {
    std::vector<unsigned char> bytes;
    std::vector<size_t> grown_to;
    // The default refuses nothing; a test lowers it to make growth fail at a chosen size.
    size_t refuse_above = SIZE_MAX;

    // Resizing can move the vector's storage, so a pointer from here holds only until the next
    // grow.
    static unsigned char *data(void *b) { return static_cast<growable *>(b)->bytes.data(); }
    static size_t length(const void *b) { return static_cast<const growable *>(b)->bytes.size(); }
    static int grow(void *b, size_t len)
    {
        auto *g = static_cast<growable *>(b);
        // The refusal comes before the resize, so neither the bytes nor the recorded sizes change.
        if (len > g->refuse_above)
            return 0;
        g->bytes.resize(len);
        g->grown_to.push_back(len);
        return 1;
    }
    // One table serves every growable, because the instance reaches the callbacks as the void
    // pointer. The order of the entries is data, length, grow.
    static constexpr WPACKET_GROW_METHOD method = {data, length, grow};
};

/* A prefixed level at its largest content closes; one byte more does not. */
struct limit_case {
    size_t width;
    size_t content;
    bool closes;
};

void PrintTo(const limit_case &c, std::ostream *os) { *os << "w=" << c.width << " n=" << c.content; }

class WpacketPrefixLimit : public ::testing::TestWithParam<limit_case> {};

TEST_P(WpacketPrefixLimit, ClosesOnlyWhenTheLengthFits)
{
    const limit_case &c = GetParam();
    // The 8 spare bytes keep the buffer from running out, so only the prefix width can make the
    // close fail.
    std::vector<unsigned char> buf(c.content + c.width + 8);
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf.data(), buf.size(), 0));
    ASSERT_TRUE(WPACKET_start_sub_packet_len__(&pkt, c.width));
    // Writing past what the prefix can express still succeeds at a nested level; the length is
    // checked on close. With width 1, all 256 bytes go in and only the close is refused.
    ASSERT_TRUE(WPACKET_memset(&pkt, 0x5C, c.content));
    EXPECT_EQ(WPACKET_close(&pkt), c.closes ? 1 : 0);
    if (c.closes) {
        ASSERT_TRUE(WPACKET_finish(&pkt));
        size_t len = 0;
        // Rebuilds the big-endian prefix from its first byte on: for 65535 in two bytes, 0xff
        // becomes 0xff << 8 | 0xff.
        for (size_t i = 0; i < c.width; i++)
            len = len << 8 | buf[i];
        EXPECT_EQ(len, c.content);
    }
    // After a refused close the level is still open, and this releases it.
    WPACKET_cleanup(&pkt);

    /* Counting mode agrees with the real run. */
    WPACKET count;
    ASSERT_TRUE(WPACKET_init_counting(&count, 0));
    ASSERT_TRUE(WPACKET_start_sub_packet_len__(&count, c.width));
    ASSERT_TRUE(WPACKET_memset(&count, 0x5C, c.content));
    EXPECT_EQ(WPACKET_close(&count), c.closes ? 1 : 0);
    WPACKET_cleanup(&count);
}

// Widths 1 to 3 are tried at their maximum and one past it. Width 4 gets 16777216, the first
// length that three bytes cannot hold, since its own maximum would need a buffer of about 4 GiB.
INSTANTIATE_TEST_SUITE_P(Widths, WpacketPrefixLimit,
                         ::testing::Values(limit_case{1, 255, true}, limit_case{1, 256, false},
                                           limit_case{2, 65535, true}, limit_case{2, 65536, false},
                                           limit_case{3, 16777215, true}, limit_case{3, 16777216, false},
                                           limit_case{4, 16777216, true}, limit_case{1, 0, true}));

/* A root prefix of w bytes caps the whole packet at 2^(8w) - 1 + w. */
struct root_case {
    size_t width;
    size_t limit;
};

void PrintTo(const root_case &c, std::ostream *os) { *os << "w=" << c.width; }

class WpacketRootLimit : public ::testing::TestWithParam<root_case> {};

TEST_P(WpacketRootLimit, CapsTotalWritten)
{
    const root_case &c = GetParam();
    // The buffer is 100 bytes larger than the cap, so the refusal below comes from the prefix
    // width and not from lack of room.
    std::vector<unsigned char> buf(c.limit + 100);
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf.data(), buf.size(), c.width));
    // The root prefix counts as written from the start, before any content.
    EXPECT_EQ(written(&pkt), c.width);
    ASSERT_TRUE(WPACKET_memset(&pkt, 1, c.limit - c.width));
    // The root's cap is enforced as bytes are written, unlike a nested level's, which waits for
    // close. For width 1 the prefix and 255 bytes make 256, and the next byte is refused.
    EXPECT_FALSE(WPACKET_put_bytes_u8(&pkt, 1));
    EXPECT_EQ(written(&pkt), c.limit);
    ASSERT_TRUE(WPACKET_finish(&pkt));
    size_t len = 0;
    for (size_t i = 0; i < c.width; i++)
        len = len << 8 | buf[i];
    EXPECT_EQ(len, c.limit - c.width);
}

INSTANTIATE_TEST_SUITE_P(Widths, WpacketRootLimit,
                         ::testing::Values(root_case{1, 256}, root_case{2, 65537}, root_case{3, 16777218}));

TEST(Wpacket, StaticRootPrefixOverLargeBufferLimitsTo256)
{
    unsigned char buf[1000];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 1));
    EXPECT_TRUE(WPACKET_memset(&pkt, 0, 255));
    EXPECT_FALSE(WPACKET_memset(&pkt, 0, 1));
    EXPECT_EQ(written(&pkt), 256u);
    WPACKET_cleanup(&pkt);

    /* A root prefix that does not fit the buffer fails the set-up. */
    EXPECT_FALSE(WPACKET_init_static_len(&pkt, buf, 1, 2));
}

TEST(Wpacket, PutBytesIsBigEndianAndRefusesValuesThatDoNotFit)
{
    unsigned char buf[16];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 0xA1));
    ASSERT_TRUE(WPACKET_put_bytes_u16(&pkt, 0xB1B2));
    ASSERT_TRUE(WPACKET_put_bytes_u24(&pkt, 0xC1C2C3));
    ASSERT_TRUE(WPACKET_put_bytes_u32(&pkt, 0xD1D2D3D4));
    // Neither value fits its width: 0x1234 needs two bytes and 0x100000000 needs five. Both are
    // refused whole and not truncated, so the total stays at 1 + 2 + 3 + 4 = 10.
    EXPECT_FALSE(WPACKET_put_bytes__(&pkt, 0x1234, 1));
    EXPECT_FALSE(WPACKET_put_bytes__(&pkt, 0x100000000ull, 4));
    EXPECT_EQ(written(&pkt), 10u);
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, 10), "a1b1b2c1c2c3d1d2d3d4");
}

TEST(Wpacket, FixedBufferOverflowAdvancesNothing)
{
    unsigned char buf[4];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    // A copy is all or nothing: 5 bytes do not fit in 4, so none are taken and the next copy
    // starts at offset 0.
    EXPECT_FALSE(WPACKET_memcpy(&pkt, five, 5));
    EXPECT_EQ(written(&pkt), 0u);
    EXPECT_TRUE(WPACKET_memcpy(&pkt, five, 4));
    EXPECT_FALSE(WPACKET_put_bytes_u8(&pkt, 0));
    // Zero-length writes succeed even though the buffer is full.
    EXPECT_TRUE(WPACKET_memcpy(&pkt, five, 0));
    EXPECT_TRUE(WPACKET_memset(&pkt, 0, 0));
    /* A prefix that no longer fits leaves no level behind. */
    EXPECT_FALSE(WPACKET_start_sub_packet_u8(&pkt));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, 4), "01020304");
}

/* An empty 2-byte-prefixed level under each flag. */
struct empty_case {
    unsigned int flags;
    bool closes;
    size_t total;
    const char *bytes;
};

void PrintTo(const empty_case &c, std::ostream *os) { *os << "flags=" << c.flags; }

class WpacketEmptyLevel : public ::testing::TestWithParam<empty_case> {};

TEST_P(WpacketEmptyLevel, FlagsDecide)
{
    const empty_case &c = GetParam();
    // The 0xEE fill shows that the zero prefix in the expected bytes was really written by the
    // writer.
    unsigned char buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 0x11));
    ASSERT_TRUE(WPACKET_start_sub_packet_u16(&pkt));
    // Flags belong to the innermost open level, so they are set after it is opened and before it
    // is closed.
    ASSERT_TRUE(WPACKET_set_flags(&pkt, c.flags));
    ASSERT_EQ(WPACKET_close(&pkt), c.closes ? 1 : 0);
    if (!c.closes) {
        /* The level is still open; finishing fails and cleanup releases it. */
        EXPECT_FALSE(WPACKET_finish(&pkt));
        WPACKET_cleanup(&pkt);
        return;
    }
    EXPECT_EQ(written(&pkt), c.total);
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, c.total), c.bytes);
}

// With no flag the empty level keeps its prefix, 1 + 2 = 3 bytes. Dropping it takes the prefix
// back too, leaving 1. In the refused row the total and bytes are not looked at.
INSTANTIATE_TEST_SUITE_P(Flags, WpacketEmptyLevel,
                         ::testing::Values(empty_case{0, true, 3, "110000"},
                                           empty_case{WPACKET_FLAG_DROP_IF_EMPTY, true, 1, "11"},
                                           empty_case{WPACKET_FLAG_NONEMPTY, false, 0, ""}));

TEST(Wpacket, DropIfEmptyKeepsALevelWithContent)
{
    unsigned char buf[8];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_start_sub_packet_u16(&pkt));
    // One byte of content satisfies both flags, so the level closes like an ordinary one.
    ASSERT_TRUE(WPACKET_set_flags(&pkt, WPACKET_FLAG_DROP_IF_EMPTY | WPACKET_FLAG_NONEMPTY));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 0x42));
    ASSERT_TRUE(WPACKET_close(&pkt));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, written(&pkt)), "000142");
}

TEST(Wpacket, NestedLevelsFinishAndCloseRules)
{
    unsigned char buf[32];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 2));
    EXPECT_FALSE(WPACKET_close(&pkt)) << "the root is closed only by finish";
    ASSERT_TRUE(WPACKET_start_sub_packet_u24(&pkt));
    ASSERT_TRUE(WPACKET_start_sub_packet_u8(&pkt));
    ASSERT_TRUE(WPACKET_memcpy(&pkt, "abc", 3));
    size_t len = 0;
    // The length is that of the innermost open level without its prefix: abc gives 3, whatever
    // surrounds it.
    ASSERT_TRUE(WPACKET_get_length(&pkt, &len));
    EXPECT_EQ(len, 3u);
    // Two levels are still open, so finish is refused, but the writer stays usable and the closes
    // below still work.
    EXPECT_FALSE(WPACKET_finish(&pkt));
    ASSERT_TRUE(WPACKET_close(&pkt));
    // This opens, fills and closes a level of its own, so the close that follows ends the u24
    // level.
    ASSERT_TRUE(WPACKET_sub_memcpy_u16(&pkt, "de", 2));
    ASSERT_TRUE(WPACKET_close(&pkt));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    // The u24 level holds 1 + 3 bytes for abc and 2 + 2 for de, so 8. The root holds that and its
    // 3-byte prefix, so 11, or 0x0b.
    EXPECT_EQ(crvn_test::to_hex(buf, written(&pkt)), "000b" "000008" "03616263" "00026465");
    /* Finished: every operation that needs a level fails. */
    EXPECT_FALSE(WPACKET_finish(&pkt));
    EXPECT_FALSE(WPACKET_close(&pkt));
    EXPECT_FALSE(WPACKET_start_sub_packet(&pkt));
    EXPECT_FALSE(WPACKET_fill_lengths(&pkt));
    EXPECT_FALSE(WPACKET_set_limit(&pkt, 10));
}

TEST(Wpacket, FillLengthsWritesEveryOpenPrefixWithoutClosing)
{
    unsigned char buf[32];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_start_sub_packet_u24(&pkt));
    ASSERT_TRUE(WPACKET_start_sub_packet_u16(&pkt));
    ASSERT_TRUE(WPACKET_memcpy(&pkt, "\x01\x02\x03", 3));
    ASSERT_TRUE(WPACKET_fill_lengths(&pkt));
    // The outer length includes the inner prefix: 2 + 3 = 5.
    EXPECT_EQ(crvn_test::to_hex(buf, written(&pkt)), "000005" "0003" "010203");
    /* Still open: more content goes into the same level. */
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 4));
    ASSERT_TRUE(WPACKET_close(&pkt));
    ASSERT_TRUE(WPACKET_close(&pkt));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    // Closing writes the prefixes again, so the extra byte turns the earlier 5 and 3 into 6 and 4.
    EXPECT_EQ(crvn_test::to_hex(buf, written(&pkt)), "000006" "0004" "01020304");

    /* An empty drop-if-empty level cannot be filled. */
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_start_sub_packet_u8(&pkt));
    ASSERT_TRUE(WPACKET_set_flags(&pkt, WPACKET_FLAG_DROP_IF_EMPTY));
    EXPECT_FALSE(WPACKET_fill_lengths(&pkt));
    WPACKET_cleanup(&pkt);
}

TEST(Wpacket, GrowableStartsAt256ThenDoubles)
{
    growable g;
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_growable(&pkt, &g, &growable::method, 0));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 7));
    // Twice a one-byte request would be 2, so the first growth is raised to 256.
    ASSERT_EQ(g.grown_to, (std::vector<size_t>{256}));
    // This fills the buffer exactly, 1 + 255 = 256, and needs no growth; the single byte after it
    // does.
    ASSERT_TRUE(WPACKET_memset(&pkt, 8, 255));
    EXPECT_EQ(g.grown_to.size(), 1u);
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 9));
    EXPECT_EQ(g.grown_to, (std::vector<size_t>{256, 512}));
    /* A request larger than the buffer grows to twice the request. */
    ASSERT_TRUE(WPACKET_memset(&pkt, 1, 2000));
    // The size comes from doubling the 2000 requested, not from doubling the current 512 until it
    // fits.
    EXPECT_EQ(g.grown_to.back(), 4000u);
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(g.bytes[0], 7);
    // This byte was written after the growth to 512 and had to survive the resize to 4000.
    EXPECT_EQ(g.bytes[256], 9);
    EXPECT_EQ(written(&pkt), 2257u);
}

TEST(Wpacket, GrowableWithPrefixAndFailedGrowth)
{
    growable g;
    // Growth to 256 is still allowed, so the prefix and 254 bytes fit exactly. The 2-byte root
    // prefix would permit far more, which leaves the refused growth as the only cause of the
    // failure below.
    g.refuse_above = 256;
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_growable(&pkt, &g, &growable::method, 2));
    ASSERT_TRUE(WPACKET_memset(&pkt, 0xAB, 254));
    EXPECT_FALSE(WPACKET_put_bytes_u8(&pkt, 1)) << "growth refused";
    EXPECT_EQ(written(&pkt), 256u);
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(g.bytes[0], 0x00);
    EXPECT_EQ(g.bytes[1], 0xFE);
}

/* A ClientHello-shaped message, written through whichever writer is given. */
bool write_hello(WPACKET *pkt)
{
    static const unsigned char random[32] = {0x11};
    // Stays null with a counting writer, which has no memory to hand out; the copy is then skipped
    // while the 3 bytes still count.
    unsigned char *sig = nullptr;
    // The chain stops at the first failed step and ends by finishing the writer, so a caller
    // passes a fresh writer and must not finish it again.
    return WPACKET_put_bytes_u8(pkt, 1) && WPACKET_start_sub_packet_u24(pkt)
           && WPACKET_put_bytes_u16(pkt, 0x0303) && WPACKET_memcpy(pkt, random, sizeof(random))
           && WPACKET_sub_memcpy_u8(pkt, random, 0) && WPACKET_start_sub_packet_u16(pkt)
           && WPACKET_put_bytes_u16(pkt, 0x1301) && WPACKET_put_bytes_u16(pkt, 0x1302) && WPACKET_close(pkt)
           && WPACKET_sub_memcpy_u8(pkt, "\x00", 1) && WPACKET_start_sub_packet_u16(pkt)
           && WPACKET_put_bytes_u16(pkt, 0x000a) && WPACKET_start_sub_packet_u16(pkt)
           && WPACKET_sub_memcpy_u16(pkt, "\x00\x1d\x00\x17", 4) && WPACKET_close(pkt)
           && WPACKET_put_bytes_u16(pkt, 0x002b) && WPACKET_sub_allocate_bytes_u16(pkt, 3, &sig)
           && (sig == nullptr || (std::memcpy(sig, "\x02\x03\x04", 3), true)) && WPACKET_close(pkt)
           && WPACKET_close(pkt) && WPACKET_finish(pkt);
}

TEST(Wpacket, CountingPredictsTheRealSize)
{
    WPACKET count;
    ASSERT_TRUE(WPACKET_init_counting(&count, 0));
    EXPECT_TRUE(WPACKET_has_no_buffer(&count));
    EXPECT_EQ(WPACKET_get_curr(&count), nullptr);
    ASSERT_TRUE(write_hello(&count));
    const size_t predicted = written(&count);

    // The buffer has exactly the predicted size, so a count that was too low would make the real
    // run fail.
    std::vector<unsigned char> buf(predicted);
    WPACKET real;
    ASSERT_TRUE(WPACKET_init_static_len(&real, buf.data(), buf.size(), 0));
    EXPECT_FALSE(WPACKET_has_no_buffer(&real));
    ASSERT_TRUE(write_hello(&real));
    EXPECT_EQ(written(&real), predicted);
    ASSERT_EQ(predicted, 66u);
    // The u24 length covers all but the type byte and itself: 66 - 4 = 62, or 0x3e.
    EXPECT_EQ(crvn_test::to_hex(buf.data(), 4), "0100003e");
    /* The extensions: a u16 list of (type, u16-prefixed body). */
    EXPECT_EQ(crvn_test::to_hex(buf.data() + 47, 19), "0011" "000a" "0006" "0004001d0017" "002b" "0003" "020304");

    /* A counting writer with a prefix width keeps that width's limit. */
    ASSERT_TRUE(WPACKET_init_counting(&count, 1));
    // All 256 bytes are accepted here, one more than the 255 that a static writer takes after its
    // 1-byte root prefix.
    EXPECT_TRUE(WPACKET_memset(&count, 0, 256));
    EXPECT_FALSE(WPACKET_memset(&count, 0, 1));
    WPACKET_cleanup(&count);
}

TEST(Wpacket, SubReserveThenAllocateLandsInTheSamePlace)
{
    unsigned char buf[32];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 0xFF));
    unsigned char *reserved = nullptr;
    // The 20 is only an upper bound. The pointer skips the byte written and room for a 2-byte
    // prefix, 1 + 2 = 3, yet the total does not move.
    ASSERT_TRUE(WPACKET_sub_reserve_bytes_u16(&pkt, 20, &reserved));
    EXPECT_EQ(reserved, buf + 3);
    EXPECT_EQ(written(&pkt), 1u);
    std::memcpy(reserved, "\xAA\xBB\xCC", 3);
    unsigned char *allocated = nullptr;
    // Commits the size really used, so the three bytes already in place become the content behind
    // a prefix of 3. A write between the two calls would have taken that place.
    ASSERT_TRUE(WPACKET_sub_allocate_bytes_u16(&pkt, 3, &allocated));
    EXPECT_EQ(allocated, reserved);
    // Six bytes are used, and a prefix of 2 and 30 more would reach 38 of 32.
    EXPECT_FALSE(WPACKET_sub_reserve_bytes_u16(&pkt, 30, &reserved)) << "beyond the buffer";
    ASSERT_TRUE(WPACKET_sub_allocate_bytes_u8(&pkt, 0, &allocated));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, written(&pkt)), "ff" "0003aabbcc" "00");
}

TEST(Wpacket, SetLimitStaysWithinTheRootPrefixAndTheBuffer)
{
    unsigned char buf[64];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    ASSERT_TRUE(WPACKET_memset(&pkt, 0, 10));
    // A limit below the 10 bytes already written is refused; one equal to them is accepted and
    // blocks further writes.
    EXPECT_FALSE(WPACKET_set_limit(&pkt, 9));
    EXPECT_TRUE(WPACKET_set_limit(&pkt, 10));
    EXPECT_FALSE(WPACKET_put_bytes_u8(&pkt, 0));
    EXPECT_FALSE(WPACKET_set_limit(&pkt, 65)) << "a limit past the fixed buffer would write past it";
    // A lowered limit can be raised again, up to the buffer's size.
    EXPECT_TRUE(WPACKET_set_limit(&pkt, 64));
    WPACKET_cleanup(&pkt);

    growable g;
    ASSERT_TRUE(WPACKET_init_growable(&pkt, &g, &growable::method, 1));
    // The buffer could grow, but a 1-byte root prefix caps the packet at 255 + 1 = 256.
    EXPECT_FALSE(WPACKET_set_limit(&pkt, 257));
    EXPECT_TRUE(WPACKET_set_limit(&pkt, 100));
    // The limit includes the root prefix, so 1 + 99 reaches 100.
    EXPECT_TRUE(WPACKET_memset(&pkt, 0, 99));
    EXPECT_FALSE(WPACKET_put_bytes_u8(&pkt, 0));
    WPACKET_cleanup(&pkt);
}

TEST(Wpacket, BackwardsWritesFromTheEnd)
{
    unsigned char buf[8];
    std::memset(buf, 0xEE, sizeof(buf));
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_backwards(&pkt, buf, sizeof(buf)));
    // Writing starts one past the end and moves down, so later writes land in front of earlier
    // ones. Each value still reads big-endian: 0x0102 fills bytes 6 and 7, then 0x03 goes to byte
    // 5.
    EXPECT_EQ(WPACKET_get_curr(&pkt), buf + 8);
    ASSERT_TRUE(WPACKET_put_bytes_u16(&pkt, 0x0102));
    ASSERT_TRUE(WPACKET_put_bytes_u8(&pkt, 0x03));
    EXPECT_EQ(WPACKET_get_curr(&pkt), buf + 5);
    EXPECT_FALSE(WPACKET_start_sub_packet_u8(&pkt)) << "no prefixes backwards";
    EXPECT_FALSE(WPACKET_sub_reserve_bytes_u8(&pkt, 1, nullptr));
    // Three of the 8 bytes are used, so 6 are refused and the 5 that follow fill the buffer to its
    // start.
    EXPECT_FALSE(WPACKET_memset(&pkt, 0, 6));
    ASSERT_TRUE(WPACKET_memset(&pkt, 0x04, 5));
    ASSERT_TRUE(WPACKET_finish(&pkt));
    EXPECT_EQ(crvn_test::to_hex(buf, 8), "0404040404030102");

    WPACKET count;
    ASSERT_TRUE(WPACKET_init_counting_backwards(&count));
    EXPECT_TRUE(WPACKET_has_no_buffer(&count));
    ASSERT_TRUE(WPACKET_memset(&count, 0, 1000));
    EXPECT_EQ(written(&count), 1000u);
    ASSERT_TRUE(WPACKET_finish(&count));
}

TEST(WpacketDeathTest, ProgrammingErrorsStopTheProcess)
{
    // In this style the child process runs the binary again and the test from its beginning,
    // instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char buf[8];
    WPACKET pkt;
    ASSERT_TRUE(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0));
    // A width above 4 stops the process, whereas a value too large for a valid width only makes
    // the call fail.
    EXPECT_DEATH((void)WPACKET_put_bytes__(&pkt, 0, 5), "Assertion failed: ");
    EXPECT_DEATH((void)WPACKET_reserve_bytes(&pkt, 0, nullptr), "Assertion failed: ");
    WPACKET_cleanup(&pkt);
    // Cleanup has left no open level for the flags to apply to, which is why it comes before this
    // check.
    EXPECT_DEATH((void)WPACKET_set_flags(&pkt, 0), "Assertion failed: ");
    EXPECT_DEATH((void)WPACKET_init_static_len(&pkt, nullptr, 8, 0), "Assertion failed: ");
}

}  // namespace
