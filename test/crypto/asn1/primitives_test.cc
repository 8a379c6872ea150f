/* Content rules of the universal types: INTEGER, BOOLEAN, NULL, BIT STRING,
 * the strings, ANY and the multi-string items. */
#include <string>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

struct integer_case {
    const char *hex;
    int reason;    /* 0 = decodes */
    // Compared for rows that decode; rows with a reason carry a 0 that is not looked at.
    int64_t value; /* when it decodes and fits */
};

TEST(Integer, ContentRules)
{
    // An INTEGER must be as short as its sign allows: the first nine bits may not all be equal.
    // 128 needs the 00 in 00 80, because 80 alone is -128, while 00 7f and ff 80 carry a redundant
    // octet. -129 needs both octets of ff 7f. The eight-octet rows are the two ends of int64_t.
    const integer_case cases[] = {
        {"020100", 0, 0},
        {"02017f", 0, 127},
        {"02020080", 0, 128},
        {"0202007f", ASN1_R_ILLEGAL_PADDING, 0},
        {"02020000", ASN1_R_ILLEGAL_PADDING, 0},
        {"020180", 0, -128},
        {"0202ff7f", 0, -129},
        {"0202ff80", ASN1_R_ILLEGAL_PADDING, 0},
        {"0202ffff", ASN1_R_ILLEGAL_PADDING, 0},
        {"0202ff00", 0, -256},
        {"0203ff0000", 0, -65536},
        {"02028000", 0, -32768},
        {"02088000000000000000", 0, INT64_MIN},
        {"02087fffffffffffffff", 0, INT64_MAX},
        {"0200", ASN1_R_ILLEGAL_ZERO_CONTENT, 0},
    };
    for (const integer_case &c : cases) {
        // Clears what earlier rows queued, so that a reason found below belongs to this row.
        crvn_test::drain_errors();
        value v = decode(ASN1_ITEM_rptr(ASN1_INTEGER), c.hex);
        if (c.reason != 0) {
            EXPECT_FALSE(v) << c.hex;
            EXPECT_TRUE(raised(c.reason)) << c.hex;
            continue;
        }
        ASSERT_TRUE(v) << c.hex;
        int64_t got = 0;
        EXPECT_EQ(ASN1_INTEGER_get_int64(&got, v.as<ASN1_INTEGER>()), 1) << c.hex;
        EXPECT_EQ(got, c.value) << c.hex;
        // The sign is carried by the type, so code that tests for V_ASN1_INTEGER alone misses
        // negative values. Zero counts as positive.
        EXPECT_EQ(v.as<ASN1_INTEGER>()->type, c.value < 0 ? V_ASN1_NEG_INTEGER : V_ASN1_INTEGER);
        EXPECT_EQ(v.der(), c.hex) << "DER integers re-encode unchanged";
    }
}

TEST(Integer, MagnitudeBeyondSixtyFourBits)
{
    // Nine content octets: the leading 00 keeps the number positive, and the eight ff octets are
    // 2^64 - 1. That fits uint64_t but is too large for int64_t, so the second getter must fail
    // and raise an error.
    value v = decode(ASN1_ITEM_rptr(ASN1_INTEGER), "020900ffffffffffffffff");
    ASSERT_TRUE(v);
    uint64_t u = 0;
    EXPECT_EQ(ASN1_INTEGER_get_uint64(&u, v.as<ASN1_INTEGER>()), 1);
    EXPECT_EQ(u, UINT64_MAX);
    int64_t s;
    EXPECT_EQ(ASN1_INTEGER_get_int64(&s, v.as<ASN1_INTEGER>()), 0);
    EXPECT_TRUE(raised(ASN1_R_TOO_LARGE));
}

