/* The decoder's limits on hostile input: nesting, constructed strings,
 * lengths, end-of-contents, trailing data, truncation. */
#include <string>

#include "asn1_testing.h"
#include "internal/asn1.h"

using namespace asn1_testing;

namespace {

/* NEST ::= SEQUENCE { next NEST OPTIONAL } */
struct NEST {
    // Null where the optional element is absent, which ends the chain at the innermost 3000.
    NEST *next;
};
// The template below refers to NEST's own item, so the item has to be declared before it is
// defined.
static_DECLARE_ASN1_ITEM(NEST)
ASN1_SEQUENCE(NEST) = {
    ASN1_OPT(NEST, next, NEST),
} static_ASN1_SEQUENCE_END(NEST)

/* PAIR ::= SEQUENCE { a INTEGER, b [0] EXPLICIT INTEGER OPTIONAL } */
struct PAIR {
    ASN1_INTEGER *a;
    // Null when the [0] element is absent. When present it is an INTEGER wrapped in a0, as in
    // a003020102 for the value 2.
    ASN1_INTEGER *b;
};
ASN1_SEQUENCE(PAIR) = {
    ASN1_SIMPLE(PAIR, a, ASN1_INTEGER),
    ASN1_EXP_OPT(PAIR, b, ASN1_INTEGER, 0),
} static_ASN1_SEQUENCE_END(PAIR)

std::string nested_sequences(int levels, bool indefinite)
{
    // Builds from the inside out, starting with an empty SEQUENCE as level 1. Three definite
    // levels give 3000, then 30023000, then 300430023000.
    std::string hex = "3000";
    // The definite form writes a single length octet, which holds up to 127. At 31 levels the
    // outermost length is 60, well within that.
    for (int i = 1; i < levels; i++) {
        if (indefinite)
            hex = "3080" + hex + "0000";
        else
            hex = "30" + crvn_test::to_hex(std::vector<unsigned char>{(unsigned char)(hex.size() / 2)}) + hex;
    }
    return hex;
}

TEST(Nesting, TheLimitIsReportedAsNestedTooDeep)
{
    /* Only the cause is left when the queue is cleared just above it:
     * the 31st item fails alone when decoded from a depth of 30. */
    crvn_test::drain_errors();
    const unsigned char *p = nullptr;
    std::vector<unsigned char> in = crvn_test::from_hex("3000");
    p = in.data();
    ASN1_VALUE *v = nullptr;
    // The last argument is the depth already reached. At 30 this item would be the 31st and is
    // refused; at 29 it is the 30th and decodes.
    EXPECT_EQ(corvane::asn1_item_embed_d2i(&v, &p, 2, ASN1_ITEM_rptr(NEST), -1, 0, 0, nullptr, 30), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_TRUE(raised(ASN1_R_NESTED_TOO_DEEP));
    // Starts again at the first octet, so the second call does not depend on where the failed one
    // left p.
    p = in.data();
    EXPECT_EQ(corvane::asn1_item_embed_d2i(&v, &p, 2, ASN1_ITEM_rptr(NEST), -1, 0, 0, nullptr, 29), 1);
    ASN1_item_free(v, ASN1_ITEM_rptr(NEST));
}

TEST(Nesting, ThirtyLevelsDecodeThirtyOneFail)
{
    for (bool indefinite : {false, true}) {
        std::string ok = nested_sequences(30, indefinite);
        value v = decode(ASN1_ITEM_rptr(NEST), ok);
        ASSERT_TRUE(v) << "indefinite " << indefinite;
        int depth = 0;
        // Counting the chain shows that no level was dropped, which a successful decode alone
        // would not.
        for (NEST *n = v.as<NEST>(); n != nullptr; n = n->next)
            depth++;
        EXPECT_EQ(depth, 30);
        crvn_test::drain_errors();

        /* Every level above the failure adds a "nested asn1 error" naming its
         * field, so the queue's newest entries show the path, not the cause. */
        value deep = decode(ASN1_ITEM_rptr(NEST), nested_sequences(31, indefinite));
        EXPECT_FALSE(deep);
        const char *data = nullptr;
        int flags = 0;
        // Peeking leaves the entry in the queue, so data stays usable until the drain below.
        unsigned long e = ERR_peek_last_error_data(&data, &flags);
        EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_NESTED_ASN1_ERROR));
        EXPECT_STREQ(data, "Field=next, Type=NEST");
        crvn_test::drain_errors();
    }
}

