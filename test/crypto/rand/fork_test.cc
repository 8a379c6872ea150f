/* A forked child must not repeat its parent's output. */
#include <cstring>

#include "internal/platform_proc.h"
#include "rand_fixture.h"

using namespace crvn_test;

namespace {

// Forks the test process, runs a callback in the child and compares what it reports with the
// parent's own view. The callbacks write into a buffer whose contents fork_and_report hands back,
// and return the number of bytes written, or 0 for failure. One pair of checks looks at the fork
// id itself, the other at a DRBG that was instantiated before the fork and so starts out identical
// in both processes.
size_t report_fork_id(void *, unsigned char *out, size_t cap)
{
    int id = corvane::platform::fork_id();
    if (cap < sizeof(id))
        return 0;
    memcpy(out, &id, sizeof(id));
    return sizeof(id);
}

// Reports 32 output bytes followed by a flag byte that is 1 if the reseed counter moved during
// this one call.
size_t report_generate(void *arg, unsigned char *out, size_t cap)
{
    auto *d = static_cast<corvane::drbg *>(arg);
    unsigned int before = d->reseed_counter;
    if (cap < 33 || corvane::drbg_generate(d, out, 32, 0, 0, nullptr, 0) != 1)
        return 0;
    out[32] = d->reseed_counter != before ? 1 : 0;
    return 33;
}

TEST(Fork, ChildHasAnotherForkId)
{
    if (!corvane::platform::can_fork)
        GTEST_SKIP() << "processes are not forked on this platform";
    const int mine = corvane::platform::fork_id();
    unsigned char buf[16];
    size_t n = 0;
    ASSERT_TRUE(corvane::platform::fork_and_report(report_fork_id, nullptr, buf, sizeof(buf), &n));
    ASSERT_EQ(n, sizeof(int));
    int child;
    memcpy(&child, buf, sizeof(child));
    EXPECT_NE(child, mine);
    // Forking must not change the identity of the process that stays behind.
    EXPECT_EQ(corvane::platform::fork_id(), mine);
}

TEST(Fork, ChildReseedsBeforeItsFirstOutput)
{
    if (!corvane::platform::can_fork)
        GTEST_SKIP() << "processes are not forked on this platform";
    seed_src_ptr seed(corvane::seed_src_new(nullptr));
    ASSERT_TRUE(seed);
    // The seed source has to be instantiated first, because the DRBG draws its seed from it.
    ASSERT_EQ(corvane::seed_src_instantiate(seed.get(), 0, 0, nullptr, 0), 1);
    drbg_ptr d = make_ctr(seed.get(), &corvane::seed_src_parent_fns);
    ASSERT_TRUE(d);
    ASSERT_EQ(corvane::drbg_instantiate(d.get(), 0, 0, nullptr, 0), 1);

    unsigned char child[64];
    size_t n = 0;
    ASSERT_TRUE(corvane::platform::fork_and_report(report_generate, d.get(), child, sizeof(child), &n));
    ASSERT_EQ(n, 33u);
    EXPECT_EQ(child[32], 1) << "the child did not reseed";

    // The child changed its own copy of the generator, so the parent still stands at the state
    // both shared at the fork. With no reseed in the child, these 32 bytes would equal the
    // child's.
    const unsigned int before = d->reseed_counter;
    bytes parent = generate(d.get(), 32);
    ASSERT_EQ(parent.size(), 32u);
    EXPECT_EQ(d->reseed_counter, before);
    EXPECT_NE(to_hex(parent), to_hex(child, 32));
}

TEST(Fork, WindowsKeepsOneIdentity)
{
    if (corvane::platform::can_fork)
        GTEST_SKIP() << "only where processes are never forked";
    EXPECT_EQ(corvane::platform::fork_id(), corvane::platform::fork_id());
    size_t n = 0;
    unsigned char buf[4];
    // Without fork the helper must report failure instead of running the callback in this process.
    EXPECT_FALSE(corvane::platform::fork_and_report(report_fork_id, nullptr, buf, sizeof(buf), &n));
}

}  // namespace
