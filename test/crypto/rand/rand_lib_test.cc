/* The generator hierarchy of a library context and the RAND_ calls: its
 * shape and reseed settings, propagation of reseeds, threads, forks, the
 * choice of generators and the legacy method table. */
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp_rand.h>
#include <corvane/params.h>
#include <corvane/rand.h>
#include <corvane/randerr.h>

#include "internal/evp_rand.h"
#include "internal/platform_proc.h"
#include "internal/rand.h"
#include "testutil/testutil.h"

using crvn_test::drain_errors;
using crvn_test::to_hex;

namespace {

// Exercises the public RAND calls and the chain of generators behind them: a seed source feeds one
// primary per library context, which feeds a public and a private generator per thread. Hierarchy
// tests each get a new context, so their settings and counters start afresh. The fork, method
// table and built-in tests work on the default context or on process-wide state, so they restore
// what they install or measure differences. Choices of generator have to be made before the first
// use, which builds the chain.
struct libctx_deleter {
    void operator()(CRVN_LIB_CTX *c) const { CRVN_LIB_CTX_free(c); }
};
using libctx_ptr = std::unique_ptr<CRVN_LIB_CTX, libctx_deleter>;

// Compares library and reason and disregards the rest of the code, and other errors may be queued
// beside it.
bool has_reason(const std::vector<unsigned long> &errs, int lib, int reason)
{
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == lib && ERR_GET_REASON(e) == reason)
            return true;
    return false;
}

// Handles unsigned int and time_t; any type other than unsigned int takes the time_t branch.
template <class T>
T get(EVP_RAND_CTX *ctx, const char *key)
{
    T v{};
    CRVN_PARAM p[2] = {CRVN_PARAM_END, CRVN_PARAM_END};
    if constexpr (std::is_same_v<T, unsigned int>)
        p[0] = CRVN_PARAM_construct_uint(key, &v);
    else
        p[0] = CRVN_PARAM_construct_time_t(key, &v);
    EXPECT_EQ(EVP_RAND_get_ctx_params(ctx, p), 1) << key;
    return v;
}

std::string get_string(EVP_RAND_CTX *ctx, const char *key)
{
    // Zeroed so that a failed query returns an empty string after recording the test failure.
    char buf[64] = {0};
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_utf8_string(key, buf, sizeof(buf)), CRVN_PARAM_END};
    EXPECT_EQ(EVP_RAND_get_ctx_params(ctx, p), 1) << key;
    return buf;
}

unsigned int reseeds(EVP_RAND_CTX *ctx) { return get<unsigned int>(ctx, CRVN_DRBG_PARAM_RESEED_COUNTER); }

class RandHierarchy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.reset(CRVN_LIB_CTX_new());
        ASSERT_TRUE(ctx);
    }
    libctx_ptr ctx;
};

TEST_F(RandHierarchy, SeedPrimaryAndPerThreadGenerators)
{
    unsigned char a[32], b[32];
    ASSERT_EQ(RAND_bytes_ex(ctx.get(), a, sizeof(a)), 1);
    ASSERT_EQ(RAND_priv_bytes_ex(ctx.get(), b, sizeof(b)), 1);
    // The two generators share a parent but must not produce the same stream.
    EXPECT_NE(to_hex(a, 32), to_hex(b, 32));

    EVP_RAND_CTX *primary = RAND_get0_primary(ctx.get());
    EVP_RAND_CTX *pub = RAND_get0_public(ctx.get());
    EVP_RAND_CTX *priv = RAND_get0_private(ctx.get());
    ASSERT_TRUE(primary && pub && priv);
    EXPECT_NE(pub, priv);
    EXPECT_EQ(pub->parent, primary);
    EXPECT_EQ(priv->parent, primary);
    ASSERT_NE(primary->parent, nullptr);
    EXPECT_STREQ(EVP_RAND_name(EVP_RAND_CTX_rand(primary->parent)), "SEED-SRC");
    EXPECT_STREQ(EVP_RAND_name(EVP_RAND_CTX_rand(primary)), "CTR-DRBG");
    EXPECT_EQ(get_string(pub, "cipher"), "AES-256-CTR");
    EXPECT_EQ(EVP_RAND_strength(pub), 256u);

    // The primary reseeds after few requests but may live for an hour; the children allow 65536
    // requests but just 420 seconds, seven minutes.
    EXPECT_EQ(get<unsigned int>(primary, CRVN_DRBG_PARAM_RESEED_REQUESTS), 256u);
    EXPECT_EQ(get<time_t>(primary, CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL), 3600);
    EXPECT_EQ(get<unsigned int>(pub, CRVN_DRBG_PARAM_RESEED_REQUESTS), 65536u);
    EXPECT_EQ(get<time_t>(priv, CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL), 420);
    EXPECT_EQ(RAND_get0_public(ctx.get()), pub); /* created once per thread */
}

