/*
 * Exercises the secure heap, an arena that hands out power-of-two blocks by splitting and merging
 * buddies, through its public calls. The heap is state shared by the whole process, so each
 * fixture test sets it up with start, and TearDown then insists that no bytes are in use and that
 * shutdown succeeds. A parameterised suite covers the sizes that setup refuses. The fallback tests
 * cover calls made while no heap exists, and blocks that outlive that state. When several tests
 * run in one process, a heap left behind by one would upset the next.
 */
#include <cstring>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

namespace {

/* Sets up a heap for one test and insists that the test gave everything back. */
class SecureHeap : public ::testing::Test {
protected:
    void start(size_t size, size_t minsize)
    {
        int r = CRYPTO_secure_malloc_init(size, minsize);
        /* 2: the heap works but a guard page or the memory lock was refused. */
        ASSERT_TRUE(r == 1 || r == 2) << r;
        ASSERT_EQ(CRYPTO_secure_malloc_initialized(), 1);
    }
    void TearDown() override
    {
        // The condition lets a test shut the heap down itself, as two of them do. The use count is
        // checked before shutdown because shutdown is refused while bytes are in use.
        if (CRYPTO_secure_malloc_initialized()) {
            EXPECT_EQ(CRYPTO_secure_used(), 0u);
            EXPECT_EQ(CRYPTO_secure_malloc_done(), 1);
        }
        EXPECT_EQ(CRYPTO_secure_malloc_initialized(), 0);
    }
};

struct bad_params {
    size_t size, minsize;
};

// GoogleTest finds this operator when it prints a parameter, so a failing case reads as "4096/24"
// and not as raw bytes.
std::ostream &operator<<(std::ostream &os, const bad_params &p) { return os << p.size << "/" << p.minsize; }

class SecureHeapRejects : public ::testing::TestWithParam<bad_params> {};

// A refused setup must leave nothing behind, so this suite needs no shutdown step.
TEST_P(SecureHeapRejects, LeavesNoHeap)
{
    EXPECT_EQ(CRYPTO_secure_malloc_init(GetParam().size, GetParam().minsize), 0);
    EXPECT_EQ(CRYPTO_secure_malloc_initialized(), 0);
}

// The 4-bit cases fit a table of two bits for each smallest block: 4096 / 2048 = 2 blocks and 16 /
// 8 = 2 blocks, which makes 4 bits each time.
INSTANTIATE_TEST_SUITE_P(Params, SecureHeapRejects,
                         ::testing::Values(bad_params{1000, 16},  /* size not a power of two */
                                           bad_params{0, 16},     /* no size */
                                           bad_params{4096, 24},  /* minsize not a power of two */
                                           bad_params{4096, 2048}, /* bit table of 4 bits */
                                           bad_params{4096, 8192}, /* block larger than the arena */
                                           bad_params{16, 8}));    /* 4 bits again, via the raised minimum */

TEST_F(SecureHeap, SmallMinimumIsRaisedToEightBytes)
{
    start(4096, 1);
    void *p = CRYPTO_secure_malloc(1, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    // One byte was asked for and a minimum of one was given, yet both the block and the use count
    // show 8.
    EXPECT_EQ(CRYPTO_secure_actual_size(p), 8u);
    EXPECT_EQ(CRYPTO_secure_used(), 8u);
    CRYPTO_secure_free(p, __FILE__, __LINE__);
}

TEST_F(SecureHeap, AccountingByBlockSizeReturnsToZero)
{
    start(65536, 16);
    // Each request rounds up to the next power of two, and to no less than the minimum of 16. So
    // 17 needs 32 and 4097 needs 8192. Together the blocks take 12480 bytes, which fits the arena
    // with all of them held at once.
    struct {
        size_t request, block;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 128}, {4096, 4096}, {4097, 8192}};
    std::vector<void *> held;
    size_t expect = 0;
    for (auto c : cases) {
        void *p = CRYPTO_secure_malloc(c.request, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(CRYPTO_secure_actual_size(p), c.block) << c.request;
        /* The arena starts on a page: blocks are aligned to their size up to that. */
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % std::min<size_t>(c.block, 4096), 0u) << c.request;
        // The heap counts whole blocks, so the total grows by the block size and not by the
        // request.
        expect += c.block;
        EXPECT_EQ(CRYPTO_secure_used(), expect);
        held.push_back(p);
    }
    for (void *p : held)
        CRYPTO_secure_free(p, __FILE__, __LINE__);
    EXPECT_EQ(CRYPTO_secure_used(), 0u);
}

TEST_F(SecureHeap, SplitsIntoBuddiesAndMergesThemBack)
{
    start(4096, 16);
    // Taking the arena as a single block also reveals its base address, which the later pointer
    // checks are measured from.
    void *whole = CRYPTO_secure_malloc(4096, __FILE__, __LINE__);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(CRYPTO_secure_malloc(1, __FILE__, __LINE__), nullptr) << "the arena is full";
    CRYPTO_secure_free(whole, __FILE__, __LINE__);

    /* Every smallest block can be handed out once, from the start of the arena up. */
    std::vector<unsigned char *> blocks;
    // 4096 / 16 = 256 blocks use up the arena exactly.
    for (int i = 0; i < 4096 / 16; i++) {
        auto *p = static_cast<unsigned char *>(CRYPTO_secure_malloc(16, __FILE__, __LINE__));
        ASSERT_NE(p, nullptr) << i;
        // Holds only if a split hands out its lower half first; block 3, for example, lies at
        // offset 48.
        EXPECT_EQ(p, static_cast<unsigned char *>(whole) + 16 * i);
        blocks.push_back(p);
    }
    EXPECT_EQ(CRYPTO_secure_malloc(1, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(CRYPTO_secure_used(), 4096u);

    /* Free in an order that leaves no two buddies free until the last half. */
    for (size_t i = 0; i < blocks.size(); i += 2)
        CRYPTO_secure_free(blocks[i], __FILE__, __LINE__);
    // 2048 bytes are free by now, but as single 16-byte blocks whose buddies are still held. A
    // 32-byte block needs an even block and the odd one after it.
    EXPECT_EQ(CRYPTO_secure_malloc(32, __FILE__, __LINE__), nullptr) << "no two free buddies yet";
    for (size_t i = 1; i < blocks.size(); i += 2)
        CRYPTO_secure_free(blocks[i], __FILE__, __LINE__);

    // Each odd block freed completes a pair, and the merging has to carry on through 32, 64 and so
    // on up to 4096 for this request to succeed.
    void *again = CRYPTO_secure_malloc(4096, __FILE__, __LINE__);
    EXPECT_EQ(again, whole) << "all buddies merged back into the whole arena";
    CRYPTO_secure_free(again, __FILE__, __LINE__);
}

TEST_F(SecureHeap, ReusesTheFreedBlock)
{
    start(4096, 16);
    void *a = CRYPTO_secure_malloc(64, __FILE__, __LINE__);
    void *b = CRYPTO_secure_malloc(64, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    CRYPTO_secure_free(a, __FILE__, __LINE__);
    // 40 rounds up to 64, the size of the block just freed. Since b is still held, a could not
    // merge with it and waits as a 64-byte block.
    void *c = CRYPTO_secure_malloc(40, __FILE__, __LINE__);
    EXPECT_EQ(c, a);
    CRYPTO_secure_free(b, __FILE__, __LINE__);
    CRYPTO_secure_free(c, __FILE__, __LINE__);
}

TEST_F(SecureHeap, RequestLargerThanTheArenaFails)
{
    start(4096, 16);
    // One byte over the arena size is the smallest request that can never fit.
    EXPECT_EQ(CRYPTO_secure_malloc(4097, __FILE__, __LINE__), nullptr);
    // The largest size_t must be refused as well, and not wrap to a small size when it is rounded
    // up.
    EXPECT_EQ(CRYPTO_secure_zalloc(static_cast<size_t>(-1), __FILE__, __LINE__), nullptr);
    EXPECT_EQ(CRYPTO_secure_used(), 0u);
}

TEST_F(SecureHeap, SecondInitFailsAndKeepsTheFirstHeap)
{
    start(4096, 16);
    void *p = CRYPTO_secure_malloc(32, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    // Different sizes from the first call. The old block must still be recognised and its 32 bytes
    // still counted, which shows that the running heap was not replaced.
    EXPECT_EQ(CRYPTO_secure_malloc_init(8192, 16), 0);
    EXPECT_TRUE(CRYPTO_secure_allocated(p));
    EXPECT_EQ(CRYPTO_secure_used(), 32u);
    CRYPTO_secure_free(p, __FILE__, __LINE__);
}

TEST_F(SecureHeap, DoneRefusedWhileBytesAreInUse)
{
    start(4096, 16);
    void *p = CRYPTO_secure_malloc(10, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    // The 10-byte request holds a block, so shutdown must fail and leave the heap usable. The same
    // call succeeds below once the block is freed.
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 0);
    EXPECT_EQ(CRYPTO_secure_malloc_initialized(), 1);
    EXPECT_TRUE(CRYPTO_secure_allocated(p));
    CRYPTO_secure_free(p, __FILE__, __LINE__);
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 1);
    EXPECT_EQ(CRYPTO_secure_malloc_initialized(), 0);
}

TEST_F(SecureHeap, AllocatedOnlyInsideTheArena)
{
    start(4096, 16);
    // A block that fills the arena gives the test both edges: offsets 0 and 4095 are inside, 4096
    // and -1 are outside.
    auto *whole = static_cast<unsigned char *>(CRYPTO_secure_malloc(4096, __FILE__, __LINE__));
    ASSERT_NE(whole, nullptr);
    void *ordinary = CRVN_malloc(16);
    int on_stack = 0;
    EXPECT_TRUE(CRYPTO_secure_allocated(whole));
    EXPECT_TRUE(CRYPTO_secure_allocated(whole + 4095));
    EXPECT_FALSE(CRYPTO_secure_allocated(whole + 4096));
    EXPECT_FALSE(CRYPTO_secure_allocated(whole - 1));
    EXPECT_FALSE(CRYPTO_secure_allocated(ordinary));
    EXPECT_FALSE(CRYPTO_secure_allocated(&on_stack));
    EXPECT_FALSE(CRYPTO_secure_allocated(nullptr));
    CRVN_free(ordinary);
    CRYPTO_secure_free(whole, __FILE__, __LINE__);
    EXPECT_TRUE(CRYPTO_secure_allocated(whole)) << "the arena is the heap's, used or not";
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 1);
    EXPECT_FALSE(CRYPTO_secure_allocated(whole)) << "false once the heap is gone";
}

TEST_F(SecureHeap, FreeCleansesTheWholeBlock)
{
    start(4096, 16);
    /* Ask for less than the block: the tail the caller never asked for must
     * be wiped too.  The arena stays mapped, so the test can look. */
    for (auto release : {+[](void *p) { CRYPTO_secure_free(p, __FILE__, __LINE__); },
                         +[](void *p) { CRYPTO_secure_clear_free(p, 1, __FILE__, __LINE__); }}) {
        // 100 rounds up to 128, which leaves 28 bytes that the caller did not ask for. The test
        // fills those too.
        auto *p = static_cast<unsigned char *>(CRYPTO_secure_malloc(100, __FILE__, __LINE__));
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(CRYPTO_secure_actual_size(p), 128u);
        std::memset(p, 0xA5, 128);
        // The unary plus turns each lambda into a plain function pointer, so both fit in one list.
        // The clear_free variant is told a length of 1 and must still wipe all 128 bytes.
        release(p);
        // Checks that the pattern is gone and does not insist on zero, which leaves the heap room
        // to keep data of its own in a free block.
        for (size_t i = 0; i < 128; i++)
            ASSERT_NE(p[i], 0xA5) << "byte " << i << " survived the free";
    }
}

TEST_F(SecureHeap, ZallocZeroesReusedBlocks)
{
    start(4096, 16);
    auto *p = static_cast<unsigned char *>(CRYPTO_secure_malloc(64, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xFF, 64);
    CRYPTO_secure_free(p, __FILE__, __LINE__);
    auto *q = static_cast<unsigned char *>(CRYPTO_secure_zalloc(64, __FILE__, __LINE__));
    // Without the same block coming back, the zeros below would say nothing about reused memory.
    ASSERT_EQ(q, p);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(q[i], 0) << i;
    CRYPTO_secure_free(q, __FILE__, __LINE__);
}

TEST_F(SecureHeap, BadFreesChangeNothing)
{
    start(4096, 16);
    auto *p = static_cast<unsigned char *>(CRYPTO_secure_malloc(64, __FILE__, __LINE__));
    auto *q = static_cast<unsigned char *>(CRYPTO_secure_malloc(64, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    // The address is in the arena and on a 16-byte boundary, but no allocated block starts there.
    // The count must stay at 64 + 64 = 128.
    CRYPTO_secure_free(p + 16, __FILE__, __LINE__); /* into a block */
    EXPECT_EQ(CRYPTO_secure_used(), 128u);
    CRYPTO_secure_free(p, __FILE__, __LINE__);
    CRYPTO_secure_free(p, __FILE__, __LINE__); /* a second time */
    // Only q remains. A second free that was accepted would have subtracted another 64.
    EXPECT_EQ(CRYPTO_secure_used(), 64u);
    /* The lists are intact: the freed block comes back once, not twice. */
    void *a = CRYPTO_secure_malloc(64, __FILE__, __LINE__);
    void *b = CRYPTO_secure_malloc(64, __FILE__, __LINE__);
    EXPECT_EQ(a, p);
    EXPECT_NE(b, p);
    CRYPTO_secure_free(a, __FILE__, __LINE__);
    CRYPTO_secure_free(b, __FILE__, __LINE__);
    CRYPTO_secure_free(q, __FILE__, __LINE__);
}

/* Threads that each hold several blocks at once never receive the same
 * bytes: each checks its own pattern before it frees. */
TEST_F(SecureHeap, ThreadsNeverShareABlock)
{
    start(65536, 16);
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0}, served{0};
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([t, &corrupted, &served] {
            // Marks run from 1 to 4, so a byte written by another thread, or one wiped to zero,
            // counts as a mismatch.
            const auto mark = static_cast<unsigned char>(t + 1);
            struct held {
                unsigned char *p = nullptr;
                size_t n = 0;
            } ring[8];
            int bad = 0, got = 0;
            for (int i = 0; i < 2000; i++) {
                // Each slot comes round again after eight steps, so a block stays held while this
                // thread and the others go on allocating.
                held &h = ring[i % 8];
                if (h.p != nullptr) {
                    for (size_t k = 0; k < h.n; k++)
                        bad += h.p[k] != mark;
                    CRYPTO_secure_free(h.p, __FILE__, __LINE__);
                }
                // Sizes vary from 1 to 300, so several block sizes are in play at once. Thread 0
                // asks for 1 + 37 = 38 bytes at step 1, which takes a 64-byte block.
                h.n = 1 + static_cast<size_t>((i * 37 + t * 11) % 300);
                h.p = static_cast<unsigned char *>(CRYPTO_secure_malloc(h.n, __FILE__, __LINE__));
                // A refused request is no failure; the slot stays null and is skipped when it
                // comes round again.
                if (h.p != nullptr) {
                    std::memset(h.p, mark, h.n);
                    got++;
                }
            }
            // The last round of blocks is still held here and must go back, or the final use count
            // would not be zero.
            for (held &h : ring)
                CRYPTO_secure_free(h.p, __FILE__, __LINE__);
            // Each thread counts in its own variables and touches the shared totals once, at the
            // end.
            corrupted += bad;
            served += got;
        });
    }
    // The threads write to locals of this test by reference, so all of them must finish before the
    // totals are read.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(corrupted.load(), 0);
    // Without this, a heap that refused every request would pass.
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(CRYPTO_secure_used(), 0u);
}

TEST(SecureHeapFallback, UninitialisedUsesTheOrdinaryAllocator)
{
    // No fixture guards this test, so it first confirms that no earlier heap is still running.
    ASSERT_EQ(CRYPTO_secure_malloc_initialized(), 0);
    auto *p = static_cast<unsigned char *>(CRYPTO_secure_zalloc(48, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 48; i++)
        ASSERT_EQ(p[i], 0);
    // With no arena the block belongs to the ordinary allocator. The secure heap does not claim
    // it, count it or know its size, though the zeroing still holds.
    EXPECT_FALSE(CRYPTO_secure_allocated(p));
    EXPECT_EQ(CRYPTO_secure_used(), 0u);
    EXPECT_EQ(CRYPTO_secure_actual_size(p), 0u);
    CRYPTO_secure_clear_free(p, 48, __FILE__, __LINE__);
    void *q = CRYPTO_secure_malloc(1, __FILE__, __LINE__);
    ASSERT_NE(q, nullptr);
    CRYPTO_secure_free(q, __FILE__, __LINE__);
    CRYPTO_secure_free(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 1) << "nothing is in use";
}

/* A block allocated before the heap existed still goes back to the ordinary allocator. */
TEST(SecureHeapFallback, OrdinaryBlockFreedWhileTheHeapRuns)
{
    // No heap exists yet, so this block comes from the ordinary allocator.
    void *p = CRYPTO_secure_malloc(32, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    int r = CRYPTO_secure_malloc_init(4096, 16);
    ASSERT_TRUE(r == 1 || r == 2);
    EXPECT_FALSE(CRYPTO_secure_allocated(p));
    // Free has to decide by the block's address and not by whether a heap is running. Otherwise
    // this pointer would be treated as part of the arena.
    CRYPTO_secure_free(p, __FILE__, __LINE__);
    EXPECT_EQ(CRYPTO_secure_used(), 0u);
    // There is no TearDown here, so the test ends the heap itself.
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 1);
}

}  // namespace
