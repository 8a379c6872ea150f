/* Text, bytes and pointers in records; lookup; constructors. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/params.h>

namespace {

// With out null and a size of 0 the getter allocates the result itself, and the caller must
// release it with CRVN_free. The tests reset out to null before each call because a non-null out
// selects the caller-buffer form instead.
TEST(ParamUtf8, AllocatingGetterAlwaysTerminates)
{
    /* A record whose bytes carry no NUL still yields a terminated copy. */
    char raw[3] = {'a', 'b', 'c'};
    CRVN_PARAM p = CRVN_PARAM_construct_utf8_string("s", raw, sizeof(raw));
    char *out = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string(&p, &out, 0), 1);
    EXPECT_STREQ(out, "abc");
    CRVN_free(out);

    /* The copy stops at an embedded NUL. */
    char embedded[] = "ab\0cd";
    // sizeof counts six bytes here: "ab", the embedded NUL, "cd" and the literal's own NUL. The
    // record therefore really extends past the point where the copy ends.
    p = CRVN_PARAM_construct_utf8_string("s", embedded, sizeof(embedded));
    out = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string(&p, &out, 0), 1);
    EXPECT_STREQ(out, "ab");
    CRVN_free(out);

    /* An empty record gives an empty string. */
    char empty[1] = {0};
    // Size 0 with non-null data makes the constructor measure the text plus its terminator, as the
    // data_size of 4 for "abc" in ShapesFollowTheTargetTypes shows. This record therefore spans
    // the single NUL byte.
    p = CRVN_PARAM_construct_utf8_string("s", empty, 0);
    out = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string(&p, &out, 0), 1);
    EXPECT_STREQ(out, "");
    CRVN_free(out);
}

TEST(ParamUtf8, CallerBufferMustHoldTheTerminator)
{
    char raw[3] = {'x', 'y', 'z'};
    CRVN_PARAM p = CRVN_PARAM_construct_utf8_string("s", raw, sizeof(raw));
    char buf[8];
    // The '#' fill makes a write by the refused call below visible.
    std::memset(buf, '#', sizeof(buf));
    char *out = buf;
    // Three characters need four bytes once terminated, so a size of 3 is refused with the buffer
    // untouched and 4 is just enough.
    EXPECT_EQ(CRVN_PARAM_get_utf8_string(&p, &out, 3), 0);
    EXPECT_EQ(buf[0], '#');
    ASSERT_EQ(CRVN_PARAM_get_utf8_string(&p, &out, 4), 1);
    EXPECT_EQ(out, buf);
    EXPECT_STREQ(buf, "xyz");

    /* Wrong type, missing data, NULL output. */
    CRVN_PARAM octets = CRVN_PARAM_construct_octet_string("o", raw, sizeof(raw));
    // The buffer is valid and large enough, so only the record type can make this call fail.
    EXPECT_EQ(CRVN_PARAM_get_utf8_string(&octets, &out, sizeof(buf)), 0);
    CRVN_PARAM nodata = CRVN_PARAM_construct_utf8_string("s", nullptr, 4);
    EXPECT_EQ(CRVN_PARAM_get_utf8_string(&nodata, &out, sizeof(buf)), 0);
    EXPECT_EQ(CRVN_PARAM_get_utf8_string(&p, nullptr, sizeof(buf)), 0);
}

