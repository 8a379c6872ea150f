/* Every allocation of a generator's life failing in turn, through an
 * allocator installed before the library allocates anything; and what is
 * left in the blocks it frees. */
#include <cstring>
#include <functional>

#include "../buffer/recording_alloc.h"
#include "rand_fixture.h"

using namespace crvn_test;
namespace ra = recording_alloc;

namespace {

class DrbgAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ra::install());
        ERR_clear_error(); /* the error state exists before allocations fail */
        ra::reset();
    }
    void TearDown() override { ra::reset(); }
};

/* Runs `life` with the n-th allocation failing for n = 0, 1, ... until it
 * gets through; every failed run must say why. */
void each_failure(const std::function<bool()> &life)
{
    for (long n = 0;; n++) {
        ra::fail_after(n);
        bool ok = life();
        const bool failure_reached = ra::state.fail_in == 0;
        ra::reset();
        std::vector<unsigned long> errs = drain_errors();
        if (ok && !failure_reached)
            return;
        if (!ok) {
            EXPECT_FALSE(errs.empty()) << "allocation " << n << " failed silently";
        }
        ASSERT_LT(n, 200) << "never got through";
    }
}

TEST_F(DrbgAlloc, PrimaryOverSeedSource)
{
    each_failure([] {
        seed_src_ptr seed(corvane::seed_src_new(nullptr));
        if (!seed || !corvane::seed_src_instantiate(seed.get(), 0, 0, nullptr, 0))
            return false;
        drbg_ptr d = make_ctr(seed.get(), &corvane::seed_src_parent_fns);
        unsigned char out[64];
        return d && corvane::drbg_enable_locking(d.get())
               && corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0)
               && corvane::drbg_generate(d.get(), out, sizeof(out), 0, 1, nullptr, 0);
    });
}

TEST_F(DrbgAlloc, ParentlessOverTheCore)
{
    auto life = [] {
        drbg_ptr d = make_ctr(nullptr, nullptr, "AES-128-CTR", true, &corvane::drbg_core_system);
        unsigned char out[64];
        return d && corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0)
               && corvane::drbg_generate(d.get(), out, sizeof(out), 0, 1, nullptr, 0);
    };
    /* The default library context is made once per process, before
     * allocations fail. */
    ASSERT_TRUE(life());
    each_failure(life);
}

TEST_F(DrbgAlloc, HashAndHmacOverTestRand)
{
    for (bool hmac : {false, true}) {
        SCOPED_TRACE(hmac);
        each_failure([hmac] {
            test_rand_ptr t = make_test_rand(256, counting_bytes(200), counting_bytes(16, 3));
            if (!t)
                return false;
            drbg_ptr d =
                make_hash(t.get(), &corvane::test_rand_parent_fns, corvane::hash_core_sha512(), hmac);
            unsigned char out[100];
            return d && corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0)
                   && corvane::drbg_generate(d.get(), out, sizeof(out), 0, 1, nullptr, 0);
        });
    }
}

TEST_F(DrbgAlloc, OnlyTheBookkeepingRecordsAreFreedUnwiped)
{
    /* Seed material, keys and working values go back zeroed: the only
     * blocks freed with anything in them are the frame and TEST-RAND's own
     * record, which hold pointers and counts. */
    for (int mech = 0; mech < 3; mech++) {
        SCOPED_TRACE(mech);
        test_rand_ptr t = make_test_rand(256, counting_bytes(200, 0x41), counting_bytes(16, 7));
        ASSERT_TRUE(t);
        drbg_ptr d = mech == 0 ? make_ctr(t.get(), &corvane::test_rand_parent_fns)
                               : make_hash(t.get(), &corvane::test_rand_parent_fns,
                                           corvane::hash_core_sha256(), mech == 2);
        ASSERT_TRUE(d);
        ra::reset();
        ra::state.check_frees = true;
        ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);
        ASSERT_EQ(corvane::drbg_reseed(d.get(), 0, nullptr, 0, nullptr, 0), 1);
        ASSERT_EQ(generate(d.get(), 40, {1, 2}).size(), 40u);
        d.reset();
        t.reset();
        std::vector<size_t> dirty = ra::state.dirty_frees;
        std::sort(dirty.begin(), dirty.end());
        std::vector<size_t> expect = {sizeof(corvane::test_rand), sizeof(corvane::drbg)};
        std::sort(expect.begin(), expect.end());
        EXPECT_EQ(dirty, expect);
        EXPECT_GE(ra::state.clean_frees.size(), 4u); /* entropy, nonce, test copies, mechanism state */
        ra::reset();
    }
}

}  // namespace
