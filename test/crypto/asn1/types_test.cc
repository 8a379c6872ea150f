/* The value APIs: ASN1_STRING, INTEGER conversions, ASN1_TYPE, times,
 * the built-in item table and packing. */
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include <corvane/bn.h>

#include "asn1_testing.h"

using namespace asn1_testing;

namespace {

TEST(String, SetCopiesAndTerminates)
{
    ASN1_STRING *s = ASN1_STRING_type_new(V_ASN1_IA5STRING);
    ASSERT_NE(s, nullptr);
    // A length of -1 means the text is measured up to its NUL, giving 5.
    EXPECT_EQ(ASN1_STRING_set(s, "hello", -1), 1);
    EXPECT_EQ(ASN1_STRING_length(s), 5);
    EXPECT_EQ(ASN1_STRING_type(s), V_ASN1_IA5STRING);
    // The terminator sits just past the contents and is not counted in the length.
    EXPECT_EQ(ASN1_STRING_get0_data(s)[5], 0);
    // The length is given as 5 because measuring this literal would stop at its inner NUL after
    // two octets.
    EXPECT_EQ(ASN1_STRING_set(s, "ab\0cd", 5), 1);
    EXPECT_EQ(ASN1_STRING_length(s), 5) << "an explicit length may hold NULs";
    EXPECT_EQ(ASN1_STRING_set(s, nullptr, 3), 1) << "no data: room only";
    EXPECT_EQ(ASN1_STRING_length(s), 3);
    // INT_MAX leaves no room for the terminator in an int. The call must fail before copying, as
    // the source holds just two octets.
    EXPECT_EQ(ASN1_STRING_set(s, "x", INT_MAX), 0);
    EXPECT_TRUE(raised(ASN1_R_TOO_LARGE));

    ASN1_STRING *d = ASN1_STRING_dup(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ASN1_STRING_cmp(s, d), 0);
    // Changing the type on the copy alone shows that the two strings are separate objects with
    // equal contents.
    d->type = V_ASN1_UTF8STRING;
    EXPECT_NE(ASN1_STRING_cmp(s, d), 0) << "the type takes part in the comparison";
    ASN1_STRING_free(d);
    ASN1_STRING_clear_free(s);
    // Freeing null has to be accepted.
    ASN1_STRING_free(nullptr);
}

TEST(String, Set0TakesOwnership)
{
    ASN1_STRING *s = ASN1_STRING_new();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, V_ASN1_OCTET_STRING);
    // The buffer must come from the library's allocator, because freeing the string will hand it
    // back there.
    unsigned char *buf = static_cast<unsigned char *>(CRYPTO_malloc(4, __FILE__, __LINE__));
    ASSERT_NE(buf, nullptr);
    // Four octets are copied to include the terminator, while the length passed below is 3.
    std::memcpy(buf, "abc", 4);
    ASN1_STRING_set0(s, buf, 3);
    // The same pointer is stored, not a copy, so from here on buf must not be freed by the caller.
    EXPECT_EQ(s->data, buf);
    ASN1_STRING_free(s); /* frees buf */
}