/* An OCTET STRING whose content is one segment `levels` constructed levels below the outer one. */
std::string nested_string(int levels, bool indefinite)
{
    std::string hex = "0401aa";
    // The loop runs levels + 1 times because the outer string is itself a wrapper. With levels at
    // 0 the result is 24030401aa; with 5 there are six constructed headers around the segment.
    for (int i = 0; i <= levels; i++) {
        if (indefinite)
            hex = "2480" + hex + "0000";
        else
            hex = "24" + crvn_test::to_hex(std::vector<unsigned char>{(unsigned char)(hex.size() / 2)}) + hex;
    }
    return hex;
}

TEST(ConstructedStrings, FiveLevelsBelowTheOuterDecodeSixFail)
{
    for (bool indefinite : {false, true}) {
        value v = decode(ASN1_ITEM_rptr(ASN1_OCTET_STRING), nested_string(5, indefinite));
        ASSERT_TRUE(v) << "indefinite " << indefinite;
        // The nesting is not kept: the value encodes again as one primitive string.
        EXPECT_EQ(v.der(), "0401aa");
        value deeper = decode(ASN1_ITEM_rptr(ASN1_OCTET_STRING), nested_string(6, indefinite));
        EXPECT_FALSE(deeper);
        EXPECT_TRUE(raised(ASN1_R_NESTED_ASN1_STRING));
    }
}

// The three parts supply 41 from an OCTET STRING, 42 from a segment with tag 0c, and 43 from a
// nested constructed string, all inside an indefinite-length outer string.
TEST(ConstructedStrings, SegmentsAreConcatenatedWhateverTheirTags)
{
    /* Segment tags are not checked against the outer type. */
    value v = decode(ASN1_ITEM_rptr(ASN1_OCTET_STRING), "2480040141" "0c0142" "2403040143" "0000");
    ASSERT_TRUE(v);
    EXPECT_EQ(v.der(), "0403414243");
    const ASN1_STRING *s = v.as<ASN1_STRING>();
    EXPECT_EQ(s->data[s->length], 0) << "collected content keeps its terminator";

    // A constructed string with no segments is valid and gives empty content.
    value empty = decode(ASN1_ITEM_rptr(ASN1_OCTET_STRING), "24800000");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.der(), "0400");
}

// The reason has to appear somewhere among the raised errors, not necessarily as the newest, since
// outer levels add entries of their own. The name becomes part of the test name, so it must be
// unique and use just letters, digits and underscores.
struct failure_case {
    const char *name;
    const char *hex;
    int reason;
};

class Rejects : public testing::TestWithParam<failure_case> {};

TEST_P(Rejects, WithTheReason)
{
    const failure_case &c = GetParam();
    // Errors left over from earlier would otherwise be able to satisfy the check on the reason.
    crvn_test::drain_errors();
    value v = decode(ASN1_ITEM_rptr(PAIR), c.hex);
    EXPECT_FALSE(v);
    EXPECT_TRUE(raised(c.reason));
}

