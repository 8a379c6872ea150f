/* The parameter builder: layout, values, reuse, errors, build-or-set. */
#include <climits>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include <corvane/err.h>

#include "internal/params.h"
#include "testutil/testutil.h"

namespace {

// Releases a builder when its unique_ptr goes out of scope, so a fatal ASSERT that returns early
// from a test still frees it.
struct bld_deleter {
    void operator()(CRVN_PARAM_BLD *b) const { CRVN_PARAM_BLD_free(b); }
};
// Arrays returned by CRVN_PARAM_BLD_to_param go back through the builder's own free function, not
// delete, which is what unique_ptr would use by default.
struct params_deleter {
    void operator()(CRVN_PARAM *p) const { CRVN_PARAM_BLD_free_params(p); }
};
using bld_ptr = std::unique_ptr<CRVN_PARAM_BLD, bld_deleter>;
using params_ptr = std::unique_ptr<CRVN_PARAM, params_deleter>;

// Steps from record to record until the key is null and returns that terminator. The pointer must
// not be null and the array must be terminated, or the walk reads past its end. For an empty array
// the first record is itself the terminator. The reference points into the array, so it is valid
// only while the array lives.
const CRVN_PARAM &end_of(const CRVN_PARAM *p)
{
    while (p->key != nullptr)
        p++;
    return *p;
}

// Pushes one value of each type, builds the array, then checks the record layout, the terminator
// and the values read back by key. The numbers are mostly extremes such as LONG_MIN and
// UINT64_MAX, so a lost sign or a narrowed width would change what comes back.
TEST(ParamBuild, EveryTypeRoundTrips)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    ASSERT_TRUE(bld);
    char ptr_text[] = "elsewhere";
    unsigned char ptr_bytes[3] = {7, 8, 9};
    const unsigned char octets[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld.get(), "int", -1), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_uint(bld.get(), "uint", 0xFFFFFFFFu), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_long(bld.get(), "long", LONG_MIN), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_ulong(bld.get(), "ulong", ULONG_MAX), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_int32(bld.get(), "int32", INT32_MIN), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_uint32(bld.get(), "uint32", 77), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_int64(bld.get(), "int64", INT64_MIN), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_uint64(bld.get(), "uint64", UINT64_MAX), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_size_t(bld.get(), "size_t", SIZE_MAX), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_time_t(bld.get(), "time_t", static_cast<time_t>(-5)), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_double(bld.get(), "double", 2.75), 1);
    // A size of 0 asks the builder to measure the text itself. The measured size counts the NUL,
    // so the nine characters here give a data_size of 10 further down.
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld.get(), "utf8", "some text", 0), 1);
    // The two pointer types store the caller's address instead of a copy, so ptr_text and
    // ptr_bytes must stay alive as long as the built array is read.
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_ptr(bld.get(), "utf8ptr", ptr_text, 0), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_octet_string(bld.get(), "octets", octets, sizeof(octets)), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_octet_ptr(bld.get(), "octetptr", ptr_bytes, sizeof(ptr_bytes)), 1);
    params_ptr params(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(params);
    const CRVN_PARAM *p = params.get();

    static const char *const order[] = {"int",    "uint",   "long",   "ulong",  "int32",
                                        "uint32", "int64",  "uint64", "size_t", "time_t",
                                        "double", "utf8",   "utf8ptr", "octets", "octetptr"};
    // Records come out in push order, with return_size still marked as not set. The modulo check
    // requires each data pointer to be aligned to 8 bytes.
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); i++) {
        EXPECT_STREQ(p[i].key, order[i]);
        EXPECT_EQ(p[i].return_size, CRVN_PARAM_NOT_SET);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p[i].data) % 8, 0u) << order[i];
    }
    const CRVN_PARAM &end = end_of(p);
    // Fifteen pushes fill indexes 0 to 14, so the terminator has to be at index 15.
    EXPECT_EQ(&end, p + 15);
    // The terminator has its own type for built arrays. Its data and size fields describe the
    // secure block, and they stay null and 0 here because no secure value was pushed.
    EXPECT_EQ(end.data_type, static_cast<unsigned int>(CRVN_PARAM_TYPE_ALLOCATED_END));
    EXPECT_EQ(end.data, nullptr);
    EXPECT_EQ(end.data_size, 0u);
    EXPECT_EQ(end.return_size, 0u);

    int i = 0;
    unsigned int u = 0;
    long l = 0;
    unsigned long ul = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    size_t z = 0;
    time_t t = 0;
    double d = 0;
    // The && compares the value only after the getter reports success, so a failed lookup or
    // conversion is not hidden by the initial zero.
    EXPECT_TRUE(CRVN_PARAM_get_int(CRVN_PARAM_locate_const(p, "int"), &i) && i == -1);
    EXPECT_TRUE(CRVN_PARAM_get_uint(CRVN_PARAM_locate_const(p, "uint"), &u) && u == 0xFFFFFFFFu);
    EXPECT_TRUE(CRVN_PARAM_get_long(CRVN_PARAM_locate_const(p, "long"), &l) && l == LONG_MIN);
    EXPECT_TRUE(CRVN_PARAM_get_ulong(CRVN_PARAM_locate_const(p, "ulong"), &ul) && ul == ULONG_MAX);
    EXPECT_TRUE(CRVN_PARAM_get_int32(CRVN_PARAM_locate_const(p, "int32"), &i32) && i32 == INT32_MIN);
    EXPECT_TRUE(CRVN_PARAM_get_uint32(CRVN_PARAM_locate_const(p, "uint32"), &u32) && u32 == 77);
    EXPECT_TRUE(CRVN_PARAM_get_int64(CRVN_PARAM_locate_const(p, "int64"), &i64) && i64 == INT64_MIN);
    EXPECT_TRUE(CRVN_PARAM_get_uint64(CRVN_PARAM_locate_const(p, "uint64"), &u64) && u64 == UINT64_MAX);
    EXPECT_TRUE(CRVN_PARAM_get_size_t(CRVN_PARAM_locate_const(p, "size_t"), &z) && z == SIZE_MAX);
    EXPECT_TRUE(CRVN_PARAM_get_time_t(CRVN_PARAM_locate_const(p, "time_t"), &t) && t == -5);
    EXPECT_TRUE(CRVN_PARAM_get_double(CRVN_PARAM_locate_const(p, "double"), &d) && d == 2.75);

    /* Native widths of the target. */
    EXPECT_EQ(CRVN_PARAM_locate_const(p, "long")->data_size, sizeof(long));
    EXPECT_EQ(CRVN_PARAM_locate_const(p, "size_t")->data_size, sizeof(size_t));
    EXPECT_EQ(CRVN_PARAM_locate_const(p, "time_t")->data_size, sizeof(time_t));
    // The int entry is checked against a literal 4, unlike long, size_t and time_t, whose sizes
    // follow the target.
    EXPECT_EQ(CRVN_PARAM_locate_const(p, "int")->data_size, 4u);

    const CRVN_PARAM *s = CRVN_PARAM_locate_const(p, "utf8");
    EXPECT_EQ(s->data_size, 10u);
    EXPECT_STREQ(static_cast<const char *>(s->data), "some text");
    const char *sp = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_ptr(CRVN_PARAM_locate_const(p, "utf8ptr"), &sp), 1);
    // EXPECT_EQ on two char pointers compares addresses, which is the point here: the getter must
    // return the caller's own buffer, not equal text elsewhere.
    EXPECT_EQ(sp, ptr_text);
    EXPECT_EQ(CRVN_PARAM_locate_const(p, "utf8ptr")->data_size, 10u);
    const CRVN_PARAM *o = CRVN_PARAM_locate_const(p, "octets");
    // Octet strings keep exactly the size given, five bytes here, with no terminator counted. The
    // size is asserted first so that memcmp compares the right length.
    ASSERT_EQ(o->data_size, sizeof(octets));
    EXPECT_EQ(std::memcmp(o->data, octets, sizeof(octets)), 0);
    const void *op = nullptr;
    size_t used = 0;
    ASSERT_EQ(CRVN_PARAM_get_octet_ptr(CRVN_PARAM_locate_const(p, "octetptr"), &op, &used), 1);
    EXPECT_EQ(op, ptr_bytes);
    EXPECT_EQ(used, 3u);
}

