/* Dotted text to content octets and back, names, truncation and the error cases. */
#include <string>

#include "obj_test_util.h"

using namespace obj_test;

namespace {

// Converts dotted text to content octets and back, using one table of accepted texts, one of
// refused texts, and a few records built by hand. Each accepted row is parsed, compared as hex,
// printed again and measured by a2d_ASN1_OBJECT, whose result must equal the parsed length. Each
// refused row names the library and reason that must be queued, or reason 0 when the failure
// leaves the queue empty. The remaining tests cover small buffers, arcs far wider than 64 bits,
// truncated output and malformed octets.
struct text_case {
    const char *text;
    const char *octets; /* expected content octets */
    const char *back;   /* dotted text of those octets */
};

/* X.690 8.19 examples and the limits of each arc size; empty arcs count as 0, a trailing separator adds nothing. */
const text_case kGood[] = {
    {"1.2.840.113549", "2a864886f70d", "1.2.840.113549"},
    {"2.999.3", "883703", "2.999.3"},
    {"2.40", "78", "2.40"},
    {"0.0", "00", "0.0"},
    {"0.39", "27", "0.39"},
    {"1.39", "4f", "1.39"},
    {"2.0", "50", "2.0"},
    {"1 2 840", "2a8648", "1.2.840"},
    {"1.2.", "2a", "1.2"},
    {"1..2", "2802", "1.0.2"},
    {"1.02.3", "2a03", "1.2.3"},
    {"1.2.127.128.16383.16384", "2a7f8100ff7f818000", "1.2.127.128.16383.16384"},
    {"1.2.4294967295", "2a8fffffff7f", "1.2.4294967295"},
    {"1.2.4294967296", "2a9080808000", "1.2.4294967296"},
    {"1.2.18446744073709551615", "2a81ffffffffffffffff7f", "1.2.18446744073709551615"},
    {"1.2.18446744073709551616", "2a82808080808080808000", "1.2.18446744073709551616"},
    /* Arc 2 takes any second number: 2^64 + 80 travels in the first sub-identifier. */
    {"2.18446744073709551616", "82808080808080808050", "2.18446744073709551616"},
};

class GoodText : public ::testing::TestWithParam<text_case> {};

TEST_P(GoodText, ToOctetsAndBack)
{
    const text_case &c = GetParam();
    ASN1_OBJECT *o = OBJ_txt2obj(c.text, 1);
    ASSERT_NE(o, nullptr);
    // The first two arcs share one sub-identifier, 40 * first + second, written in base 128 with
    // the top bit set on all but its last octet. For 2.999.3 that is 1079 = 8 * 128 + 55, giving
    // 88 37, and then 03.
    EXPECT_EQ(hex_of(o), c.octets);
    // The printed text is the normal form, so "1..2" comes back as "1.0.2" and "1.02.3" as
    // "1.2.3".
    EXPECT_EQ(text_of(o, 1), c.back);
    EXPECT_EQ(a2d_ASN1_OBJECT(nullptr, 0, c.text, -1), static_cast<int>(OBJ_length(o)));
    ASN1_OBJECT_free(o);
    EXPECT_TRUE(queue_empty());
}

INSTANTIATE_TEST_SUITE_P(ObjTxt, GoodText, ::testing::ValuesIn(kGood));

// A refused text and its expected error. With no_name 0, "foo" fails as an unknown name; with 1 it
// is read as numbers and fails at the first arc.
struct bad_case {
    const char *text;
    int no_name;
    int lib;
    int reason; /* 0: fails without an error */
};

// Under first arcs 0 and 1 the second number stops at 39, because 0.40 would encode to the same
// value, 40, as 1.0. The first arc is a single digit, so in "12.3" the 2 stands where a separator
// is expected.
const bad_case kBad[] = {
    {"foo", 0, ERR_LIB_OBJ, OBJ_R_UNKNOWN_OBJECT_NAME},
    {"", 0, ERR_LIB_OBJ, OBJ_R_UNKNOWN_OBJECT_NAME},
    {"foo", 1, ERR_LIB_ASN1, kAsn1FirstNumTooLarge},
    {"3.1", 1, ERR_LIB_ASN1, kAsn1FirstNumTooLarge},
    {"3.1", 0, ERR_LIB_ASN1, kAsn1FirstNumTooLarge},
    {"1.40", 1, ERR_LIB_ASN1, kAsn1SecondNumberTooLarge},
    {"0.40", 1, ERR_LIB_ASN1, kAsn1SecondNumberTooLarge},
    {"1.99999999999999999999999", 1, ERR_LIB_ASN1, kAsn1SecondNumberTooLarge},
    {"1.2a", 1, ERR_LIB_ASN1, kAsn1InvalidDigit},
    {"1.2.-3", 1, ERR_LIB_ASN1, kAsn1InvalidDigit},
    {"1-2", 1, ERR_LIB_ASN1, kAsn1InvalidSeparator},
    {"12.3", 1, ERR_LIB_ASN1, kAsn1InvalidSeparator},
    {"1", 1, ERR_LIB_ASN1, kAsn1MissingSecondNumber},
    {"1.", 1, 0, 0},
    {"12", 1, 0, 0},
};

class BadText : public ::testing::TestWithParam<bad_case> {};

TEST_P(BadText, Refused)
{
    const bad_case &c = GetParam();
    EXPECT_EQ(OBJ_txt2obj(c.text, c.no_name), nullptr);
    if (c.reason == 0) {
        EXPECT_TRUE(queue_empty());
    } else {
        EXPECT_TRUE(raised(c.lib, c.reason));
    }
    // This call also tries names and may queue different errors from the ones checked above, so
    // they are drained unchecked.
    EXPECT_EQ(OBJ_txt2nid(c.text), NID_undef);
    crvn_test::drain_errors();
}

INSTANTIATE_TEST_SUITE_P(ObjTxt, BadText, ::testing::ValuesIn(kBad));

TEST(ObjTxt, A2dMeasuresWritesAndRefusesSmallBuffers)
{
    unsigned char out[16];
    EXPECT_EQ(a2d_ASN1_OBJECT(nullptr, 0, "1.2.840.113549", -1), 6);
    EXPECT_EQ(a2d_ASN1_OBJECT(out, sizeof(out), "1.2.840.113549", -1), 6);
    EXPECT_EQ(crvn_test::to_hex(out, 6), "2a864886f70d");
    /* An explicit length stops before the terminator. */
    EXPECT_EQ(a2d_ASN1_OBJECT(out, sizeof(out), "1.2.840.113549", 7), 3);
    EXPECT_EQ(crvn_test::to_hex(out, 3), "2a8648");
    // Five octets are one too few for this six-octet encoding; the result is 0 with an error,
    // whereas the empty input below gives 0 without one.
    EXPECT_EQ(a2d_ASN1_OBJECT(out, 5, "1.2.840.113549", -1), 0);
    EXPECT_TRUE(raised(ERR_LIB_ASN1, kAsn1BufferTooSmall));
    EXPECT_EQ(a2d_ASN1_OBJECT(out, sizeof(out), "1.2", 0), 0);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTxt, HugeArcsSurviveBothWays)
{
    /* A UUID arc (X.667) and a 300-digit one, under every first arc. */
    const std::string uuid = "329800735698586629295641978511506172918";
    // Starting with 9 avoids a leading zero, which would be dropped on the way back and break the
    // comparison.
    std::string long_arc = "9";
    for (int i = 0; i < 299; i++)
        long_arc += static_cast<char>('0' + i % 10);
    for (const std::string &text : {"2.25." + uuid, "1.2." + long_arc + ".7", "2." + long_arc, "0.1." + uuid}) {
        SCOPED_TRACE(text);
        ASN1_OBJECT *o = OBJ_txt2obj(text.c_str(), 1);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(text_of(o, 1), text);
        ASN1_OBJECT_free(o);
    }
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTxt, Obj2txtNamesAndTruncation)
{
    const ASN1_OBJECT *sha256 = OBJ_nid2obj(NID_SHA256);
    char buf[64];
    // The return value is the full text length without the terminator, however small the buffer
    // is.
    EXPECT_EQ(OBJ_obj2txt(buf, sizeof(buf), sha256, 1), 22);
    EXPECT_STREQ(buf, "2.16.840.1.101.3.4.2.1");
    char small[10];
    EXPECT_EQ(OBJ_obj2txt(small, sizeof(small), sha256, 1), 22);
    // Ten bytes hold nine characters and the terminator.
    EXPECT_STREQ(small, "2.16.840.");
    EXPECT_EQ(OBJ_obj2txt(nullptr, 0, sha256, 1), 22);
    char one[1] = {'x'};
    EXPECT_EQ(OBJ_obj2txt(one, 1, sha256, 1), 22);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(OBJ_obj2txt(buf, sizeof(buf), sha256, 0), 6);
    EXPECT_STREQ(buf, "sha256");
    EXPECT_EQ(OBJ_obj2txt(small, 4, sha256, 0), 6);
    EXPECT_STREQ(small, "sha");
    /* An object without identifier, or none at all, is empty text. */
    EXPECT_EQ(OBJ_obj2txt(buf, sizeof(buf), OBJ_nid2obj(NID_HMAC), 0), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(OBJ_obj2txt(buf, sizeof(buf), nullptr, 0), 0);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjTxt, Obj2txtRefusesATruncatedSubidentifier)
{
    // The last octet has its top bit set, so its sub-identifier never ends.
    static const unsigned char cut[] = {0x2A, 0x86, 0x48, 0x86};
    ASN1_OBJECT *o = ASN1_OBJECT_new();
    ASSERT_NE(o, nullptr);
    o->data = cut;
    o->length = sizeof(cut);
    char buf[32] = "stale";
    EXPECT_EQ(OBJ_obj2txt(buf, sizeof(buf), o, 1), -1);
    // A failed conversion still leaves an empty string in place of the old contents.
    EXPECT_STREQ(buf, "");
    /* Leading 0x80 octets only add zero groups. */
    static const unsigned char padded[] = {0x2A, 0x80, 0x80, 0x05};
    o->data = padded;
    o->length = sizeof(padded);
    EXPECT_EQ(text_of(o, 1), "1.2.5");
    // Detaches the static array before the record is freed.
    o->data = nullptr;
    o->length = 0;
    ASN1_OBJECT_free(o);
}
}  // namespace
