/* The hedged nonce, rebuilt from its definition with the SHA-512 core. */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/bn.h>
#include <corvane/err.h>

#include "internal/bn.h"
#include "internal/sha.h"

namespace {

// Checks BN_generate_dsa_nonce with a predictable random source in place of the real one. The
// fixture installs this function before a test and puts the saved source back afterwards. One test
// hashes the same inputs by hand and expects the same nonce, the other passes a private key that
// is one bit too long and expects a specific error.
int fixed_random(CRVN_LIB_CTX *, int priv, unsigned char *buf, size_t len, unsigned int)
{
    EXPECT_EQ(priv, 1); /* the nonce must draw on the private generator */
    // The pattern restarts at 0xA0 on each call, so a 64-byte draw runs from 0xA0 to 0xDF, and one
    // copy in the test stands for any number of such draws.
    for (size_t i = 0; i < len; i++)
        buf[i] = static_cast<unsigned char>(0xA0 + i);
    return 1;
}

class NonceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random source is global, so the old one must be saved before it is replaced.
        // TearDown also runs after a failed ASSERT and restores it for later tests.
        saved_ = crvn_bn_get_rand_source();
        crvn_bn_set_rand_source(fixed_random);
        ctx_ = BN_CTX_new();
    }
    void TearDown() override
    {
        crvn_bn_set_rand_source(saved_);
        BN_CTX_free(ctx_);
    }
    crvn_bn_rand_fn saved_ = nullptr;
    BN_CTX *ctx_ = nullptr;
};

TEST_F(NonceTest, FollowsTheDefinition)
{
    BIGNUM *range = nullptr, *priv = nullptr, *k = BN_new(), *want = BN_new();
    /* A 521-bit range needs 74 bytes: two SHA-512 blocks. */
    ASSERT_GT(BN_hex2bn(&range, "1FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"
                                "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"),
              0);
    ASSERT_GT(BN_hex2bn(&priv, "0123456789ABCDEF0123456789ABCDEF"), 0);
    const unsigned char msg[] = "sample";
    ASSERT_EQ(BN_generate_dsa_nonce(k, range, priv, msg, sizeof(msg) - 1, ctx_), 1);

    unsigned char key[96];
    // The key is hashed at a fixed 96 bytes with leading zeros, whatever its real length.
    ASSERT_EQ(BN_bn2binpad(priv, key, sizeof(key)), 96);
    unsigned char random[64];
    fixed_random(nullptr, 1, random, sizeof(random), 0);
    // (521 + 7) / 8 is 66 bytes for the range. The 8 extra bytes make the number far larger than
    // the range, so that the reduction leaves almost no bias.
    const size_t need = static_cast<size_t>((BN_num_bits(range) + 7) / 8) + 8;
    std::vector<unsigned char> bytes;
    for (uint32_t done = 0; done < need; done += 64) {
        corvane::sha512_ctx c;
        corvane::sha512_init(&c);
        // The counter goes in as its four raw bytes, 0 for the first block and 64 for the second,
        // so its type and the order of the four updates are part of the definition.
        corvane::sha512_update(&c, &done, sizeof(done));
        corvane::sha512_update(&c, key, sizeof(key));
        corvane::sha512_update(&c, msg, sizeof(msg) - 1);
        corvane::sha512_update(&c, random, sizeof(random));
        unsigned char md[64];
        corvane::sha512_final(&c, md);
        bytes.insert(bytes.end(), md, md + 64);
    }
    // Two blocks give 128 bytes, of which only the first 74 are used, read as a big-endian number.
    ASSERT_NE(BN_bin2bn(bytes.data(), static_cast<int>(need), want), nullptr);
    ASSERT_EQ(BN_mod(want, want, range, ctx_), 1);
    EXPECT_EQ(BN_cmp(k, want), 0);
    EXPECT_LT(BN_cmp(k, range), 0);
    BN_free(range);
    BN_free(priv);
    BN_free(k);
    BN_free(want);
}

TEST_F(NonceTest, RefusesAKeyThatDoesNotFit)
{
    BIGNUM *range = BN_new(), *priv = BN_new(), *k = BN_new();
    BN_set_word(range, 1000003);
    // Bit 768 is the first one beyond 96 bytes: the key needs 97.
    ASSERT_EQ(BN_set_bit(priv, 96 * 8), 1);
    ERR_clear_error();
    EXPECT_EQ(BN_generate_dsa_nonce(k, range, priv, nullptr, 0, ctx_), 0);
    const unsigned long e = ERR_peek_last_error();
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_BN);
    EXPECT_EQ(ERR_GET_REASON(e), BN_R_PRIVATE_KEY_TOO_LARGE);
    ERR_clear_error();
    BN_free(range);
    BN_free(priv);
    BN_free(k);
}

}  // namespace
