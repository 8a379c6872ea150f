/*
 * Objects added at run time.  The NID counter and the added-object table are
 * process-wide, so these tests run in a process of their own; each stands on
 * its own, whether run alone or after the others.
 */
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "obj_test_util.h"

using namespace obj_test;

// Needs a process where nothing has been added yet, so it stands before the tests that create
// objects.
TEST(ObjAdd, BeforeAnyAdditionNidsAboveTheTableAreSilentlyUnknown)
{
    EXPECT_EQ(OBJ_nid2obj(1234), nullptr);
    EXPECT_EQ(OBJ_nid2sn(5000), nullptr);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjAdd, CreateThenFindEveryWay)
{
    // The first NID handed out in the process is 1234, so this test must come before others that
    // advance the counter.
    ASSERT_EQ(OBJ_create("1.2.3.4", "myShort", "my long name"), 1234);
    EXPECT_EQ(OBJ_txt2nid("myShort"), 1234);
    EXPECT_EQ(OBJ_txt2nid("my long name"), 1234);
    EXPECT_EQ(OBJ_txt2nid("1.2.3.4"), 1234);
    EXPECT_EQ(OBJ_sn2nid("myShort"), 1234);
    EXPECT_EQ(OBJ_ln2nid("my long name"), 1234);
    EXPECT_STREQ(OBJ_nid2sn(1234), "myShort");
    EXPECT_STREQ(OBJ_nid2ln(1234), "my long name");
    const ASN1_OBJECT *o = OBJ_nid2obj(1234);
    ASSERT_NE(o, nullptr);
    // The first two arcs share one byte, 1 * 40 + 2 = 42 = 0x2a; 3 and 4 follow as one byte each.
    EXPECT_EQ(hex_of(o), "2a0304");
    // With 0 the text is a name where one exists; with 1 it is always the dotted number.
    EXPECT_EQ(text_of(o, 0), "my long name");
    EXPECT_EQ(text_of(o, 1), "1.2.3.4");
    /* Decoding the identifier yields the added record itself, which free leaves alone. */
    ASN1_OBJECT *again = OBJ_txt2obj("1.2.3.4", 1);
    EXPECT_EQ(again, o);
    ASN1_OBJECT_free(again);
    // Duplicating an added object also returns the same record rather than a copy.
    EXPECT_EQ(OBJ_dup(o), o);
    EXPECT_TRUE(queue_empty());
    /* Now that objects exist, a NID nobody added is an error. */
    EXPECT_EQ(OBJ_nid2sn(1299), nullptr);
    EXPECT_TRUE(raised(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID));
}

TEST(ObjAdd, CreateRefusesWhatExists)
{
    ASSERT_NE(OBJ_create("1.2.3.40", "refShort", "ref long name"), NID_undef);
    // Asking for 0 NIDs reads the counter without moving it; the same call at the end shows
    // whether a refusal used one up.
    const int next = OBJ_new_nid(0);
    struct refusal {
        const char *oid, *sn, *ln;
        int lib, reason;
    };
    // The first three rows each clash in one field with the object just created: short name, long
    // name, then identifier. The next two clash with the built-in SHA256 entry. The last two fail
    // while parsing: refShort is not a dotted number, and under first arc 1 the second arc may be
    // at most 39.
    const refusal cases[] = {
        {"1.2.3.5", "refShort", "other long", ERR_LIB_OBJ, OBJ_R_OID_EXISTS},
        {"1.2.3.5", "otherShort", "ref long name", ERR_LIB_OBJ, OBJ_R_OID_EXISTS},
        {"1.2.3.40", "otherShort", "other long", ERR_LIB_OBJ, OBJ_R_OID_EXISTS},
        {"2.16.840.1.101.3.4.2.1", "mySha", nullptr, ERR_LIB_OBJ, OBJ_R_OID_EXISTS},
        {"1.2.3.5", "SHA256", nullptr, ERR_LIB_OBJ, OBJ_R_OID_EXISTS},
        {"refShort", "x1", "x2", ERR_LIB_ASN1, kAsn1FirstNumTooLarge},
        {"1.77", "x1", "x2", ERR_LIB_ASN1, kAsn1SecondNumberTooLarge},
    };
    for (const refusal &r : cases) {
        SCOPED_TRACE(r.oid);
        EXPECT_EQ(OBJ_create(r.oid, r.sn, r.ln), NID_undef);
        EXPECT_TRUE(raised(r.lib, r.reason));
    }
    /* Nothing of the refused rows was added, and no NID was consumed. */
    EXPECT_EQ(OBJ_sn2nid("otherShort"), NID_undef);
    EXPECT_EQ(OBJ_txt2nid("1.2.3.5"), NID_undef);
    EXPECT_EQ(OBJ_new_nid(0), next);
}

