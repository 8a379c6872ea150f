/* Loading a nested digest from "digest", "properties" and "engine". */
#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "prov/provider_util.h"

namespace {

// Checks how a PROV_DIGEST takes its digest from parameters: by fetch, by fallback to the legacy
// table, or by refusal with the errors kept. The tests load strings through load(), or hand-made
// parameters of the wrong type directly, into the shared pd_ and then look at prov_digest_md().
// SetUp() empties the error queue because two of the tests judge the outcome by what is left in
// it.
class DigestParams : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override
    {
        prov_digest_reset(&pd_);
        ERR_clear_error();
    }
    // A null argument leaves its parameter out altogether, so load(nullptr) passes nothing but the
    // end marker. The array has room for three strings and that marker.
    int load(const char *digest, const char *props = nullptr, const char *engine = nullptr)
    {
        CRVN_PARAM params[4];
        size_t n = 0;
        if (digest != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("digest", const_cast<char *>(digest), 0);
        if (props != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("properties", const_cast<char *>(props), 0);
        if (engine != nullptr)
            params[n++] = CRVN_PARAM_construct_utf8_string("engine", const_cast<char *>(engine), 0);
        params[n] = CRVN_PARAM_construct_end();
        return prov_digest_load_params(&pd_, params, nullptr);
    }
    PROV_DIGEST pd_{};
};

TEST_F(DigestParams, FetchesByNameAndProperties)
{
    ASSERT_EQ(load("SHA2-256", "provider=default"), 1);
    ASSERT_NE(prov_digest_md(&pd_), nullptr);
    EXPECT_TRUE(EVP_MD_is_a(prov_digest_md(&pd_), "SHA256"));
    // A provider shows that the method was fetched and did not come from the legacy table.
    EXPECT_NE(EVP_MD_provider(prov_digest_md(&pd_)), nullptr);
    PROV_DIGEST copy{};
    ASSERT_EQ(prov_digest_copy(&copy, &pd_), 1);
    EXPECT_EQ(prov_digest_md(&copy), prov_digest_md(&pd_));
    // The copy is not covered by TearDown(), so it is released here.
    prov_digest_reset(&copy);
    /* Without "digest" the digest already loaded stays. */
    EXPECT_EQ(load(nullptr), 1);
}

TEST_F(DigestParams, FallsBackToTheLegacyTableWithoutLeavingErrors)
{
    ASSERT_EQ(load("RSA-SHA256", "provider=default"), 1);
    EXPECT_EQ(prov_digest_md(&pd_), EVP_sha256());
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(DigestParams, FailuresKeepTheFetchErrors)
{
    EXPECT_EQ(load("NO-SUCH-DIGEST"), 0);
    EXPECT_NE(ERR_peek_error(), 0u);
    EXPECT_EQ(prov_digest_md(&pd_), nullptr);
    // The digest name is good by itself; naming an engine is what makes the load fail.
    EXPECT_EQ(load("SHA2-256", nullptr, "some-engine"), 0);

    size_t wrong = 1;
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t("digest", &wrong), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_digest_load_params(&pd_, params, nullptr), 0);
    CRVN_PARAM props[] = {CRVN_PARAM_construct_size_t("properties", &wrong), CRVN_PARAM_construct_end()};
    EXPECT_EQ(prov_digest_load_params(&pd_, props, nullptr), 0);
}

}  // namespace
