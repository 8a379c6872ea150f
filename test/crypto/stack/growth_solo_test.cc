/* Capacities and allocation failures, seen through a recording allocator
 * installed before the library allocates anything. */
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/stack.h>

#include "../buffer/recording_alloc.h"
#include "testutil/testutil.h"

namespace {

namespace ra = recording_alloc;
// Watches the sizes a stack requests and makes chosen allocations fail, to pin down its capacity
// rules and its behaviour without memory. The fixture installs the recorder, and each test resets
// it just before the call of interest, so the recorded sizes belong to that call alone. P turns
// slot counts into bytes.
constexpr size_t P = sizeof(void *);

// A copy callback that allocates nothing, so deep_copy records only the stack's own requests.
void *same(const void *p)
{
    return const_cast<void *>(p);
}

class StackAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ra::install());
        ERR_clear_error(); /* the error state exists before allocations fail */
        ra::reset();
    }
    // Clears a pending failure setting so that it cannot reach the next test.
    void TearDown() override { ra::reset(); }
    int x_[32] = {};
};

TEST_F(StackAlloc, GrowsByHalfFromFourSlots)
{
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    ASSERT_NE(sk, nullptr);
    // An empty entry means the push fitted without allocating. A full stack grows by half, rounded
    // down: 4 + 2 = 6, 6 + 3 = 9, 9 + 4 = 13.
    const std::vector<size_t> expect_at[] = {
        /* push 1 */ {4 * P}, {}, {}, {},
        /* push 5 */ {6 * P}, {},
        /* push 7 */ {9 * P}, {}, {},
        /* push 10 */ {13 * P}};
    for (int i = 0; i < 10; i++) {
        ra::reset();
        ASSERT_EQ(CORVANE_sk_push(sk, &x_[i]), i + 1);
        EXPECT_EQ(ra::state.sizes, expect_at[i]) << "push " << i + 1;
    }
    /* reserve sets exactly num + n, and may shrink back to it. */
    ra::reset();
    ASSERT_EQ(CORVANE_sk_reserve(sk, 10), 1);
    EXPECT_EQ(ra::state.sizes, std::vector<size_t>{20 * P});
    ra::reset();
    ASSERT_EQ(CORVANE_sk_reserve(sk, 0), 1);
    EXPECT_EQ(ra::state.sizes, std::vector<size_t>{10 * P});

    /* A shallow copy keeps the capacity; zeroing keeps it too. */
    ra::reset();
    CORVANE_STACK *d = CORVANE_sk_dup(sk);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(ra::state.sizes.size(), 2u);
    // The second request is the slot array.
    EXPECT_EQ(ra::state.sizes[1], 10 * P);
    CORVANE_sk_zero(d);
    ra::reset();
    // Ten pushes without a request show that zeroing kept all ten slots.
    for (int i = 0; i < 10; i++)
        CORVANE_sk_push(d, &x_[i]);
    EXPECT_TRUE(ra::state.sizes.empty());
    CORVANE_sk_free(d);
    CORVANE_sk_free(sk);
}

TEST_F(StackAlloc, ReservedStacksStartAtFourOrMore)
{
    struct {
        int n;
        size_t slots;
    } cases[] = {{2, 4}, {4, 4}, {7, 7}};
    for (const auto &c : cases) {
        ra::reset();
        CORVANE_STACK *sk = CORVANE_sk_new_reserve(nullptr, c.n);
        ASSERT_NE(sk, nullptr);
        ASSERT_EQ(ra::state.sizes.size(), 2u);
        EXPECT_EQ(ra::state.sizes[1], c.slots * P) << c.n;
        CORVANE_sk_free(sk);
    }
    /* deep_copy gives max(num, 4) slots. */
    CORVANE_STACK *sk = CORVANE_sk_new_reserve(nullptr, 20);
    CORVANE_sk_push(sk, nullptr);
    CORVANE_sk_push(sk, nullptr);
    ra::reset();
    CORVANE_STACK *copy = CORVANE_sk_deep_copy(sk, same, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(ra::state.sizes.size(), 2u);
    EXPECT_EQ(ra::state.sizes[1], 4 * P);
    CORVANE_sk_free(copy);
    CORVANE_sk_free(sk);
}

TEST_F(StackAlloc, FailedGrowthLeavesTheStackIntact)
{
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    for (int i = 0; i < 4; i++)
        CORVANE_sk_push(sk, &x_[i]);
    // All later allocations fail until reset, so the three calls below each hit the failure. The
    // stack is full at four entries, which forces push and insert to grow.
    ra::fail_after(0);
    EXPECT_EQ(CORVANE_sk_push(sk, &x_[4]), 0);
    EXPECT_EQ(CORVANE_sk_insert(sk, &x_[4], 0), 0);
    EXPECT_EQ(CORVANE_sk_reserve(sk, 100), 0);
    ra::reset();
    std::vector<unsigned long> errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 3u);
    for (unsigned long e : errs) {
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
        // Both sides go through ERR_GET_REASON, so they are compared on the same bits.
        EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_MALLOC_FAILURE));
    }
    ASSERT_EQ(CORVANE_sk_num(sk), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(CORVANE_sk_value(sk, i), &x_[i]);
    // This push needs a larger array, so it also shows that growth works again.
    EXPECT_EQ(CORVANE_sk_push(sk, &x_[4]), 5); /* usable again */
    CORVANE_sk_free(sk);
}

TEST_F(StackAlloc, FailedConstructionsReturnNull)
{
    // The number is how many allocations succeed first: 0 fails the first, 1 lets it pass and
    // fails the slot array, so the first must then be released.
    for (long ok : {0L, 1L}) {
        ra::fail_after(ok);
        EXPECT_EQ(CORVANE_sk_new_reserve(nullptr, 8), nullptr) << ok;
    }
    ra::fail_after(0);
    // Only the first allocation is tried, as an empty stack gets its slots at the first push.
    EXPECT_EQ(CORVANE_sk_new_null(), nullptr);
    ra::reset();
    CORVANE_STACK *sk = CORVANE_sk_new_null();
    CORVANE_sk_push(sk, &x_[0]);
    for (long ok : {0L, 1L}) {
        ra::fail_after(ok);
        EXPECT_EQ(CORVANE_sk_dup(sk), nullptr) << ok;
        // Set again because the dup above used up the allowance.
        ra::fail_after(ok);
        EXPECT_EQ(CORVANE_sk_deep_copy(sk, same, nullptr), nullptr) << ok;
    }
    ra::reset();
    EXPECT_FALSE(crvn_test::drain_errors().empty());
    CORVANE_sk_free(sk);
}

}  // namespace