TEST(ObjAdd, NamesAreOptionalAndCounterAdvances)
{
    const int reserved = OBJ_new_nid(2); /* reserves two NIDs */
    EXPECT_GE(reserved, 1234);
    int only_long = OBJ_create("1.2.3.6", nullptr, "only a long name");
    // If the reservation returned 1236, it covers 1236 and 1237, so the next two objects get 1238
    // and 1239.
    EXPECT_EQ(only_long, reserved + 2);
    EXPECT_EQ(OBJ_nid2sn(only_long), nullptr);
    // Without a short name the text falls back on the long name, and with neither name on the
    // dotted number.
    EXPECT_EQ(text_of(OBJ_nid2obj(only_long), 0), "only a long name");
    int nameless = OBJ_create("1.2.3.7", nullptr, nullptr);
    EXPECT_EQ(nameless, reserved + 3);
    EXPECT_EQ(text_of(OBJ_nid2obj(nameless), 0), "1.2.3.7");
    EXPECT_EQ(OBJ_txt2nid("1.2.3.7"), nameless);
    EXPECT_TRUE(queue_empty());
}

TEST(ObjAdd, AddObjectKeepsACopy)
{
    ASN1_OBJECT *o = OBJ_txt2obj("1.2.3.8", 1);
    ASSERT_NE(o, nullptr);
    // OBJ_add_object takes the NID from the record, so the caller reserves one first.
    o->nid = OBJ_new_nid(1);
    /* The caller's names are copied with the record. */
    std::string sn = "addedShort", ln = "added long";
    o->sn = sn.c_str();
    o->ln = ln.c_str();
    int nid = OBJ_add_object(o);
    EXPECT_EQ(nid, o->nid);
    // The names point into the local strings, so they are detached before the object is freed.
    o->sn = o->ln = nullptr;
    ASN1_OBJECT_free(o);
    // Changing the string after the addition shows that lookups no longer read the caller's
    // memory.
    sn.assign("overwritten");
    EXPECT_EQ(OBJ_sn2nid("addedShort"), nid);
    EXPECT_EQ(OBJ_ln2nid("added long"), nid);
    EXPECT_EQ(OBJ_txt2nid("1.2.3.8"), nid);
    const ASN1_OBJECT *kept = OBJ_nid2obj(nid);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->flags & 0x0D, 0); /* permanent */
    EXPECT_EQ(OBJ_add_object(nullptr), NID_undef);
    EXPECT_TRUE(raised(ERR_LIB_OBJ, ERR_R_PASSED_NULL_PARAMETER));
}

TEST(ObjAdd, ConcurrentCreatesAndLookups)
{
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::vector<int>> nids(kThreads);
    // Threads only count mismatches here; the total is asserted after the join.
    std::atomic<int> lookups_wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &nids, &lookups_wrong] {
            for (int i = 0; i < kEach; i++) {
                // The thread number is part of both identifier and name, so no two creations
                // collide and all of them should succeed.
                std::string oid = "1.3.6.1.4.1.99999." + std::to_string(t) + "." + std::to_string(i);
                std::string sn = "thr" + std::to_string(t) + "-" + std::to_string(i);
                int nid = OBJ_create(oid.c_str(), sn.c_str(), nullptr);
                nids[t].push_back(nid);
                // Checks the object just added and a built-in one while other threads may be
                // changing the table.
                if (OBJ_sn2nid(sn.c_str()) != nid || OBJ_txt2nid(oid.c_str()) != nid ||
                    OBJ_sn2nid("SHA256") != NID_SHA256)
                    lookups_wrong++;
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    std::set<int> all;
    for (const auto &v : nids)
        for (int nid : v) {
            // A failed creation returns NID_undef, which is below this limit and so is caught
            // here.
            EXPECT_GT(nid, 1233);
            all.insert(nid);
        }
    // 4 threads with 50 objects each must give 200 different NIDs; a NID handed out twice would
    // shrink the set.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(lookups_wrong.load(), 0);
}

TEST(ObjAdd, CleanupFreesEveryAddedObject)
{
    /* Run under the leak checker: every copy made must go exactly once, also one
     * whose short-name entry a later addition replaced. */
    ASN1_OBJECT *o = OBJ_txt2obj("1.2.3.9", 1);
    ASSERT_NE(o, nullptr);
    o->sn = "sharedShort";
    o->nid = OBJ_new_nid(1);
    ASSERT_NE(OBJ_add_object(o), NID_undef);
    ASN1_OBJECT_free(o);
    o = OBJ_txt2obj("1.2.3.10", 1);
    ASSERT_NE(o, nullptr);
    o->sn = "sharedShort";
    o->nid = OBJ_new_nid(1);
    // Unlike OBJ_create, this call accepts a short name already in use, and the later object then
    // answers for it.
    const int second = OBJ_add_object(o);
    ASSERT_NE(second, NID_undef);
    ASN1_OBJECT_free(o);
    EXPECT_EQ(OBJ_sn2nid("sharedShort"), second);
    // Removes the objects added by earlier tests too, so it belongs at the end; record pointers
    // obtained before it must not be used afterwards.
    crvn_obj_cleanup_int();
    EXPECT_EQ(OBJ_nid2obj(1234), nullptr);
    EXPECT_EQ(OBJ_sn2nid("sharedShort"), NID_undef);
    // Drops whatever the failed lookups may have raised, without checking it.
    crvn_test::drain_errors();
}
