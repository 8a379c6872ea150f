/* The record: copies, comparison, accessors and the library's binary search. */
#include <cstring>

#include "obj_test_util.h"

using namespace obj_test;

// Covers copying, ordering and searching of object records. Records from the built-in table are
// shared, so duplicating one returns the same pointer, while a record parsed from unlisted dotted
// text is allocated and its copy must be freed separately. Comparison looks at length before
// octets. The search cases use a small int array, so the returned address shows which element was
// picked.
TEST(ObjLib, DupCopiesDynamicRecordsOnly)
{
    const ASN1_OBJECT *builtin = OBJ_nid2obj(NID_RSA_SHA256);
    EXPECT_EQ(OBJ_dup(builtin), builtin);
    EXPECT_EQ(OBJ_dup(nullptr), nullptr);

    ASN1_OBJECT *o = OBJ_txt2obj("1.2.3.4.5", 1);
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->flags & ASN1_OBJECT_FLAG_DYNAMIC, 0);
    ASN1_OBJECT *copy = OBJ_dup(o);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, o);
    EXPECT_NE(copy->data, o->data);
    EXPECT_EQ(OBJ_cmp(copy, o), 0);
    // Comparing with the mask itself requires all three bits (1, 4 and 8), not just one of them.
    EXPECT_EQ(copy->flags & 0x0D, 0x0D);
    ASN1_OBJECT_free(o);
    // The source is already freed here, so the copy must own its octets.
    EXPECT_EQ(text_of(copy, 1), "1.2.3.4.5");
    ASN1_OBJECT_free(copy);
    ASN1_OBJECT_free(nullptr);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjLib, CmpOrdersByLengthThenOctets)
{
    const ASN1_OBJECT *sha1 = OBJ_nid2obj(NID_SHA1);     /* 5 octets */
    const ASN1_OBJECT *sha256 = OBJ_nid2obj(NID_SHA256); /* 9 octets */
    const ASN1_OBJECT *sha384 = OBJ_nid2obj(NID_SHA384);
    EXPECT_LT(OBJ_cmp(sha1, sha256), 0);
    EXPECT_GT(OBJ_cmp(sha256, sha1), 0);
    EXPECT_LT(OBJ_cmp(sha256, sha384), 0);
    EXPECT_EQ(OBJ_cmp(sha384, sha384), 0);
    // Two different records without octets compare equal, so 0 does not prove that the NIDs match.
    EXPECT_EQ(OBJ_cmp(OBJ_nid2obj(NID_HMAC), OBJ_nid2obj(NID_HKDF)), 0);
    EXPECT_EQ(OBJ_length(nullptr), 0u);
    EXPECT_EQ(OBJ_get0_data(nullptr), nullptr);
    EXPECT_EQ(OBJ_length(sha256), 9u);
}

namespace {

int cmp_int(const void *a, const void *b)
{
    int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
    // Comparing instead of subtracting avoids signed overflow.
    return x < y ? -1 : x > y;
}

}  // namespace

TEST(ObjLib, BsearchFlags)
{
    const int v[] = {1, 2, 2, 2, 3};
    const int two = 2, four = 4, zero = 0;
    /* The first probe (index 2) already matches; flag 2 walks back to the first equal. */
    EXPECT_EQ(OBJ_bsearch_(&two, v, 5, sizeof(int), cmp_int), &v[2]);
    EXPECT_EQ(OBJ_bsearch_ex_(&two, v, 5, sizeof(int), cmp_int, OBJ_BSEARCH_FIRST_VALUE_ON_MATCH), &v[1]);
    EXPECT_EQ(OBJ_bsearch_(&four, v, 5, sizeof(int), cmp_int), nullptr);
    /* Flag 1 returns the last element compared. */
    EXPECT_EQ(OBJ_bsearch_ex_(&four, v, 5, sizeof(int), cmp_int, OBJ_BSEARCH_VALUE_ON_NOMATCH), &v[4]);
    EXPECT_EQ(OBJ_bsearch_ex_(&zero, v, 5, sizeof(int), cmp_int, OBJ_BSEARCH_VALUE_ON_NOMATCH), &v[0]);
    // With no elements nothing is compared, so the result is null.
    EXPECT_EQ(OBJ_bsearch_(&two, v, 0, sizeof(int), cmp_int), nullptr);
}
