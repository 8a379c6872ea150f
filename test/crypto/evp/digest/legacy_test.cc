/* The legacy digest handles, their implicit fetch, the legacy name table
 * and hand-built legacy methods. */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/objects.h>

#include "internal/evp_md.h"
#include "testutil/testutil.h"

namespace {

using crvn_test::to_hex;

// Drives one static handle through the step-by-step calls and another through the one-shot call,
// and compares both with well-known digests of the three bytes "abc".
TEST(LegacyDigest, HandleFetchesTheProviderImplementation)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    ASSERT_EQ(EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr), 1);
    // Compared by pointer: the context reports the very handle the caller passed to init, even
    // though the work is done by an implementation fetched behind it.
    EXPECT_EQ(EVP_MD_CTX_md(ctx), EVP_sha256());
    ASSERT_EQ(EVP_DigestUpdate(ctx, "abc", 3), 1);
    ASSERT_EQ(EVP_DigestFinal_ex(ctx, out, &len), 1);
    EXPECT_EQ(to_hex(out, len), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    /* One-shot through a handle, as a TLS stack would use it. */
    ASSERT_EQ(EVP_Digest("abc", 3, out, &len, EVP_md5(), nullptr), 1);
    // EVP_Digest rewrote both out and len. MD5 yields 16 bytes, so only those are compared and the
    // tail of the SHA-256 result still in the buffer does not matter.
    EXPECT_EQ(to_hex(out, len), "900150983cd24fb0d6963f7d28e17f72");
    EVP_MD_CTX_free(ctx);
}

TEST(LegacyDigest, HandlesWithoutAProviderImplementationAreUnsupported)
{
    // The accessors return usable handles for these digests; it is init that has to refuse them.
    for (const EVP_MD *md : {EVP_md2(), EVP_md4(), EVP_mdc2(), EVP_ripemd160(), EVP_whirlpool()}) {
        // Emptied in each round, so the error peeked below belongs to this handle and not to the
        // one before it.
        ERR_clear_error();
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EXPECT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 0) << OBJ_nid2sn(EVP_MD_type(md));
        unsigned long e = ERR_peek_last_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_EVP);
        // The constant goes through ERR_GET_REASON as well, so that both sides are reduced in the
        // same way before they are compared.
        EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_UNSUPPORTED));
        EVP_MD_CTX_free(ctx);
    }
    ERR_clear_error();
}

TEST(LegacyDigest, HandleConstants)
{
    // Sizes are in bytes. MD5-SHA1 is 16 + 20 = 36, and for the SHA-3 family the block is the
    // sponge rate: SHA3-224 has 200 - 2 * 28 = 144. MDC2 is listed although init refuses it,
    // because these constants need no provider.
    const struct {
        const EVP_MD *md;
        int nid, size, block;
        unsigned long flags;
    } cases[] = {
        {EVP_md5_sha1(), NID_MD5_SHA1, 36, 64, 0},     {EVP_sha1(), NID_SHA1, 20, 64, 8},
        {EVP_sha512_224(), NID_SHA512_224, 28, 128, 8}, {EVP_sha3_224(), NID_SHA3_224, 28, 144, 8},
        {EVP_sha3_512(), NID_SHA3_512, 64, 72, 8},     {EVP_shake128(), NID_SHAKE128, 16, 168, 2},
        {EVP_shake256(), NID_SHAKE256, 32, 136, 2},    {EVP_blake2b512(), NID_BLAKE2b512, 64, 128, 0},
        {EVP_mdc2(), NID_MDC2, 16, 8, 0},              {EVP_md_null(), NID_undef, 0, 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EVP_MD_type(c.md), c.nid);
        EXPECT_EQ(EVP_MD_size(c.md), c.size) << c.nid;
        EXPECT_EQ(EVP_MD_block_size(c.md), c.block) << c.nid;
        EXPECT_EQ(EVP_MD_flags(c.md), c.flags) << c.nid;
        // The handle itself never names a provider; that link belongs to fetched methods.
        EXPECT_EQ(EVP_MD_provider(c.md), nullptr);
    }
    EXPECT_EQ(EVP_MD_pkey_type(EVP_sha256()), NID_RSA_SHA256);
    EXPECT_STREQ(EVP_MD_name(EVP_sha256()), "SHA256");
    // The handle's own name is "SHA256", yet it also answers to the provider spelling, so identity
    // is a question for EVP_MD_is_a and not for a string comparison.
    EXPECT_TRUE(EVP_MD_is_a(EVP_sha256(), "SHA2-256"));
    /* Static handles ignore reference counting. */
    EXPECT_EQ(EVP_MD_up_ref(const_cast<EVP_MD *>(EVP_sha1())), 1);
    // Pairs with the up_ref above. The size read afterwards shows that the handle outlives a free.
    EVP_MD_free(const_cast<EVP_MD *>(EVP_sha1()));
    EXPECT_EQ(EVP_MD_size(EVP_sha1()), 20);
}