TEST(Enumerated, KeepsItsTypeAndSign)
{
    value pos = decode(ASN1_ITEM_rptr(ASN1_ENUMERATED), "0a0101");
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos.as<ASN1_ENUMERATED>()->type, V_ASN1_ENUMERATED);
    EXPECT_EQ(ASN1_ENUMERATED_get(pos.as<ASN1_ENUMERATED>()), 1);
    // ff is -1. The type changes to the negative variant, yet the element is written back under
    // tag 0a.
    value neg = decode(ASN1_ITEM_rptr(ASN1_ENUMERATED), "0a01ff");
    ASSERT_TRUE(neg);
    EXPECT_EQ(neg.as<ASN1_ENUMERATED>()->type, V_ASN1_NEG_ENUMERATED);
    EXPECT_EQ(neg.der(), "0a01ff");
    // The content would be valid, but tag 02 is INTEGER and the two types are not interchangeable.
    value wrong = decode(ASN1_ITEM_rptr(ASN1_ENUMERATED), "020101");
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(raised(ASN1_R_WRONG_TAG));
}

/* BOOLS ::= SEQUENCE { b BOOLEAN } */
struct BOOLS {
    // Held in the structure by value, not through a pointer.
    ASN1_BOOLEAN b;
};
ASN1_SEQUENCE(BOOLS) = {
    ASN1_SIMPLE(BOOLS, b, ASN1_BOOLEAN),
} static_ASN1_SEQUENCE_END(BOOLS)

TEST(Boolean, AnyNonZeroOctetIsTrueAndLengthIsOne)
{
    value t = decode(ASN1_ITEM_rptr(BOOLS), "30030101ff");
    ASSERT_TRUE(t);
    // The field keeps the content octet, so true is 255 here and not 1.
    EXPECT_EQ(t.as<BOOLS>()->b, 255);
    EXPECT_EQ(t.der(), "30030101ff");
    value f = decode(ASN1_ITEM_rptr(BOOLS), "3003010100");
    ASSERT_TRUE(f);
    EXPECT_EQ(f.as<BOOLS>()->b, 0);
    value two = decode(ASN1_ITEM_rptr(BOOLS), "300401020000");
    EXPECT_FALSE(two);
    EXPECT_TRUE(raised(ASN1_R_BOOLEAN_IS_WRONG_LENGTH));
    // 21 is the BOOLEAN tag 01 with the constructed bit 0x20 added.
    value cons = decode(ASN1_ITEM_rptr(BOOLS), "3005210301 01ff");
    EXPECT_FALSE(cons);
    EXPECT_TRUE(raised(ASN1_R_TYPE_NOT_PRIMITIVE));
}

TEST(Null, HasNoContent)
{
    value n = decode(ASN1_ITEM_rptr(ASN1_NULL), "0500");
    ASSERT_TRUE(n);
    EXPECT_EQ(n.der(), "0500");
    value bad = decode(ASN1_ITEM_rptr(ASN1_NULL), "050100");
    EXPECT_FALSE(bad);
    EXPECT_TRUE(raised(ASN1_R_NULL_IS_WRONG_LENGTH));
}

TEST(BitString, UnusedBitsOctet)
{
    // The first content octet says how many low bits of the last octet are unused, from 0 to 7. In
    // "030204ff" it is 4, so ff becomes f0 on output. A count of 8 is refused, and so is content
    // without the count octet.
    const struct {
        const char *hex;
        int reason;
        const char *der;
    } cases[] = {
        {"030100", 0, "030100"},
        {"03020780", 0, "03020780"},
        {"030204ff", 0, "030204f0"}, /* unused bits are cleared */
        {"03020800", ASN1_R_INVALID_BIT_STRING_BITS_LEFT, nullptr},
        {"0300", ASN1_R_STRING_TOO_SHORT, nullptr},
    };
    for (const auto &c : cases) {
        crvn_test::drain_errors();
        value v = decode(ASN1_ITEM_rptr(ASN1_BIT_STRING), c.hex);
        if (c.reason != 0) {
            EXPECT_FALSE(v) << c.hex;
            EXPECT_TRUE(raised(c.reason)) << c.hex;
            continue;
        }
        ASSERT_TRUE(v) << c.hex;
        EXPECT_EQ(v.der(), c.der) << c.hex;
    }
    value empty = decode(ASN1_ITEM_rptr(ASN1_BIT_STRING), "030100");
    ASSERT_TRUE(empty);
    // The count octet is not part of the stored data, so a bit string with nothing else has length
    // 0.
    EXPECT_EQ(empty.as<ASN1_BIT_STRING>()->length, 0);
}

