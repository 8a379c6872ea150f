/*
 * The DER writer, checked against encodings derived by hand from X.690 and
 * against the DigestInfo prefix that RFC 8017 (section 9.2, note 1) lists
 * for SHA-256.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/der.h"
#include "testutil/testutil.h"

namespace {

/* Runs `write` on a backwards writer and returns the hex of what it produced. */
template <typename F>
std::string der(F write, size_t room = 512)
{
    // The writer fills this buffer from its end towards its start, so a small result leaves the
    // front unused.
    std::vector<unsigned char> buf(room);
    WPACKET pkt;
    if (!WPACKET_init_backwards(&pkt, buf.data(), buf.size()))
        return "init failed";
    if (!write(&pkt)) {
        WPACKET_cleanup(&pkt);
        return "write failed";
    }
    size_t n = 0;
    // The total is read while the packet is still open, before WPACKET_finish.
    if (!WPACKET_get_total_written(&pkt, &n) || !WPACKET_finish(&pkt))
        return "finish failed";

    /* Counting backwards predicts the same size. */
    WPACKET count;
    size_t counted = 0;
    // `write` runs a second time here on a writer that only counts, so a callback must produce the
    // same output on each call.
    if (!WPACKET_init_counting_backwards(&count) || !write(&count) || !WPACKET_get_total_written(&count, &counted)
        || !WPACKET_finish(&count) || counted != n)
        return "counting disagrees";
    // The output is the last n bytes: with room 512 and n = 3 it starts at offset 509.
    return crvn_test::to_hex(buf.data() + room - n, n);
}

struct uint_case {
    uint32_t v;
    const char *hex;
};

TEST(DerWriter, Uint32TakesTheFewestBytes)
{
    // INTEGER is signed, so a value whose top bit is set needs a leading zero octet. 127 fits in
    // one octet as 7f, 128 becomes 00 80, and 0xFFFFFFFF needs five.
    const uint_case cases[] = {{0, "020100"},          {1, "020101"},          {127, "02017f"},
                               {128, "02020080"},      {255, "020200ff"},      {256, "02020100"},
                               {0x7FFFFFFF, "02047fffffff"}, {0x80000000u, "02050080000000"},
                               {0xFFFFFFFFu, "020500ffffffff"}};
    for (const auto &c : cases)
        EXPECT_EQ(der([&](WPACKET *p) { return der_write_uint32(p, -1, c.v); }), c.hex) << c.v;
}

TEST(DerWriter, Primitives)
{
    // Tag -1 writes the element without a context tag around it.
    EXPECT_EQ(der([](WPACKET *p) { return der_write_boolean(p, -1, 1); }), "0101ff");
    /* DER has no empty BOOLEAN; false is one zero byte. */
    EXPECT_EQ(der([](WPACKET *p) { return der_write_boolean(p, -1, 0); }), "010100");
    EXPECT_EQ(der([](WPACKET *p) { return der_write_null(p, -1); }), "0500");
    EXPECT_EQ(der([](WPACKET *p) { return der_write_octet_string(p, -1, nullptr, 0); }), "0400");
    EXPECT_EQ(der([](WPACKET *p) { return der_write_octet_string(p, -1, (const unsigned char *)"abc", 3); }),
              "0403616263");
    // The number is stored as four big-endian octets, whatever its size, unlike the shortest form
    // used for INTEGER.
    EXPECT_EQ(der([](WPACKET *p) { return der_write_octet_string_uint32(p, -1, 1); }), "040400000001");
    // The bytes already carry their tag and length, and are written unchanged.
    const unsigned char oid[] = {0x06, 0x03, 0x55, 0x04, 0x03};
    EXPECT_EQ(der([&](WPACKET *p) { return der_write_precompiled(p, -1, oid, sizeof(oid)); }), "0603550403");
}

TEST(DerWriter, ContextTagsWrapTheElement)
{
    // The wrapper octet is 0xA0 plus the tag number, so 1 gives a1 and 30 gives be; its length
    // covers the whole inner element, header included.
    EXPECT_EQ(der([](WPACKET *p) { return der_write_null(p, 1); }), "a1020500");
    EXPECT_EQ(der([](WPACKET *p) { return der_write_boolean(p, 0, 1); }), "a0030101ff");
    EXPECT_EQ(der([](WPACKET *p) { return der_write_uint32(p, 30, 5); }), "be03020105");
    const unsigned char oid[] = {0x06, 0x01, 0x00};
    EXPECT_EQ(der([&](WPACKET *p) { return der_write_precompiled(p, 2, oid, sizeof(oid)); }), "a203060100");
}