/* Values sit inline after the records, each in whole 8-byte blocks, in push order. */
TEST(ParamBuild, ValuesArePackedInBlocksAfterTheRecords)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    const unsigned char nine[9] = {0};
    ASSERT_EQ(CRVN_PARAM_BLD_push_int32(bld.get(), "a", 1), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_octet_string(bld.get(), "b", nine, 9), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_double(bld.get(), "c", 1.0), 1);
    // Null data is accepted when the size is 0. The entry still gets a record and, as checked
    // below, a data pointer.
    ASSERT_EQ(CRVN_PARAM_BLD_push_octet_string(bld.get(), "d", nullptr, 0), 1);
    params_ptr params(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(params);
    const auto *base = reinterpret_cast<const unsigned char *>(params.get());
    // Four pushed entries and the terminator make five records, and their total size is rounded up
    // to a multiple of 8. A total of 200 stays 200, while 196 would become 200.
    const size_t records = (5 * sizeof(CRVN_PARAM) + 7) / 8 * 8;
    const CRVN_PARAM *p = params.get();
    EXPECT_EQ(static_cast<const unsigned char *>(p[0].data), base + records);
    // The four-byte integer before this value uses a whole 8-byte block, so the second value
    // starts at offset 8.
    EXPECT_EQ(static_cast<const unsigned char *>(p[1].data), base + records + 8);
    // Nine bytes need two blocks, so the third value starts at 8 + 16 = 24.
    EXPECT_EQ(static_cast<const unsigned char *>(p[2].data), base + records + 24);
    // The double fills one block, which puts the empty value at 24 + 8 = 32, directly after the
    // last stored byte.
    EXPECT_EQ(static_cast<const unsigned char *>(p[3].data), base + records + 32);
    EXPECT_EQ(p[3].data_size, 0u);
}

