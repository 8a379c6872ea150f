/* HKDF: RFC 5869 (through Wycheproof, plus the SHA-1 case and the PRK),
 * each mode, and the output limits. */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Runs HKDF as extract, as expand and as both together, and compares the results with published
// values and with the length limits. Most calls go through run, which derives as many bytes as the
// output vector holds, so a caller must size it first. Calls that need null inputs, or a zero
// length with a real buffer, use hkdf directly. The constants here are shared by the tests and
// never modified.
const bytes kIkm = bytes(22, 0x0b), kSalt = from_hex("000102030405060708090a0b0c"),
            kInfo = from_hex("f0f1f2f3f4f5f6f7f8f9");
const char *kCase1Prk = "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5";
const char *kCase1Okm = "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865";

// The key comes before the salt here but after it in hkdf. Both are of type bytes, so swapping
// them still compiles.
core_status run(const hash_core *md, hkdf_mode mode, const bytes &key, const bytes &salt, const bytes &info,
                bytes &out)
{
    return hkdf(md, mode, salt.data(), salt.size(), key.data(), key.size(), info.data(), info.size(), out.data(),
                out.size());
}

struct wp_file {
    const char *file;
    // A function to call rather than the hash itself, so the hash is fetched when the test body
    // runs.
    const hash_core *(*md)();
};
class HkdfWycheproof : public ::testing::TestWithParam<wp_file> {};

TEST_P(HkdfWycheproof, AllTests)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path(GetParam().file));
    size_t n = for_each_wycheproof(doc, [&](const json &, const json &t) {
        bytes out((size_t)t["size"].as_int());
        core_status st = run(GetParam().md(), hkdf_mode::extract_and_expand, from_hex(t["ikm"].str),
                             from_hex(t["salt"].str), from_hex(t["info"].str), out);
        // A vector passes as valid only if the call succeeds and the bytes match; any result other
        // than "valid" needs one of the two to fail. With SHA-256 a size of 8161 is refused, so
        // such a vector must not be marked valid.
        bool valid = st == core_status::ok && to_hex(out) == t["okm"].str;
        EXPECT_EQ(valid, t["result"].str == "valid") << GetParam().file << " tcId " << t["tcId"].as_int();
    });
    EXPECT_GT(n, 50u);
}

INSTANTIATE_TEST_SUITE_P(Files, HkdfWycheproof,
                         ::testing::Values(wp_file{"hkdf_sha256_test.json", hash_core_sha256},
                                           wp_file{"hkdf_sha512_test.json", hash_core_sha512}));

TEST(Hkdf, ModesAgreeWithRfc5869Case1)
{
    const hash_core *md = hash_core_sha256();
    // Extraction yields one 32-byte digest. The 42 bytes of output take one whole block and 10
    // bytes of a second.
    bytes prk(32), okm(42);
    ASSERT_EQ(run(md, hkdf_mode::extract_only, kIkm, kSalt, kInfo, prk), core_status::ok);
    EXPECT_EQ(to_hex(prk), kCase1Prk);
    // The key just extracted goes in as the key, with no salt, so the two separate steps must
    // reach the same output as the combined call below.
    ASSERT_EQ(run(md, hkdf_mode::expand_only, prk, {}, kInfo, okm), core_status::ok);
    EXPECT_EQ(to_hex(okm), kCase1Okm);
    ASSERT_EQ(run(md, hkdf_mode::extract_and_expand, kIkm, kSalt, kInfo, okm), core_status::ok);
    EXPECT_EQ(to_hex(okm), kCase1Okm);
}

TEST(Hkdf, Rfc5869Sha1Case4)
{
    // With 20-byte SHA-1 digests, 42 bytes take three blocks: 20 + 20 + 2.
    bytes okm(42), prk(20);
    bytes ikm(11, 0x0b);
    ASSERT_EQ(run(hash_core_sha1(), hkdf_mode::extract_only, ikm, kSalt, {}, prk), core_status::ok);
    EXPECT_EQ(to_hex(prk), "9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243");
    ASSERT_EQ(run(hash_core_sha1(), hkdf_mode::extract_and_expand, ikm, kSalt, kInfo, okm), core_status::ok);
    EXPECT_EQ(to_hex(okm), "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896");
}

TEST(Hkdf, Limits)
{
    const hash_core *md = hash_core_sha256();
    bytes wrong(31), empty;
    // Extraction returns a whole digest; a buffer one byte short is refused, not filled with a
    // truncated key.
    EXPECT_EQ(run(md, hkdf_mode::extract_only, kIkm, kSalt, {}, wrong), core_status::wrong_output_buffer_size);
    bytes none(1);
    EXPECT_EQ(hkdf(md, hkdf_mode::extract_and_expand, nullptr, 0, kIkm.data(), kIkm.size(), nullptr, 0, none.data(),
                   0),
              core_status::invalid_key_length);
    // The block counter is a single byte starting at 1, so at most 255 blocks exist: 8160 bytes
    // with SHA-256. One byte more would need block 256.
    bytes max(255 * 32), over(255 * 32 + 1);
    EXPECT_EQ(run(md, hkdf_mode::expand_only, kIkm, {}, kInfo, max), core_status::ok);
    EXPECT_EQ(run(md, hkdf_mode::expand_only, kIkm, {}, kInfo, over), core_status::invalid_key_length);
    /* A longer output extends a shorter one. */
    bytes short_out(40);
    ASSERT_EQ(run(md, hkdf_mode::expand_only, kIkm, {}, kInfo, short_out), core_status::ok);
    // 80 hex digits are the first 40 bytes. The requested length does not enter the derivation, so
    // a short output is a prefix of a long one.
    EXPECT_EQ(to_hex(short_out), to_hex(max).substr(0, 80));
    EXPECT_EQ(hkdf(md, (hkdf_mode)3, nullptr, 0, kIkm.data(), kIkm.size(), nullptr, 0, none.data(), 1),
              core_status::invalid_argument);
}

}  // namespace