TEST_F(RandHierarchy, PrimaryReseedsOnItsTwoHundredFiftySixthRequest)
{
    EVP_RAND_CTX *primary = RAND_get0_primary(ctx.get());
    ASSERT_TRUE(primary);
    // Requests by a child would count towards the limit too, so this test calls the primary
    // directly and never asks for the public or private generator.
    const unsigned int start = reseeds(primary);
    unsigned char out[16];
    // Issues 255 requests, which must leave the counter alone; the one after the loop is number
    // 256 and triggers the reseed. What counts is the number of requests, not their 16-byte size.
    for (int i = 1; i < 256; i++)
        ASSERT_EQ(EVP_RAND_generate(primary, out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(reseeds(primary), start);
    ASSERT_EQ(EVP_RAND_generate(primary, out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(reseeds(primary), start + 1);
}

TEST_F(RandHierarchy, AReseededPrimaryMakesTheChildrenReseed)
{
    unsigned char out[16];
    EVP_RAND_CTX *pub = RAND_get0_public(ctx.get());
    EVP_RAND_CTX *priv = RAND_get0_private(ctx.get());
    ASSERT_TRUE(pub && priv);
    /* The first request after instantiation takes note of the primary. */
    ASSERT_EQ(RAND_bytes_ex(ctx.get(), out, sizeof(out)), 1);
    ASSERT_EQ(RAND_priv_bytes_ex(ctx.get(), out, sizeof(out)), 1);
    // Taken after the first draws, so that anything those do to the counters is not mistaken for a
    // propagated reseed.
    const unsigned int pub_before = reseeds(pub), priv_before = reseeds(priv);
    ASSERT_EQ(RAND_bytes_ex(ctx.get(), out, sizeof(out)), 1);
    EXPECT_EQ(reseeds(pub), pub_before); /* nothing changed upstream */

    // Reseeding the primary does not touch the children at once; they notice at their next
    // request, hence one draw from each before the counters are compared.
    ASSERT_EQ(EVP_RAND_reseed(RAND_get0_primary(ctx.get()), 0, nullptr, 0, nullptr, 0), 1);
    ASSERT_EQ(RAND_bytes_ex(ctx.get(), out, sizeof(out)), 1);
    ASSERT_EQ(RAND_priv_bytes_ex(ctx.get(), out, sizeof(out)), 1);
    EXPECT_EQ(reseeds(pub), pub_before + 1);
    EXPECT_EQ(reseeds(priv), priv_before + 1);
}

TEST_F(RandHierarchy, EachThreadHasItsOwnPublicGenerator)
{
    EVP_RAND_CTX *mine = RAND_get0_public(ctx.get());
    EVP_RAND_CTX *theirs = nullptr, *their_parent = nullptr;
    unsigned char out[32];
    std::thread t([&] {
        if (RAND_bytes_ex(ctx.get(), out, sizeof(out)) == 1) {
            theirs = RAND_get0_public(ctx.get());
            // Copied while the generator still exists: after CORVANE_thread_stop it is gone, and
            // theirs serves merely as an address to compare.
            their_parent = theirs->parent;
        }
        CORVANE_thread_stop(); /* frees that thread's generators */
    });
    // Joining also makes the thread's writes to the captured variables visible here.
    t.join();
    ASSERT_TRUE(mine && theirs);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(their_parent, mine->parent);
}

TEST_F(RandHierarchy, ThreadsThatNeverStopAreCleanedUpWithTheContext)
{
    /* The other thread leaves without CORVANE_thread_stop: freeing the
     * context must still free its generators (the sanitizers check).  The
     * primary is made here, so that the thread needs no error state, which
     * would outlive it. */
    ASSERT_TRUE(RAND_get0_primary(ctx.get()));
    std::thread t([&] {
        // Whether the draw succeeds does not matter here; it is there to give the thread a private
        // generator.
        unsigned char out[8];
        (void)RAND_priv_bytes_ex(ctx.get(), out, sizeof(out));
    });
    t.join();
    // Frees the context inside the test, after the thread has ended. The fixture's pointer is then
    // empty, so nothing is freed twice.
    ctx.reset();
}

TEST_F(RandHierarchy, ChosenGeneratorsAreUsedAndTestRandIsRefused)
{
    drain_errors();
    // The test generator is refused by all three routes: as DRBG, as seed source in lower case,
    // and through the configuration.
    EXPECT_EQ(RAND_set_DRBG_type(ctx.get(), "TEST-RAND", nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_TEST_GENERATOR_NOT_ALLOWED));
    EXPECT_EQ(RAND_set_seed_source_type(ctx.get(), "test-rand", nullptr), 0);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_TEST_GENERATOR_NOT_ALLOWED));
    EXPECT_EQ(crvn_rand_config_set(ctx.get(), "Random", "TEST-RAND"), 0);
    // An unknown key gives -1, distinct from the 0 for a known key with a refused value.
    EXPECT_EQ(crvn_rand_config_set(ctx.get(), "foo", "bar"), -1);
    drain_errors();

    // The refusals above left the context unbuilt, so a choice is still accepted. Fetching the
    // public generator then builds the chain, and the later attempt to change the type fails.
    ASSERT_EQ(RAND_set_DRBG_type(ctx.get(), "HASH-DRBG", nullptr, nullptr, "SHA2-512"), 1);
    EVP_RAND_CTX *pub = RAND_get0_public(ctx.get());
    ASSERT_TRUE(pub);
    EXPECT_STREQ(EVP_RAND_name(EVP_RAND_CTX_rand(pub)), "HASH-DRBG");
    EXPECT_EQ(get_string(pub, "digest"), "SHA2-512");

    EXPECT_EQ(RAND_set_DRBG_type(ctx.get(), "CTR-DRBG", nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_ALREADY_INSTANTIATED));
}

TEST_F(RandHierarchy, ConfiguredCipherKeyIsCaseBlind)
{
    ASSERT_EQ(crvn_rand_config_set(ctx.get(), "Cipher", "AES-128-CTR"), 1);
    EVP_RAND_CTX *primary = RAND_get0_primary(ctx.get());
    ASSERT_TRUE(primary);
    EXPECT_EQ(get_string(primary, "cipher"), "AES-128-CTR");
    // Strength follows the configured cipher: 128 here, against 256 with the default.
    EXPECT_EQ(EVP_RAND_strength(primary), 128u);
}

TEST_F(RandHierarchy, AMissingGeneratorLeavesNoHierarchy)
{
    // Setting a type does not check that it exists. The error surfaces when the first request
    // tries to build the chain.
    ASSERT_EQ(RAND_set_DRBG_type(ctx.get(), "NO-SUCH-DRBG", nullptr, nullptr, nullptr), 1);
    drain_errors();
    unsigned char out[8];
    EXPECT_EQ(RAND_bytes_ex(ctx.get(), out, sizeof(out)), 0);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_UNABLE_TO_FETCH_DRBG));
}

