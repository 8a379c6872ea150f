/* Random keys for a cipher context. */
#include <gtest/gtest.h>

#include <vector>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_cipher.h>

namespace {

// Draws random keys through a context bound to a fetched cipher and checks their length, freshness
// and parity, as well as the refusal when no cipher is set; the struct owns both objects and skips
// initialisation if the fetch fails.
struct fetched_ctx {
    EVP_CIPHER *cipher;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    explicit fetched_ctx(const char *name) : cipher(EVP_CIPHER_fetch(nullptr, name, nullptr))
    {
        if (cipher != nullptr)
            EVP_CipherInit_ex(ctx, cipher, nullptr, nullptr, nullptr, 1);
    }
    ~fetched_ctx()
    {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
};

TEST(CipherRandKey, FreshKeysOfTheKeyLength)
{
    fetched_ctx c("AES-128-CBC");
    ASSERT_NE(c.cipher, nullptr);
    // One byte more than the 16 an AES-128 key needs, zeroed so that the last one shows a write
    // past the end.
    std::vector<unsigned char> a(17, 0), b(17, 0);
    ASSERT_EQ(EVP_CIPHER_CTX_rand_key(c.ctx, a.data()), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_rand_key(c.ctx, b.data()), 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a[16], 0) << "nothing beyond the key length is written";
}

TEST(CipherRandKey, TripleDesKeysHaveOddParity)
{
    fetched_ctx c("DES-EDE3-CBC");
    ASSERT_NE(c.cipher, nullptr);
    ASSERT_NE(EVP_CIPHER_flags(c.cipher) & EVP_CIPH_RAND_KEY, 0u);
    std::vector<unsigned char> key(24);
    ASSERT_EQ(EVP_CIPHER_CTX_rand_key(c.ctx, key.data()), 1);
    // DES keeps one parity bit in each key byte: 0x01 has one set bit and passes, 0x03 has two and
    // fails.
    for (unsigned char byte : key)
        EXPECT_EQ(__builtin_popcount(byte) % 2, 1) << int(byte);
}

TEST(CipherRandKey, NeedsACipher)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    unsigned char key[16];
    ERR_clear_error();
    EXPECT_EQ(EVP_CIPHER_CTX_rand_key(ctx, key), 0);
    const unsigned long e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), EVP_R_NO_CIPHER_SET);
    EVP_CIPHER_CTX_free(ctx);
}

}  // namespace