TEST(IntegerApi, SetGetAndCompare)
{
    ASN1_INTEGER *a = ASN1_INTEGER_new();
    ASN1_INTEGER *b = ASN1_INTEGER_new();
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // The values sit on both sides of the points where the encoding grows: 127 is 7f but 128 needs
    // 0080, and -128 is 80 but -129 needs ff7f.
    const int64_t values[] = {0, 1, -1, 127, 128, -128, -129, 255, 256, -256, INT64_MAX, INT64_MIN};
    for (int64_t v : values) {
        ASSERT_EQ(ASN1_INTEGER_set_int64(a, v), 1);
        // Preset to 7, which is not in the table, so a call that left the result unwritten would
        // be noticed.
        int64_t back = 7;
        EXPECT_EQ(ASN1_INTEGER_get_int64(&back, a), 1);
        EXPECT_EQ(back, v);
        /* The encoding is the minimal two's complement. */
        std::string der = i2d(reinterpret_cast<ASN1_VALUE *>(a), ASN1_ITEM_rptr(ASN1_INTEGER));
        value again = decode(ASN1_ITEM_rptr(ASN1_INTEGER), der);
        ASSERT_TRUE(again) << der;
        EXPECT_EQ(ASN1_INTEGER_cmp(again.as<ASN1_INTEGER>(), a), 0) << der;
    }
    ASN1_INTEGER_set(a, -5);
    ASN1_INTEGER_set(b, 3);
    EXPECT_LT(ASN1_INTEGER_cmp(a, b), 0);
    EXPECT_GT(ASN1_INTEGER_cmp(b, a), 0);
    // With two negatives the larger magnitude is the smaller number, so the order of magnitudes
    // has to be reversed.
    ASN1_INTEGER_set(b, -7);
    EXPECT_GT(ASN1_INTEGER_cmp(a, b), 0) << "-5 > -7";
    EXPECT_EQ(ASN1_INTEGER_get(a), -5);

    EXPECT_EQ(ASN1_INTEGER_set_int64(a, INT64_MIN), 1);
    // The magnitude 2^63 fills eight octets with the top bit set, which is already the right
    // negative form, so no padding octet is added.
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(a), ASN1_ITEM_rptr(ASN1_INTEGER)), "02088000000000000000");
    uint64_t u;
    // The stored value is still INT64_MIN, which an unsigned result cannot hold.
    EXPECT_EQ(ASN1_INTEGER_get_uint64(&u, a), 0);
    EXPECT_TRUE(raised(ASN1_R_ILLEGAL_NEGATIVE_VALUE));
    EXPECT_EQ(ASN1_INTEGER_set_uint64(a, UINT64_MAX), 1);
    // The leading 00 keeps the number positive; eight octets of ff alone would read as a negative
    // number. That makes nine content octets.
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(a), ASN1_ITEM_rptr(ASN1_INTEGER)), "020900ffffffffffffffff");
    // Where long is narrower than 64 bits the value does not fit and -1 comes back. A stored -1
    // gives the same result, so the return value alone does not show a failure.
    if (sizeof(long) < sizeof(int64_t)) {
        EXPECT_EQ(ASN1_INTEGER_get(a), -1);
        crvn_test::drain_errors();
    }

    ASN1_ENUMERATED *e = ASN1_ENUMERATED_new();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ASN1_ENUMERATED_set(e, -2), 1);
    // The sign is kept in the type field, so code that compares types must expect the negative
    // variant too.
    EXPECT_EQ(e->type, V_ASN1_NEG_ENUMERATED);
    EXPECT_EQ(ASN1_ENUMERATED_get(e), -2);
    int64_t r;
    EXPECT_EQ(ASN1_INTEGER_get_int64(&r, e), 0) << "an ENUMERATED is not an INTEGER";
    EXPECT_TRUE(raised(ASN1_R_WRONG_INTEGER_TYPE));
    ASN1_ENUMERATED_free(e);
    ASN1_INTEGER_free(a);
    ASN1_INTEGER_free(b);
}

TEST(IntegerApi, BigNumbersBothWays)
{
    /* 2^64 + 1 and its negation: beyond the 64-bit setters. */
    for (const char *der : {"0209010000000000000001", "0209feffffffffffffffff", "020100", "020180"}) {
        // The cases are 2^64 + 1, its negation, zero and -128; the last needs one octet (80) even
        // though its magnitude has the top bit set.
        value v = decode(ASN1_ITEM_rptr(ASN1_INTEGER), der);
        ASSERT_TRUE(v) << der;
        BIGNUM *bn = ASN1_INTEGER_to_BN(v.as<ASN1_INTEGER>(), nullptr);
        ASSERT_NE(bn, nullptr) << der;
        ASN1_INTEGER *back = BN_to_ASN1_INTEGER(bn, nullptr);
        ASSERT_NE(back, nullptr) << der;
        EXPECT_EQ(ASN1_INTEGER_cmp(back, v.as<ASN1_INTEGER>()), 0) << der;
        // The octets must match the input exactly, which catches a missing or superfluous padding
        // octet that a comparison of values could miss.
        EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(back), ASN1_ITEM_rptr(ASN1_INTEGER)), der);
        ASN1_INTEGER_free(back);
        BN_free(bn);
    }
    value e = decode(ASN1_ITEM_rptr(ASN1_ENUMERATED), "0a0103");
    ASSERT_TRUE(e);
    // The cast compiles whatever the content is, so the function has to check the stored type and
    // refuse.
    EXPECT_EQ(ASN1_INTEGER_to_BN(e.as<ASN1_INTEGER>(), nullptr), nullptr) << "an ENUMERATED is not an INTEGER";
    EXPECT_TRUE(raised(ASN1_R_WRONG_INTEGER_TYPE));
    BIGNUM *bn = ASN1_ENUMERATED_to_BN(e.as<ASN1_ENUMERATED>(), nullptr);
    ASSERT_NE(bn, nullptr);
    ASN1_ENUMERATED *back = BN_to_ASN1_ENUMERATED(bn, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(back), ASN1_ITEM_rptr(ASN1_ENUMERATED)), "0a0103");
    ASN1_ENUMERATED_free(back);
    BN_free(bn);
}

