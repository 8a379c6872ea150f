#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "internal/sparse_array.h"

namespace {

using Visit = std::vector<std::pair<uint32_t, void *>>;

void collect(uint32_t index, void *value, void *arg)
{
    static_cast<Visit *>(arg)->emplace_back(index, value);
}

Visit visit(const CRVN_SPARSE_ARRAY *sa)
{
    Visit v;
    crvn_sa_doall_arg(sa, collect, &v);
    return v;
}

/* Distinct non-NULL values that need no storage. */
void *tag(uintptr_t n)
{
    return reinterpret_cast<void *>(n * 16 + 8);
}

TEST(SparseArray, EmptyArrayHasNothing)
{
    CRVN_SPARSE_ARRAY *sa = crvn_sa_new();
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(crvn_sa_num(sa), 0u);
    EXPECT_EQ(crvn_sa_get(sa, 0), nullptr);
    EXPECT_EQ(crvn_sa_get(sa, UINT32_MAX), nullptr);
    EXPECT_TRUE(visit(sa).empty());
    crvn_sa_free(sa);
    crvn_sa_free(nullptr);
    EXPECT_EQ(crvn_sa_get(nullptr, 1), nullptr);
}

TEST(SparseArray, SecondLevelIndexLeavesNeighboursEmpty)
{
    CRVN_SPARSE_ARRAY *sa = crvn_sa_new();
    ASSERT_EQ(crvn_sa_set(sa, 5000, tag(1)), 1);
    EXPECT_EQ(crvn_sa_get(sa, 5000), tag(1));
    EXPECT_EQ(crvn_sa_get(sa, 5001), nullptr);
    EXPECT_EQ(crvn_sa_get(sa, 4999), nullptr);
    EXPECT_EQ(crvn_sa_get(sa, 904), nullptr); /* same low digits, other top digit */
    EXPECT_EQ(crvn_sa_get(sa, UINT32_MAX), nullptr);
    crvn_sa_free(sa);
}

/*
 * Indices at the edges of each level: one level holds 0-4095, two hold up
 * to 2^24 - 1, three the rest.  Setting them from the top down and from the
 * bottom up must give the same contents and the same increasing walk (the
 * latter makes the tree grow under values already stored).
 */
TEST(SparseArray, LevelBoundariesInEitherOrder)
{
    const uint32_t indices[] = {0,        1,          4095,           4096,      5000, 16777215,
                                16777216, 0x12345678, UINT32_MAX - 1, UINT32_MAX};
    const size_t n = sizeof(indices) / sizeof(indices[0]);
    for (int top_down = 0; top_down < 2; top_down++) {
        CRVN_SPARSE_ARRAY *sa = crvn_sa_new();
        for (size_t k = 0; k < n; k++) {
            size_t i = top_down ? n - 1 - k : k;
            ASSERT_EQ(crvn_sa_set(sa, indices[i], tag(i + 1)), 1);
        }
        EXPECT_EQ(crvn_sa_num(sa), n);
        Visit want;
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(crvn_sa_get(sa, indices[i]), tag(i + 1)) << indices[i];
            want.emplace_back(indices[i], tag(i + 1));
        }
        EXPECT_EQ(visit(sa), want);
        for (uint32_t miss : {2u, 4094u, 4097u, 16777214u, 16777217u, 0x12345677u})
            EXPECT_EQ(crvn_sa_get(sa, miss), nullptr) << miss;
        crvn_sa_free(sa);
    }
}

TEST(SparseArray, ClearingAndReplacingCountEntries)
{
    CRVN_SPARSE_ARRAY *sa = crvn_sa_new();
    ASSERT_EQ(crvn_sa_set(sa, 7, tag(1)), 1);
    ASSERT_EQ(crvn_sa_set(sa, 7, tag(2)), 1); /* replacing keeps the count */
    EXPECT_EQ(crvn_sa_num(sa), 1u);
    EXPECT_EQ(crvn_sa_get(sa, 7), tag(2));
    ASSERT_EQ(crvn_sa_set(sa, 8, nullptr), 1); /* clearing an empty slot */
    ASSERT_EQ(crvn_sa_set(sa, 1u << 30, nullptr), 1); /* beyond the tree */
    EXPECT_EQ(crvn_sa_num(sa), 1u);
    ASSERT_EQ(crvn_sa_set(sa, 7, nullptr), 1);
    EXPECT_EQ(crvn_sa_num(sa), 0u);
    EXPECT_EQ(crvn_sa_get(sa, 7), nullptr);
    EXPECT_TRUE(visit(sa).empty());
    ASSERT_EQ(crvn_sa_set(sa, 70000, tag(3)), 1); /* usable after emptying */
    EXPECT_EQ(crvn_sa_get(sa, 70000), tag(3));
    crvn_sa_free(sa);
}

int visited;
void count_visit(uint32_t, void *)
{
    visited++;
}

TEST(SparseArray, FreeLeavesReleasesEveryValue)
{
    CRVN_SPARSE_ARRAY *sa = crvn_sa_new();
    for (uint32_t i : {3u, 9000u, 50000000u})
        ASSERT_EQ(crvn_sa_set(sa, i, CRVN_malloc(24)), 1);
    visited = 0;
    crvn_sa_doall(sa, count_visit);
    EXPECT_EQ(visited, 3);
    crvn_sa_free_leaves(sa); /* the leak checker sees any value left behind */
}

TEST(SparseArray, TypedViewPassesTypedValues)
{
    int a = 1, b = 2;
    auto *sa = corvane::sparse_array_of<int>::create();
    ASSERT_NE(sa, nullptr);
    ASSERT_EQ(sa->set(4096 * 3, &b), 1);
    ASSERT_EQ(sa->set(2, &a), 1);
    EXPECT_EQ(sa->get(2), &a);
    EXPECT_EQ(sa->num(), 2u);
    std::vector<std::pair<uint32_t, int>> seen;
    sa->for_each([&seen](uint32_t i, int *v) { seen.emplace_back(i, *v); });
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{2, 1}, {4096 * 3, 2}}));
    corvane::sparse_array_of<int>::destroy(sa);
}

}  // namespace
