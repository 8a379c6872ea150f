/* SEED-SRC and the entropy pool it gathers in. */
#include <cstring>

#include "internal/rand_pool.h"
#include "rand_fixture.h"

using namespace crvn_test;

namespace {

// Exercises the seed source through its life cycle and then the byte pool by itself. A source is
// created without a parent, has to be instantiated before it generates or reseeds, and refuses
// again once uninstantiated. The pools are built from an entropy target in bits, a secure flag,
// and a minimum and maximum length in bytes, and the tests work out by hand how these limits
// interact. Many checks compare the whole error queue, so it must be drained beforehand and after
// each expected failure.
TEST(SeedSrc, ReportsItsFixedStrengthAndRefusesAParent)
{
    drain_errors();
    int dummy = 0;
    EXPECT_EQ(corvane::seed_src_new(&dummy), nullptr);
    EXPECT_EQ(drain_errors(),
              std::vector<unsigned long>{prov_err(PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT)});

    seed_src_ptr s(corvane::seed_src_new(nullptr));
    ASSERT_TRUE(s);
    unsigned int strength = 0;
    size_t max_request = 0;
    int state = -1;
    CRVN_PARAM p[4] = {CRVN_PARAM_construct_uint("strength", &strength),
                       CRVN_PARAM_construct_size_t("max_request", &max_request),
                       CRVN_PARAM_construct_int("state", &state), CRVN_PARAM_END};
    ASSERT_EQ(corvane::seed_src_get_ctx_params(s.get(), p), 1);
    EXPECT_EQ(strength, 1024u);
    EXPECT_EQ(max_request, 128u);
    // Creating a source does not instantiate it.
    EXPECT_EQ(state, corvane::kDrbgUninitialised);
}

TEST(SeedSrc, GeneratesOnlyWhenReadyAndAtTheStrengthAsked)
{
    drain_errors();
    seed_src_ptr s(corvane::seed_src_new(nullptr));
    ASSERT_TRUE(s);
    unsigned char a[48] = {0}, b[48] = {0};
    EXPECT_EQ(corvane::seed_src_generate(s.get(), a, sizeof(a), 256, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_NOT_INSTANTIATED)});
    EXPECT_EQ(corvane::seed_src_reseed(s.get(), 0, nullptr, 0, nullptr, 0), 0);
    // Only the refusal of the reseed is checked; its errors are dropped so they cannot mix with
    // later ones.
    drain_errors();

    ASSERT_EQ(corvane::seed_src_instantiate(s.get(), 0, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::seed_src_generate(s.get(), a, sizeof(a), 256, 0, nullptr, 0), 1);
    ASSERT_EQ(corvane::seed_src_generate(s.get(), b, sizeof(b), 256, 0, nullptr, 0), 1);
    // Both buffers began as zeros, so this also fails if nothing was written. Two random 48-byte
    // outputs match by chance with odds of 1 in 2^384.
    EXPECT_NE(memcmp(a, b, sizeof(a)), 0);
    EXPECT_EQ(corvane::seed_src_reseed(s.get(), 0, nullptr, 0, nullptr, 0), 1);

    /* 16 bytes cannot carry 256 bits. */
    EXPECT_EQ(corvane::seed_src_generate(s.get(), a, 16, 256, 0, nullptr, 0), 0);
    std::vector<unsigned long> errs = drain_errors();
    // The pool's own error is looked for anywhere in the queue, while the provider's more general
    // one must be the last raised.
    EXPECT_TRUE(queue_has(errs, rand_err(RAND_R_RANDOM_POOL_OVERFLOW)));
    EXPECT_EQ(errs.back(), prov_err(PROV_R_ERROR_RETRIEVING_ENTROPY));

    ASSERT_EQ(corvane::seed_src_uninstantiate(s.get()), 1);
    EXPECT_EQ(corvane::seed_src_generate(s.get(), a, sizeof(a), 256, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_NOT_INSTANTIATED)});
}

// Lets a pool be freed even when an ASSERT leaves the test early.
struct pool_deleter {
    void operator()(corvane::rand_pool *p) const { corvane::rand_pool_free(p); }
};
using pool_ptr = std::unique_ptr<corvane::rand_pool, pool_deleter>;

TEST(RandPool, FirstAllocationAndMaximum)
{
    pool_ptr secure(corvane::rand_pool_new(256, true, 8, 1u << 20));
    pool_ptr normal(corvane::rand_pool_new(256, false, 8, 1u << 20));
    pool_ptr wide(corvane::rand_pool_new(256, false, 100, 64));
    ASSERT_TRUE(secure && normal && wide);
    // With the same minimum of 8, a secure pool starts at 16 bytes and a normal one at 48.
    EXPECT_EQ(secure->alloc_len, 16u);
    EXPECT_EQ(normal->alloc_len, 48u);
    // The requested maximum of 1 MiB is cut down to the pool's own limit.
    EXPECT_EQ(secure->max_len, corvane::kRandPoolMaxLength);
    // The minimum of 100 is above the maximum of 64, and the maximum wins.
    EXPECT_EQ(wide->alloc_len, 64u);
}