TEST(DerWriter, SequenceLengthsShortAndLong)
{
    // Open and close must be given the same tag, since the two calls bracket one element.
    EXPECT_EQ(der([](WPACKET *p) { return der_write_open_sequence(p, -1) && der_write_close_sequence(p, -1); }),
              "3000");
    /* 200 bytes of content: an OCTET STRING of 197 bytes with its 81 C5 header. */
    std::vector<unsigned char> body(197, 0x33);
    std::string hex = der([&](WPACKET *p) {
        return der_write_open_sequence(p, -1) && der_write_octet_string(p, -1, body.data(), body.size())
               && der_write_close_sequence(p, -1);
    });
    EXPECT_EQ(hex.substr(0, 12), "3081c80481c5");
    // 197 octets and a three-octet header make 200 (c8) of content; the sequence's own three-octet
    // header brings the total to 203, at two hex digits each.
    EXPECT_EQ(hex.size(), 2u * 203);
    /* 300 bytes of content: two length bytes. */
    std::vector<unsigned char> big(296, 0x44);
    hex = der(
        [&](WPACKET *p) {
            return der_write_open_sequence(p, 3) && der_write_octet_string(p, -1, big.data(), big.size())
                   && der_write_close_sequence(p, 3);
        },
        1024);
    // 296 octets with a four-octet header make 300 (012c). The sequence header adds four more, so
    // the [3] wrapper holds 304 (0130).
    EXPECT_EQ(hex.substr(0, 16), "a38201303082012c");
    EXPECT_EQ(hex.substr(16, 8), "04820128");
}

TEST(DerWriter, Sha256DigestInfoPrefix)
{
    /* DigestInfo ::= SEQUENCE { SEQUENCE { id-sha256, NULL }, OCTET STRING digest }, written backwards. */
    static const unsigned char id_sha256[] = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
    std::vector<unsigned char> digest(32, 0);
    const std::string hex = der([&](WPACKET *p) {
        // Calls run from the last element to the first: the digest precedes the algorithm
        // sequence, and NULL precedes the identifier, to come out in the opposite order.
        return der_write_open_sequence(p, -1) && der_write_octet_string(p, -1, digest.data(), digest.size())
               && der_write_open_sequence(p, -1) && der_write_null(p, -1)
               && der_write_precompiled(p, -1, id_sha256, sizeof(id_sha256)) && der_write_close_sequence(p, -1)
               && der_write_close_sequence(p, -1);
    });
    // The inner sequence holds 11 + 2 = 13 (0d) octets. With its header that is 15, and the 34 of
    // the OCTET STRING bring the outer length to 49 (31).
    EXPECT_EQ(hex, "3031300d060960864801650304020105000420" + std::string(64, '0'));
}

TEST(DerWriter, EmptyDroppableSequenceVanishesWithItsTag)
{
    /* An optional [0] SEQUENCE with nothing in it leaves no bytes, and empties the outer one too. */
    const std::string hex = der([](WPACKET *p) {
        return der_write_open_sequence(p, -1) && der_write_open_sequence(p, 0)
               && WPACKET_set_flags(p, WPACKET_FLAG_DROP_IF_EMPTY) && der_write_close_sequence(p, 0)
               && der_write_uint32(p, -1, 2) && der_write_close_sequence(p, -1);
    });
    // Only the integer remains in the outer sequence, with no trace of the [0] wrapper.
    EXPECT_EQ(hex, "3003020102");

    const std::string none = der([](WPACKET *p) {
        return der_write_open_sequence(p, 1) && WPACKET_set_flags(p, WPACKET_FLAG_DROP_IF_EMPTY)
               && der_write_close_sequence(p, 1);
    });
    EXPECT_EQ(none, "");
}

TEST(DerWriter, RunningOutOfRoomFails)
{
    // Ten octets of content plus tag and length need 12, so a room of 11 is one short and 12 is an
    // exact fit.
    std::vector<unsigned char> body(10, 1);
    EXPECT_EQ(der([&](WPACKET *p) { return der_write_octet_string(p, -1, body.data(), body.size()); }, 11),
              "write failed");
    EXPECT_EQ(der([&](WPACKET *p) { return der_write_octet_string(p, -1, body.data(), body.size()); }, 12),
              "040a01010101010101010101");
}

TEST(DerWriterDeathTest, TagAbove30StopsTheProcess)
{
    // In this style the death test runs in a freshly started copy of the test program instead of
    // continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 30 is the highest number that fits the one-octet tag form; 31 in those five bits announces a
    // longer tag.
    EXPECT_DEATH((void)der([](WPACKET *p) { return der_write_null(p, 31); }), "Assertion failed: ");
}

}  // namespace
