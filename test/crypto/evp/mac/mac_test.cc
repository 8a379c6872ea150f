/* EVP_MAC and EVP_MAC_CTX: fetching, method construction, the context
 * calls and their edge cases, over HMAC from the default provider. */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch_mac.h>
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "crypto/evp/mac/evp_mac_util.h"
#include "internal/evp_mac_local.h"
#include "testutil/testutil.h"

namespace {

using namespace crvn_test;

/* RFC 4231 test case 2. */
const char kJefe256[] = "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843";
// Held as std::string so size() gives the 28 message bytes without the terminator; the streaming
// tests cut it after byte 10, leaving 18.
const std::string kJefeMsg = "what do ya want for nothing?";

// Gives each test a fresh HMAC method and a context with neither digest nor key, so a test has to
// call set() before it can expect a tag. finish() closes a computation on the fixture's context or
// on a duplicate.
struct hmac_ctx_fixture : ::testing::Test {
    void SetUp() override
    {
        mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        ASSERT_NE(mac, nullptr);
        ctx = EVP_MAC_CTX_new(mac);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        // googletest runs TearDown even when an assertion in SetUp failed, so both pointers may
        // still be null here; the free functions accept that.
        EVP_MAC_CTX_free(ctx);
        EVP_MAC_free(mac);
        // The error queue outlives a test, so what one test leaves must be dropped before the next
        // one reads the last error.
        ERR_clear_error();
    }
    // Puts the digest ahead of the key in one array. The key carries an explicit length and may
    // hold any bytes. Returns the result of EVP_MAC_CTX_set_params unchanged, so tests can also
    // use it to expect a refusal.
    int set(const char *digest, const std::string &key)
    {
        CRVN_PARAM p[] = {
            CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0),
            CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, const_cast<char *>(key.data()), key.size()),
            CRVN_PARAM_construct_end(),
        };
        return EVP_MAC_CTX_set_params(ctx, p);
    }
    // Returns the tag in hex, or an empty string when final fails, which can never equal an
    // expected tag. The 64 byte buffer fits the longest tag used here, that of SHA2-512.
    std::string finish(EVP_MAC_CTX *c)
    {
        unsigned char out[64];
        size_t n = 0;
        if (!EVP_MAC_final(c, out, &n, sizeof(out)))
            return "";
        return to_hex(out, n);
    }
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *ctx = nullptr;
};

TEST(EvpMac, FetchNamesAndProvider)
{
    // Fetched in lower case but reported as "HMAC" below: lookup ignores case, and the name that
    // comes back is the provider's own spelling.
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, "hmac", nullptr);
    ASSERT_NE(mac, nullptr);
    EXPECT_STREQ(EVP_MAC_name(mac), "HMAC");
    EXPECT_TRUE(EVP_MAC_is_a(mac, "HMAC"));
    EXPECT_FALSE(EVP_MAC_is_a(mac, "CMAC"));
    EXPECT_GT(EVP_MAC_number(mac), 0);
    ASSERT_NE(EVP_MAC_provider(mac), nullptr);
    EXPECT_STREQ(CRVN_PROVIDER_name(EVP_MAC_provider(mac)), "default");
    std::vector<std::string> names;
    EXPECT_TRUE(EVP_MAC_names_do_all(
        mac, [](const char *n, void *v) { static_cast<std::vector<std::string> *>(v)->push_back(n); }, &names));
    EXPECT_EQ(names, std::vector<std::string>{"HMAC"});
    // Takes a second reference and drops one at once. The calls that follow run on the remaining
    // reference, so a miscounted free would show up there.
    EXPECT_TRUE(EVP_MAC_up_ref(mac));
    EVP_MAC_free(mac);
    EXPECT_NE(EVP_MAC_settable_ctx_params(mac), nullptr);
    EXPECT_NE(EVP_MAC_gettable_ctx_params(mac), nullptr);
    EXPECT_EQ(EVP_MAC_get_params(mac, nullptr), 1) << "no method getter";
    EVP_MAC_free(mac);

    EXPECT_EQ(EVP_MAC_fetch(nullptr, "NO-SUCH-MAC", nullptr), nullptr);
    EXPECT_NE(ERR_peek_last_error(), 0u);
    ERR_clear_error();
    // The algorithm exists, but no provider satisfies the property query, so the fetch must fail
    // just as for an unknown name.
    EXPECT_EQ(EVP_MAC_fetch(nullptr, "HMAC", "provider=nowhere"), nullptr);
    ERR_clear_error();
    EVP_MAC_free(nullptr);
    EVP_MAC_CTX_free(nullptr);
}