// Bits are numbered from the most significant bit of the first octet: bit 0 is 0x80 there, and bit
// 9 is 0x40 in the second octet. Trailing zero bits are counted as unused, which gives 06 80 40
// for the first encoding.
TEST(BitString, NamedBitsAreTrimmedOnOutput)
{
    ASN1_BIT_STRING *b = ASN1_BIT_STRING_new();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ASN1_BIT_STRING_set_bit(b, 0, 1), 1);
    EXPECT_EQ(ASN1_BIT_STRING_set_bit(b, 9, 1), 1);
    EXPECT_EQ(ASN1_BIT_STRING_set_bit(b, 40, 0), 1) << "clearing past the end needs no room";
    EXPECT_EQ(b->length, 2);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(b), ASN1_ITEM_rptr(ASN1_BIT_STRING)), "0303068040");
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(b, 9), 1);
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(b, 8), 0);
    // Reading past the end gives 0, the same as a clear bit.
    EXPECT_EQ(ASN1_BIT_STRING_get_bit(b, 100), 0);
    EXPECT_EQ(ASN1_BIT_STRING_set_bit(b, 9, 0), 1);
    // Clearing bit 9 leaves the second octet empty, so it is dropped, and the first one then has 7
    // unused bits.
    EXPECT_EQ(b->length, 1);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(b), ASN1_ITEM_rptr(ASN1_BIT_STRING)), "03020780");
    // The mask uses the same bit order, so 0x80 permits bit 0 alone. Once bit 1 is set the data is
    // 0xc0 and the check fails.
    const unsigned char allowed[] = {0x80};
    EXPECT_EQ(ASN1_BIT_STRING_check(b, allowed, 1), 1);
    EXPECT_EQ(ASN1_BIT_STRING_set_bit(b, 1, 1), 1);
    EXPECT_EQ(ASN1_BIT_STRING_check(b, allowed, 1), 0);
    ASN1_BIT_STRING_free(b);
}

// A BMPString character takes two octets and a UniversalString character four, so three content
// octets suit neither.
TEST(Strings, WidthOfBmpAndUniversalStrings)
{
    value bmp = decode(ASN1_ITEM_rptr(ASN1_BMPSTRING), "1e020041");
    EXPECT_TRUE(bmp);
    value odd = decode(ASN1_ITEM_rptr(ASN1_BMPSTRING), "1e03000041");
    EXPECT_FALSE(odd);
    EXPECT_TRUE(raised(ASN1_R_BMPSTRING_IS_WRONG_LENGTH));
    value uni = decode(ASN1_ITEM_rptr(ASN1_UNIVERSALSTRING), "1c0400000041");
    EXPECT_TRUE(uni);
    value short_uni = decode(ASN1_ITEM_rptr(ASN1_UNIVERSALSTRING), "1c03000041");
    EXPECT_FALSE(short_uni);
    EXPECT_TRUE(raised(ASN1_R_UNIVERSALSTRING_IS_WRONG_LENGTH));
}

TEST(Strings, DecodedDataIsTerminated)
{
    value s = decode(ASN1_ITEM_rptr(ASN1_UTF8STRING), "0c03616263");
    ASSERT_TRUE(s);
    const ASN1_STRING *str = s.as<ASN1_STRING>();
    EXPECT_EQ(str->type, V_ASN1_UTF8STRING);
    // The string is built without a length, so this relies on a zero octet following the three of
    // data.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(str->data)), "abc");
    // A constructed string of indefinite length with the segments "a" and "b". They are joined on
    // decoding and written back as one primitive string.
    value ber = decode(ASN1_ITEM_rptr(ASN1_UTF8STRING), "2c800c01610c0162" "0000");
    ASSERT_TRUE(ber);
    EXPECT_EQ(ber.der(), "0c026162");
}

struct any_case {
    const char *hex;
    int type;
};

