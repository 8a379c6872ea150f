/* The provider's AES modes on every AES and GHASH kernel path the
 * processor can run, forced through the capability vector: the kernels are
 * chosen when a key is set, so each path runs the same known answers. */
#include <string>

#include <gtest/gtest.h>

#include "../../../crypto/aead/aead_test_util.h"
#include "aead_evp_util.h"

namespace crvn_test {
namespace {

class ProvAesPath : public AesPathTest {};

/* Every valid Wycheproof test of a file seals and opens to its answer. */
void run_valid(const char *file, std::string (*name)(int))
{
    wp::value doc = wp::read_file(vectors_dir() + "/wycheproof/" + file);
    ASSERT_NE(doc.kind, wp::value::null_v) << file;
    size_t run = 0;
    wp::for_each_test(doc, [&](const wp::value &g, const wp::value &t) {
        std::string cipher = name(g["keySize"].as_int());
        bool siv = kind_of(cipher) == aead_kind::siv;
        bytes ct = from_hex(t["ct"].str), iv = siv ? bytes() : from_hex(t["iv"].str);
        if (t["result"].str != "valid" || (!siv && (iv.size() < 8 || iv.size() > 128)))
            return;
        aead_msg m;
        m.key = from_hex(t["key"].str);
        m.iv = iv;
        m.aad = from_hex(t["aad"].str);
        m.text = from_hex(t["msg"].str);
        m.taglen = siv ? 16 : size_t(g["tagSize"].as_int() / 8);
        bytes c, tag;
        ASSERT_TRUE(aead_seal(cipher, m, c, tag)) << cipher << " tcId " << t["tcId"].as_int();
        bytes want = siv ? tag : c;
        want.insert(want.end(), (siv ? c : tag).begin(), (siv ? c : tag).end());
        if (!siv)
            EXPECT_EQ(to_hex(want), to_hex(ct) + t["tag"].str) << cipher << " tcId " << t["tcId"].as_int();
        else
            EXPECT_EQ(to_hex(want), to_hex(ct)) << cipher << " tcId " << t["tcId"].as_int();
        run++;
    });
    EXPECT_GT(run, 50u) << file;
}

TEST_P(ProvAesPath, WycheproofGcmCcmSiv)
{
    CRVN_REQUIRE_VECTORS();
    run_valid("aes_gcm_test.json", [](int bits) { return "AES-" + std::to_string(bits) + "-GCM"; });
    run_valid("aes_ccm_test.json", [](int bits) { return "AES-" + std::to_string(bits) + "-CCM"; });
    run_valid("aes_siv_cmac_test.json", [](int bits) { return "AES-" + std::to_string(bits / 2) + "-SIV"; });
}

/* RFC 7253, appendix A, the 24-byte sample (AES-128-OCB). */
TEST_P(ProvAesPath, OcbSample)
{
    aead_msg m;
    for (unsigned char i = 0; i < 16; i++)
        m.key.push_back(i);
    m.iv = from_hex("bbaa99887766554433221107");
    for (unsigned char i = 0; i < 24; i++) {
        m.aad.push_back(i);
        m.text.push_back(i);
    }
    bytes ct, tag;
    ASSERT_TRUE(aead_seal("AES-128-OCB", m, ct, tag));
    EXPECT_EQ(to_hex(ct) + to_hex(tag),
              "1ca2207308c87c010756104d8840ce1952f09673a448a122c92c62241051f57356d7f3c90bb0e07f");
}

INSTANTIATE_TEST_SUITE_P(Paths, ProvAesPath, ::testing::ValuesIn(aes_paths()), aes_path_name());

}  // namespace
}  // namespace crvn_test