// Covers explicit text sizes that disagree with the real length, and null text. The recorded size
// is the caller's, while the stored copy is bounded by the text and followed by zeros.
TEST(ParamBuild, TextIsAlwaysTerminatedAndNeverOverRead)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    /* A size that leaves the NUL out, and one larger than the text. */
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld.get(), "short", "abcdefgh", 8), 1);
    // The source has only three bytes including its NUL, so copying 20 would read beyond the
    // literal. The rest of the stored value must be zero instead.
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld.get(), "long", "ab", 20), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld.get(), "null", nullptr, 0), 1);
    params_ptr params(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(params);
    const CRVN_PARAM *s = CRVN_PARAM_locate_const(params.get(), "short");
    EXPECT_EQ(s->data_size, 8u);
    // Index 8 lies one past data_size. Eight characters fill a block exactly, so the NUL needs
    // room in a further block. Without it, this byte would be the 'a' of the next value.
    EXPECT_EQ(static_cast<const char *>(s->data)[8], '\0');
    const char *sp = nullptr;
    ASSERT_EQ(CRVN_PARAM_get_utf8_string_ptr(s, &sp), 1);
    EXPECT_STREQ(sp, "abcdefgh");
    const CRVN_PARAM *l = CRVN_PARAM_locate_const(params.get(), "long");
    EXPECT_EQ(l->data_size, 20u);
    // A string comparison would stop at the first NUL, so memcmp is used to cover the zero padding
    // as well.
    EXPECT_EQ(std::memcmp(l->data, "ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20), 0);
    // Null text has size 0 with no NUL counted, unlike real text pushed with size 0.
    EXPECT_EQ(CRVN_PARAM_locate_const(params.get(), "null")->data_size, 0u);
}

// Building hands over the pending entries, so the same builder can start again from nothing.
// Earlier arrays stay alive alongside later ones here.
TEST(ParamBuild, BuilderEmptiesAndIsReusable)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld.get(), "x", 1), 1);
    params_ptr first(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(first);
    // A second build with no push in between yields an array that holds just the terminator, not a
    // null pointer.
    params_ptr empty(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->key, nullptr);
    EXPECT_EQ(empty->data_type, static_cast<unsigned int>(CRVN_PARAM_TYPE_ALLOCATED_END));
    /* Many entries grow the pending list. */
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld.get(), "y", i), 1);
    params_ptr many(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(many);
    int v = 0;
    // All hundred entries share the key "y", because pushes do not reject duplicates. Index 99
    // picks the last one directly, which a lookup by name could not single out.
    ASSERT_EQ(CRVN_PARAM_get_int(&many.get()[99], &v), 1);
    EXPECT_EQ(v, 99);
    EXPECT_EQ(end_of(many.get()).data_type, static_cast<unsigned int>(CRVN_PARAM_TYPE_ALLOCATED_END));
    // Both free functions accept null.
    CRVN_PARAM_BLD_free(nullptr);
    CRVN_PARAM_BLD_free_params(nullptr);
}

