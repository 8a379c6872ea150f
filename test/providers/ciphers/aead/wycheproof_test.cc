/* Every Wycheproof test of the AEAD files through fetched ciphers, with IV
 * and tag lengths passed as parameters. */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "../../../crypto/aead/wycheproof_json.h"
#include "aead_evp_util.h"

namespace crvn_test {
namespace {

// Turns each vector file into one test case, whose row supplies a function from key size to cipher
// name. For each vector the callback builds a message from the hex fields and opens it; unless the
// vector is marked invalid, it seals the plaintext too and compares both results. SIV vectors are
// split first, as they carry the tag in front of the ciphertext and no IV is passed for them. GCM
// vectors with a non-empty IV outside the accepted lengths only go through a refusal check.
struct wp_file {
    const char *file;
    std::string (*name)(int key_bits);
};

std::string aes_gcm(int bits) { return "AES-" + std::to_string(bits) + "-GCM"; }
std::string aria_gcm(int bits) { return "ARIA-" + std::to_string(bits) + "-GCM"; }
std::string aes_ccm(int bits) { return "AES-" + std::to_string(bits) + "-CCM"; }
// An SIV key is two AES keys joined, so a 256-bit key belongs to AES-128-SIV.
std::string aes_siv(int bits) { return "AES-" + std::to_string(bits / 2) + "-SIV"; }
std::string chacha(int) { return "ChaCha20-Poly1305"; }

const wp_file files[] = {
    {"aes_gcm_test.json", aes_gcm},          {"aria_gcm_test.json", aria_gcm},
    {"aes_ccm_test.json", aes_ccm},          {"aes_siv_cmac_test.json", aes_siv},
    {"chacha20_poly1305_test.json", chacha},
};

class WycheproofAead : public ::testing::TestWithParam<wp_file> {};

TEST_P(WycheproofAead, EveryTest)
{
    CRVN_REQUIRE_VECTORS();
    const wp_file &f = GetParam();
    wp::value doc = wp::read_file(vectors_dir() + "/wycheproof/" + f.file);
    ASSERT_NE(doc.kind, wp::value::null_v) << f.file;
    size_t refused_iv = 0;
    size_t n = wp::for_each_test(doc, [&](const wp::value &g, const wp::value &t) {
        std::string name = f.name(g["keySize"].as_int());
        bool siv = kind_of(name) == aead_kind::siv;
        aead_msg m;
        m.key = from_hex(t["key"].str);
        m.iv = siv ? bytes() : from_hex(t["iv"].str);
        m.aad = from_hex(t["aad"].str);
        bytes msg = from_hex(t["msg"].str);
        bytes ct = from_hex(t["ct"].str);
        // The minimum keeps the range inside a short input: 10 bytes of ct give a 10-byte tag and
        // leave no ciphertext.
        bytes tag =
            siv ? bytes(ct.begin(), ct.begin() + std::min<size_t>(16, ct.size())) : from_hex(t["tag"].str);
        // This has to follow the copy of the tag, which it removes from the front.
        if (siv)
            ct.erase(ct.begin(), ct.begin() + std::min<size_t>(16, ct.size()));
        m.taglen = siv ? 16 : size_t(g["tagSize"].as_int() / 8);
        std::string id = name + " tcId " + std::to_string(t["tcId"].as_int());
        // Wycheproof also has the result "acceptable"; those vectors are expected to work like
        // valid ones.
        bool valid = t["result"].str != "invalid";

        /* GCM takes IVs of 8 to 128 bytes at init and refuses others,
         * whatever their validity. */
        if (kind_of(name) == aead_kind::gcm && (m.iv.size() < 8 || m.iv.size() > 128) && !m.iv.empty()) {
            // An empty IV does not come here but goes on to the opening below, where the vector's
            // own result decides.
            m.text = msg;
            bytes c, tg;
            EXPECT_FALSE(aead_seal(name, m, c, tg)) << id;
            refused_iv++;
            drain_errors();
            return;
        }

        // Opening uses a copy, so m keeps the shared inputs for the sealing further down.
        aead_msg open = m;
        open.text = ct;
        open.tag = tag;
        bytes pt;
        bool opened = aead_open(name, open, pt);
        if (valid) {
            EXPECT_TRUE(opened) << id;
            EXPECT_EQ(to_hex(pt), to_hex(msg)) << id;
            m.text = msg;
            bytes c, tg;
            EXPECT_TRUE(aead_seal(name, m, c, tg)) << id;
            EXPECT_EQ(to_hex(c), to_hex(ct)) << id;
            EXPECT_EQ(to_hex(tg), to_hex(tag)) << id;
        } else {
            EXPECT_FALSE(opened) << id;
            /* The whole-message modes never hand out unauthenticated text. */
            if (!msg.empty() && (kind_of(name) == aead_kind::ccm || siv) && pt.size() >= msg.size())
                EXPECT_NE(to_hex(bytes(pt.begin(), pt.begin() + msg.size())), to_hex(msg)) << id;
        }
        drain_errors();
    });
    // Guards against a file that parses but yields few or no vectors, which would otherwise pass
    // without testing much.
    EXPECT_GT(n, 100u);
    if (refused_iv != 0)
        RecordProperty("refused_gcm_iv_length", int(refused_iv));
}

INSTANTIATE_TEST_SUITE_P(Files, WycheproofAead, ::testing::ValuesIn(files),
                         [](const ::testing::TestParamInfo<wp_file> &i) {
                             // Cuts the name before "_test", so aes_siv_cmac_test.json gives
                             // aes_siv_cmac, which is valid in a test name.
                             std::string s = i.param.file;
                             s = s.substr(0, s.find("_test"));
                             return s;
                         });

}  // namespace
}  // namespace crvn_test
