/*
 * Running out of memory at every allocation of the changing operations: a
 * failure must leave no trace in any index (and nothing leaked, under the
 * leak checker); a success must be complete.  The allocator can be replaced
 * only before the first allocation, so this runs in a process of its own.
 */
#include <cstdlib>
#include <string>

#include <corvane/crypto.h>

#include "obj_test_util.h"

using namespace obj_test;

namespace {

int fail_after = -1; /* allocations left before one fails; -1: never */

bool should_fail()
{
    if (fail_after < 0)
        return false;
    return fail_after-- == 0;
}
void *hook_malloc(size_t n, const char *, int) { return should_fail() ? nullptr : std::malloc(n); }
void *hook_realloc(void *p, size_t n, const char *, int) { return should_fail() ? nullptr : std::realloc(p, n); }
void hook_free(void *p, const char *, int) { std::free(p); }

class ObjAllocFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CRYPTO_malloc_fn m;
        CRYPTO_get_mem_functions(&m, nullptr, nullptr);
        if (m != hook_malloc) {
            ASSERT_EQ(CRYPTO_set_mem_functions(hook_malloc, hook_realloc, hook_free), 1);
        }
        /* What is created once per process must exist before failures start. */
        OBJ_sn2nid("prime the configuration stage");
        OBJ_new_nid(0);
        OBJ_sigid_free();
        OBJ_NAME_init();
        ERR_raise(ERR_LIB_OBJ, OBJ_R_UNKNOWN_NID);
        crvn_test::drain_errors();
    }
    void TearDown() override { fail_after = -1; }
};

}  // namespace

TEST_F(ObjAllocFailure, CreateIsAllOrNothing)
{
    int failures = 0, successes = 0;
    /* Several objects per round, so that the table also grows while allocations fail. */
    for (int round = 0; round < 8; round++) {
        for (int n = 0;; n++) {
            std::string tag = std::to_string(round) + "." + std::to_string(n);
            std::string oid = "1.3.6.1.4.1.424242." + tag, sn = "oomShort" + tag, ln = "oom long " + tag;
            fail_after = n;
            int nid = OBJ_create(oid.c_str(), sn.c_str(), ln.c_str());
            fail_after = -1;
            SCOPED_TRACE(tag);
            if (nid == NID_undef) {
                failures++;
                crvn_test::drain_errors();
                EXPECT_EQ(OBJ_sn2nid(sn.c_str()), NID_undef);
                EXPECT_EQ(OBJ_ln2nid(ln.c_str()), NID_undef);
                EXPECT_EQ(OBJ_txt2nid(oid.c_str()), NID_undef);
                continue;
            }
            successes++;
            EXPECT_EQ(OBJ_sn2nid(sn.c_str()), nid);
            EXPECT_EQ(OBJ_ln2nid(ln.c_str()), nid);
            EXPECT_EQ(OBJ_txt2nid(oid.c_str()), nid);
            EXPECT_STREQ(OBJ_nid2sn(nid), sn.c_str());
            break;
        }
    }
    EXPECT_EQ(successes, 8);
    EXPECT_GT(failures, 8);
    EXPECT_TRUE(queue_empty());
}

TEST_F(ObjAllocFailure, AddSigidChangesBothListsOrNeither)
{
    int failures = 0;
    for (int n = 0;; n++) {
        const int sig = 7000 + n, dig = 7100 + n, key = 7200 + n;
        fail_after = n;
        int ok = OBJ_add_sigid(sig, dig, key);
        fail_after = -1;
        int d = 0, k = 0, s = 0;
        int by_sig = OBJ_find_sigid_algs(sig, &d, &k), by_algs = OBJ_find_sigid_by_algs(&s, dig, key);
        EXPECT_EQ(by_sig, ok) << n;
        EXPECT_EQ(by_algs, ok) << n;
        if (ok) {
            EXPECT_EQ(d, dig);
            EXPECT_EQ(s, sig);
            break;
        }
        failures++;
        crvn_test::drain_errors();
    }
    EXPECT_GT(failures, 2);
    OBJ_sigid_free();
}

TEST_F(ObjAllocFailure, CopiesAndTextFailCleanly)
{
    ASN1_OBJECT *o = OBJ_txt2obj("1.2.3.4.5", 1);
    ASSERT_NE(o, nullptr);
    o->sn = "sn";
    o->ln = "ln";
    for (int n = 0; n < 4; n++) {
        fail_after = n;
        ASN1_OBJECT *copy = OBJ_dup(o);
        fail_after = -1;
        if (copy == nullptr) {
            EXPECT_FALSE(crvn_test::drain_errors().empty());
        } else {
            EXPECT_STREQ(copy->ln, "ln");
            ASN1_OBJECT_free(copy);
        }
    }
    o->sn = o->ln = nullptr;
    ASN1_OBJECT_free(o);

    /* Arcs beyond 64 bits need working memory of their own. */
    std::string text = "1.2.";
    for (int i = 0; i < 60; i++)
        text += "9";
    for (int n = 0; n < 4; n++) {
        fail_after = n;
        ASN1_OBJECT *big = OBJ_txt2obj(text.c_str(), 1);
        fail_after = -1;
        if (big == nullptr) {
            /* Raised by this family or, for the record itself, by ASN.1. */
            std::vector<unsigned long> errs = crvn_test::drain_errors();
            ASSERT_FALSE(errs.empty()) << n;
            EXPECT_EQ(ERR_GET_REASON(errs.back()), ERR_R_MALLOC_FAILURE) << n;
            continue;
        }
        fail_after = 0;
        EXPECT_EQ(OBJ_obj2txt(nullptr, 0, big, 1), -1);
        fail_after = -1;
        EXPECT_TRUE(raised(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE));
        EXPECT_EQ(text_of(big, 1), text);
        ASN1_OBJECT_free(big);
    }
}

TEST_F(ObjAllocFailure, NameAddFailsWithoutARecord)
{
    fail_after = 0;
    EXPECT_EQ(OBJ_NAME_add("oom-name", OBJ_NAME_TYPE_MD_METH, "data"), 0);
    fail_after = -1;
    EXPECT_TRUE(raised(ERR_LIB_OBJ, ERR_R_MALLOC_FAILURE));
    EXPECT_EQ(OBJ_NAME_get("oom-name", OBJ_NAME_TYPE_MD_METH), nullptr);
}
