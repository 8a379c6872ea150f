/* Identifier and length octets: ASN1_get_object, ASN1_put_object, ASN1_object_size. */
#include <climits>
#include <string>
#include <vector>

#include <corvane/asn1.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

using crvn_test::from_hex;
using crvn_test::to_hex;

namespace {

// Peeks at the newest queued error and leaves it in the queue, so callers clear the queue
// themselves. If one failure queues several errors, the last one raised is the one compared.
int last_reason()
{
    unsigned long e = ERR_peek_last_error();
    return ERR_GET_REASON(e);
}

struct header_case {
    const char *name;
    const char *hex;
    // The values used are 0x80 for an error, 0x20 for a constructed element and 0x01 for
    // indefinite length. "24800000" gives 0x21, which is constructed and indefinite together.
    int ret;      /* bits returned */
    long length;  /* when not an error */
    int tag;
    int xclass;
    // Counted from the start of the input to where the pointer stops. "0484000000050102030405" has
    // one tag octet, the 0x84 octet and four length octets, so 6.
    int consumed; /* header octets */
    int reason;   /* raised reason, 0 = none */
};

class GetObject : public testing::TestWithParam<header_case> {};

TEST_P(GetObject, ParsesOrRejects)
{
    const header_case &c = GetParam();
    std::vector<unsigned char> in = from_hex(c.hex);
    const unsigned char *p = in.data();
    // No row expects -1 in any of the three outputs, so an output left unwritten shows up as a
    // mismatch wherever the outputs are compared.
    long len = -1;
    int tag = -1, xclass = -1;
    // An error left from earlier would fail the check for an empty queue below.
    ERR_clear_error();
    int ret = ASN1_get_object(&p, &len, &tag, &xclass, (long)in.size());
    EXPECT_EQ(ret, c.ret);
    if (c.reason != 0) {
        EXPECT_EQ(last_reason(), c.reason);
    } else {
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
    // A too-long element has a readable header, so its outputs are compared although the error bit
    // is set: "020201" reports length 2 and tag 2 with one content octet present. For the other
    // errors the zeros in the row are fillers and are not compared.
    if (!(ret & ASN1_GET_OBJECT_ERROR) || c.reason == ASN1_R_TOO_LONG) {
        EXPECT_EQ(len, c.length);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(xclass, c.xclass);
        EXPECT_EQ(p - in.data(), c.consumed);
    }
    ERR_clear_error();
}

// High tag numbers are base 128, with the top bit marking that more octets follow. In
// "1fffffff7f00" four groups of seven one bits make 0x0FFFFFFF, the largest tag accepted; a fifth
// group is refused. Long-form lengths may carry leading zeros, but five significant octets or a
// value of 2^31 are refused. Indefinite length needs the constructed bit, so 0x24 0x80 parses and
// 0x04 0x80 does not.
const header_case header_cases[] = {
    {"short_form", "020105", 0x00, 1, 2, 0, 2, 0},
    {"constructed_definite", "3003020105", 0x20, 3, 16, 0, 2, 0},
    {"context_class", "a0020500", 0x20, 2, 0, 0x80, 2, 0},
    {"private_primitive", "df2100", 0x00, 0, 33, 0xc0, 3, 0},
    {"long_form_leading_zeros", "0484000000050102030405", 0x00, 5, 4, 0, 6, 0},
    {"long_form_one_octet", "0481800000", 0x80, 128, 4, 0, 3, ASN1_R_TOO_LONG},
    {"five_significant_octets", "04850100000000" "00", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"length_2_pow_31", "048480000000" "00", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"long_form_without_room", "048200", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"long_form_zero_at_end", "048100", 0x00, 0, 4, 0, 3, 0},
    {"primitive_indefinite", "048001", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"constructed_indefinite", "24800000", 0x21, 0, 4, 0, 2, 0},
    {"tag_31", "1f1f00", 0x00, 0, 31, 0, 3, 0},
    {"tag_128", "1f810000", 0x00, 0, 128, 0, 4, 0},
    {"tag_largest", "1fffffff7f00", 0x00, 0, 0x0FFFFFFF, 0, 6, 0},
    {"tag_overflow", "1fffffffff7f00", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"tag_truncated", "1f81", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"no_length", "02", 0x80, 0, 0, 0, 0, ASN1_R_HEADER_TOO_LONG},
    {"length_past_input", "020201", 0x80, 2, 2, 0, 2, ASN1_R_TOO_LONG},
};

// The row name becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, GetObject, testing::ValuesIn(header_cases),
                         [](const testing::TestParamInfo<header_case> &i) { return std::string(i.param.name); });

TEST(GetObject, EmptyInputFails)
{
    // The buffer does hold a tag octet; the length of 0 passed below is what makes the input
    // empty. The pointer must stay where it was.
    const unsigned char b[1] = {0x02};
    const unsigned char *p = b;
    long len;
    int tag, xclass;
    EXPECT_EQ(ASN1_get_object(&p, &len, &tag, &xclass, 0), 0x80);
    EXPECT_EQ(p, b);
    ERR_clear_error();
}

struct put_case {
    // 0 is primitive, 1 is constructed with a definite length, and 2 is constructed with an
    // indefinite length, written as 0x80.
    int constructed;
    int length;
    int tag;
    int xclass;
    const char *hex;
};

TEST(PutObject, WritesMinimalHeaders)
{
    // The rows sit on the edges where a header grows. Length 127 fits one octet and 128 needs 0x81
    // 0x80; tag 16383 fits two base-128 octets, ff 7f, and 16384 needs three, 81 80 00.
    const put_case cases[] = {
        {0, 0, 5, V_ASN1_UNIVERSAL, "0500"},
        {1, 127, 16, V_ASN1_UNIVERSAL, "307f"},
        {1, 128, 16, V_ASN1_UNIVERSAL, "308180"},
        {0, 256, 4, V_ASN1_UNIVERSAL, "04820100"},
        {0, 0x1000000, 4, V_ASN1_UNIVERSAL, "048401000000"},
        {2, 0, 16, V_ASN1_UNIVERSAL, "3080"},
        {1, 0, 3, V_ASN1_CONTEXT_SPECIFIC, "a300"},
        {0, 0, 31, V_ASN1_UNIVERSAL, "1f1f00"},
        {0, 0, 128, V_ASN1_UNIVERSAL, "1f810000"},
        {1, 1, 16383, V_ASN1_APPLICATION, "7fff7f01"},
        {0, 0, 16384, V_ASN1_PRIVATE, "df81800000"},
    };
    for (const put_case &c : cases) {
        unsigned char buf[16];
        unsigned char *p = buf;
        ASN1_put_object(&p, c.constructed, c.length, c.tag, c.xclass);
        EXPECT_EQ(to_hex(buf, (size_t)(p - buf)), c.hex) << "tag " << c.tag << " length " << c.length;
        // ASN1_object_size also counts the two end-of-contents octets of the indefinite form,
        // which ASN1_put_object does not write. The row with 2 writes 2 octets and has size 4.
        int hdr = (int)(p - buf) + (c.constructed == 2 ? 2 : 0);
        EXPECT_EQ(ASN1_object_size(c.constructed, c.length, c.tag), hdr + c.length);

        /* And the parser reads back what was written. */
        std::vector<unsigned char> in(buf, p);
        // Zero octets stand in for the content. Without them the parser would report the element
        // as too long for its input.
        in.resize(in.size() + (size_t)c.length);
        const unsigned char *q = in.data();
        long len;
        int tag, xclass;
        int ret = ASN1_get_object(&q, &len, &tag, &xclass, (long)in.size());
        EXPECT_EQ(ret & ASN1_GET_OBJECT_ERROR, 0);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(xclass, c.xclass);
        if (c.constructed != 2) {
            EXPECT_EQ(len, c.length);
        }
    }
}

TEST(ObjectSize, RejectsNegativeAndOverflow)
{
    EXPECT_EQ(ASN1_object_size(0, -1, 4), -1);
    /* Tag, 0x84 and four length octets: 6 header octets. */
    EXPECT_EQ(ASN1_object_size(0, INT_MAX - 7, 4), INT_MAX - 1);
    // Six header octets bring the total to exactly INT_MAX, and that is already refused; one octet
    // less is the largest size accepted here.
    EXPECT_EQ(ASN1_object_size(0, INT_MAX - 6, 4), -1);
    // Two header octets, five of content and two of end-of-contents.
    EXPECT_EQ(ASN1_object_size(2, 5, 4), 9);
}

TEST(PutEoc, WritesTwoZeroOctets)
{
    // Starts as 0xff so that the zeros found afterwards must have been written by the call.
    unsigned char buf[2] = {0xff, 0xff};
    unsigned char *p = buf;
    EXPECT_EQ(ASN1_put_eoc(&p), 2);
    EXPECT_EQ(p, buf + 2);
    EXPECT_EQ(to_hex(buf, 2), "0000");
}

TEST(CheckInfiniteEnd, ConsumesOnlyAnEndOfContents)
{
    // The trailing 0x05 shows that exactly two octets are consumed.
    const unsigned char eoc[] = {0x00, 0x00, 0x05};
    const unsigned char other[] = {0x00, 0x01};
    const unsigned char *p = eoc;
    // With no input left the call reports the end without moving the pointer. A single octet is
    // too short to be an end-of-contents and gives 0.
    EXPECT_EQ(ASN1_const_check_infinite_end(&p, 0), 1);
    EXPECT_EQ(p, eoc);
    EXPECT_EQ(ASN1_const_check_infinite_end(&p, 1), 0);
    EXPECT_EQ(ASN1_const_check_infinite_end(&p, 3), 1);
    EXPECT_EQ(p, eoc + 2);
    p = other;
    EXPECT_EQ(ASN1_const_check_infinite_end(&p, 2), 0);
    EXPECT_EQ(p, other);
    unsigned char mut[] = {0x00, 0x00};
    unsigned char *m = mut;
    EXPECT_EQ(ASN1_check_infinite_end(&m, 2), 1);
    EXPECT_EQ(m, mut + 2);
}

TEST(Tag2Bit, FollowsTheStringTypeTable)
{
    // A bit of 0 means that the tag has no place in a string type mask, as with INTEGER (2) and
    // NULL (5). Tags 31 and -1 fall outside the table and must give 0 as well.
    const struct {
        int tag;
        unsigned long bit;
    } cases[] = {
        {0, 0}, {2, 0}, {3, B_ASN1_BIT_STRING}, {4, B_ASN1_OCTET_STRING}, {5, 0}, {6, 0},
        {7, B_ASN1_UNKNOWN}, {10, B_ASN1_UNKNOWN}, {12, B_ASN1_UTF8STRING}, {13, B_ASN1_UNKNOWN},
        {16, B_ASN1_SEQUENCE}, {17, 0}, {18, B_ASN1_NUMERICSTRING}, {19, B_ASN1_PRINTABLESTRING},
        {20, B_ASN1_T61STRING}, {21, B_ASN1_VIDEOTEXSTRING}, {22, B_ASN1_IA5STRING}, {23, B_ASN1_UTCTIME},
        {24, B_ASN1_GENERALIZEDTIME}, {25, B_ASN1_GRAPHICSTRING}, {26, B_ASN1_VISIBLESTRING},
        {27, B_ASN1_GENERALSTRING}, {28, B_ASN1_UNIVERSALSTRING}, {29, B_ASN1_UNKNOWN}, {30, B_ASN1_BMPSTRING},
        {31, 0}, {-1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ASN1_tag2bit(c.tag), c.bit) << "tag " << c.tag;
}

}  // namespace