TEST(ParamUtf8, SetterNeedsRoomForTheTerminator)
{
    char buf[5];
    CRVN_PARAM p = CRVN_PARAM_construct_utf8_string("s", buf, 5);
    // "hello" needs 6 bytes and the record offers 5. The refused call still stores the needed size
    // in return_size, so a caller can enlarge the buffer and retry.
    EXPECT_EQ(CRVN_PARAM_set_utf8_string(&p, "hello"), 0);
    EXPECT_EQ(p.return_size, 6u);
    ASSERT_EQ(CRVN_PARAM_set_utf8_string(&p, "hell"), 1);
    EXPECT_EQ(p.return_size, 5u);
    EXPECT_STREQ(buf, "hell");

    // A record with null data is a size query: the setter succeeds, writes no text and reports 6,
    // the same figure the refused call gave.
    CRVN_PARAM query = CRVN_PARAM_construct_utf8_string("s", nullptr, 0);
    EXPECT_EQ(CRVN_PARAM_set_utf8_string(&query, "hello"), 1);
    EXPECT_EQ(query.return_size, 6u);

    // return_size held 5 from the last success, so reading 0 shows that a null value clears it as
    // well as failing.
    EXPECT_EQ(CRVN_PARAM_set_utf8_string(&p, nullptr), 0);
    EXPECT_EQ(p.return_size, 0u);
    char obuf[8];
    // Eight bytes are ample for "a", which leaves the octet type as the reason for the failure.
    CRVN_PARAM octets = CRVN_PARAM_construct_octet_string("o", obuf, sizeof(obuf));
    EXPECT_EQ(CRVN_PARAM_set_utf8_string(&octets, "a"), 0);
}

TEST(ParamOctets, GetterQueriesCopiesAndAllocates)
{
    unsigned char raw[] = {1, 2, 3};
    CRVN_PARAM p = CRVN_PARAM_construct_octet_string("o", raw, sizeof(raw));
    size_t used = 0;
    // A null output with a non-null length pointer asks only for the size.
    EXPECT_EQ(CRVN_PARAM_get_octet_string(&p, nullptr, 0, &used), 1);
    EXPECT_EQ(used, 3u);

    unsigned char buf[3] = {0};
    void *out = buf;
    // Octets carry no terminator, so the exact length of 3 is enough, where text of that length
    // would need 4.
    EXPECT_EQ(CRVN_PARAM_get_octet_string(&p, &out, 2, &used), 0);
    ASSERT_EQ(CRVN_PARAM_get_octet_string(&p, &out, 3, &used), 1);
    EXPECT_EQ(std::memcmp(buf, raw, 3), 0);

    // As with text, a null out and size 0 request an allocation that the caller frees. The length
    // pointer is optional in this form.
    out = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_octet_string(&p, &out, 0, nullptr), 1);
    EXPECT_EQ(std::memcmp(out, raw, 3), 0);
    CRVN_free(out);

    /* Empty: an allocation of one byte, length 0. */
    CRVN_PARAM empty = CRVN_PARAM_construct_octet_string("o", raw, 0);
    out = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_octet_string(&empty, &out, 0, &used), 1);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(used, 0u);
    CRVN_free(out);

    /* No data: the length is still reported, but the call fails. */
    CRVN_PARAM nodata = CRVN_PARAM_construct_octet_string("o", nullptr, 7);
    // Clearing used first proves that the 7 comes from the failing call and is not left over.
    used = 0;
    EXPECT_EQ(CRVN_PARAM_get_octet_string(&nodata, nullptr, 0, &used), 0);
    EXPECT_EQ(used, 7u);
    // With neither an output nor a length pointer there is nothing to deliver, so even a valid
    // record fails.
    EXPECT_EQ(CRVN_PARAM_get_octet_string(&p, nullptr, 0, nullptr), 0);
}

TEST(ParamOctets, SetterChecksTypeAndRoom)
{
    unsigned char buf[4];
    CRVN_PARAM p = CRVN_PARAM_construct_octet_string("o", buf, sizeof(buf));
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    // Five bytes do not fit in four, yet return_size reports the 5 that would be needed, as in the
    // text setter.
    EXPECT_EQ(CRVN_PARAM_set_octet_string(&p, five, 5), 0);
    EXPECT_EQ(p.return_size, 5u);
    ASSERT_EQ(CRVN_PARAM_set_octet_string(&p, five, 4), 1);
    EXPECT_EQ(std::memcmp(buf, five, 4), 0);
    // A null value is refused even with length 0, and return_size drops from 4 to 0.
    EXPECT_EQ(CRVN_PARAM_set_octet_string(&p, nullptr, 0), 0);
    EXPECT_EQ(p.return_size, 0u);
}