TEST(TypeApi, SetGetCompare)
{
    ASN1_TYPE *t = ASN1_TYPE_new();
    ASSERT_NE(t, nullptr);
    // A new value has no type chosen yet, shown by -1.
    EXPECT_EQ(t->type, -1);
    ASN1_OCTET_STRING *o = ASN1_OCTET_STRING_new();
    ASSERT_EQ(ASN1_OCTET_STRING_set(o, reinterpret_cast<const unsigned char *>("ab"), 2), 1);
    // The pointer is stored and t now owns o, so the test does not free o itself.
    ASN1_TYPE_set(t, V_ASN1_OCTET_STRING, o);
    EXPECT_EQ(ASN1_TYPE_get(t), V_ASN1_OCTET_STRING);
    // ANY adds no tag of its own; the output is simply the OCTET STRING.
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(t), ASN1_ITEM_rptr(ASN1_ANY)), "04026162");

    ASN1_TYPE *u = ASN1_TYPE_new();
    ASSERT_NE(u, nullptr);
    // Here u gets its own copy, so t and u can each free what they hold.
    ASSERT_EQ(ASN1_TYPE_set1(u, V_ASN1_OCTET_STRING, o), 1);
    EXPECT_NE(u->value.octet_string, o) << "set1 stores a copy";
    EXPECT_EQ(ASN1_TYPE_cmp(t, u), 0);

    // The pointer is tested for null and not kept, so passing u to itself creates no cycle.
    ASN1_TYPE_set(u, V_ASN1_BOOLEAN, u); /* any non-NULL pointer means TRUE */
    EXPECT_EQ(u->value.boolean, 0xff);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(u), ASN1_ITEM_rptr(ASN1_ANY)), "0101ff");
    EXPECT_NE(ASN1_TYPE_cmp(t, u), 0);
    ASN1_TYPE_set(u, V_ASN1_NULL, nullptr);
    EXPECT_EQ(ASN1_TYPE_get(u), V_ASN1_NULL);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(u), ASN1_ITEM_rptr(ASN1_ANY)), "0500");
    // Asking for the type gives 0 when a type that needs a pointer has none, so callers can tell
    // an incomplete value from a usable one.
    ASN1_TYPE_set(u, V_ASN1_INTEGER, nullptr);
    EXPECT_EQ(ASN1_TYPE_get(u), 0) << "a pointer type without a value";
    ASN1_TYPE_free(u);
    ASN1_TYPE_free(t);
}

TEST(TypeApi, PackAndUnpackASequence)
{
    value inner = decode(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), "3003020105");
    ASSERT_TRUE(inner);
    // The encoded octets are stored under the type SEQUENCE, so they come out again below with no
    // wrapper around them.
    ASN1_TYPE *t = ASN1_TYPE_pack_sequence(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), inner.get(), nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->type, V_ASN1_SEQUENCE);
    EXPECT_EQ(i2d(reinterpret_cast<ASN1_VALUE *>(t), ASN1_ITEM_rptr(ASN1_ANY)), "3003020105");
    value back(static_cast<ASN1_VALUE *>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), t)),
               ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY));
    ASSERT_TRUE(back);
    EXPECT_EQ(back.der(), "3003020105");
    ASN1_TYPE_free(t);

    /* Trailing bytes in a packed value are refused. */
    ASN1_OCTET_STRING *oct = ASN1_OCTET_STRING_new();
    // The set call copies the octets, so the temporary vector may die at the end of this
    // statement. The complete SEQUENCE takes five octets and the sixth is a stray 00.
    ASSERT_EQ(ASN1_OCTET_STRING_set(oct, crvn_test::from_hex("300302010500").data(), 6), 1);
    // Unpacking must use up the whole string, and one octet is left over here.
    EXPECT_EQ(ASN1_item_unpack(oct, ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY)), nullptr);
    EXPECT_TRUE(raised(ASN1_R_TOO_LONG));
    ASN1_OCTET_STRING_free(oct);

    void *dup = ASN1_item_dup(ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY), inner.get());
    value copy(static_cast<ASN1_VALUE *>(dup), ASN1_ITEM_rptr(ASN1_SEQUENCE_ANY));
    ASSERT_TRUE(copy);
    // The copy has to be a separate object, since both wrappers look after their own pointer.
    EXPECT_NE(copy.get(), inner.get());
    EXPECT_EQ(copy.der(), "3003020105");
}