TEST(ParamBuild, RefusesNegativeSizesAndMissingArguments)
{
    // Errors left from earlier would upset the exact counts below, so the queue is emptied first.
    crvn_test::drain_errors();
    bld_ptr bld(CRVN_PARAM_BLD_new());
    EXPECT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld.get(), "k", "abc", -1), 0);
    // Null data comes with a negative size here. The expected reason is the size, so the null
    // pointer must not be reported in its place.
    EXPECT_EQ(CRVN_PARAM_BLD_push_utf8_ptr(bld.get(), "k", nullptr, -1), 0);
    EXPECT_EQ(CRVN_PARAM_BLD_push_octet_string(bld.get(), "k", "abc", -1), 0);
    EXPECT_EQ(CRVN_PARAM_BLD_push_octet_ptr(bld.get(), "k", nullptr, -5), 0);
    auto errors = crvn_test::drain_errors();
    // Each refused push raises exactly one error, and a negative size is reported as a string that
    // is too long.
    ASSERT_EQ(errors.size(), 4u);
    for (unsigned long e : errors) {
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
        EXPECT_EQ(ERR_GET_REASON(e), CRYPTO_R_STRING_TOO_LONG);
    }
    EXPECT_EQ(CRVN_PARAM_BLD_push_int(nullptr, "k", 1), 0);
    EXPECT_EQ(CRVN_PARAM_BLD_push_int(bld.get(), nullptr, 1), 0);
    EXPECT_EQ(CRVN_PARAM_BLD_to_param(nullptr), nullptr);
    errors = crvn_test::drain_errors();
    // A null builder, a null key and a build from a null builder each add one error to the emptied
    // queue.
    ASSERT_EQ(errors.size(), 3u);
    for (unsigned long e : errors)
        EXPECT_EQ(ERR_GET_REASON(e), ERR_R_PASSED_NULL_PARAMETER);
    /* Refused pushes leave nothing behind. */
    params_ptr params(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(params);
    EXPECT_EQ(params->key, nullptr);
}