TEST(ParamPointers, SetAndGetBothForms)
{
    const char *text = "pointed-at";
    char *holder = nullptr;
    // The record's data is the address of holder, not text. Setting stores a pointer there, so
    // text must outlive every use of the record.
    CRVN_PARAM p = CRVN_PARAM_construct_utf8_ptr("u", &holder, 0);
    ASSERT_EQ(CRVN_PARAM_set_utf8_ptr(&p, text), 1);
    // The reported size includes the terminator: 10 characters give 11.
    EXPECT_EQ(p.return_size, std::strlen(text) + 1);
    const char *got = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_ptr(&p, &got), 1);
    // Comparing addresses, not contents, shows that the pointer form makes no copy.
    EXPECT_EQ(got, text);
    got = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string_ptr(&p, &got), 1);
    EXPECT_EQ(got, text);
    // Storing a null pointer is legal here and reports size 0, unlike CRVN_PARAM_set_utf8_string,
    // which fails on a null value.
    EXPECT_EQ(CRVN_PARAM_set_utf8_ptr(&p, nullptr), 1);
    EXPECT_EQ(p.return_size, 0u);

    /* In-place text answers only the _string_ptr form. */
    char inplace[] = "here";
    CRVN_PARAM s = CRVN_PARAM_construct_utf8_string("s", inplace, 0);
    EXPECT_EQ(CRVN_PARAM_get_utf8_ptr(&s, &got), 0);
    ASSERT_EQ(CRVN_PARAM_get_utf8_string_ptr(&s, &got), 1);
    EXPECT_EQ(got, inplace);
    EXPECT_EQ(CRVN_PARAM_set_utf8_ptr(&s, "x"), 0);

    unsigned char bytes[6] = {9};
    void *vholder = nullptr;
    CRVN_PARAM o = CRVN_PARAM_construct_octet_ptr("o", &vholder, 0);
    ASSERT_EQ(CRVN_PARAM_set_octet_ptr(&o, bytes, 6), 1);
    EXPECT_EQ(o.return_size, 6u);
    EXPECT_EQ(vholder, bytes);
    const void *vgot = nullptr;
    size_t used = 0;
    // The record was built with data_size 0 and the setter reported its length in return_size. The
    // test carries the 6 over to data_size before reading the record back.
    o.data_size = 6;
    ASSERT_EQ(CRVN_PARAM_get_octet_ptr(&o, &vgot, &used), 1);
    EXPECT_EQ(vgot, bytes);
    EXPECT_EQ(used, 6u);
    CRVN_PARAM ob = CRVN_PARAM_construct_octet_string("o", bytes, 6);
    ASSERT_EQ(CRVN_PARAM_get_octet_string_ptr(&ob, &vgot, &used), 1);
    EXPECT_EQ(vgot, bytes);
    EXPECT_EQ(CRVN_PARAM_get_octet_ptr(&ob, &vgot, &used), 0);
    // The octet record just answered its own _string_ptr getter, so this failure comes from asking
    // for the wrong type.
    EXPECT_EQ(CRVN_PARAM_get_utf8_string_ptr(&ob, &got), 0);

    /* A size query stores nothing. */
    CRVN_PARAM q = CRVN_PARAM_construct_octet_ptr("o", nullptr, 0);
    EXPECT_EQ(CRVN_PARAM_set_octet_ptr(&q, bytes, 3), 1);
    EXPECT_EQ(q.return_size, 3u);
}