TEST(Any, TheHeaderDecidesTheTypeAndTheEncodingSurvives)
{
    // The types for OTHER have a class other than universal or a tag number outside the known
    // types. 3f 82 02 is 2 * 128 + 2 = 258, which equals V_ASN1_NEG_INTEGER, so taking the number
    // as the type would confuse the two. Indefinite lengths must survive too: "3080308000000000"
    // comes back octet for octet.
    const any_case cases[] = {
        {"020105", V_ASN1_INTEGER},
        {"0201ff", V_ASN1_INTEGER},
        {"0101ff", V_ASN1_BOOLEAN},
        {"0500", V_ASN1_NULL},
        {"0403616263", V_ASN1_OCTET_STRING},
        {"03020780", V_ASN1_BIT_STRING},
        {"1e020041", V_ASN1_BMPSTRING},
        {"3003020101", V_ASN1_SEQUENCE},
        {"31800201010000", V_ASN1_SET},
        {"3080308000000000", V_ASN1_SEQUENCE},
        {"a003020101", V_ASN1_OTHER},
        {"5f2001ff", V_ASN1_OTHER},
        {"a08002010100" "00", V_ASN1_OTHER},
        {"1f1f0100", V_ASN1_OTHER},   /* universal 31 */
        {"3f82020100", V_ASN1_OTHER}, /* universal 258: not a negative INTEGER */
    };
    for (const any_case &c : cases) {
        value v = decode(ASN1_ITEM_rptr(ASN1_ANY), c.hex);
        ASSERT_TRUE(v) << c.hex;
        const ASN1_TYPE *t = v.as<ASN1_TYPE>();
        EXPECT_EQ(t->type, c.type) << c.hex;
        EXPECT_EQ(v.der(), c.hex) << c.hex;
    }
    value n = decode(ASN1_ITEM_rptr(ASN1_ANY), "0500");
    ASSERT_TRUE(n);
    // NULL has no content, so the type alone carries the information.
    EXPECT_EQ(n.as<ASN1_TYPE>()->value.ptr, nullptr);
    value b = decode(ASN1_ITEM_rptr(ASN1_ANY), "0101ff");
    ASSERT_TRUE(b);
    // A BOOLEAN sits directly in the union, so value.ptr must not be followed for this type.
    EXPECT_EQ(b.as<ASN1_TYPE>()->value.boolean, 255);
    /* Universal 0 is an end-of-contents, never a value: it could not be written back. */
    for (const char *eoc : {"0000", "2000", "000100"}) {
        value v = decode(ASN1_ITEM_rptr(ASN1_ANY), eoc);
        EXPECT_FALSE(v) << eoc;
        EXPECT_TRUE(raised(ASN1_R_UNEXPECTED_EOC)) << eoc;
    }
    // The inner INTEGER announces one content octet and the input ends there.
    value open = decode(ASN1_ITEM_rptr(ASN1_ANY), "30800201");
    EXPECT_FALSE(open);
    crvn_test::drain_errors();
    // Here the inner element is complete and the closing 00 00 is what the input lacks.
    value unterminated = decode(ASN1_ITEM_rptr(ASN1_ANY), "3080020101");
    EXPECT_FALSE(unterminated);
    EXPECT_TRUE(raised(ASN1_R_MISSING_EOC));
}

/* OPTANY ::= SEQUENCE { t ANY OPTIONAL, i INTEGER }; TAGANY tags its ANY. */
struct OPTANY {
    ASN1_TYPE *t;
    ASN1_INTEGER *i;
};
// ANY matches whatever tag comes next, so a decoder could not tell an absent t from the INTEGER
// that follows. The template itself is therefore refused, even for input that holds both fields.
ASN1_SEQUENCE(OPTANY) = {
    ASN1_OPT(OPTANY, t, ASN1_ANY),
    ASN1_SIMPLE(OPTANY, i, ASN1_INTEGER),
} static_ASN1_SEQUENCE_END(OPTANY)

struct TAGANY {
    ASN1_TYPE *t;
};
// An implicit tag would replace the header from which ANY learns its type.
ASN1_SEQUENCE(TAGANY) = {
    ASN1_IMP(TAGANY, t, ASN1_ANY, 0),
} static_ASN1_SEQUENCE_END(TAGANY)