TEST(EvpMac, DoAllProvidedListsTheDefaultProvidersMacs)
{
    std::vector<std::string> seen;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // vector through the void pointer. Only the presence of HMAC is checked, which lets the
    // provider offer further MACs.
    EVP_MAC_do_all_provided(
        nullptr,
        [](EVP_MAC *m, void *v) { static_cast<std::vector<std::string> *>(v)->push_back(EVP_MAC_name(m)); },
        &seen);
    EXPECT_NE(std::find(seen.begin(), seen.end(), "HMAC"), seen.end());
}

/* Tables missing what a MAC cannot run without. */
void *fake_newctx(void *) { return nullptr; }
// The fakes do no work, because construction only needs the entries to be present. The null
// returned by fake_newctx does matter: the last part of the construction test depends on it.
void fake_freectx(void *) {}
int fake_init(void *) { return 1; }
int fake_update(void *, const unsigned char *, size_t) { return 1; }
int fake_final(void *, unsigned char *, size_t *, size_t) { return 1; }

// Callers name the dispatch function type explicitly, so the compiler checks each fake against the
// real signature before the cast erases it.
template <typename Fn>
CRVN_DISPATCH entry(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

TEST(EvpMac, ConstructionNeedsContextAndStreamingFunctions)
{
    const CRVN_DISPATCH newctx = entry<CRVN_FUNC_mac_newctx_fn>(CRVN_FUNC_MAC_NEWCTX, fake_newctx);
    const CRVN_DISPATCH freectx = entry<CRVN_FUNC_mac_freectx_fn>(CRVN_FUNC_MAC_FREECTX, fake_freectx);
    const CRVN_DISPATCH init = entry<CRVN_FUNC_mac_init_fn>(CRVN_FUNC_MAC_INIT, fake_init);
    const CRVN_DISPATCH update = entry<CRVN_FUNC_mac_update_fn>(CRVN_FUNC_MAC_UPDATE, fake_update);
    const CRVN_DISPATCH final = entry<CRVN_FUNC_mac_final_fn>(CRVN_FUNC_MAC_FINAL, fake_final);
    const CRVN_DISPATCH end = {0, nullptr};
    // Each table lacks exactly one required function, in the order newctx, freectx, init, update,
    // final. The end entry stays in all of them, since the table has no other length.
    const std::vector<std::vector<CRVN_DISPATCH>> incomplete = {
        {freectx, init, update, final, end}, {newctx, init, update, final, end},
        {newctx, freectx, update, final, end}, {newctx, freectx, init, final, end},
        {newctx, freectx, init, update, end},
    };
    for (const auto &t : incomplete) {
        // Cleared on each pass so that the reason read below comes from this table and not from
        // the one before.
        ERR_clear_error();
        EXPECT_EQ(crvn_evp_mac_from_algorithm(1, t.data(), nullptr), nullptr);
        EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), EVP_R_INVALID_PROVIDER_FUNCTIONS);
    }
    ERR_clear_error();
    const CRVN_DISPATCH full[] = {newctx, freectx, init, update, final, end};
    // The 7 is an arbitrary name number that must come back from EVP_MAC_number; with all five
    // functions present, a null provider is no obstacle.
    auto *m = static_cast<EVP_MAC *>(crvn_evp_mac_from_algorithm(7, full, nullptr));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(EVP_MAC_number(m), 7);
    /* A provider context that cannot be made is a malloc failure. */
    EXPECT_EQ(EVP_MAC_CTX_new(m), nullptr);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), ERR_R_MALLOC_FAILURE);
    ERR_clear_error();
    EVP_MAC_free(m);
}

