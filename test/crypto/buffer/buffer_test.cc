/*
 * Checks how a BUF_MEM grows, shrinks, fails and is released, and how BUF_reverse orders bytes.
 * Growth past the current block reserves (n + 3) / 3 * 4 bytes in integer arithmetic, while length
 * records the size asked for. Several tests therefore check contents and capacity separately, and
 * fill the buffer with nonzero bytes first so that missing zeroing would show. Tests that compare
 * error codes depend on the queue being empty before the failing call.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/buffer.h>
#include <corvane/crypto.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace {

bool all_zero(const char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0)
            return false;
    return true;
}

TEST(BufMem, GrowAllocatesFourThirdsAndZeroesNewBytes)
{
    BUF_MEM *b = BUF_MEM_new();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->max, 0u);
    EXPECT_EQ(b->data, nullptr);

    // The return value is the new length, not the capacity, so 0 can signal failure for a nonzero
    // request.
    EXPECT_EQ(BUF_MEM_grow(b, 10), 10u);
    EXPECT_EQ(b->max, 16u); /* (10 + 3) / 3 * 4 */
    EXPECT_TRUE(all_zero(b->data, 10));
    std::memset(b->data, 'x', 10);
    const char *before = b->data;
    EXPECT_EQ(BUF_MEM_grow(b, 16), 16u); /* fits: no new block */
    EXPECT_EQ(b->data, before);
    EXPECT_EQ(b->max, 16u);
    EXPECT_TRUE(all_zero(b->data + 10, 6));
    // One byte past the capacity forces a new block: (17 + 3) / 3 is 6, times 4 is 24. The ten
    // written bytes must survive the move.
    EXPECT_EQ(BUF_MEM_grow(b, 17), 17u);
    EXPECT_EQ(b->max, 24u);
    EXPECT_EQ(std::string(b->data, 10), std::string(10, 'x'));
    EXPECT_TRUE(all_zero(b->data + 10, 7));
    BUF_MEM_free(b);
}

TEST(BufMem, ShrinkingClearsOnlyWithTheCleanVariant)
{
    for (int clean = 0; clean < 2; clean++) {
        BUF_MEM *b = BUF_MEM_new();
        ASSERT_EQ(BUF_MEM_grow(b, 12), 12u);
        std::memset(b->data, 'y', 12);
        // Both variants keep the block and its first 4 bytes. They differ in the 8 bytes given up,
        // which the plain call leaves as 'y'.
        EXPECT_EQ(clean ? BUF_MEM_grow_clean(b, 4) : BUF_MEM_grow(b, 4), 4u);
        EXPECT_EQ(b->length, 4u);
        EXPECT_EQ(std::string(b->data, 4), "yyyy");
        if (clean)
            EXPECT_TRUE(all_zero(b->data + 4, 8));
        else
            EXPECT_EQ(std::string(b->data + 4, 8), std::string(8, 'y'));
        /* Growing back within the block zeroes what comes into use again. */
        EXPECT_EQ(BUF_MEM_grow(b, 12), 12u);
        EXPECT_TRUE(all_zero(b->data + 4, 8));
        BUF_MEM_free(b);
    }
}

TEST(BufMem, CleanGrowthKeepsContents)
{
    BUF_MEM *b = BUF_MEM_new();
    ASSERT_EQ(BUF_MEM_grow_clean(b, 5), 5u);
    std::memcpy(b->data, "hello", 5);
    ASSERT_EQ(BUF_MEM_grow_clean(b, 100), 100u);
    EXPECT_EQ(b->max, 136u);
    EXPECT_EQ(std::string(b->data, 5), "hello");
    EXPECT_TRUE(all_zero(b->data + 5, 95));
    BUF_MEM_free(b);
}

TEST(BufMem, OversizedRequestFailsAndLeavesTheBuffer)
{
    BUF_MEM *b = BUF_MEM_new();
    ASSERT_EQ(BUF_MEM_grow(b, 3), 3u);
    crvn_test::drain_errors();
    for (int clean = 0; clean < 2; clean++) {
        // The smallest request whose rounded size leaves the positive int range: 0x60000000 / 3 *
        // 4 is 0x80000000, while one byte less gives 0x7FFFFFFC.
        EXPECT_EQ(clean ? BUF_MEM_grow_clean(b, 0x5FFFFFFD) : BUF_MEM_grow(b, 0x5FFFFFFD), 0u);
        // Taking the entry off the queue lets the second pass read its own error.
        unsigned long e = ERR_get_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_BUF);
        EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_MALLOC_FAILURE));
    }
    EXPECT_EQ(b->length, 3u);
    EXPECT_EQ(b->max, 8u);
    EXPECT_EQ(BUF_MEM_grow(nullptr, 1), 0u);
    crvn_test::drain_errors();
    BUF_MEM_free(b);
    BUF_MEM_free(nullptr);
}

TEST(BufMem, SecureBufferGrowsAndKeepsContents)
{
    BUF_MEM *b = BUF_MEM_new_ex(BUF_MEM_FLAG_SECURE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, static_cast<unsigned long>(BUF_MEM_FLAG_SECURE));
    ASSERT_EQ(BUF_MEM_grow(b, 8), 8u);
    std::memcpy(b->data, "secret!!", 8);
    ASSERT_EQ(BUF_MEM_grow_clean(b, 300), 300u);
    EXPECT_EQ(b->max, 404u);
    EXPECT_EQ(std::string(b->data, 8), "secret!!");
    EXPECT_TRUE(all_zero(b->data + 8, 292));
    BUF_MEM_free(b);
}

TEST(BufReverse, CopiesOrReversesInPlace)
{
    const unsigned char in[] = {1, 2, 3, 4, 5};
    unsigned char out[5] = {};
    BUF_reverse(out, in, 5);
    EXPECT_EQ(crvn_test::to_hex(out, 5), "0504030201");
    const struct {
        size_t n;
        const char *after;
    } in_place[] = {{0, "0102030405"}, {1, "0102030405"}, {4, "0403020105"}, {5, "0504030201"}};
    for (const auto &c : in_place) {
        unsigned char buf[5] = {1, 2, 3, 4, 5};
        // A null source means reversal within buf. With n = 4 the fifth byte must stay put, giving
        // 0403020105.
        BUF_reverse(buf, nullptr, c.n);
        EXPECT_EQ(crvn_test::to_hex(buf, 5), c.after) << c.n;
    }
    unsigned char same[3] = {7, 8, 9};
    BUF_reverse(same, same, 3); /* in == out reverses in place */
    EXPECT_EQ(crvn_test::to_hex(same, 3), "090807");
}

}  // namespace
