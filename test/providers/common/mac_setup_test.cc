/* The MAC context of a MAC-based KDF set up from arguments and parameters,
 * and the nested cipher loaded from "cipher". */
#include <string>

#include <gtest/gtest.h>

#include <corvane/core_dispatch_mac.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "prov/provider_util.h"
#include "testutil/testutil.h"

namespace {

// Drives prov_mac_ctx_setup() with names given as arguments, as parameters or as both, and checks
// the context it leaves behind. The MacSetup tests share ctx_, which the setup call may create,
// keep or free and null; jefe() then computes a known HMAC to reveal which digest is really in
// effect. The cipher test stands apart and follows one PROV_CIPHER through load, copy, failed load
// and reset.
class MacSetup : public ::testing::Test {
protected:
    void TearDown() override
    {
        EVP_MAC_CTX_free(ctx_);
        ERR_clear_error();
    }
    /* HMAC of RFC 4231 test case 2 under whatever digest ctx_ holds. */
    std::string jefe()
    {
        // The key is set before init, and a failure at any step gives "", which matches neither
        // expected value. The key is passed on each call, so a test can call this again after
        // changing the digest.
        std::string key = "Jefe", msg = "what do ya want for nothing?";
        CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, key.data(), key.size()),
                          CRVN_PARAM_construct_end()};
        // 64 bytes hold the largest result used here with room to spare: 32 bytes for SHA2-256, 20
        // for SHA1.
        unsigned char out[64];
        size_t n = 0;
        if (!EVP_MAC_CTX_set_params(ctx_, p) || !EVP_MAC_init(ctx_)
            || !EVP_MAC_update(ctx_, reinterpret_cast<const unsigned char *>(msg.data()), msg.size())
            || !EVP_MAC_final(ctx_, out, &n, sizeof(out)))
            return "";
        return crvn_test::to_hex(out, n);
    }
    EVP_MAC_CTX *ctx_ = nullptr;
};

const char kJefe256[] = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
// Same key and message under SHA1: 20 bytes, so 40 hex digits against 64 above. The two values
// tell which digest was chosen.
const char kJefe1[] = "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79";

TEST_F(MacSetup, NamesFromArgumentsWin)
{
    char mac[] = "CMAC", digest[] = "SHA1";
    CRVN_PARAM params[] = {CRVN_PARAM_construct_utf8_string(CRVN_ALG_PARAM_MAC, mac, 0),
                           CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, digest, 0),
                           CRVN_PARAM_construct_end()};
    // The third argument names the MAC and the fifth the digest. Both contradict the parameters,
    // so a result of HMAC with SHA2-256 can only come from the arguments.
    ASSERT_EQ(prov_mac_ctx_setup(&ctx_, params, "HMAC", nullptr, "SHA2-256", nullptr, nullptr), 1);
    ASSERT_NE(ctx_, nullptr);
    EXPECT_TRUE(EVP_MAC_is_a(EVP_MAC_CTX_mac(ctx_), "HMAC"));
    EXPECT_EQ(jefe(), kJefe256);
}

TEST_F(MacSetup, NamesFromParametersAndAKeptContext)
{
    char mac[] = "HMAC", digest[] = "SHA1", props[] = "provider=default";
    CRVN_PARAM params[] = {CRVN_PARAM_construct_utf8_string(CRVN_ALG_PARAM_MAC, mac, 0),
                           CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, digest, 0),
                           CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_PROPERTIES, props, 0),
                           CRVN_PARAM_construct_end()};
    ASSERT_EQ(prov_mac_ctx_setup(&ctx_, params, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(jefe(), kJefe1);
    /* Without a MAC name the context stays and takes the new digest. */
    EVP_MAC_CTX *before = ctx_;
    char sha256[] = "SHA2-256";
    CRVN_PARAM digest_only[] = {CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, sha256, 0),
                                CRVN_PARAM_construct_end()};
    ASSERT_EQ(prov_mac_ctx_setup(&ctx_, digest_only, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ctx_, before);
    EXPECT_EQ(jefe(), kJefe256);
}

TEST_F(MacSetup, WithoutAnyMacNothingHappens)
{
    char digest[] = "SHA1";
    CRVN_PARAM params[] = {CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, digest, 0),
                           CRVN_PARAM_construct_end()};
    // A digest without a MAC name and without an existing context is not an error: the call
    // returns 1 and creates nothing.
    EXPECT_EQ(prov_mac_ctx_setup(&ctx_, params, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(ctx_, nullptr);
    // With no place to store a context the call fails, even though the MAC name is valid.
    EXPECT_EQ(prov_mac_ctx_setup(nullptr, params, "HMAC", nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(MacSetup, FailuresFreeTheContext)
{
    // Null parameters are accepted when the arguments carry the names. This context exists so that
    // the next call has something to free.
    ASSERT_EQ(prov_mac_ctx_setup(&ctx_, nullptr, "HMAC", nullptr, "SHA2-256", nullptr, nullptr), 1);
    ASSERT_NE(ctx_, nullptr);
    EXPECT_EQ(prov_mac_ctx_setup(&ctx_, nullptr, nullptr, nullptr, "NO-SUCH-DIGEST", nullptr, nullptr), 0);
    // The pointer must be nulled along with the free, or TearDown() would free the same context a
    // second time.
    EXPECT_EQ(ctx_, nullptr);
    ERR_clear_error();
    EXPECT_EQ(prov_mac_ctx_setup(&ctx_, nullptr, "NO-SUCH-MAC", nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(ctx_, nullptr);
    EXPECT_NE(ERR_peek_last_error(), 0u);
    ERR_clear_error();
    int notstring = 3;
    // The name has to be a string; an integer under the same key is an error and is not treated as
    // a missing name.
    CRVN_PARAM wrong[] = {CRVN_PARAM_construct_int(CRVN_ALG_PARAM_MAC, &notstring), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_mac_ctx_setup(&ctx_, wrong, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(CipherLoading, FetchesAndKeepsTheCipher)
{
    PROV_CIPHER pc{};
    char name[] = "AES-128-CBC", bad[] = "NO-SUCH-CIPHER";
    CRVN_PARAM params[] = {CRVN_PARAM_construct_utf8_string("cipher", name, 0), CRVN_PARAM_construct_end()};
    ASSERT_EQ(prov_cipher_load_params(&pc, params, nullptr), 1);
    ASSERT_NE(prov_cipher_cipher(&pc), nullptr);
    EXPECT_TRUE(EVP_CIPHER_is_a(prov_cipher_cipher(&pc), "AES128"));
    // The copy serves as a record of the first cipher, to compare with after the failed load. It
    // is reset separately from pc at the end.
    PROV_CIPHER copy{};
    ASSERT_EQ(prov_cipher_copy(&copy, &pc), 1);
    CRVN_PARAM unknown[] = {CRVN_PARAM_construct_utf8_string("cipher", bad, 0), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_cipher_load_params(&pc, unknown, nullptr), 0);
    ERR_clear_error();
    EXPECT_EQ(prov_cipher_cipher(&pc), prov_cipher_cipher(&copy)) << "a failed fetch keeps the cipher";
    char engine[] = "e";
    CRVN_PARAM with_engine[] = {CRVN_PARAM_construct_utf8_string("engine", engine, 0), CRVN_PARAM_construct_end()};
    // An engine is refused even when no cipher is named beside it.
    EXPECT_EQ(prov_cipher_load_params(&pc, with_engine, nullptr), 0);
    prov_cipher_reset(&pc);
    prov_cipher_reset(&copy);
    EXPECT_EQ(prov_cipher_cipher(&pc), nullptr);
}

}  // namespace
