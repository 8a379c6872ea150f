/* The TLS PRF against the SP 800-135 CAVS data: master secret and key block
 * for TLS 1.0/1.1 (MD5-SHA1) and TLS 1.2 with SHA-256, -384 and -512. */
#include <set>

#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// tls1_prf takes one seed, so the label is joined in front of it here. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value; after a failure the buffer is
// still returned and the caller's comparison fails as well.
bytes prf(const hash_core *md, const bytes &secret, const std::string &label, const bytes &seed, size_t len)
{
    bytes s = cat(str_bytes(label), seed), out(len);
    EXPECT_EQ(tls1_prf(md, secret.data(), secret.size(), s.data(), s.size(), out.data(), out.size()), core_status::ok);
    return out;
}

// The hash is chosen by the section heading the record was read under. An unknown heading gives
// null, which the caller must check before using the result.
const hash_core *md_for_section(const cavs_record &r)
{
    if (r.section.count("TLS 1.0/1.1"))
        return hash_core_md5_sha1();
    if (r.section.count("TLS 1.2, SHA-256"))
        return hash_core_sha256();
    if (r.section.count("TLS 1.2, SHA-384"))
        return hash_core_sha384();
    if (r.section.count("TLS 1.2, SHA-512"))
        return hash_core_sha512();
    return nullptr;
}

TEST(Tls1Prf, Sp800_135Cavs)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/tls.rsp"));
    ASSERT_GT(recs.size(), 20u);
    // Holds one pointer per hash met. The final count of 4 shows that every section was exercised,
    // and it relies on each hash_core function returning the same pointer on every call.
    std::set<const hash_core *> seen;
    for (const auto &r : recs) {
        const hash_core *md = md_for_section(r);
        ASSERT_NE(md, nullptr);
        seen.insert(md);
        // The master secret is 48 bytes, and its seed puts the client random first.
        bytes ms = prf(md, r.hex("pre_master_secret"), "master secret",
                       cat(r.hex("clientHello_random"), r.hex("serverHello_random")), 48);
        EXPECT_EQ(to_hex(ms), r.fields.at("master_secret")) << md->name << " " << r.fields.at("COUNT");
        // Two hex digits make one byte, so the length to derive follows from the expected value.
        size_t kb_len = r.fields.at("key_block").size() / 2;
        // Key expansion reverses the order, with the server random first. It starts from the
        // file's master secret, not from ms, so an error in the first step does not spread to this
        // check.
        bytes kb = prf(md, r.hex("master_secret"), "key expansion",
                       cat(r.hex("server_random"), r.hex("client_random")), kb_len);
        EXPECT_EQ(to_hex(kb), r.fields.at("key_block")) << md->name << " " << r.fields.at("COUNT");
    }
    EXPECT_EQ(seen.size(), 4u);
}

/* An odd-length secret: MD5 keys on bytes 1-3 and SHA-1 on bytes 3-5. */
TEST(Tls1Prf, Md5Sha1SplitsOddSecretWithSharedMiddleByte)
{
    const bytes secret = from_hex("0102030405"), seed = str_bytes("seed");
    // 40 bytes take three MD5 blocks (48, cut short) and exactly two SHA-1 blocks, so the two
    // expansions are also compared where their block boundaries differ.
    bytes want(40), a(40), b(40), got(40);
    ASSERT_EQ(tls1_prf(hash_core_md5(), secret.data(), 3, seed.data(), seed.size(), a.data(), a.size()),
              core_status::ok);
    // Each half is (5 + 1) / 2 = 3 bytes long. The second starts at offset 5 - 3 = 2, so byte 03
    // belongs to both.
    ASSERT_EQ(tls1_prf(hash_core_sha1(), secret.data() + 2, 3, seed.data(), seed.size(), b.data(), b.size()),
              core_status::ok);
    for (size_t i = 0; i < want.size(); i++)
        want[i] = a[i] ^ b[i];
    ASSERT_EQ(tls1_prf(hash_core_md5_sha1(), secret.data(), secret.size(), seed.data(), seed.size(), got.data(),
                       got.size()),
              core_status::ok);
    EXPECT_EQ(to_hex(got), to_hex(want));
    // The secret is acceptable here; it is the requested output length of 0 that is refused.
    EXPECT_EQ(tls1_prf(hash_core_sha256(), secret.data(), 5, seed.data(), 4, got.data(), 0),
              core_status::invalid_key_length);
}

}  // namespace