TEST(ItemTable, LookupByNameAndIndex)
{
    // Pointers are compared, so the lookup must return the very same item and not an equal one.
    EXPECT_EQ(ASN1_ITEM_lookup("ASN1_INTEGER"), ASN1_ITEM_rptr(ASN1_INTEGER));
    EXPECT_EQ(ASN1_ITEM_lookup("DIRECTORYSTRING"), ASN1_ITEM_rptr(DIRECTORYSTRING));
    // Names are matched with regard to case.
    EXPECT_EQ(ASN1_ITEM_lookup("asn1_integer"), nullptr);
    EXPECT_EQ(ASN1_ITEM_lookup(nullptr), nullptr);
    size_t n = 0;
    // Indices run from 0 and a null marks the end. Finding each entry again by its name also shows
    // that no two different items share one.
    while (ASN1_ITEM_get(n) != nullptr) {
        EXPECT_EQ(ASN1_ITEM_lookup(ASN1_ITEM_get(n)->sname), ASN1_ITEM_get(n));
        n++;
    }
    // A lower bound, so adding items to the table does not break the test.
    EXPECT_GE(n, 25u);
}

struct time_case {
    int type;
    const char *text;
    bool valid;
    // Null for invalid cases, and therefore read only after valid has been checked.
    const char *utc; /* YYYY-MM-DD hh:mm:ss */
};

