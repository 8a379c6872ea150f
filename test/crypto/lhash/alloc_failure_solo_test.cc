/* Allocation failures set the table's error flag and leave it consistent. */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>

#include "../buffer/recording_alloc.h"
#include "internal/lhash.h"

namespace {

namespace ra = recording_alloc;

// Hashing a key to its own value makes the bucket of each key predictable, so splits and merges
// happen at known item counts.
unsigned long ident_hash(const void *p)
{
    return *static_cast<const unsigned long *>(p);
}
// Compares instead of subtracting, since an unsigned difference would wrap.
int ident_cmp(const void *a, const void *b)
{
    unsigned long x = *static_cast<const unsigned long *>(a), y = *static_cast<const unsigned long *>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int append_line(void *sink, const char *line)
{
    static_cast<std::string *>(sink)->append(line);
    return 1;
}
// Reads the bucket count out of the statistics text: it finds the counter's name, then the next "=
// ", and parses the number after it. A line such as "num_nodes = 15" gives 15.
unsigned long nodes(const CORVANE_LHASH *lh)
{
    std::string s;
    crvn_lh_stats_to(lh, append_line, &s);
    size_t at = s.find("num_nodes ");
    return std::strtoul(s.c_str() + s.find("= ", at) + 2, nullptr, 10);
}

class LhashAlloc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ra::install());
        ERR_clear_error();
        ra::reset();
        // keys_[i] holds i, so an index is also the key's value and its hash.
        for (unsigned long i = 0; i < 100; i++)
            keys_[i] = i;
        lh_ = CORVANE_LH_new(ident_hash, ident_cmp);
        ASSERT_NE(lh_, nullptr);
    }
    void TearDown() override
    {
        // Disarm any pending failure before freeing. TearDown runs even when SetUp stopped early,
        // in which case lh_ is still null.
        ra::reset();
        CORVANE_LH_free(lh_);
    }
    // Inserts the half-open range from..to-1. A null return means a new key but also a failed
    // allocation, so fill alone does not prove that the items are stored; expect_exactly does.
    void fill(unsigned long from, unsigned long to)
    {
        for (unsigned long i = from; i < to; i++)
            ASSERT_EQ(CORVANE_LH_insert(lh_, &keys_[i]), nullptr);
    }
    // Checks that keys 0 to n-1 are found and the rest are not. Its retrievals clear the error
    // flag, so CORVANE_LH_error has to be read before this call.
    void expect_exactly(unsigned long n)
    {
        EXPECT_EQ(CORVANE_LH_num_items(lh_), n);
        for (unsigned long i = 0; i < 100; i++)
            EXPECT_EQ(CORVANE_LH_retrieve(lh_, &keys_[i]), i < n ? &keys_[i] : nullptr) << i;
    }
    // The table keeps pointers into this array, so the array must outlive it.
    unsigned long keys_[100];
    CORVANE_LHASH *lh_ = nullptr;
};

TEST_F(LhashAlloc, NodeAllocationFailure)
{
    fill(0, 5);
    // The argument is how many allocations still succeed; with 0 the very next one fails. Five
    // items are far from the load limit, so this insert needs only its node.
    ra::fail_after(0);
    EXPECT_EQ(CORVANE_LH_insert(lh_, &keys_[5]), nullptr);
    ra::reset();
    EXPECT_EQ(CORVANE_LH_error(lh_), 1);
    expect_exactly(5);
    EXPECT_EQ(CORVANE_LH_error(lh_), 0); /* a retrieval clears it */
    fill(5, 6);
    EXPECT_EQ(CORVANE_LH_error(lh_), 0);
    expect_exactly(6);
}

/* 30 items over 15 buckets: the next insert must double the slot array. */
TEST_F(LhashAlloc, DoublingFailureInsertsNothing)
{
    fill(0, 30);
    ASSERT_EQ(nodes(lh_), 15u);
    ra::fail_after(0);
    EXPECT_EQ(CORVANE_LH_insert(lh_, &keys_[30]), nullptr);
    ra::reset();
    EXPECT_EQ(CORVANE_LH_error(lh_), 1);
    EXPECT_EQ(nodes(lh_), 15u);
    expect_exactly(30);
    // The same insert succeeds once memory is available, and its split brings the table to 16
    // buckets.
    fill(30, 31);
    EXPECT_EQ(nodes(lh_), 16u);
    expect_exactly(31);
}

/* 65 items make 33 buckets; deleting down to 33 items leaves 32 buckets
 * with the split point at 0, so the next contraction halves the array. */
TEST_F(LhashAlloc, HalvingFailureSkipsTheContraction)
{
    fill(0, 65);
    // The decrement happens after the test, so the body sees 64 down to 33 and keys 0 to 32
    // remain.
    for (unsigned long i = 65; i-- > 33;)
        ASSERT_EQ(CORVANE_LH_delete(lh_, &keys_[i]), &keys_[i]);
    ASSERT_EQ(nodes(lh_), 32u);
    ra::fail_after(0);
    EXPECT_EQ(CORVANE_LH_delete(lh_, &keys_[32]), &keys_[32]); /* the delete itself succeeds */
    ra::reset();
    EXPECT_EQ(CORVANE_LH_error(lh_), 1);
    EXPECT_EQ(nodes(lh_), 32u);
    expect_exactly(32);
    // A later delete clears the flag and carries out a contraction: 31 items are left over 32
    // buckets, so one bucket is merged away.
    EXPECT_EQ(CORVANE_LH_delete(lh_, &keys_[31]), &keys_[31]);
    EXPECT_EQ(CORVANE_LH_error(lh_), 0);
    EXPECT_EQ(nodes(lh_), 31u);
    expect_exactly(31);
}

TEST_F(LhashAlloc, ConstructionFailures)
{
    // 0 fails the first allocation and 1 lets it succeed and fails the second. Construction must
    // return null either way.
    for (long ok : {0L, 1L}) {
        ra::fail_after(ok);
        EXPECT_EQ(CORVANE_LH_new(nullptr, nullptr), nullptr) << ok;
    }
    ra::reset();
    ERR_clear_error();
}

}  // namespace
