/* The nine MACs of the default provider through EVP_MAC: published known
 * answers, and every Wycheproof file that covers one. */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/evp/mac/evp_mac_util.h"
#include "testutil/testutil.h"

namespace {

using namespace crvn_test;

// Consecutive byte values starting at from, wrapping modulo 256 through the cast: seq(0x40, 32)
// gives 40 to 5f, and seq(0, 200) ends at c7.
bytes seq(size_t from, size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)(from + i);
    return b;
}

// The length comes from strlen, so the terminating zero is not part of the bytes, and text with an
// embedded zero would be cut there.
bytes text(const char *s) { return bytes(s, s + std::strlen(s)); }

// Base for the other builders: only the key is set, and every other field keeps the default that
// mac_settings gives it. Callers then assign size, xof, iv or custom on the returned copy.
mac_settings keyed(bytes key)
{
    mac_settings s;
    s.key = std::move(key);
    return s;
}

mac_settings with_digest(const char *digest, bytes key)
{
    mac_settings s = keyed(std::move(key));
    s.digest = digest;
    return s;
}

mac_settings with_cipher(const char *cipher, bytes key)
{
    mac_settings s = keyed(std::move(key));
    s.cipher = cipher;
    return s;
}

// One row of the table below. The expected mac must be lowercase hex, because it is compared as a
// string with the output of to_hex, which writes only lowercase digits.
struct kat {
    const char *alg;
    mac_settings settings;
    bytes msg;
    const char *mac;
};

