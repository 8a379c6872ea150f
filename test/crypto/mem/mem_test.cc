/*
 * Pins down the edge cases of the library's allocation helpers: zero sizes, null arguments,
 * bounded copies, and wiping on shrink and cleanse.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"

namespace {

TEST(Mem, ZeroSizeAndNullCases)
{
    EXPECT_EQ(CRVN_malloc(0), nullptr);
    EXPECT_EQ(CRVN_zalloc(0), nullptr);
    void *p = CRVN_realloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    // Size zero on a live block returns null, and the test does not free p afterwards.
    EXPECT_EQ(CRVN_realloc(p, 0), nullptr);
    CRVN_free(nullptr);
    CRVN_clear_free(nullptr, 10);
    EXPECT_EQ(CRVN_strdup(nullptr), nullptr);
}

TEST(Mem, StringAndMemoryCopies)
{
    char *s = CRVN_strndup("abcdef", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abc");
    CRVN_free(s);
    // The limit exceeds the string, so the copy must stop at its terminator.
    s = CRVN_strndup("ab", 10);
    EXPECT_STREQ(s, "ab");
    CRVN_free(s);
    // The zero in the middle shows that memdup goes by length and not by a terminator.
    const unsigned char bytes[] = {1, 2, 0, 4};
    auto *m = static_cast<unsigned char *>(CRVN_memdup(bytes, sizeof(bytes)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::memcmp(m, bytes, sizeof(bytes)), 0);
    CRVN_free(m);
}

TEST(Mem, ClearReallocShrinksInPlaceAndGrowsByCopy)
{
    auto *p = static_cast<unsigned char *>(CRVN_clear_realloc(nullptr, 0, 32));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAA, 32);
    /* Shrinking wipes the tail and keeps the block. */
    EXPECT_EQ(CRVN_clear_realloc(p, 32, 8), p);
    // Looking beyond the new size of 8 works only because the 32-byte block was kept.
    for (int i = 8; i < 32; i++)
        EXPECT_EQ(p[i], 0) << i;
    auto *q = static_cast<unsigned char *>(CRVN_clear_realloc(p, 8, 64));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(q[i], 0xAA);
    EXPECT_EQ(CRVN_clear_realloc(q, 64, 0), nullptr);
}

TEST(Mem, CleanseZeroes)
{
    unsigned char buf[24];
    std::memset(buf, 0x5C, sizeof(buf));
    CRYPTO_cleanse(buf, sizeof(buf));
    for (unsigned char c : buf)
        EXPECT_EQ(c, 0);
}

}  // namespace
