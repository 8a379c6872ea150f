/* Loading a nested cipher from "cipher", "properties" and "engine". */
#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "prov/provider_util.h"

namespace {

// Drives prov_cipher_load_params against one nested cipher holder that starts empty for each test.
// The tests pass names through load() and then inspect the holder and the error queue. The queue
// is cleared before each test, so any entry found later comes from that test's own loads, and the
// holder is reset afterwards whether or not a load succeeded.
class CipherParams : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override
    {
        prov_cipher_reset(&pc_);
        ERR_clear_error();
    }
    int load(const char *cipher, const char *props = nullptr, const char *engine = nullptr)
    {
        // Room for the three optional entries and the terminator; a null argument leaves its entry
        // out altogether, so load(nullptr) passes the terminator alone.
        CRVN_PARAM params[4];
        size_t n = 0;
        if (cipher != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("cipher", const_cast<char *>(cipher), 0);
        if (props != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("properties", const_cast<char *>(props), 0);
        if (engine != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("engine", const_cast<char *>(engine), 0);
        params[n] = CRVN_PARAM_construct_end();
        return prov_cipher_load_params(&pc_, params, nullptr);
    }
    PROV_CIPHER pc_{};
};

TEST_F(CipherParams, FetchesByNameAndProperties)
{
    ASSERT_EQ(load("AES-128-CBC", "provider=default"), 1);
    ASSERT_NE(prov_cipher_cipher(&pc_), nullptr);
    EXPECT_NE(EVP_CIPHER_provider(prov_cipher_cipher(&pc_)), nullptr);
    EXPECT_EQ(EVP_CIPHER_nid(prov_cipher_cipher(&pc_)), EVP_CIPHER_nid(EVP_aes_128_cbc()));
    PROV_CIPHER copy{};
    ASSERT_EQ(prov_cipher_copy(&copy, &pc_), 1);
    EXPECT_EQ(prov_cipher_cipher(&copy), prov_cipher_cipher(&pc_));
    prov_cipher_reset(&copy);
    /* Without "cipher" the cipher already loaded stays. */
    EXPECT_EQ(load(nullptr), 1);
}

TEST_F(CipherParams, FallsBackToTheLegacyTableWithoutLeavingErrors)
{
    /* No provider here implements Blowfish; the name table still knows it. */
    ASSERT_EQ(load("blowfish", "provider=default"), 1);
    // Pointer equality shows that the built-in method itself was taken, not a fetched object.
    EXPECT_EQ(prov_cipher_cipher(&pc_), EVP_bf_cbc());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(CipherParams, FailuresKeepTheFetchErrors)
{
    EXPECT_EQ(load("NO-SUCH-CIPHER"), 0);
    EXPECT_NE(ERR_peek_error(), 0u);
    EXPECT_EQ(prov_cipher_cipher(&pc_), nullptr);
    // The first test loads this cipher name, so here it is the engine name that makes the load
    // fail.
    EXPECT_EQ(load("AES-128-CBC", nullptr, "some-engine"), 0);

    size_t wrong = 1;
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t("cipher", &wrong), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_cipher_load_params(&pc_, params, nullptr), 0);
    // A mistyped "properties" is refused even with no "cipher" beside it, although an empty list
    // is accepted.
    CRVN_PARAM props[] = {CRVN_PARAM_construct_size_t("properties", &wrong), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_cipher_load_params(&pc_, props, nullptr), 0);
}

}  // namespace