// Entries pushed with the secure flag are stored in one separate block that the terminator
// describes, while ordinary entries keep their inline storage. The records themselves stay in push
// order.
TEST(ParamBuild, SecureEntriesGoToOneSecureBlock)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    const unsigned char secret[20] = {0xA5};
    ASSERT_EQ(corvane::param_bld_push_bytes(bld.get(), "priv", CRVN_PARAM_TYPE_OCTET_STRING, secret, 20, true), 1);
    // An ordinary value between the two secure ones shows that it takes no space in the secure
    // block.
    ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld.get(), "bits", 256), 1);
    ASSERT_EQ(corvane::param_bld_push_bytes(bld.get(), "seed", CRVN_PARAM_TYPE_OCTET_STRING, secret, 3, true), 1);
    params_ptr params(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(params);
    const CRVN_PARAM &end = end_of(params.get());
    EXPECT_EQ(end.data_type, static_cast<unsigned int>(CRVN_PARAM_TYPE_ALLOCATED_END));
    ASSERT_NE(end.data, nullptr);
    // Twenty bytes round up to three blocks and three bytes to one, so the secure block is 8 * 4 =
    // 32 bytes.
    EXPECT_EQ(end.data_size, 8u * (3 + 1));
    const CRVN_PARAM *priv = CRVN_PARAM_locate_const(params.get(), "priv");
    const CRVN_PARAM *seed = CRVN_PARAM_locate_const(params.get(), "seed");
    EXPECT_EQ(priv->data, end.data);
    // The second secure value follows the 24 bytes reserved for the first, not the 20 bytes in
    // use.
    EXPECT_EQ(static_cast<const unsigned char *>(seed->data), static_cast<const unsigned char *>(end.data) + 24);
    EXPECT_EQ(std::memcmp(priv->data, secret, 20), 0);
    int bits = 0;
    ASSERT_EQ(CRVN_PARAM_get_int(CRVN_PARAM_locate_const(params.get(), "bits"), &bits), 1);
    EXPECT_EQ(bits, 256);
    /* Only text and bytes take the internal push. */
    EXPECT_EQ(corvane::param_bld_push_bytes(bld.get(), "x", CRVN_PARAM_TYPE_INT, secret, 4, true), 0);
    // Clears what the refused push may have queued, so it cannot reach a later count.
    crvn_test::drain_errors();
}

// The same helpers serve two callers: given a builder they push a new entry, and given a null
// builder they look the key up in the array and set it.
TEST(ParamBuildSet, PushesWithABuilderSetsWithAnArray)
{
    bld_ptr bld(CRVN_PARAM_BLD_new());
    const unsigned char bytes[2] = {0xDE, 0xAD};
    ASSERT_EQ(crvn_param_build_set_int(bld.get(), nullptr, "i", 5), 1);
    ASSERT_EQ(crvn_param_build_set_long(bld.get(), nullptr, "l", -6), 1);
    ASSERT_EQ(crvn_param_build_set_utf8_string(bld.get(), nullptr, "s", "txt"), 1);
    ASSERT_EQ(crvn_param_build_set_octet_string(bld.get(), nullptr, "o", bytes, 2), 1);
    params_ptr built(CRVN_PARAM_BLD_to_param(bld.get()));
    ASSERT_TRUE(built);
    EXPECT_STREQ(built.get()[3].key, "o");

    int i = 0;
    long l = 0;
    char s[8] = {0};
    unsigned char o[4] = {0};
    // These records point at the locals above, so a successful set writes straight into i, l, s
    // and o.
    CRVN_PARAM request[] = {CRVN_PARAM_construct_int("i", &i), CRVN_PARAM_construct_long("l", &l),
                            CRVN_PARAM_construct_utf8_string("s", s, sizeof(s)),
                            CRVN_PARAM_construct_octet_string("o", o, sizeof(o)), CRVN_PARAM_construct_end()};
    ASSERT_EQ(crvn_param_build_set_int(nullptr, request, "i", 5), 1);
    ASSERT_EQ(crvn_param_build_set_long(nullptr, request, "l", -6), 1);
    ASSERT_EQ(crvn_param_build_set_utf8_string(nullptr, request, "s", "txt"), 1);
    ASSERT_EQ(crvn_param_build_set_octet_string(nullptr, request, "o", bytes, 2), 1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(l, -6);
    EXPECT_STREQ(s, "txt");
    // The buffer has room for four bytes, but return_size reports the two that were stored.
    EXPECT_EQ(request[3].return_size, 2u);
    /* Absent keys are fine; a value that does not fit is not. */
    EXPECT_EQ(crvn_param_build_set_int(nullptr, request, "absent", 1), 1);
    // The text has 12 characters and the buffer behind "s" has 8 bytes, so the set is refused.
    EXPECT_EQ(crvn_param_build_set_utf8_string(nullptr, request, "s", "far too long"), 0);
}

}  // namespace
