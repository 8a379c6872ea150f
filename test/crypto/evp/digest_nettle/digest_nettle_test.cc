/*
 * Every digest Nettle also has, through fetch, init, update in random pieces
 * and final, against Nettle's one-shot result over several hundred lengths,
 * under every processor path of the SHA block functions this machine runs.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/evp.h>

#include "crypto/sha/kernel_paths.h"

#ifdef CRVN_TEST_HAVE_REFERENCE
#include <nettle/nettle-meta.h>
#include <nettle/sha3.h>
#endif

namespace {

#ifdef CRVN_TEST_HAVE_REFERENCE

using bytes = std::vector<uint8_t>;
using crvn_test::sha_family;

// Length of the one random message. Every tested length is a prefix of it, so no length may exceed
// this.
constexpr size_t kMaxLen = 10000;

// One digest under test. The name serves both the fetch and, through case_name, the test's own
// name; paths is empty where there is no choice of SHA block function to run through.
struct digest_case {
    const char *name;
    const nettle_hash *reference; /* nullptr: SHAKE-256 at its default 32 bytes */
    std::optional<sha_family> paths;
};

// Digests built on the same block function share a family: SHA2-224 goes with sha256, and both
// truncated SHA2-512 forms go with sha512.
const digest_case kCases[] = {
    {"MD5", &nettle_md5, std::nullopt},
    {"SHA1", &nettle_sha1, sha_family::sha1},
    {"SHA2-224", &nettle_sha224, sha_family::sha256},
    {"SHA2-256", &nettle_sha256, sha_family::sha256},
    {"SHA2-384", &nettle_sha384, sha_family::sha512},
    {"SHA2-512", &nettle_sha512, sha_family::sha512},
    {"SHA2-512/224", &nettle_sha512_224, sha_family::sha512},
    {"SHA2-512/256", &nettle_sha512_256, sha_family::sha512},
    {"SHA3-224", &nettle_sha3_224, std::nullopt},
    {"SHA3-256", &nettle_sha3_256, std::nullopt},
    {"SHA3-384", &nettle_sha3_384, std::nullopt},
    {"SHA3-512", &nettle_sha3_512, std::nullopt},
    {"SHAKE-256", nullptr, std::nullopt},
    {"SM3", &nettle_sm3, std::nullopt},
};

bytes reference_digest(const digest_case &c, const uint8_t *msg, size_t len)
{
    if (c.reference == nullptr) {
        sha3_256_ctx ctx;
        sha3_256_init(&ctx);
        sha3_256_update(&ctx, len, msg);
        bytes out(32);
        // SHAKE-256 absorbs at the same 136-byte rate as SHA3-256 and differs in the final
        // padding, so the SHA3-256 init and update serve for both.
        sha3_256_shake(&ctx, out.size(), out.data());
        return out;
    }
    // The context size is known only at run time, hence a byte buffer in place of a typed struct.
    std::vector<uint8_t> ctx(c.reference->context_size);
    c.reference->init(ctx.data());
    c.reference->update(ctx.data(), len, msg);
    bytes out(c.reference->digest_size);
    c.reference->digest(ctx.data(), out.size(), out.data());
    return out;
}

/* 0, 1, the edges of one, two and three blocks, then random lengths. */
std::vector<size_t> lengths_for(size_t block, std::mt19937 &rng)
{
    // With a 64-byte block the list starts 0, 1, 63, 64, 65, 127, 128, 129, 191, 192, 193. Random
    // lengths then fill it to 300, and the full length makes 301.
    std::vector<size_t> lens = {0, 1};
    for (size_t k = 1; k <= 3; k++)
        for (size_t d : {k * block - 1, k * block, k * block + 1})
            lens.push_back(d);
    std::uniform_int_distribution<size_t> any(0, kMaxLen);
    while (lens.size() < 300)
        lens.push_back(any(rng));
    lens.push_back(kMaxLen);
    return lens;
}

/* Feeds msg in a random number of pieces (one to five) of random sizes. */
bytes evp_digest(EVP_MD_CTX *ctx, const EVP_MD *md, const uint8_t *msg, size_t len, std::mt19937 &rng)
{
    // The same context serves every message, so init also has to clear what the previous digest
    // left behind.
    EXPECT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 1);
    // Neighbouring cuts bound one piece. Length 10 with random cuts 4 and 4 sorts to 0, 4, 4, 10
    // and gives updates of 4, 0 and 6 bytes, so empty updates occur too.
    std::vector<size_t> cuts = {0, len};
    for (int i = std::uniform_int_distribution<int>(0, 4)(rng); i > 0; i--)
        cuts.push_back(std::uniform_int_distribution<size_t>(0, len)(rng));
    std::sort(cuts.begin(), cuts.end());
    for (size_t i = 1; i < cuts.size(); i++)
        EXPECT_EQ(EVP_DigestUpdate(ctx, msg + cuts[i - 1], cuts[i] - cuts[i - 1]), 1);
    bytes out(EVP_MD_size(md));
    unsigned int n = 0;
    EXPECT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
    EXPECT_EQ(n, out.size());
    return out;
}

class DigestNettle : public ::testing::TestWithParam<digest_case> {};

TEST_P(DigestNettle, MatchesOverRandomLengthsAndSplits)
{
    const digest_case &c = GetParam();
    EVP_MD *md = EVP_MD_fetch(nullptr, c.name, nullptr);
    ASSERT_NE(md, nullptr) << c.name;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    ASSERT_NE(ctx, nullptr);

    // A fixed seed makes the message, lengths and splits repeat from run to run.
    std::mt19937 rng(0x5eed + EVP_MD_block_size(md));
    bytes msg(kMaxLen);
    for (uint8_t &b : msg)
        b = static_cast<uint8_t>(rng());
    const std::vector<size_t> lens = lengths_for(static_cast<size_t>(EVP_MD_block_size(md)), rng);
    // The reference does not depend on the processor path, so it is computed once and reused for
    // each.
    std::vector<bytes> expected;
    for (size_t len : lens)
        expected.push_back(reference_digest(c, msg.data(), len));

    // The generator is captured by reference and keeps advancing, so each path sees different
    // splits of the same messages. A failed ASSERT leaves only this lambda.
    auto check_all = [&] {
        for (size_t i = 0; i < lens.size(); i++) {
            ASSERT_EQ(evp_digest(ctx, md, msg.data(), lens[i], rng), expected[i])
                << c.name << " over " << lens[i] << " bytes";
        }
    };
    if (c.paths) {
        std::vector<std::string> ran = crvn_test::for_each_path(*c.paths, check_all);
        // An empty list would mean that no path ran and nothing was compared.
        EXPECT_FALSE(ran.empty());
    } else {
        check_all();
    }
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "SHA2-512/224"
// becomes "SHA2_512_224".
std::string case_name(const ::testing::TestParamInfo<digest_case> &info)
{
    std::string n;
    for (const char *p = info.param.name; *p != '\0'; p++)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(All, DigestNettle, ::testing::ValuesIn(kCases), case_name);

#else

// Reports a skip, so a build without the reference does not look like one that passed.
TEST(DigestNettle, NeedsNettle) { GTEST_SKIP() << "Nettle is not linked in this build"; }

#endif

}  // namespace