// Each input breaks one rule of PAIR. In length_past_input the header promises 6 octets and 3
// follow. In explicit_length_mismatch a0 claims 4 octets, but the INTEGER inside takes 3 and
// leaves 00. In explicit_indefinite_without_eoc the single 0000 closes the [0] wrapper, so the
// outer SEQUENCE has none.
const failure_case pair_failures[] = {
    {"overlong_length_octets", "30850100000000020101", ASN1_R_HEADER_TOO_LONG},
    {"length_past_input", "3006020101", ASN1_R_TOO_LONG},
    {"primitive_indefinite", "1080020101", ASN1_R_HEADER_TOO_LONG},
    {"not_constructed", "1003020101", ASN1_R_SEQUENCE_NOT_CONSTRUCTED},
    {"indefinite_without_eoc", "3080020101", ASN1_R_MISSING_EOC},
    {"eoc_in_definite", "3005020101" "0000", ASN1_R_UNEXPECTED_EOC},
    {"trailing_data_after_optional", "3006020101" "040100", ASN1_R_WRONG_TAG},
    {"mandatory_field_missing", "3000", ASN1_R_FIELD_MISSING},
    {"wrong_outer_tag", "3103020101", ASN1_R_WRONG_TAG},
    {"explicit_not_constructed", "3008020101" "8003020101", ASN1_R_EXPLICIT_TAG_NOT_CONSTRUCTED},
    {"explicit_length_mismatch", "3009020101" "a004020101" "00", ASN1_R_EXPLICIT_LENGTH_MISMATCH},
    {"explicit_indefinite_without_eoc", "3080020101" "a080020102" "0000", ASN1_R_MISSING_EOC},
    {"integer_constructed", "30052203020101", ASN1_R_TYPE_NOT_PRIMITIVE},
    {"integer_padding", "300402020001", ASN1_R_ILLEGAL_PADDING},
    {"integer_empty", "30020200", ASN1_R_ILLEGAL_ZERO_CONTENT},
};

INSTANTIATE_TEST_SUITE_P(Pair, Rejects, testing::ValuesIn(pair_failures),
                         [](const testing::TestParamInfo<failure_case> &i) { return std::string(i.param.name); });

TEST(TrailingData, IsNotReportedAsALengthMismatch)
{
    crvn_test::drain_errors();
    value v = decode(ASN1_ITEM_rptr(PAIR), "3006020101040100");
    EXPECT_FALSE(v);
    // Reading the reasons drains the queue, so they are taken once and both checks search the same
    // copy.
    std::vector<int> r = pending_reasons();
    EXPECT_NE(std::find(r.begin(), r.end(), ASN1_R_WRONG_TAG), r.end());
    EXPECT_EQ(std::find(r.begin(), r.end(), ASN1_R_SEQUENCE_LENGTH_MISMATCH), r.end());
}

// The [0] wrapper holds a NULL (0500) where an INTEGER belongs, so the failure lies in field b.
TEST(FieldErrors, NameTheFieldAndType)
{
    crvn_test::drain_errors();
    value v = decode(ASN1_ITEM_rptr(PAIR), "3007020101a0020500");
    EXPECT_FALSE(v);
    bool named = false;
    // Reads from the oldest error until 0 marks an empty queue. It goes on after a match, which
    // leaves nothing behind for later tests.
    for (;;) {
        const char *data = nullptr;
        int flags = 0;
        unsigned long e = ERR_get_error_line_data(nullptr, nullptr, &data, &flags);
        if (e == 0)
            break;
        if (data != nullptr && std::string(data).find("Field=b, Type=PAIR") != std::string::npos)
            named = true;
    }
    EXPECT_TRUE(named);
}

// 84 announces four length octets, 00000005, for a length of 5. The whole takes 1 + 1 + 4 + 5 = 11
// octets, and encoding it again gives the one-octet length.
TEST(Lengths, LongFormWithLeadingZerosIsAccepted)
{
    long used = 0;
    ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(ASN1_OCTET_STRING), "048400000005" "0102030405", &used);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, 11);
    EXPECT_EQ(i2d(v, ASN1_ITEM_rptr(ASN1_OCTET_STRING)), "04050102030405");
    ASN1_item_free(v, ASN1_ITEM_rptr(ASN1_OCTET_STRING));
}

