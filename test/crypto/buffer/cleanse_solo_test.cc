/* What the buffer leaves behind in freed memory, and how it fails, seen
 * through a recording allocator installed before the library allocates. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/buffer.h>
#include <corvane/err.h>

#include "recording_alloc.h"
#include "testutil/testutil.h"

namespace {

namespace ra = recording_alloc;

// Installs the recording allocator for each test and resets its state on both sides, so recorded
// frees and forced failures do not carry over, even when an ASSERT leaves a test early.
class BufAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ra::install());
        ERR_clear_error();
        ra::reset();
    }
    void TearDown() override { ra::reset(); }
};

bool contains(const std::vector<size_t> &v, size_t n)
{
    for (size_t x : v)
        if (x == n)
            return true;
    return false;
}

// The lists hold block sizes, and 136 is the capacity for 100 bytes: 103 / 3 is 34, times 4.
// Looking for that size singles out the data block from other frees.
TEST_F(BufAlloc, FreeClearsTheData)
{
    for (unsigned long flags : {0ul, static_cast<unsigned long>(BUF_MEM_FLAG_SECURE)}) {
        BUF_MEM *b = BUF_MEM_new_ex(flags);
        ASSERT_EQ(BUF_MEM_grow(b, 100), 100u); /* a 136-byte block */
        std::memset(b->data, 0x5A, 100);
        // Switched on after the fill, just before the free under test, and set again on each pass
        // because reset() runs at the end of the loop.
        ra::state.check_frees = true;
        BUF_MEM_free(b);
        EXPECT_TRUE(contains(ra::state.clean_frees, 136)) << flags;
        EXPECT_FALSE(contains(ra::state.dirty_frees, 136)) << flags;
        ra::reset();
    }
}

TEST_F(BufAlloc, MovingCleanGrowthClearsTheOldBlock)
{
    for (unsigned long flags : {0ul, static_cast<unsigned long>(BUF_MEM_FLAG_SECURE)}) {
        BUF_MEM *b = BUF_MEM_new_ex(flags);
        ASSERT_EQ(BUF_MEM_grow_clean(b, 20), 20u); /* a 28-byte block */
        std::memset(b->data, 0x5A, 20);
        ra::state.check_frees = true;
        // 200 bytes need a 268-byte block, so the 28-byte one must be given up. Here no dirty free
        // of any size is accepted.
        ASSERT_EQ(BUF_MEM_grow_clean(b, 200), 200u);
        EXPECT_TRUE(contains(ra::state.clean_frees, 28)) << flags;
        EXPECT_TRUE(ra::state.dirty_frees.empty()) << flags;
        EXPECT_EQ(std::string(b->data, 20), std::string(20, 0x5A));
        ra::reset();
        BUF_MEM_free(b);
    }
    /* The secure buffer clears the old block on plain growth too. */
    BUF_MEM *b = BUF_MEM_new_ex(BUF_MEM_FLAG_SECURE);
    ASSERT_EQ(BUF_MEM_grow(b, 20), 20u);
    std::memset(b->data, 0x5A, 20);
    ra::state.check_frees = true;
    ASSERT_EQ(BUF_MEM_grow(b, 200), 200u);
    EXPECT_TRUE(contains(ra::state.clean_frees, 28));
    EXPECT_TRUE(ra::state.dirty_frees.empty());
    ra::reset();
    BUF_MEM_free(b);
}

// Six bytes give a capacity of 12, so asking for 64 must allocate. With that allocation refused,
// the pointer, length, capacity and contents must all be as before, for both growth calls and both
// kinds of buffer.
TEST_F(BufAlloc, FailedGrowthChangesNothing)
{
    for (unsigned long flags : {0ul, static_cast<unsigned long>(BUF_MEM_FLAG_SECURE)}) {
        for (int clean = 0; clean < 2; clean++) {
            BUF_MEM *b = BUF_MEM_new_ex(flags);
            ASSERT_EQ(BUF_MEM_grow(b, 6), 6u);
            std::memcpy(b->data, "abcdef", 6);
            char *data = b->data;
            ra::fail_after(0);
            EXPECT_EQ(clean ? BUF_MEM_grow_clean(b, 64) : BUF_MEM_grow(b, 64), 0u);
            // Allocation works again before the error is read and the buffer is freed.
            ra::reset();
            unsigned long e = ERR_get_error();
            EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_BUF);
            EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_MALLOC_FAILURE));
            EXPECT_EQ(b->data, data);
            EXPECT_EQ(b->length, 6u);
            EXPECT_EQ(b->max, 12u);
            EXPECT_EQ(std::string(b->data, 6), "abcdef");
            BUF_MEM_free(b);
        }
    }
    // With the first allocation refused, creation itself returns null and still queues a BUF
    // error.
    ra::fail_after(0);
    EXPECT_EQ(BUF_MEM_new(), nullptr);
    ra::reset();
    unsigned long e = ERR_get_error();
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_BUF);
}

}  // namespace