TEST(RandPool, BytesNeededAndEntropyAvailable)
{
    drain_errors();
    pool_ptr p(corvane::rand_pool_new(256, false, 40, 100));
    ASSERT_TRUE(p);
    // A factor of 0 is refused; the 0 returned is told from "nothing needed" only by the queued
    // error.
    EXPECT_EQ(corvane::rand_pool_bytes_needed(p.get(), 0), 0u);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_ARGUMENT_OUT_OF_RANGE)});
    /* 256 bits at 8 bits a byte is 32 bytes, but the minimum asks for 40. */
    EXPECT_EQ(corvane::rand_pool_bytes_needed(p.get(), 1), 40u);
    // At two bytes for each 8 bits, 256 bits take 64 bytes, which is now above the minimum of 40.
    EXPECT_EQ(corvane::rand_pool_bytes_needed(p.get(), 2), 64u);
    /* A factor that needs more than the maximum holds. */
    EXPECT_EQ(corvane::rand_pool_bytes_needed(p.get(), 4), 0u);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_RANDOM_POOL_OVERFLOW)});

    const bytes data = counting_bytes(36);
    // 36 bytes at 8 bits each make 288 bits, more than the 256 asked for, yet the pool stays short
    // of its minimum length.
    ASSERT_TRUE(corvane::rand_pool_add(p.get(), data.data(), data.size(), 288));
    EXPECT_EQ(corvane::rand_pool_entropy(p.get()), 288u);
    EXPECT_EQ(corvane::rand_pool_entropy_available(p.get()), 0u); /* still below 40 bytes */
    // Entropy is already sufficient, so only the length counts: 40 - 36 = 4.
    EXPECT_EQ(corvane::rand_pool_bytes_needed(p.get(), 1), 4u);
    // Four bytes credited with no entropy still satisfy the length, which releases the 288 bits.
    ASSERT_TRUE(corvane::rand_pool_add(p.get(), data.data(), 4, 0));
    EXPECT_EQ(corvane::rand_pool_entropy_available(p.get()), 288u);
    EXPECT_EQ(memcmp(corvane::rand_pool_buffer(p.get()), data.data(), 36), 0);
}

TEST(RandPool, AddingBeyondTheMaximumIsRefusedAndGrowthKeepsData)
{
    drain_errors();
    pool_ptr p(corvane::rand_pool_new(0, true, 0, 200));
    ASSERT_TRUE(p);
    const bytes data = counting_bytes(200);
    // Eight adds of 25 bytes fill the pool to exactly its maximum; the comparison below shows that
    // earlier bytes survive any move to a larger buffer.
    for (size_t off = 0; off < 200; off += 25)
        ASSERT_TRUE(corvane::rand_pool_add(p.get(), data.data() + off, 25, 0));
    EXPECT_EQ(corvane::rand_pool_length(p.get()), 200u);
    EXPECT_LE(p->alloc_len, 200u);
    EXPECT_EQ(memcmp(corvane::rand_pool_buffer(p.get()), data.data(), 200), 0);
    EXPECT_FALSE(corvane::rand_pool_add(p.get(), data.data(), 1, 0));
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_ENTROPY_INPUT_TOO_LONG)});
    // Reserving space in a full pool fails with a different reason than adding to it.
    EXPECT_EQ(corvane::rand_pool_add_begin(p.get(), 1), nullptr);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{rand_err(RAND_R_RANDOM_POOL_OVERFLOW)});
}

TEST(RandPool, ReserveCommitAndDetach)
{
    pool_ptr p(corvane::rand_pool_new(64, true, 8, 64));
    ASSERT_TRUE(p);
    unsigned char *w = corvane::rand_pool_add_begin(p.get(), 10);
    ASSERT_NE(w, nullptr);
    memset(w, 0x5a, 10);
    // Ten bytes were reserved but only eight are committed, and the length counts just those.
    // Their 64 bits meet the target exactly.
    ASSERT_TRUE(corvane::rand_pool_add_end(p.get(), 8, 64));
    EXPECT_EQ(corvane::rand_pool_length(p.get()), 8u);
    EXPECT_EQ(corvane::rand_pool_entropy_available(p.get()), 64u);
    unsigned char *buf = corvane::rand_pool_detach(p.get());
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(corvane::rand_pool_entropy(p.get()), 0u);
    // Hands the detached buffer back to the pool, which then counts as empty.
    corvane::rand_pool_reattach(p.get(), buf);
    EXPECT_EQ(corvane::rand_pool_length(p.get()), 0u);

    const unsigned char mine[4] = {1, 2, 3, 4};
    pool_ptr a(corvane::rand_pool_attach(mine, sizeof(mine), 32));
    ASSERT_TRUE(a);
    // An attached pool uses the caller's buffer without copying it, so that buffer must outlive
    // the pool; mine is declared first for this.
    EXPECT_EQ(corvane::rand_pool_buffer(a.get()), mine);
    EXPECT_EQ(corvane::rand_pool_entropy_available(a.get()), 32u);
}

TEST(RandPool, AcquiresFromTheSystem)
{
    pool_ptr p(corvane::rand_pool_new(256, true, 48, 48));
    ASSERT_TRUE(p);
    // Minimum and maximum are both 48, so the pool takes 48 bytes, or 384 bits, although 256 would
    // meet the target.
    EXPECT_EQ(corvane::rand_pool_acquire_entropy(p.get()), 384u);
    EXPECT_EQ(corvane::rand_pool_length(p.get()), 48u);
}

}  // namespace