TEST(LegacyDigest, NameTableLookups)
{
    // Results are compared by pointer with the static handles. Case is ignored, signature names
    // lead to their digest, and "MD2" finds nothing although EVP_md2() returns a handle.
    const struct {
        const char *name;
        const EVP_MD *want;
    } cases[] = {
        {"SHA256", EVP_sha256()},       {"sha256", EVP_sha256()},   {"RSA-SHA256", EVP_sha256()},
        {"sha256WithRSAEncryption", EVP_sha256()},                  {"ssl3-md5", EVP_md5()},
        {"ssl3-sha1", EVP_sha1()},      {"RSA-SHA1-2", EVP_sha1()}, {"rmd160", EVP_ripemd160()},
        {"SHA2-256", EVP_sha256()},     {"SHA-512/224", EVP_sha512_224()},
        {"SHAKE-128", EVP_shake128()},  {"MD2", nullptr},           {"no-such-digest", nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EVP_get_digestbyname(c.name), c.want) << c.name;
    /* With the table filled, a fetched method learns its nid. */
    EVP_MD *md = EVP_MD_fetch(nullptr, "SHA2-512/256", nullptr);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(EVP_MD_type(md), NID_SHA512_256);
    EVP_MD_free(md);
}

TEST(LegacyDigest, DoAllSortedIsByteWiseWithAliases)
{
    // Collects what the walk reports. The callback captures nothing, so this reaches it through
    // the void pointer argument.
    struct walk {
        std::vector<std::string> names;
        bool saw_alias = false;
    } w;
    EVP_MD_do_all_sorted([](const EVP_MD *md, const char *from, const char *to, void *arg) {
        auto *w = static_cast<walk *>(arg);
        w->names.push_back(from);
        // An alias is reported with a null method and its target name in to, so a callback must
        // test md before using it.
        if (md == nullptr && std::strcmp(from, "ssl3-md5") == 0 && std::strcmp(to, "MD5") == 0)
            w->saw_alias = true;
    }, &w);
    EXPECT_TRUE(w.saw_alias);
    // An empty walk would otherwise pass the ordering loop without comparing anything.
    ASSERT_FALSE(w.names.empty());
    // The order is strict, so a name reported twice fails as well as one out of place.
    for (size_t i = 1; i < w.names.size(); i++)
        EXPECT_LT(std::strcmp(w.names[i - 1].c_str(), w.names[i].c_str()), 0) << w.names[i];
}

/* ---- hand-built legacy methods ------------------------------------------ */

int count_bytes(EVP_MD_CTX *ctx, const void *, size_t n)
{
    *static_cast<size_t *>(EVP_MD_CTX_md_data(ctx)) += n;
    // 1 reports success. The data is ignored, and md_data must already point to a size_t.
    return 1;
}

TEST(LegacyDigest, MethodBuildingAndDup)
{
    EVP_MD *md = EVP_MD_meth_new(NID_undef, NID_undef);
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(EVP_MD_meth_set_result_size(md, 4), 1);
    EXPECT_EQ(EVP_MD_meth_set_input_blocksize(md, 1), 1);
    // A negative size is refused, and the method still accepts a valid one on the next line.
    EXPECT_EQ(EVP_MD_meth_set_app_datasize(md, -1), 0);
    EXPECT_EQ(EVP_MD_meth_set_app_datasize(md, sizeof(size_t)), 1);
    EXPECT_EQ(EVP_MD_meth_set_update(md, count_bytes), 1);
    EVP_MD *dup = EVP_MD_meth_dup(md);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(EVP_MD_meth_get_result_size(dup), 4);
    EXPECT_EQ(EVP_MD_meth_get_app_datasize(dup), static_cast<int>(sizeof(size_t)));
    EXPECT_EQ(EVP_MD_meth_get_update(dup), count_bytes);
    // The copy is an object of its own, so each of the two needs its own free.
    EVP_MD_meth_free(dup);
    EVP_MD_meth_free(md);

    EVP_MD *provided = EVP_MD_fetch(nullptr, "SM3", nullptr);
    ASSERT_NE(provided, nullptr);
    // A fetched method can be neither copied nor altered through the meth functions, and it is
    // released with EVP_MD_free.
    EXPECT_EQ(EVP_MD_meth_dup(provided), nullptr);
    EXPECT_EQ(EVP_MD_meth_set_result_size(provided, 1), 0);
    EVP_MD_free(provided);
}

TEST(LegacyDigest, NoInitLetsTheCallerDriveALegacyMethod)
{
    EVP_MD *md = EVP_MD_meth_new(NID_undef, NID_undef);
    ASSERT_NE(md, nullptr);
    ASSERT_EQ(EVP_MD_meth_set_update(md, count_bytes), 1);
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    size_t counter = 0;
    // Must be set before init, which otherwise would set up the context from the method.
    EVP_MD_CTX_set_flags(ctx, EVP_MD_CTX_FLAG_NO_INIT);
    ASSERT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 1);
    EXPECT_EQ(EVP_DigestUpdate(ctx, "abc", 3), 0); /* no update function yet */
    // count_bytes adds into md_data, so the storage has to be in place before the next update.
    ctx->md_data = &counter;
    EVP_MD_CTX_set_update_fn(ctx, count_bytes);
    EXPECT_EQ(EVP_MD_CTX_update_fn(ctx), count_bytes);
    EXPECT_EQ(EVP_DigestUpdate(ctx, "abc", 3), 1);
    // Only the second update counted; the refused one left no trace.
    EXPECT_EQ(counter, 3u);
    unsigned char out[8];
    // This method was never marked as having variable output length, so asking for 8 bytes fails.
    EXPECT_EQ(EVP_DigestFinalXOF(ctx, out, sizeof(out)), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), EVP_R_NOT_XOF_OR_INVALID_LENGTH);
    EXPECT_EQ(EVP_MD_CTX_ctrl(ctx, EVP_MD_CTRL_XOF_LEN, 1, nullptr), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), EVP_R_CTRL_NOT_IMPLEMENTED);
    ctx->md_data = nullptr; /* md_data was the caller's */
    EVP_MD_CTX_free(ctx);
    EVP_MD_meth_free(md);
    ERR_clear_error();
}

}  // namespace
