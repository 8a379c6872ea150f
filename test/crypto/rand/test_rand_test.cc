/* TEST-RAND replays what it is given and nothing more. */
#include <cstring>

#include "rand_fixture.h"

using namespace crvn_test;

namespace {

// Loads a deterministic generator with known bytes and checks exactly which of them come back.
// Output is taken from the stored entropy in order until it runs out, and uninstantiating returns
// to its start. The nonce is stored separately and can be asked for by size alone. Strength limits
// both the nonce call and instantiation.
TEST(TestRand, StopsEarlyWhenItsEntropyRunsOut)
{
    const bytes ten = counting_bytes(10, 1);
    test_rand_ptr t = make_test_rand(256, ten);
    ASSERT_TRUE(t);
    unsigned char out[16];
    // The 0xEE fill shows which bytes were left alone: 10 of the 16 are written, and the call
    // still returns 1.
    memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(corvane::test_rand_generate(t.get(), out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(bytes(out, out + 10), ten);
    for (int i = 10; i < 16; i++)
        EXPECT_EQ(out[i], 0xEE) << i;
    /* Exhausted: still a success, nothing written. */
    memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(corvane::test_rand_generate(t.get(), out, 4, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(out[0], 0xEE);

    /* Uninstantiating rewinds. */
    ASSERT_EQ(corvane::test_rand_uninstantiate(t.get()), 1);
    ASSERT_EQ(corvane::test_rand_generate(t.get(), out, 3, 0, 0, nullptr, 0), 1);
    EXPECT_EQ(bytes(out, out + 3), bytes(ten.begin(), ten.begin() + 3));
}

TEST(TestRand, NonceAndStrength)
{
    drain_errors();
    const bytes nonce = {9, 8, 7, 6, 5};
    test_rand_ptr t = make_test_rand(128, {}, nonce);
    ASSERT_TRUE(t);
    unsigned char out[8] = {0};
    // A null output asks only for the nonce's length, here 5.
    EXPECT_EQ(corvane::test_rand_nonce(t.get(), nullptr, 0, 0, 100), 5u);
    EXPECT_EQ(corvane::test_rand_nonce(t.get(), out, 128, 0, 100), 5u);
    EXPECT_EQ(bytes(out, out + 5), nonce);
    // The generator has strength 128, so asking for 129 yields length 0 and no nonce.
    EXPECT_EQ(corvane::test_rand_nonce(t.get(), out, 129, 0, 100), 0u);

    test_rand_ptr none = make_test_rand(128, {});
    ASSERT_TRUE(none);
    // Without a stored nonce the length is 0, even at strength 0.
    EXPECT_EQ(corvane::test_rand_nonce(none.get(), out, 0, 0, 100), 0u);

    EXPECT_EQ(corvane::test_rand_instantiate(t.get(), 129, 0, nullptr, 0), 0);
    EXPECT_EQ(drain_errors(), std::vector<unsigned long>{prov_err(PROV_R_INSUFFICIENT_DRBG_STRENGTH)});

    unsigned int strength = 0;
    size_t max_request = 0;
    CRVN_PARAM p[3] = {CRVN_PARAM_construct_uint("strength", &strength),
                       CRVN_PARAM_construct_size_t("max_request", &max_request), CRVN_PARAM_END};
    ASSERT_EQ(corvane::test_rand_get_ctx_params(none.get(), p), 1);
    EXPECT_EQ(strength, 128u);

    test_rand_ptr fresh(corvane::test_rand_new(nullptr));
    ASSERT_TRUE(fresh);
    // Reuses the same parameter array, so max_request now holds the limit of a generator that was
    // never given any data.
    ASSERT_EQ(corvane::test_rand_get_ctx_params(fresh.get(), p), 1);
    EXPECT_EQ(max_request, corvane::kDrbgMaxLength);
}

TEST(TestRand, RefusesAParent)
{
    drain_errors();
    int dummy = 0;
    EXPECT_EQ(corvane::test_rand_new(&dummy), nullptr);
    // Clears the refusal's errors so that they do not reach a later test.
    drain_errors();
}

}  // namespace