std::string format(const std::tm &tm)
{
    char buf[64];
    // In std::tm years count from 1900 and months from 0, hence the two corrections.
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

TEST(Time, SyntaxAndConversionToUtc)
{
    // Two-digit years from 50 mean 19xx and those below 50 mean 20xx. 2000 is a leap year, while
    // 2001 and 2100 are not. An offset is subtracted to reach UTC: midnight at +0130 is 22:30 the
    // day before. The last offset case would move into the year 10000, which four digits cannot
    // hold. Hour 24 and second 60 are refused.
    const time_case cases[] = {
        {V_ASN1_UTCTIME, "491231235959Z", true, "2049-12-31 23:59:59"},
        {V_ASN1_UTCTIME, "500101000000Z", true, "1950-01-01 00:00:00"},
        {V_ASN1_UTCTIME, "9912312359Z", true, "1999-12-31 23:59:00"},
        {V_ASN1_UTCTIME, "000229120000Z", true, "2000-02-29 12:00:00"},
        {V_ASN1_UTCTIME, "010229120000Z", false, nullptr},
        {V_ASN1_UTCTIME, "000101000000+0130", true, "1999-12-31 22:30:00"},
        {V_ASN1_UTCTIME, "000101000000-0130", true, "2000-01-01 01:30:00"},
        {V_ASN1_UTCTIME, "000101000000", false, nullptr},
        {V_ASN1_UTCTIME, "001301000000Z", false, nullptr},
        {V_ASN1_UTCTIME, "000101240000Z", false, nullptr},
        {V_ASN1_UTCTIME, "000101000060Z", false, nullptr},
        {V_ASN1_UTCTIME, "000101000000Z0", false, nullptr},
        {V_ASN1_GENERALIZEDTIME, "20500101000000Z", true, "2050-01-01 00:00:00"},
        {V_ASN1_GENERALIZEDTIME, "19700101000000.123Z", true, "1970-01-01 00:00:00"},
        {V_ASN1_GENERALIZEDTIME, "2024022912Z", true, "2024-02-29 12:00:00"},
        {V_ASN1_GENERALIZEDTIME, "21000229120000Z", false, nullptr},
        {V_ASN1_GENERALIZEDTIME, "20000101000000.Z", false, nullptr},
        {V_ASN1_GENERALIZEDTIME, "99991231235959Z", true, "9999-12-31 23:59:59"},
        {V_ASN1_GENERALIZEDTIME, "99991231235959-0001", false, nullptr},
        {V_ASN1_OCTET_STRING, "20500101000000Z", false, nullptr},
    };
    for (const time_case &c : cases) {
        // The string is built on the stack around a literal, so it must not be freed or written
        // to; the cast just satisfies the field's type.
        ASN1_STRING s = {(int)std::strlen(c.text), c.type,
                         reinterpret_cast<unsigned char *>(const_cast<char *>(c.text)), 0};
        EXPECT_EQ(ASN1_TIME_check(&s), c.valid ? 1 : 0) << c.text;
        std::tm tm{};
        EXPECT_EQ(ASN1_TIME_to_tm(&s, &tm), c.valid ? 1 : 0) << c.text;
        if (c.valid) {
            EXPECT_EQ(format(tm), c.utc) << c.text;
        }
    }
    crvn_test::drain_errors();
}

TEST(Time, SetChoosesUtcTimeBefore2050)
{
    // The cases cover the edges of UTCTime: 2524607999 is the last second of 2049, and -631152001
    // is one second before 1950.
    const struct {
        int64_t t;
        int type;
        const char *text;
    } cases[] = {
        {0, V_ASN1_UTCTIME, "700101000000Z"},
        {951782400, V_ASN1_UTCTIME, "000229000000Z"},
        {2524607999LL, V_ASN1_UTCTIME, "491231235959Z"},
        {2524608000LL, V_ASN1_GENERALIZEDTIME, "20500101000000Z"},
        {-631152001LL, V_ASN1_GENERALIZEDTIME, "19491231235959Z"},
    };
    for (const auto &c : cases) {
        // A 32-bit time_t would cut these values off and test some other time, so they are skipped
        // there.
        if (sizeof(time_t) < 8 && (c.t > INT32_MAX || c.t < INT32_MIN))
            continue;
        // With a null first argument a new object is returned, which the loop has to free on every
        // pass.
        ASN1_TIME *t = ASN1_TIME_set(nullptr, (time_t)c.t);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(t->data)), c.text);
        EXPECT_EQ(ASN1_TIME_cmp_time_t(t, (time_t)c.t), 0);
        // The result is -1 because the stored time lies one second before the argument.
        EXPECT_EQ(ASN1_TIME_cmp_time_t(t, (time_t)(c.t + 1)), -1);
        ASN1_TIME_free(t);
    }
    // UTCTime covers 1950 to 2049. Asking for that type by name fails outside the range, whereas
    // the general setter above switches to GeneralizedTime.
    EXPECT_EQ(ASN1_UTCTIME_set(nullptr, (time_t)-631152001LL), nullptr) << "1949 has no UTCTime";
    EXPECT_TRUE(raised(ASN1_R_INVALID_TIME_FORMAT));
}

