/* Signature algorithms to digest and key, and back. */
#include "obj_test_util.h"

using namespace obj_test;

// Maps signature algorithms to their digest and key algorithms and back again. The first test
// scans the built-in NID range and reverses each row that has a digest, the second pins single
// rows, and the third adds triples at run time. Added triples are state shared by the whole
// process, so that test removes them with OBJ_sigid_free.
TEST(ObjXref, BuiltinTriplesBothWays)
{
    int count = 0, with_digest = 0;
    for (int sig = 0; sig < 1234; sig++) {
        int d = -1, k = -1;
        if (!OBJ_find_sigid_algs(sig, &d, &k))
            continue;
        count++;
        EXPECT_NE(k, 0) << sig;
        if (d == 0)
            continue;
        with_digest++;
        int back = 0;
        EXPECT_EQ(OBJ_find_sigid_by_algs(&back, d, k), 1) << sig;
        EXPECT_EQ(back, sig);
    }
    EXPECT_EQ(count, 49);
    // The five remaining rows have no digest and so cannot be found from the pair.
    EXPECT_EQ(with_digest, 44);
}

TEST(ObjXref, KnownRows)
{
    int d = 0, k = 0, s = 0;
    ASSERT_EQ(OBJ_find_sigid_algs(NID_RSA_SHA256, &d, &k), 1);
    EXPECT_EQ(d, NID_SHA256);
    EXPECT_EQ(k, NID_rsaEncryption);
    ASSERT_EQ(OBJ_find_sigid_algs(NID_RSASSA_PSS, &d, &k), 1);
    EXPECT_EQ(d, NID_undef);
    EXPECT_EQ(k, NID_RSASSA_PSS);
    ASSERT_EQ(OBJ_find_sigid_by_algs(&s, NID_SHA384, NID_id_ecPublicKey), 1);
    EXPECT_EQ(s, NID_ecdsa_with_SHA384);
    ASSERT_EQ(OBJ_find_sigid_by_algs(&s, NID_SM3, NID_SM2), 1);
    EXPECT_EQ(s, NID_SM2_SM3);
    /* Rows without a digest are not in the reverse view. */
    EXPECT_EQ(OBJ_find_sigid_by_algs(&s, NID_undef, NID_ED25519), 0);
    EXPECT_EQ(OBJ_find_sigid_algs(NID_SHA256, &d, &k), 0);
    // Either output may be null; the call then only tells whether a row exists.
    EXPECT_EQ(OBJ_find_sigid_algs(NID_RSA_SHA1, nullptr, nullptr), 1);
    EXPECT_EQ(OBJ_find_sigid_by_algs(nullptr, NID_SHA1, NID_rsaEncryption), 1);
}

TEST(ObjXref, AddedTriplesComeFirstAndGoAway)
{
    int d = 0, k = 0, s = 0;
    ASSERT_EQ(OBJ_add_sigid(5000, 5001, 5002), 1);
    // The smaller number is added second, so lookups must not depend on the order of addition.
    ASSERT_EQ(OBJ_add_sigid(4000, 4001, 4002), 1);
    /* An addition shadows a built-in row. */
    ASSERT_EQ(OBJ_add_sigid(NID_RSA_SHA256, NID_SHA3_256, NID_RSA), 1);
    EXPECT_EQ(OBJ_find_sigid_algs(5000, &d, &k), 1);
    EXPECT_EQ(d, 5001);
    EXPECT_EQ(k, 5002);
    EXPECT_EQ(OBJ_find_sigid_by_algs(&s, 4001, 4002), 1);
    EXPECT_EQ(s, 4000);
    EXPECT_EQ(OBJ_find_sigid_algs(NID_RSA_SHA256, &d, &k), 1);
    EXPECT_EQ(d, NID_SHA3_256);
    // The added row hides the built-in one only when searching by signature; its digest and key
    // differ, so this pair still finds the built-in row.
    EXPECT_EQ(OBJ_find_sigid_by_algs(&s, NID_SHA256, NID_rsaEncryption), 1);
    EXPECT_EQ(s, NID_RSA_SHA256);
    OBJ_sigid_free();
    EXPECT_EQ(OBJ_find_sigid_algs(5000, &d, &k), 0);
    EXPECT_EQ(OBJ_find_sigid_algs(NID_RSA_SHA256, &d, &k), 1);
    EXPECT_EQ(d, NID_SHA256);
    // Freeing again with nothing added is allowed.
    OBJ_sigid_free();
    EXPECT_TRUE(queue_empty());
}