// The ffff after the value is no error at the top level; the caller learns from the count that 5
// octets were used.
TEST(Lengths, DecodeConsumesOneValueAndLeavesTheRest)
{
    long used = 0;
    ASN1_VALUE *v = d2i(ASN1_ITEM_rptr(PAIR), "3003020107" "ffff", &used);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(used, 5);
    ASN1_item_free(v, ASN1_ITEM_rptr(PAIR));
}

/* Every proper prefix of a valid encoding fails, and every single-byte
 * change either fails or decodes to something that re-encodes; inputs are
 * exact heap copies, so a read past the end would be caught. */
TEST(HostileInput, TruncationsAndByteFlipsStayInBounds)
{
    // An indefinite SEQUENCE with a = -127 and b = 65537 in an indefinite wrapper, 16 octets in
    // all. The definite form needs 3 + 2 + 5 = 10 content octets, hence 300a.
    const std::string good = "3080" "020181" "a080" "0203010001" "0000" "0000";
    std::vector<unsigned char> bytes = crvn_test::from_hex(good);
    {
        value v = decode(ASN1_ITEM_rptr(PAIR), good);
        ASSERT_TRUE(v);
        EXPECT_EQ(v.der(), "300a020181a0050203010001");
    }
    // n stops one short of the full length. At 0 the input is empty, and even cutting only the
    // last 00 must fail because the final end-of-contents is incomplete.
    for (size_t n = 0; n < bytes.size(); n++) {
        std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + (long)n);
        value v = decode(ASN1_ITEM_rptr(PAIR), crvn_test::to_hex(prefix));
        EXPECT_FALSE(v) << "prefix of " << n << " bytes";
    }
    for (size_t i = 0; i < bytes.size(); i++) {
        // Flips the lowest bit, the highest bit and then all eight, at every position.
        for (unsigned char x : {0x01, 0x80, 0xff}) {
            std::vector<unsigned char> changed = bytes;
            changed[i] ^= x;
            value v = decode(ASN1_ITEM_rptr(PAIR), crvn_test::to_hex(changed));
            // Acceptance is allowed, since a change inside an INTEGER's content can still be
            // valid; what was accepted must then encode.
            if (v) {
                EXPECT_NE(v.der(), "error");
            }
        }
    }
    crvn_test::drain_errors();
}

TEST(FailedDecode, FreesTheCallersValueAndClearsTheSlot)
{
    ASN1_VALUE *slot = ASN1_item_new(ASN1_ITEM_rptr(PAIR));
    ASSERT_NE(slot, nullptr);
    // The header promises 3 content octets and only 0201 follows.
    std::vector<unsigned char> bad = crvn_test::from_hex("30030201");
    const unsigned char *p = bad.data();
    EXPECT_EQ(ASN1_item_d2i(&slot, &p, (long)bad.size(), ASN1_ITEM_rptr(PAIR)), nullptr);
    // The decoder has already freed the value, so the test has nothing left to free.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(p, bad.data()) << "the cursor stays where it was";
    crvn_test::drain_errors();
}

TEST(DecodeInto, ReplacesTheFieldsOfAnExistingValue)
{
    value v = decode(ASN1_ITEM_rptr(PAIR), "3008020101a003020102");
    ASSERT_TRUE(v);
    // slot is a second pointer to the value that v owns. A successful decode reuses that object,
    // so v still frees it, once.
    ASN1_VALUE *slot = v.get();
    std::vector<unsigned char> next = crvn_test::from_hex("3003020105");
    const unsigned char *p = next.data();
    ASN1_VALUE *same = ASN1_item_d2i(&slot, &p, (long)next.size(), ASN1_ITEM_rptr(PAIR));
    ASSERT_EQ(same, v.get());
    EXPECT_EQ(ASN1_INTEGER_get(v.as<PAIR>()->a), 5);
    EXPECT_EQ(v.as<PAIR>()->b, nullptr) << "the absent optional field was freed";
}

}  // namespace