/* ---- fork ---------------------------------------------------------------------- */

size_t child_bytes(void *, unsigned char *out, size_t cap)
{
    // Fails with 0 unless there is room for all 32 bytes and the draw succeeds.
    return cap >= 32 && RAND_bytes(out, 32) == 1 ? 32 : 0;
}

TEST(RandFork, ChildAndParentDrawDifferentBytes)
{
    if (!corvane::platform::can_fork)
        GTEST_SKIP() << "processes are not forked on this platform";
    unsigned char warm[32];
    ASSERT_EQ(RAND_bytes(warm, sizeof(warm)), 1); /* the state a child would inherit */
    unsigned char child[64];
    size_t n = 0;
    ASSERT_TRUE(corvane::platform::fork_and_report(child_bytes, nullptr, child, sizeof(child), &n));
    ASSERT_EQ(n, 32u);
    unsigned char parent[32];
    ASSERT_EQ(RAND_bytes(parent, sizeof(parent)), 1);
    // Both sides continue from the warmed-up state, so equal bytes would mean that the child
    // carried on with its inherited generators.
    EXPECT_NE(to_hex(child, 32), to_hex(parent, 32));
}

/* ---- the legacy method table ----------------------------------------------------- */

std::vector<int> added;
int fixed_bytes(unsigned char *buf, int num)
{
    memset(buf, 0x42, static_cast<size_t>(num));
    return 1;
}
// Appends two numbers per call, the length and then the randomness cut to an integer, so the
// vector's size also shows how often it was called.
int record_add(const void *, int num, double randomness)
{
    added.push_back(num);
    added.push_back(static_cast<int>(randomness));
    return 1;
}
int always_ready(void) { return 1; }