TEST(Any, CannotBeOptionalOrImplicitlyTagged)
{
    value o = decode(ASN1_ITEM_rptr(OPTANY), "3006020101020102");
    EXPECT_FALSE(o);
    EXPECT_TRUE(raised(ASN1_R_ILLEGAL_OPTIONAL_ANY));
    value t = decode(ASN1_ITEM_rptr(TAGANY), "3003800101");
    EXPECT_FALSE(t);
    EXPECT_TRUE(raised(ASN1_R_ILLEGAL_TAGGED_ANY));
}

TEST(MultiString, AcceptsOnlyTheTypesOfItsMask)
{
    // 13 is PrintableString and belongs to the mask. The value takes the type it was read with,
    // and the flag marks that this type was a choice.
    value p = decode(ASN1_ITEM_rptr(DIRECTORYSTRING), "130141");
    ASSERT_TRUE(p);
    EXPECT_EQ(p.as<ASN1_STRING>()->type, V_ASN1_PRINTABLESTRING);
    EXPECT_NE(p.as<ASN1_STRING>()->flags & ASN1_STRING_FLAG_MSTRING, 0);
    EXPECT_EQ(p.der(), "130141");
    value u = decode(ASN1_ITEM_rptr(DIRECTORYSTRING), "0c0141");
    ASSERT_TRUE(u);
    EXPECT_EQ(u.as<ASN1_STRING>()->type, V_ASN1_UTF8STRING);
    // IA5String is a universal type outside the mask, whereas 80 below is not universal at all;
    // each case has a reason of its own.
    value ia5 = decode(ASN1_ITEM_rptr(DIRECTORYSTRING), "160141");
    EXPECT_FALSE(ia5);
    EXPECT_TRUE(raised(ASN1_R_MSTRING_WRONG_TAG));
    value ctx = decode(ASN1_ITEM_rptr(DIRECTORYSTRING), "800141");
    EXPECT_FALSE(ctx);
    EXPECT_TRUE(raised(ASN1_R_MSTRING_NOT_UNIVERSAL));

    ASN1_STRING *fresh = DIRECTORYSTRING_new();
    ASSERT_NE(fresh, nullptr);
    // The type stays at -1 until a caller chooses one.
    EXPECT_EQ(fresh->type, -1);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(fresh), ASN1_ITEM_rptr(DIRECTORYSTRING)), "error")
        << "a multi-string without a type cannot be encoded";
    crvn_test::drain_errors();
    DIRECTORYSTRING_free(fresh);
}

TEST(Sequence, TheWholeElementIsKept)
{
    value s = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE), "3003020101");
    ASSERT_TRUE(s);
    // Two header octets and three of content: the string holds the element from its tag onwards,
    // unlike the other string types.
    EXPECT_EQ(s.as<ASN1_STRING>()->length, 5);
    EXPECT_EQ(s.der(), "3003020101");
    // 10 is the SEQUENCE tag number 16 without the constructed bit.
    value prim = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE), "1000");
    EXPECT_FALSE(prim);
    EXPECT_TRUE(raised(ASN1_R_TYPE_NOT_CONSTRUCTED));
}

TEST(SequenceAny, ListsOfAnyValues)
{
    value seq = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), "300a" "020101" "0500" "0403616263");
    ASSERT_TRUE(seq);
    const CORVANE_STACK *sk = seq.as<CORVANE_STACK>();
    ASSERT_EQ(CORVANE_sk_num(sk), 3);
    // The elements keep the order of the input, so index 1 is the NULL.
    EXPECT_EQ(static_cast<ASN1_TYPE *>(CORVANE_sk_value(sk, 1))->type, V_ASN1_NULL);
    EXPECT_EQ(seq.der(), "300a0201010500" "0403616263");

    /* A SET OF ANY is written in DER order. */
    value set = decode(ASN1_ITEM_rptr(ASN1_SET_ANY), "310a" "0403616263" "0500" "020101");
    ASSERT_TRUE(set);
    // The elements are sorted by their encodings, so the leading octets 02, 04 and 05 decide the
    // order here, whatever order the input had.
    EXPECT_EQ(set.der(), "310a020101" "0403616263" "0500");
}

}  // namespace
