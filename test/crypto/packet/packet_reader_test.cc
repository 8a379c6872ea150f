/* The packet reader: bounds, prefixed vectors, copies. */
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/packet.h"
#include "testutil/testutil.h"

namespace {

// Checks the packet reader by decoding short hex inputs and comparing the values returned, the
// bytes left and the position after each call. A small helper keeps the decoded bytes alive beside
// the PACKET that points into them, so data pointers can be compared with the vector's. A table
// drives the length-prefixed calls, while plain tests cover integers, duplication, comparison and
// a nested walk in which one reader hands sub-readers to the next step. Failed reads are checked
// too, since they have to leave the reader where it was.
struct reader {
    // The packet points into this storage, so it must not be resized while pkt is in use, and a
    // copied reader would still point at the source's bytes.
    std::vector<unsigned char> bytes;
    PACKET pkt;
    explicit reader(const char *hex) : bytes(crvn_test::from_hex(hex))
    {
        // An empty hex string may give a null data pointer with size 0, which PACKET_init accepts.
        EXPECT_EQ(PACKET_init(&pkt, bytes.data(), bytes.size()), 1);
    }
};

TEST(PacketReader, IntegersAreBigEndianAndBounded)
{
    reader r("01 0203 040506 0708090a");
    unsigned int u8 = 0, u16 = 0;
    unsigned long u24 = 0, u32 = 0;
    ASSERT_TRUE(PACKET_get_u8(&r.pkt, &u8));
    ASSERT_TRUE(PACKET_get_net_u16(&r.pkt, &u16));
    ASSERT_TRUE(PACKET_get_net_u24(&r.pkt, &u24));
    ASSERT_TRUE(PACKET_get_net_u32(&r.pkt, &u32));
    EXPECT_EQ(u8, 0x01u);
    EXPECT_EQ(u16, 0x0203u);
    EXPECT_EQ(u24, 0x040506ul);
    EXPECT_EQ(u32, 0x0708090aul);
    EXPECT_EQ(PACKET_remaining(&r.pkt), 0u);
    EXPECT_FALSE(PACKET_get_u8(&r.pkt, &u8));
    EXPECT_FALSE(PACKET_peek_u8(&r.pkt, &u8));

    /* Short reads fail and consume nothing. */
    reader s("aabbcc");
    EXPECT_FALSE(PACKET_get_net_u32(&s.pkt, &u32));
    EXPECT_EQ(PACKET_remaining(&s.pkt), 3u);
    EXPECT_TRUE(PACKET_peek_u8(&s.pkt, &u8));
    EXPECT_EQ(u8, 0xAAu);
    EXPECT_EQ(PACKET_remaining(&s.pkt), 3u);
    EXPECT_FALSE(PACKET_skip(&s.pkt, 4));
    unsigned char out[4];
    EXPECT_FALSE(PACKET_copy_bytes(&s.pkt, out, 4));
    const unsigned char *bytes = nullptr;
    EXPECT_FALSE(PACKET_get_bytes(&s.pkt, &bytes, 4));
    PACKET sub;
    EXPECT_FALSE(PACKET_get_sub(&s.pkt, &sub, 4));
    EXPECT_EQ(PACKET_remaining(&s.pkt), 3u);
    // Taking two of the three bytes leaves the reader on the last one, so the one-byte copy below
    // yields 0xCC and not 0xAA.
    ASSERT_TRUE(PACKET_get_sub(&s.pkt, &sub, 2));
    EXPECT_EQ(PACKET_remaining(&sub), 2u);
    EXPECT_EQ(PACKET_data(&sub), s.bytes.data());
    ASSERT_TRUE(PACKET_copy_bytes(&s.pkt, out, 1));
    EXPECT_EQ(out[0], 0xCC);

    PACKET bad;
    EXPECT_FALSE(PACKET_init(&bad, nullptr, 1));
    // A null pointer is refused only together with a non-zero length; null with 0 is a valid empty
    // packet.
    EXPECT_TRUE(PACKET_init(&bad, nullptr, 0));
}

// The get forms take a prefix and its body and leave the rest; the as forms succeed only if the
// body ends exactly where the input does.
enum class prefixed { get_u8, get_u16, get_u24, as_u8, as_u16 };

struct prefixed_case {
    const char *input;
    prefixed op;
    bool ok;
    const char *content;    /* of the sub-reader */
    size_t remaining_after; /* in the reader; on failure all of the input */
};

// googletest finds this by argument-dependent lookup and prints the hex input instead of the raw
// bytes of the struct.
void PrintTo(const prefixed_case &c, std::ostream *os) { *os << c.input; }

class PacketPrefixed : public ::testing::TestWithParam<prefixed_case> {};

TEST_P(PacketPrefixed, SplitsOrConsumesNothing)
{
    const prefixed_case &c = GetParam();
    reader r(c.input);
    PACKET sub = {nullptr, 0};
    int ok = 0;
    switch (c.op) {
    case prefixed::get_u8: ok = PACKET_get_prefixed_u8(&r.pkt, &sub); break;
    case prefixed::get_u16: ok = PACKET_get_prefixed_u16(&r.pkt, &sub); break;
    case prefixed::get_u24: ok = PACKET_get_prefixed_u24(&r.pkt, &sub); break;
    case prefixed::as_u8: ok = PACKET_as_prefixed_u8(&r.pkt, &sub); break;
    case prefixed::as_u16: ok = PACKET_as_prefixed_u16(&r.pkt, &sub); break;
    }
    ASSERT_EQ(ok, c.ok ? 1 : 0);
    if (c.ok) {
        EXPECT_EQ(crvn_test::to_hex(PACKET_data(&sub), PACKET_remaining(&sub)), c.content);
    }
    // Failure rows carry 0 in remaining_after, but that value is read only on success; a failure
    // is compared with the full input size.
    EXPECT_EQ(PACKET_remaining(&r.pkt), c.ok ? c.remaining_after : r.bytes.size());
    // The position follows from what is left: 0002aabbcc under get_u16 has 5 bytes with 1 left, so
    // the reader must stand at offset 4. After a failure the offset is 0.
    EXPECT_EQ(PACKET_data(&r.pkt), r.bytes.data() + (r.bytes.size() - PACKET_remaining(&r.pkt)));
}

// The input 0002aabbcc appears twice: get_u16 leaves cc behind, while as_u16 fails because of it.
// Other rows cut the prefix short, give a zero length, or claim too much, as ffffff00 does by
// asking for 16777215 bytes with 1 left.
INSTANTIATE_TEST_SUITE_P(Cases, PacketPrefixed,
                         ::testing::Values(prefixed_case{"0002aabb", prefixed::as_u16, true, "aabb", 0},
                                           prefixed_case{"0002aabbcc", prefixed::as_u16, false, "", 0},
                                           prefixed_case{"0002aabbcc", prefixed::get_u16, true, "aabb", 1},
                                           prefixed_case{"0003aabb", prefixed::get_u16, false, "", 0},
                                           prefixed_case{"00", prefixed::get_u16, false, "", 0},
                                           prefixed_case{"05aa", prefixed::get_u8, false, "", 0},
                                           prefixed_case{"00", prefixed::get_u8, true, "", 0},
                                           prefixed_case{"", prefixed::get_u8, false, "", 0},
                                           prefixed_case{"02aabbcc", prefixed::get_u8, true, "aabb", 1},
                                           prefixed_case{"01aa", prefixed::as_u8, true, "aa", 0},
                                           prefixed_case{"01aabb", prefixed::as_u8, false, "", 0},
                                           prefixed_case{"02aa", prefixed::as_u8, false, "", 0},
                                           prefixed_case{"000001ff", prefixed::get_u24, true, "ff", 0},
                                           prefixed_case{"0000", prefixed::get_u24, false, "", 0},
                                           prefixed_case{"ffffff00", prefixed::get_u24, false, "", 0}));

TEST(PacketReader, DupCopiesTheRestAndReplacesTheOldCopy)
{
    reader r("0102");
    unsigned char *copy = static_cast<unsigned char *>(CRVN_malloc(5)); /* an old value to be freed */
    size_t len = 99;
    ASSERT_TRUE(PACKET_dup(&r.pkt, &copy, &len));
    ASSERT_EQ(len, 2u);
    EXPECT_EQ(crvn_test::to_hex(copy, len), "0102");
    // Duplicating does not advance the reader.
    EXPECT_EQ(PACKET_remaining(&r.pkt), 2u);

    PACKET empty;
    ASSERT_TRUE(PACKET_init(&empty, r.bytes.data(), 0));
    // The first copy goes back in as the old value and comes out null, so the test has nothing
    // left to free.
    ASSERT_TRUE(PACKET_dup(&empty, &copy, &len));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(len, 0u);
}

TEST(PacketReader, DupStringStopsAtZero)
{
    reader r("616200 63");
    char *s = CRVN_strdup("old");
    ASSERT_TRUE(PACKET_dup_string(&r.pkt, &s));
    EXPECT_STREQ(s, "ab");
    CRVN_free(s);
    s = nullptr;
    // Unlike PACKET_dup, an empty packet gives an empty string here and not null, and it still has
    // to be freed.
    reader e("");
    ASSERT_TRUE(PACKET_dup_string(&e.pkt, &s));
    EXPECT_STREQ(s, "");
    CRVN_free(s);
}

TEST(PacketReader, EqualAndZeroByte)
{
    reader r("010203");
    const unsigned char same[] = {1, 2, 3}, other[] = {1, 2, 4};
    EXPECT_TRUE(PACKET_equal(&r.pkt, same, 3));
    EXPECT_FALSE(PACKET_equal(&r.pkt, other, 3));
    // The first two bytes match, but lengths 3 and 2 differ, which alone makes the packets
    // unequal.
    EXPECT_FALSE(PACKET_equal(&r.pkt, same, 2));
    EXPECT_FALSE(PACKET_has_zero_byte(&r.pkt));
    reader z("010003");
    EXPECT_TRUE(PACKET_has_zero_byte(&z.pkt));
    reader e("");
    EXPECT_FALSE(PACKET_has_zero_byte(&e.pkt));
}

/* A TLS-shaped walk: u16 list of (u16 type, u16-prefixed body) entries. */
TEST(PacketReader, WalksNestedVectors)
{
    // The outer 000c counts 12 bytes: type 000a with a 4-byte body (2 + 2 + 4), then type 0000
    // with an empty body (2 + 2).
    reader r("000c 000a 0004 0002 0017 0000 0000");
    PACKET list, body, groups;
    ASSERT_TRUE(PACKET_as_prefixed_u16(&r.pkt, &list));
    unsigned int type = 0;
    ASSERT_TRUE(PACKET_get_net_u16(&list, &type));
    EXPECT_EQ(type, 10u);
    ASSERT_TRUE(PACKET_get_prefixed_u16(&list, &body));
    ASSERT_TRUE(PACKET_as_prefixed_u16(&body, &groups));
    unsigned int group = 0;
    ASSERT_TRUE(PACKET_get_net_u16(&groups, &group));
    EXPECT_EQ(group, 0x17u);
    // Reading body and groups did not move list, which already stood past the first entry once its
    // body was taken.
    ASSERT_TRUE(PACKET_get_net_u16(&list, &type));
    EXPECT_EQ(type, 0u);
    ASSERT_TRUE(PACKET_get_prefixed_u16(&list, &body));
    EXPECT_EQ(PACKET_remaining(&body), 0u);
    EXPECT_EQ(PACKET_remaining(&list), 0u);
}

}  // namespace