class RandMethod : public ::testing::Test {
protected:
    // The method is process-wide, so the built-in one is put back even when an assertion ends a
    // test early; otherwise later tests would draw from the fake.
    void TearDown() override { EXPECT_EQ(RAND_set_rand_method(nullptr), 1); }
};

TEST_F(RandMethod, InstalledMethodServesTheCallsUntilRestored)
{
    EXPECT_EQ(RAND_get_rand_method(), RAND_Corvane());
    // Static because the table stays installed by address until TearDown, when locals of the test
    // body no longer exist.
    static const RAND_METHOD fixed = {nullptr, fixed_bytes, nullptr, record_add, nullptr, always_ready};
    ASSERT_EQ(RAND_set_rand_method(&fixed), 1);
    EXPECT_EQ(RAND_get_rand_method(), &fixed);
    unsigned char out[4];
    ASSERT_EQ(RAND_bytes(out, sizeof(out)), 1);
    EXPECT_EQ(to_hex(out, 4), "42424242");
    // The private call with a null context reaches the same installed function.
    ASSERT_EQ(RAND_priv_bytes_ex(nullptr, out, sizeof(out)), 1);
    EXPECT_EQ(to_hex(out, 4), "42424242");
    drain_errors();
    // The table has no pseudo-random entry, which gives -1 and an error instead of falling back to
    // fixed_bytes.
    EXPECT_EQ(RAND_pseudo_bytes(out, sizeof(out)), -1);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_FUNC_NOT_IMPLEMENTED));

    /* Polling feeds the method fresh system entropy: 256 bits in 32 bytes. */
    added.clear();
    ASSERT_EQ(RAND_poll(), 1);
    // Exactly one call: 32 bytes, with randomness counted in bytes as well. A second call would
    // add two more elements.
    EXPECT_EQ(added, (std::vector<int>{32, 32}));

    ASSERT_EQ(RAND_set_rand_method(nullptr), 1);
    EXPECT_EQ(RAND_get_rand_method(), RAND_Corvane());
    ASSERT_EQ(RAND_bytes(out, sizeof(out)), 1);
    EXPECT_EQ(RAND_status(), 1);
    EXPECT_EQ(RAND_poll(), 1);
}

TEST_F(RandMethod, MethodWithoutBytesFails)
{
    static const RAND_METHOD empty = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(RAND_set_rand_method(&empty), 1);
    unsigned char out[4];
    drain_errors();
    // A missing entry gives -1 for bytes but 0 for the status and poll calls below.
    EXPECT_EQ(RAND_bytes(out, sizeof(out)), -1);
    EXPECT_TRUE(has_reason(drain_errors(), ERR_LIB_RAND, RAND_R_FUNC_NOT_IMPLEMENTED));
    EXPECT_EQ(RAND_status(), 0);
    EXPECT_EQ(RAND_poll(), 0);
}

TEST(RandBuiltin, SeedAndAddReseedThePrimary)
{
    EVP_RAND_CTX *primary = RAND_get0_primary(nullptr);
    ASSERT_TRUE(primary);
    // The default context is shared with other tests in the process, so only the difference is
    // meaningful.
    const unsigned int before = reseeds(primary);
    const char data[] = "caller's own entropy";
    RAND_seed(data, sizeof(data));
    RAND_add(data, sizeof(data), 2.0);
    RAND_add(data, 0, 0.0); /* nothing to add: no reseed */
    // One reseed for RAND_seed and one for the first RAND_add, whose low randomness estimate of
    // 2.0 does not prevent it.
    EXPECT_EQ(reseeds(primary), before + 2);
    EXPECT_EQ(RAND_status(), 1);
}

}  // namespace