TEST(MacKnownAnswers, HmacCmacPoly1305SipHashBlake2)
{
    const bytes rfc4493_key = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
    const bytes rfc4493_msg = from_hex(
        "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
        "f69f2445df4f9b17ad2b417be66c3710");
    // Leading n bytes of the 64-byte message; n is not checked, so it must not exceed 64. The
    // lengths used cover both ways CMAC ends a message: 16 and 64 finish on a whole block, while 0
    // and 40 leave a last block that has to be padded (40 is two blocks and a half).
    auto prefix = [&](size_t n) { return bytes(rfc4493_msg.begin(), rfc4493_msg.begin() + long(n)); };
    // Same key, 00 to 0f, at two output lengths. The length takes part in the SipHash computation,
    // so the 8-byte tag is not a prefix of the 16-byte one: the empty message gives 310e... for
    // one and a381... for the other.
    mac_settings sip16 = keyed(seq(0, 16));
    sip16.size = 16;
    mac_settings sip8 = keyed(seq(0, 16));
    sip8.size = 8;
    // The spelling of digest and cipher names differs between rows (SHA2-256 and SHA256,
    // AES-128-CBC, aes-128-cbc and AES128), so the table also exercises name lookup. Rows that
    // leave size alone expect the default output length, such as 64 bytes for BLAKE2BMAC.
    const std::vector<kat> kats = {
        /* RFC 4231 test cases 1 and 2 */
        {"HMAC", with_digest("SHA2-256", bytes(20, 0x0b)), text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"HMAC", with_digest("SHA256", text("Jefe")), text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"HMAC", with_digest("SHA2-224", bytes(20, 0x0b)), text("Hi There"),
         "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {"HMAC", with_digest("SHA2-384", bytes(20, 0x0b)), text("Hi There"),
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {"HMAC", with_digest("SHA2-512", text("Jefe")), text("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
         "caeab1a34d4a6b4b636e070a38bce737"},
        /* RFC 2202 */
        {"HMAC", with_digest("MD5", bytes(16, 0x0b)), text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
        {"HMAC", with_digest("SHA1", text("Jefe")), text("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        /* RFC 4493 examples 1 to 4 */
        {"CMAC", with_cipher("AES-128-CBC", rfc4493_key), prefix(0), "bb1d6929e95937287fa37d129b756746"},
        {"CMAC", with_cipher("AES-128-CBC", rfc4493_key), prefix(16), "070a16b46b4d4144f79bdd9dd04a287c"},
        {"CMAC", with_cipher("aes-128-cbc", rfc4493_key), prefix(40), "dfa66747de9ae63030ca32611497c827"},
        {"CMAC", with_cipher("AES128", rfc4493_key), prefix(64), "51f0bebf7e3b9d92fc49741779363cfe"},
        /* RFC 8439 section 2.5.2 */
        {"POLY1305", keyed(from_hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b")),
         text("Cryptographic Forum Research Group"), "a8061dc1305136c6c22b8baf0c0127a9"},
        /* The SipHash paper's appendix and the reference implementation's tables */
        {"SIPHASH", sip8, seq(0, 15), "e545be4961ca29a1"},
        {"SIPHASH", sip8, {}, "310e0edd47db6f72"},
        {"SIPHASH", sip16, {}, "a3817f04ba25a8e66df67214c7550293"},
        /* The BLAKE2 reference keyed answers (key 00 01 ... , empty message) */
        {"BLAKE2BMAC", keyed(seq(0, 64)), {},
         "10ebb67700b1868efb4417987acf4690ae9d972fb7a590c2f02871799aaa4786"
         "b5e996e8f0f4eb981fc214b005f42d2ff4233499391653df7aefcbc13fc51568"},
        {"BLAKE2SMAC", keyed(seq(0, 32)), {}, "48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49"},
    };
    // EXPECT lets the loop go on after a mismatch. The helpers set a digest or a cipher but not
    // both, so printing the two one after the other still identifies the row.
    for (const auto &k : kats)
        EXPECT_EQ(to_hex(evp_mac(k.alg, k.settings, k.msg)), k.mac) << k.alg << " " << k.settings.digest
                                                                     << k.settings.cipher;
}

TEST(MacKnownAnswers, KmacSp800_185Samples)
{
    // The key is 40 to 5f, the short message 00 to 03 and the long one 00 to c7.
    const bytes key = seq(0x40, 32), short_msg = seq(0, 4), long_msg = seq(0, 200);
    // This is the customization string given to KMAC, not an authentication tag.
    const bytes tag = text("My Tagged Application");
    struct sample {
        const char *alg;
        // The flags choose the inputs: xof the output mode, long_data the 200-byte message over
        // the 4-byte one, tagged the customization string.
        bool xof, long_data, tagged;
        const char *out;
    } samples[] = {
        {"KMAC-128", false, false, false, "e5780b0d3ea6f7d3a429c5706aa43a00fadbd7d49628839e3187243f456ee14e"},
        {"KMAC128", false, false, true, "3b1fba963cd8b0b59e8c1a6d71888b7143651af8ba0a7070c0979e2811324aa5"},
        {"KMAC-128", false, true, true, "1f5b4e6cca02209e0dcb5ca635b89a15e271ecc760071dfd805faa38f9729230"},
        {"KMAC-256", false, false, true,
         "20c570c31346f703c9ac36c61c03cb64c3970d0cfc787e9b79599d273a68d2f7f69d4cc3de9d104a351689f27cf6f595"
         "1f0103f33f4f24871024d9c27773a8dd"},
        {"KMAC256", false, true, false,
         "75358cf39e41494e949707927cee0af20a3ff553904c86b08f21cc414bcfd691589d27cf5e15369cbbff8b9a4c2eb178"
         "00855d0235ff635da82533ec6b759b69"},
        {"KMAC-256", false, true, true,
         "b58618f71f92e1d56c1b8c55ddd7cd188b97b4ca4d99831eb2699a837da2e4d970fbacfde50033aea585f1a2708510c3"
         "2d07880801bd182898fe476876fc8965"},
        {"KMAC-128", true, false, false, "cd83740bbd92ccc8cf032b1481a0f4460e7ca9dd12b08a0c4031178bacd6ec35"},
        {"KMAC-128", true, false, true, "31a44527b4ed9f5c6101d11de6d26f0620aa5c341def41299657fe9df1a3b16c"},
        {"KMAC-128", true, true, true, "47026c7cd793084aa0283c253ef658490c0db61438b8326fe9bddf281b83ae0f"},
        {"KMAC-256", true, false, true,
         "1755133f1534752aad0748f2c706fb5c784512cab835cd15676b16c0c6647fa96faa7af634a0bf8ff6df39374fa00fad"
         "9a39e322a7c92065a64eb1fb0801eb2b"},
        {"KMAC-256", true, true, false,
         "ff7b171f1e8a2b24683eed37830ee797538ba8dc563f6da1e667391a75edc02ca633079f81ce12a25f45615ec8997203"
         "1d18337331d24ceb8f8ca8e6a19fd98b"},
        {"KMAC-256", true, true, true,
         "d5be731c954ed7732846bb59dbe3a8e30f83e77a4bff4459f2f1c2b4ecebb8ce67ba01c62e8ab8578d2d499bd1bb2767"
         "68781190020a306a97de281dcc30305d"},
    };
    for (const auto &s : samples) {
        mac_settings m = keyed(key);
        // Two hex digits make one byte, so 64 digits ask for 32 bytes and 128 digits for 64.
        // Fixed-length KMAC mixes the requested length into its input, so a wrong size would
        // change the whole output and not just cut it.
        m.size = long(std::strlen(s.out) / 2);
        // XOF mode encodes a length of zero instead of the real one, so the same key, message and
        // size give unrelated results: the first KMAC-128 sample starts e5780b and its XOF
        // counterpart cd8374.
        m.xof = s.xof ? 1 : 0;
        if (s.tagged) {
            m.custom = tag;
            // The flag goes together with the string; untagged samples leave both untouched.
            m.has_custom = true;
        }
        EXPECT_EQ(to_hex(evp_mac(s.alg, m, s.long_data ? long_msg : short_msg)), s.out)
            << s.alg << (s.xof ? " XOF" : "") << (s.long_data ? " long" : "") << (s.tagged ? " tagged" : "");
    }
}

/* The AES key size of a test, or 128 for sizes AES lacks (the key is then refused). */
std::string aes_bits(const json &g)
{
    // A keySize of 256 gives "256", while 320 gives "128". The cipher name built from it therefore
    // always names a real AES size, and what is wrong with such a test is left to the length of
    // its key.
    int bits = g["keySize"].as_int();
    return std::to_string(bits == 192 || bits == 256 ? bits : 128);
}

TEST(MacWycheproof, Hmac)
{
    // GTEST_SKIP returns from the function it is expanded in, so this has to stand in the test
    // body itself, ahead of the first file access.
    CRVN_REQUIRE_VECTORS();
    const struct {
        const char *file, *digest;
    } files[] = {{"hmac_sha1_test.json", "SHA1"},
                 {"hmac_sha256_test.json", "SHA2-256"},
                 {"hmac_sha512_test.json", "SHA2-512"},
                 {"hmac_sha3_256_test.json", "SHA3-256"},
                 {"hmac_sha512_256_test.json", "SHA2-512/256"}};
    for (const auto &f : files) {
        // The callback turns one test into settings. The digest comes from the table above, not
        // from the JSON, so the group argument goes unused.
        size_t n = run_wycheproof_mac("HMAC", f.file, [&](const json &, const json &t) {
            return with_digest(f.digest, from_hex(t["key"].str));
        });
        // A floor on the returned count, so that a file yielding few or no tests cannot pass
        // unnoticed.
        EXPECT_GT(n, 100u) << f.file;
    }
}

TEST(MacWycheproof, CmacKmacSipHashGmac)
{
    CRVN_REQUIRE_VECTORS();
    // The counts in this test are exact, so replacing a vector file with one that holds a
    // different number of tests means updating the number here too.
    EXPECT_EQ(run_wycheproof_mac("CMAC", "aes_cmac_test.json", [](const json &g, const json &t) {
                  std::string name = "AES-" + aes_bits(g) + "-CBC";
                  return with_cipher(name.c_str(), from_hex(t["key"].str));
              }),
              311u);
    EXPECT_EQ(run_wycheproof_mac("KMAC-128", "kmac128_no_customization_test.json",
                                 [](const json &g, const json &t) {
                                     mac_settings s = keyed(from_hex(t["key"].str));
                                     // tagSize is in bits and size in bytes, so 256 becomes 32.
                                     // KMAC needs it up front because the length is part of what
                                     // is authenticated.
                                     s.size = g["tagSize"].as_int() / 8;
                                     return s;
                                 }),
              174u);
    EXPECT_EQ(run_wycheproof_mac("SIPHASH", "siphash_2_4_test.json",
                                 [](const json &g, const json &t) {
                                     mac_settings s = keyed(from_hex(t["key"].str));
                                     // Bits to bytes again: 64 becomes 8, the size used for sip8
                                     // above.
                                     s.size = g["tagSize"].as_int() / 8;
                                     return s;
                                 }),
              40u);
    EXPECT_EQ(run_wycheproof_mac("GMAC", "aes_gmac_test.json", [](const json &g, const json &t) {
                  std::string name = "AES-" + aes_bits(g) + "-GCM";
                  mac_settings s = with_cipher(name.c_str(), from_hex(t["key"].str));
                  // GMAC takes a nonce besides the key, so each test supplies its own, with has_iv
                  // set alongside it.
                  s.iv = from_hex(t["iv"].str);
                  s.has_iv = true;
                  return s;
              }),
              414u);
}

}  // namespace

namespace {

/* The CAVS triple-DES files through the cipher names CMAC falls back to
 * when no provider publishes them. */
TEST(MacNist, CmacTripleDes)
{
    CRVN_REQUIRE_VECTORS();
    for (const char *file : {"CMACGenTDES3.rsp", "CMACGenTDES2.rsp"}) {
        auto recs = read_cavs(vectors_dir() + "/nist/cmac/" + file);
        // ASSERT ends the test here, so a file that parses to almost nothing stops the run before
        // the next one is read.
        ASSERT_GT(recs.size(), 10u) << file;
        for (const auto &r : recs) {
            // The three DES keys are joined in order into the single key that EDE3 takes. Both
            // files go through the same path, Key3 included.
            bytes key = r.hex("Key1"), k2 = r.hex("Key2"), k3 = r.hex("Key3");
            key.insert(key.end(), k2.begin(), k2.end());
            key.insert(key.end(), k3.begin(), k3.end());
            bytes msg = r.hex("Msg");
            // CAVS files write an empty message as Msg = 00 with Mlen = 0; cutting to Mlen bytes
            // removes that placeholder, which would otherwise be authenticated as a real zero
            // byte.
            msg.resize(size_t(r.num("Mlen")));
            bytes mac = evp_mac("CMAC", with_cipher("DES-EDE3-CBC", key), msg);
            // The expected Mac holds only the leading Tlen bytes, so the computed one is shortened
            // to match: with Tlen = 4 the first four bytes are compared.
            mac.resize(size_t(r.num("Tlen")));
            EXPECT_EQ(to_hex(mac), r.fields.at("Mac")) << file << " Count " << r.fields.at("Count");
        }
    }
}

}  // namespace

namespace {

/* GMAC is GCM without data: the GCM files' tests with an empty message are
 * GMAC answers over their additional data, for AES and ARIA. */
TEST(MacWycheproof, GmacFromGcmFilesWithoutData)
{
    CRVN_REQUIRE_VECTORS();
    const struct {
        const char *file, *family;
    } files[] = {{"aes_gcm_test.json", "AES"}, {"aria_gcm_test.json", "ARIA"}};
    for (const auto &f : files) {
        const json doc = read_json(vectors_dir() + "/wycheproof/" + f.file);
        size_t used = 0;
        for_each_wycheproof(doc, [&](const json &g, const json &t) {
            // The return leaves only the callback, so iteration continues with the next test. Tags
            // other than 128 bits are passed over because the comparison below uses the full
            // 16-byte tag.
            if (!t["msg"].str.empty() || t["iv"].str.empty() || g["tagSize"].as_int() != 128)
                return;
            int bits = g["keySize"].as_int();
            // Unlike aes_bits, other key sizes are skipped here instead of being mapped to 128.
            if (bits != 128 && bits != 192 && bits != 256)
                return;
            std::string cipher = std::string(f.family) + "-" + std::to_string(bits) + "-GCM";
            mac_settings s = with_cipher(cipher.c_str(), from_hex(t["key"].str));
            s.iv = from_hex(t["iv"].str);
            s.has_iv = true;
            bool ok = false;
            bytes tag = evp_mac("GMAC", s, from_hex(t["aad"].str), &ok);
            // Computing the tag must succeed for invalid tests as well; their result is judged by
            // the comparison that follows.
            EXPECT_TRUE(ok) << f.file << " tcId " << t["tcId"].as_int();
            // Both sides are booleans: a valid test must reproduce the tag, and any other result
            // must not. A test with an altered tag passes as false == false.
            EXPECT_EQ(to_hex(tag) == t["tag"].str, t["result"].str == "valid")
                << f.file << " tcId " << t["tcId"].as_int();
            used++;
        });
        // Only tests that got past the filters are counted, so this fails if they ever reject
        // nearly everything.
        EXPECT_GT(used, 5u) << f.file;
    }
}

}  // namespace