TEST_F(hmac_ctx_fixture, StreamsTheRfcExampleAndRestartsWithTheSameKey)
{
    ASSERT_TRUE(set("SHA2-256", "Jefe"));
    EXPECT_EQ(EVP_MAC_CTX_mac(ctx), mac);
    // The size is known as soon as the digest is set, before any init.
    EXPECT_EQ(EVP_MAC_CTX_get_mac_size(ctx), 32u);
    // The second round calls init without setting the key again, so it gives the same tag only if
    // the context keeps its key across final and init resets the running hash.
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(EVP_MAC_init(ctx));
        ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), 10));
        ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()) + 10,
                                   kJefeMsg.size() - 10));
        EXPECT_EQ(finish(ctx), kJefe256) << "round " << round;
    }
}

TEST_F(hmac_ctx_fixture, FinalWithoutBufferOnlyReportsTheSize)
{
    ASSERT_TRUE(set("SHA2-512", "Jefe"));
    ASSERT_TRUE(EVP_MAC_init(ctx));
    size_t n = 0;
    // With a null buffer the call is a size query: it succeeds although the stated size is 0, and
    // stores 64 for SHA2-512.
    EXPECT_EQ(EVP_MAC_final(ctx, nullptr, &n, 0), 1);
    EXPECT_EQ(n, 64u);
    EXPECT_EQ(EVP_MAC_final(ctx, nullptr, nullptr, 0), 1);
    /* The computation is still open. */
    ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), kJefeMsg.size()));
    // Compares 16 hex digits, the first 8 of the 64 tag bytes; that is enough to show the two
    // queries left the computation undisturbed.
    EXPECT_EQ(finish(ctx).substr(0, 16), "164b7a7bfcf819e2");
}

TEST_F(hmac_ctx_fixture, FinalRefusesAShortBufferAndKeepsTheComputation)
{
    ASSERT_TRUE(set("SHA2-256", "Jefe"));
    ASSERT_TRUE(EVP_MAC_init(ctx));
    ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), kJefeMsg.size()));
    // One byte less than the 32 byte SHA2-256 tag, the tightest case that must be refused.
    unsigned char small[31];
    size_t n = 99;
    EXPECT_EQ(EVP_MAC_final(ctx, small, &n, sizeof(small)), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), PROV_R_OUTPUT_BUFFER_TOO_SMALL);
    ERR_clear_error();
    // The retry gives the full tag without new input, so the size has to be checked before final
    // consumes the hash state.
    EXPECT_EQ(finish(ctx), kJefe256);
}

TEST_F(hmac_ctx_fixture, DupIsIndependent)
{
    ASSERT_TRUE(set("SHA2-256", "Jefe"));
    ASSERT_TRUE(EVP_MAC_init(ctx));
    ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), 10));
    // Duplicated with 10 message bytes already absorbed, so the copy must carry the running state
    // as well as the key and digest.
    EVP_MAC_CTX *copy = EVP_MAC_CTX_dup(ctx);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(EVP_MAC_CTX_mac(copy), mac);
    /* The original goes on with another message and another key. */
    ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>("x"), 1));
    EXPECT_NE(finish(ctx), kJefe256);
    // Rekeying the original between the copy's two pieces would spoil the copy's tag if they
    // shared key storage.
    ASSERT_TRUE(set("SHA2-256", "other key"));
    ASSERT_TRUE(EVP_MAC_update(copy, reinterpret_cast<const unsigned char *>(kJefeMsg.data()) + 10,
                               kJefeMsg.size() - 10));
    EXPECT_EQ(finish(copy), kJefe256);
    /* And the copy restarts with its own key. */
    ASSERT_TRUE(EVP_MAC_init(copy));
    ASSERT_TRUE(EVP_MAC_update(copy, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), kJefeMsg.size()));
    EXPECT_EQ(finish(copy), kJefe256);
    // The fixture frees only its own context, so the copy is released here.
    EVP_MAC_CTX_free(copy);
}