TEST(Time, AdjustCompareAndNormalize)
{
    // The offsets of one day and 3600 seconds are added to time 0, giving 01:00 on 2 January 1970.
    ASN1_TIME *a = ASN1_TIME_adj(nullptr, 0, 1, 3600);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(a->data)), "700102010000Z");
    ASN1_TIME *b = ASN1_TIME_new();
    ASSERT_EQ(ASN1_TIME_set_string(b, "19700101000000Z"), 1);
    // Setting from a string keeps the form of the text, so a four-digit year stays GeneralizedTime
    // even before 2050.
    EXPECT_EQ(b->type, V_ASN1_GENERALIZEDTIME);
    int days = 0, secs = 0;
    // The difference is the second time minus the first. Days and seconds carry the same sign, as
    // the swapped call below shows.
    EXPECT_EQ(ASN1_TIME_diff(&days, &secs, b, a), 1);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(secs, 3600);
    EXPECT_EQ(ASN1_TIME_diff(&days, &secs, a, b), 1);
    EXPECT_EQ(days, -1);
    EXPECT_EQ(secs, -3600);
    // One value is a UTCTime and the other a GeneralizedTime, so the moments have to be compared
    // and not the texts.
    EXPECT_EQ(ASN1_TIME_compare(a, b), 1);
    EXPECT_EQ(ASN1_TIME_compare(b, a), -1);
    EXPECT_EQ(ASN1_TIME_compare(a, a), 0);

    /* RFC 5280 form: UTCTime before 2050, seconds and Z always. */
    EXPECT_EQ(ASN1_TIME_normalize(b), 1);
    EXPECT_EQ(b->type, V_ASN1_UTCTIME);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b->data)), "700101000000Z");
    // Read as a UTCTime the month would be 00, so this is a GeneralizedTime with the hour but no
    // minutes. Both missing parts are filled in as zero and the year is shortened.
    EXPECT_EQ(ASN1_TIME_set_string_X509(b, "2000010100Z"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b->data)), "000101000000Z");
    // The offset takes one hour off, 23:59:59 to 22:59:59, and the year 2099 still needs four
    // digits.
    EXPECT_EQ(ASN1_TIME_set_string_X509(b, "20991231235959+0100"), 1);
    EXPECT_EQ(b->type, V_ASN1_GENERALIZEDTIME);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b->data)), "20991231225959Z");
    EXPECT_EQ(ASN1_TIME_set_string(b, "not a time"), 0);

    // The two-digit year 70 has to be expanded to 1970 in the new object.
    ASN1_GENERALIZEDTIME *g = ASN1_TIME_to_generalizedtime(a, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(g->data)), "19700102010000Z");
    ASN1_GENERALIZEDTIME_free(g);

    /* Times are decoded as plain strings and checked on use. */
    value bad = decode(ASN1_ITEM_rptr(ASN1_TIME), "170d" "3939313333313233353935395a");
    ASSERT_TRUE(bad);
    EXPECT_EQ(ASN1_TIME_check(bad.as<ASN1_TIME>()), 0);
    // An error gives -2, apart from the results -1, 0 and 1. A caller that just tests for a
    // negative result would take it for "earlier".
    EXPECT_EQ(ASN1_TIME_compare(bad.as<ASN1_TIME>(), a), -2);
    crvn_test::drain_errors();
    ASN1_TIME_free(a);
    ASN1_TIME_free(b);
}

TEST(ReasonTexts, AreTheLibrarysOwn)
{
    // The texts have to be loaded before they can be looked up.
    ASSERT_EQ(ERR_load_ASN1_strings(), 1);
    const struct {
        int reason;
        const char *text;
    } cases[] = {
        {ASN1_R_NESTED_TOO_DEEP, "nested too deep"},
        {ASN1_R_HEADER_TOO_LONG, "header too long"},
        {ASN1_R_ILLEGAL_PADDING, "illegal padding"},
        {ASN1_R_ILLEGAL_NULL, "illegal null"},
        {ASN1_R_BUFFER_TOO_SMALL, "buffer too small"},
        {ASN1_R_SECOND_NUMBER_TOO_LARGE, "second number too large"},
    };
    for (const auto &c : cases) {
        const char *t = ERR_reason_error_string(ERR_PACK(ERR_LIB_ASN1, 0, c.reason));
        ASSERT_NE(t, nullptr) << c.reason;
        EXPECT_STREQ(t, c.text);
    }
}

TEST(StreamedString, IsWrittenWithIndefiniteLengthForTheCallerToFill)
{
    ASN1_OCTET_STRING *s = ASN1_OCTET_STRING_new();
    ASSERT_NE(s, nullptr);
    // The flag asks for a string whose contents will be supplied later, so it is set while the
    // string is still empty.
    s->flags |= ASN1_STRING_FLAG_NDEF;
    unsigned char buf[8] = {};
    unsigned char *p = buf;
    // The four octets are a constructed OCTET STRING header with indefinite length, 2480, followed
    // directly by the end marker 0000.
    EXPECT_EQ(ASN1_item_ndef_i2d(reinterpret_cast<ASN1_VALUE *>(s), &p, ASN1_ITEM_rptr(ASN1_OCTET_STRING_NDEF)), 4);
    EXPECT_EQ(crvn_test::to_hex(buf, 4), "24800000");
    // The encoder has pointed data into buf, between header and end marker, so the pointer is good
    // only as long as buf exists.
    EXPECT_EQ(s->data, buf + 2) << "the data is to be streamed in after the header";
    EXPECT_EQ(s->length, 0);
    ASN1_OCTET_STRING_free(s); /* the data is not the string's to free */
}

}  // namespace