TEST(ParamLocate, FirstExactMatch)
{
    int a = 1, b = 2, c = 3;
    // "Key" differs from "key" only in case, and "key" appears twice, so one array covers both
    // exact matching and duplicates. No count is passed to the lookup; the end record marks where
    // the array stops.
    CRVN_PARAM params[] = {CRVN_PARAM_construct_int("Key", &a), CRVN_PARAM_construct_int("key", &b),
                           CRVN_PARAM_construct_int("key", &c), CRVN_PARAM_construct_end()};
    // The match is the second record: "Key" is passed over and the later duplicate is never
    // reached.
    EXPECT_EQ(CRVN_PARAM_locate(params, "key"), &params[1]);
    EXPECT_EQ(CRVN_PARAM_locate(params, "Key"), &params[0]);
    EXPECT_EQ(CRVN_PARAM_locate(params, "KEY"), nullptr);
    EXPECT_EQ(CRVN_PARAM_locate(params, "ke"), nullptr);
    EXPECT_EQ(CRVN_PARAM_locate(nullptr, "key"), nullptr);
    EXPECT_EQ(CRVN_PARAM_locate(params, nullptr), nullptr);
    EXPECT_EQ(CRVN_PARAM_locate_const(params, "key"), &params[1]);
}

TEST(ParamLocate, ModifiedTracksSetters)
{
    int a = 0;
    char s[8];
    CRVN_PARAM params[] = {CRVN_PARAM_construct_int("a", &a), CRVN_PARAM_construct_utf8_string("s", s, sizeof(s)),
                           CRVN_PARAM_construct_end()};
    // A fresh record holds CRVN_PARAM_NOT_SET in return_size, which reads as unmodified until a
    // setter stores a size.
    EXPECT_FALSE(CRVN_PARAM_modified(&params[0]));
    EXPECT_FALSE(CRVN_PARAM_modified(nullptr));
    ASSERT_EQ(CRVN_PARAM_set_int(&params[0], 4), 1);
    ASSERT_EQ(CRVN_PARAM_set_utf8_string(&params[1], "x"), 1);
    EXPECT_TRUE(CRVN_PARAM_modified(&params[0]));
    EXPECT_TRUE(CRVN_PARAM_modified(&params[1]));
    CRVN_PARAM_set_all_unmodified(params);
    EXPECT_FALSE(CRVN_PARAM_modified(&params[0]));
    EXPECT_FALSE(CRVN_PARAM_modified(&params[1]));
}

TEST(ParamConstruct, ShapesFollowTheTargetTypes)
{
    // These variables stay uninitialised because only their addresses are used.
    long l;
    unsigned long ul;
    size_t z;
    time_t t;
    double d;
    struct {
        CRVN_PARAM p;
        unsigned int type;
        size_t size;
    } cases[] = {
        {CRVN_PARAM_construct_long("l", &l), CRVN_PARAM_TYPE_INT, sizeof(long)},
        {CRVN_PARAM_construct_ulong("u", &ul), CRVN_PARAM_TYPE_UINT, sizeof(unsigned long)},
        {CRVN_PARAM_construct_size_t("z", &z), CRVN_PARAM_TYPE_UINT, sizeof(size_t)},
        {CRVN_PARAM_construct_time_t("t", &t), CRVN_PARAM_TYPE_INT, sizeof(time_t)},
        {CRVN_PARAM_construct_double("d", &d), CRVN_PARAM_TYPE_REAL, 8},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.p.data_type, c.type) << c.p.key;
        EXPECT_EQ(c.p.data_size, c.size) << c.p.key;
        // A new record must not look as if a setter had already filled it.
        EXPECT_EQ(c.p.return_size, CRVN_PARAM_NOT_SET) << c.p.key;
    }
#if defined(_WIN32)
    EXPECT_EQ(sizeof(long), 4u);
    EXPECT_EQ(sizeof(size_t), 4u);
#endif
    char text[] = "abc";
    EXPECT_EQ(CRVN_PARAM_construct_utf8_string("s", text, 0).data_size, 4u);
    EXPECT_EQ(CRVN_PARAM_construct_utf8_string("s", nullptr, 0).data_size, 0u);
    // The end record has a null key and a return_size of 0, not CRVN_PARAM_NOT_SET like the other
    // constructors' records.
    CRVN_PARAM end = CRVN_PARAM_construct_end();
    EXPECT_EQ(end.key, nullptr);
    EXPECT_EQ(end.data_type, 0u);
    EXPECT_EQ(end.return_size, 0u);
}

}  // namespace