TEST_F(hmac_ctx_fixture, MissingKeyOrDigestFails)
{
    /* Without a digest init has nothing to start; the data is refused. */
    EXPECT_EQ(EVP_MAC_init(ctx), 1);
    // The preceding init returned 1, so success from init alone does not prove that the context
    // can take data.
    EXPECT_EQ(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>("x"), 1), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), PROV_R_NO_KEY_SET);
    ERR_clear_error();
    std::string key = "k";
    CRVN_PARAM only_key[] = {
        CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, key.data(), key.size()),
        CRVN_PARAM_construct_end(),
    };
    // The digest has to be known when the key is set: HMAC prepares its key for the digest's block
    // size and hashes longer keys first.
    EXPECT_EQ(EVP_MAC_CTX_set_params(ctx, only_key), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), PROV_R_MISSING_MESSAGE_DIGEST);
    ERR_clear_error();
    char sha[] = "SHA2-256";
    CRVN_PARAM only_digest[] = {CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, sha, 0),
                                CRVN_PARAM_construct_end()};
    ASSERT_TRUE(EVP_MAC_CTX_set_params(ctx, only_digest));
    // Once a digest is set, init does insist on a key, unlike the call above with neither.
    EXPECT_EQ(EVP_MAC_init(ctx), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), PROV_R_NO_KEY_SET);
    ERR_clear_error();
    EXPECT_EQ(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>("x"), 1), 0);
    ERR_clear_error();
}

TEST_F(hmac_ctx_fixture, BadDigestsAndWrongTypesFail)
{
    // One name is unknown, the other is an existing digest with extendable output; HMAC takes
    // neither.
    for (const char *bad : {"NO-SUCH-DIGEST", "SHAKE-128"}) {
        EXPECT_EQ(set(bad, "Jefe"), 0) << bad;
        EXPECT_NE(ERR_peek_last_error(), 0u);
        ERR_clear_error();
    }
    int notstring = 1;
    CRVN_PARAM wrong[] = {CRVN_PARAM_construct_int(CRVN_MAC_PARAM_DIGEST, &notstring), CRVN_PARAM_construct_end()};
    EXPECT_EQ(EVP_MAC_CTX_set_params(ctx, wrong), 0);
    ERR_clear_error();
    ASSERT_TRUE(set("SHA2-256", "Jefe"));
    char notoctets[] = "Jefe";
    // The bytes equal the key just accepted and only the parameter type differs, so the type
    // itself is what gets refused.
    CRVN_PARAM wrong_key[] = {CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_KEY, notoctets, 0),
                              CRVN_PARAM_construct_end()};
    EXPECT_EQ(EVP_MAC_CTX_set_params(ctx, wrong_key), 0);
    ERR_clear_error();
    /* The earlier key still stands. */
    ASSERT_TRUE(EVP_MAC_init(ctx));
    ASSERT_TRUE(EVP_MAC_update(ctx, reinterpret_cast<const unsigned char *>(kJefeMsg.data()), kJefeMsg.size()));
    EXPECT_EQ(finish(ctx), kJefe256);
}

TEST(EvpMac, NullContextsAreRefused)
{
    EXPECT_EQ(EVP_MAC_CTX_new(nullptr), nullptr);
    ERR_clear_error();
    EXPECT_EQ(EVP_MAC_CTX_dup(nullptr), nullptr);
    // The calls report failure with 0 or null instead of dereferencing the missing context.
    EXPECT_EQ(EVP_MAC_init(nullptr), 0);
    EXPECT_EQ(EVP_MAC_update(nullptr, nullptr, 0), 0);
    EXPECT_EQ(EVP_MAC_final(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(EVP_MAC_CTX_get_mac_size(nullptr), 0u);
    EXPECT_EQ(EVP_MAC_CTX_mac(nullptr), nullptr);
}

}  // namespace
