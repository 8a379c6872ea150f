/* Every provided KDF against published answers, driven through EVP_KDF:
 * RFC 5869, RFC 6070, RFC 7914, the Wycheproof HKDF and PBKDF2 files, the
 * SP 800-108 and SP 800-135 samples, RFC 3961 and the PKCS#12 values. */
#include <set>

#include "kdf_testutil.h"

using namespace crvn_test;

namespace {

// Fills a kdf_params list, hands it to kdf_hex with an algorithm name and an output length in
// bytes, and compares the returned hex with the expected string. A refused derivation comes back
// as an empty string, and kdf_hex makes a new context per call, so no state passes from one
// derivation to the next. Short vectors sit inline, while the Wycheproof and CAVS tests read files
// and begin with CRVN_REQUIRE_VECTORS. md_of and tls_md turn the section headers of a CAVS record
// into digest names. The file-driven tests also require a minimum number of records or cases, so a
// file that parses to almost nothing cannot pass.
const char *kIkm = "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b";

TEST(KdfKat, HkdfRfc5869Case1InEveryMode)
{
    // The PRK is used twice: as the answer expected from extract and as the key given to expand.
    // This ties the two half modes to the combined one.
    const char *prk = "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5";
    const char *okm = "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865";
    kdf_params both;
    // No "mode" is set, so extract followed by expand has to be the default. The 42 bytes need two
    // SHA-256 rounds of expansion, 32 bytes and then 10.
    both.str("digest", "SHA256").hex("key", kIkm).hex("salt", "000102030405060708090a0b0c").hex("info",
                                                                                               "f0f1f2f3f4f5f6f7f8f9");
    EXPECT_EQ(kdf_hex("HKDF", both, 42), okm);
    kdf_params extract;
    // Extract yields exactly one digest, hence the 32 bytes asked for below, and takes no info.
    extract.str("digest", "SHA256").str("mode", "EXTRACT_ONLY").hex("key", kIkm).hex("salt", "000102030405060708090a0b0c");
    EXPECT_EQ(kdf_hex("HKDF", extract, 32), prk);
    kdf_params expand;
    // The mode is an integer here and a name in the extract case, so both parameter types are
    // exercised. Expand takes the PRK as its key and has no use for a salt.
    expand.str("digest", "SHA256").i("mode", 2).hex("key", prk).hex("info", "f0f1f2f3f4f5f6f7f8f9");
    EXPECT_EQ(kdf_hex("HKDF", expand, 42), okm);
}

/* RFC 5869 test case 3: no salt and no info; an empty salt is ignored. */
TEST(KdfKat, HkdfRfc5869Case3EmptySaltAndInfo)
{
    kdf_params p;
    // This spelling of the digest name must reach the same hash as the SHA256 used in the other
    // cases.
    p.str("digest", "SHA2-256").hex("key", kIkm).hex("salt", "").hex("info", "");
    EXPECT_EQ(kdf_hex("HKDF", p, 42),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

/* Two "info" records in one array are one info, in order. */
TEST(KdfKat, HkdfInfoRecordsConcatenate)
{
    kdf_params p;
    // The ten info bytes of test case 1 are split five and five, so the answer must be that case's
    // OKM. Swapping the two records would change the info and the result.
    p.str("digest", "SHA256").hex("key", kIkm).hex("salt", "000102030405060708090a0b0c").hex("info", "f0f1f2f3f4")
        .hex("info", "f5f6f7f8f9");
    EXPECT_EQ(kdf_hex("HKDF", p, 42),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

// Pairs a vector file with its digest, because the test takes the digest name from here and not
// from the JSON.
struct wp_file {
    const char *file;
    const char *digest;
};

class HkdfWycheproofEvp : public ::testing::TestWithParam<wp_file> {};

TEST_P(HkdfWycheproofEvp, AllTests)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path(GetParam().file));
    size_t n = for_each_wycheproof(doc, [&](const json &, const json &t) {
        kdf_params p;
        p.str("digest", GetParam().digest).hex("key", t["ikm"].str).hex("salt", t["salt"].str).hex("info",
                                                                                                  t["info"].str);
        // The vector's size is in bytes and may ask for more than HKDF can give; such a request is
        // expected to fail and return an empty string.
        std::string got = kdf_hex("HKDF", p, (size_t)t["size"].as_int());
        // Refused cases can leave entries on the error queue, which outlives this call, so it is
        // emptied after each one.
        drain_errors();
        // A refusal gives an empty string, which would equal an empty okm. The emptiness test
        // makes a refusal count as not valid whatever the file lists.
        bool valid = !got.empty() && got == t["okm"].str;
        EXPECT_EQ(valid, t["result"].str == "valid") << GetParam().file << " tcId " << t["tcId"].as_int();
    });
    EXPECT_GT(n, 50u);
}

INSTANTIATE_TEST_SUITE_P(Files, HkdfWycheproofEvp,
                         ::testing::Values(wp_file{"hkdf_sha256_test.json", "SHA2-256"},
                                           wp_file{"hkdf_sha512_test.json", "SHA2-512"}));

TEST(KdfKat, Pbkdf2WycheproofSha256)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path("pbkdf2_hmacsha256_test.json"));
    size_t n = for_each_wycheproof(doc, [&](const json &, const json &t) {
        // The return leaves only the lambda, so the walk continues with the next vector. A count
        // of exactly 100000 still runs.
        if (t["iterationCount"].num > 100000)
            return;  /* the slowest cases are covered by the core tests */
        kdf_params p;
        p.str("digest", "SHA256").hex("pass", t["password"].str).hex("salt", t["salt"].str)
            .u64("iter", (uint64_t)t["iterationCount"].num);
        std::string got = kdf_hex("PBKDF2", p, (size_t)t["dkLen"].as_int());
        drain_errors();
        EXPECT_EQ(got == t["dk"].str, t["result"].str == "valid") << "tcId " << t["tcId"].as_int();
    });
    EXPECT_GT(n, 10u);
}

TEST(KdfKat, Pbkdf2Rfc6070AndRfc7914)
{
    // The len field is in bytes, half the digits of dk. The 25-byte row needs a second SHA-1 block
    // and keeps 5 bytes of it, while the 64-byte row fills two SHA-256 blocks exactly.
    struct {
        const char *digest, *pass, *salt;
        uint64_t iter;
        size_t len;
        const char *dk;
    } cases[] = {
        {"SHA1", "password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"SHA1", "password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"SHA1", "password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"SHA1", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {"SHA256", "passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    };
    for (const auto &c : cases) {
        kdf_params p;
        p.str("digest", c.digest).text("pass", c.pass).text("salt", c.salt).u64("iter", c.iter);
        EXPECT_EQ(kdf_hex("PBKDF2", p, c.len), c.dk) << c.pass << " " << c.iter;
    }
    /* Embedded zero bytes are part of the password and salt. */
    kdf_params z;
    // Hex is used because a std::string built from a C literal would end at the first zero byte.
    // No digest is set, so the RFC 6070 answer also pins SHA-1 as the default.
    z.hex("pass", "7061737300776f7264").hex("salt", "7361006c74").u64("iter", 4096);
    EXPECT_EQ(kdf_hex("PBKDF2", z, 16), "56fa6aa75548099dcc37d7f03425e0c3");
}

TEST(KdfKat, ScryptRfc7914)
{
    struct {
        const char *pass, *salt;
        // The main table takes 128 * r * n bytes, so the second row needs 128 * 8 * 1024, or 1
        // MiB. Raising p adds work without enlarging that table.
        uint64_t n, r, p;
        const char *dk;
    } cases[] = {
        {"", "", 16, 1, 1,
         "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
        {"password", "NaCl", 1024, 8, 16,
         "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
    };
    for (const auto &c : cases) {
        kdf_params p;
        p.text("pass", c.pass).text("salt", c.salt).u64("n", c.n).u64("r", c.r).u64("p", c.p);
        EXPECT_EQ(kdf_hex("SCRYPT", p, 64), c.dk) << c.pass;
    }
    /* The alias and N = 2, the smallest power of two allowed. */
    kdf_params tiny;
    tiny.text("pass", "a").text("salt", "b").u64("n", 2).u64("r", 1).u64("p", 1);
    // There is no published answer to compare with. 32 hex digits show that 16 bytes were derived,
    // where a refusal would give a size of 0.
    EXPECT_EQ(kdf_hex("id-scrypt", tiny, 16).size(), 32u);
}

// Looks for a section key equal to one of the digest names and returns that literal, which stays
// valid after the record is gone. The result is null when no name is present, so a caller must
// check before building a string from it.
const char *md_of(const cavs_record &r)
{
    for (const char *name : {"SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"})
        if (r.section.count(name))
            return name;
    return nullptr;
}

TEST(KdfKat, SshkdfSp800_135Samples)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/ssh.rsp"));
    ASSERT_GT(recs.size(), 50u);
    // The first member is the letter passed as "type", the second the name of the record field
    // that holds the answer for it.
    const std::pair<const char *, const char *> outputs[] = {
        {"A", "Initial IV (client to server)"},     {"B", "Initial IV (server to client)"},
        {"C", "Encryption key (client to server)"}, {"D", "Encryption key (server to client)"},
        {"E", "Integrity key (client to server)"},  {"F", "Integrity key (server to client)"}};
    size_t done = 0;
    // Taking each tenth record keeps the run short. With the minimum of 51 records, indexes 0 to
    // 50 give 6 records and 6 * 6 = 36 derivations, enough for the final check.
    for (size_t i = 0; i < recs.size(); i += 10) {
        const cavs_record &r = recs[i];
        // This must come before str(), since building a std::string from a null pointer is
        // undefined.
        ASSERT_NE(md_of(r), nullptr);
        for (const auto &o : outputs) {
            kdf_params p;
            p.str("digest", md_of(r)).oct("key", r.hex("K")).oct("xcghash", r.hex("H"))
                .oct("session_id", r.hex("session_id")).str("type", o.first);
            // The length comes from the expected field, two hex digits per byte: an answer of 16
            // digits asks for 8 bytes.
            EXPECT_EQ(kdf_hex("SSHKDF", p, r.fields.at(o.second).size() / 2), r.fields.at(o.second))
                << md_of(r) << " " << o.second;
            done++;
        }
    }
    EXPECT_GT(done, 30u);
}

TEST(KdfKat, X963kdfSp800_135Samples)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/ansx963_2001.rsp"));
    ASSERT_GT(recs.size(), 50u);
    for (size_t i = 0; i < recs.size(); i += 10) {
        const cavs_record &r = recs[i];
        kdf_params p;
        p.str("digest", md_of(r)).oct("secret", r.hex("Z")).oct("info", r.hex("SharedInfo"));
        // The index grows by ten, so records 0, 20 and 40 go through one name and 10, 30 and 50
        // through the other. Both names must therefore give the ANSI X9.63 answers.
        EXPECT_EQ(kdf_hex(i % 20 == 0 ? "X963KDF" : "X942KDF-CONCAT", p, r.fields.at("key_data").size() / 2),
                  r.fields.at("key_data"))
            << md_of(r) << " " << r.fields.at("COUNT");
    }
}

// TLS 1.0 and 1.1 build their PRF from MD5 and SHA-1 together, hence the combined name, while TLS
// 1.2 uses a single hash per section. Null means that no known section applies.
const char *tls_md(const cavs_record &r)
{
    static const std::pair<const char *, const char *> kSections[] = {
        {"TLS 1.0/1.1", "MD5-SHA1"},
        {"TLS 1.2, SHA-256", "SHA2-256"},
        {"TLS 1.2, SHA-384", "SHA2-384"},
        {"TLS 1.2, SHA-512", "SHA2-512"},
    };
    for (const auto &s : kSections)
        if (r.section.count(s.first))
            return s.second;
    return nullptr;
}

TEST(KdfKat, Tls1PrfSp800_135Samples)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/tls.rsp"));
    ASSERT_GT(recs.size(), 20u);
    std::set<std::string> seen;
    for (const cavs_record &r : recs) {
        const char *md = tls_md(r);
        ASSERT_NE(md, nullptr);
        seen.insert(md);
        /* The label and the two randoms arrive as separate "seed" records. */
        kdf_params ms;
        // The seed records are joined in the order added, so the label must come first, then the
        // client random, then the server random. A TLS master secret has a fixed length of 48
        // bytes.
        ms.str("digest", md).oct("secret", r.hex("pre_master_secret")).text("seed", "master secret")
            .oct("seed", r.hex("clientHello_random")).oct("seed", r.hex("serverHello_random"));
        EXPECT_EQ(kdf_hex("TLS1-PRF", ms, 48), r.fields.at("master_secret")) << md;
        kdf_params kb;
        // Key expansion reverses the randoms, server before client. The secret is the file's
        // master_secret and not the result above, so an error in the first derivation does not
        // spread to this one.
        kb.str("digest", md).oct("secret", r.hex("master_secret")).text("seed", "key expansion")
            .oct("seed", r.hex("server_random")).oct("seed", r.hex("client_random"));
        EXPECT_EQ(kdf_hex("TLS1-PRF", kb, r.fields.at("key_block").size() / 2), r.fields.at("key_block")) << md;
    }
    // tls_md can return four different names, so a count of 4 proves that every section
    // contributed a record.
    EXPECT_EQ(seen.size(), 4u);
}

/* SP 800-108 counter mode, counter before the fixed data, 32-bit counter:
 * the provider's layout is label || 00 || context || L, so the CAVS fixed
 * input is given whole as the label with the separator and L turned off. */
TEST(KdfKat, KbkdfSp800_108CounterSamples)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf108/CounterMode/KDFCTR_gen.rsp"));
    ASSERT_GT(recs.size(), 50u);
    size_t done = 0;
    for (const cavs_record &r : recs) {
        // Other counter positions and widths are skipped before they are counted, so only samples
        // that fit this layout add to done.
        if (r.sec("CTRLOCATION") != "BEFORE_FIXED" || r.sec("RLEN") != "32_BITS")
            continue;
        std::string prf = r.sec("PRF");
        kdf_params p;
        if (prf == "HMAC_SHA256") {
            // HMAC is completed by a digest and CMAC by a cipher, so each branch sets just the
            // parameter its MAC needs.
            p.str("mac", "HMAC").str("digest", "SHA256");
        } else if (prf == "CMAC_AES128") {
            p.str("mac", "CMAC").str("cipher", "AES-128-CBC");
        } else {
            continue;
        }
        // No "mode" is given, so counter mode has to be the default. With the separator and L off
        // and no context set, the PRF input is the 4-byte counter followed by the fixed data.
        p.oct("key", r.hex("KI")).oct("salt", r.hex("FixedInputData")).i("use-l", 0).i("use-separator", 0);
        bytes ko = r.hex("KO");
        EXPECT_EQ(kdf_hex("KBKDF", p, ko.size()), to_hex(ko)) << prf << " " << r.fields.at("COUNT");
        done++;
    }
    EXPECT_GT(done, 20u);
}

TEST(KdfKat, SskdfHashFormRfc7518Example)
{
    kdf_params p;
    // Without a "mac" parameter the one-step construction hashes counter, secret and info
    // directly. The 16 bytes are the first half of one SHA-256 output, so a single round is
    // enough.
    p.str("digest", "SHA256").hex("key", "9e56d91d817135d372834283bf84269cfb316ea3da806a48f6daa7798cfe90c4")
        .hex("info", "000000074131323847434d00000005416c69636500000003426f6200000080");
    EXPECT_EQ(kdf_hex("SSKDF", p, 16), "56aa8deaf8236d205c2228cd71a7101a");
}

/* The MAC forms have no published data here: they must agree with the HMAC
 * composition of the one-step construction and differ per MAC. */
TEST(KdfKat, SskdfMacFormsFollowTheConstruction)
{
    const bytes z = str_bytes("shared secret"), info = str_bytes("info"), salt = str_bytes("salt");
    bytes ctr1 = {0, 0, 0, 1};
    // The salt is the HMAC key, and the message is the big-endian counter 1, the secret and the
    // info. One round gives 32 bytes, exactly the length requested, so counter 2 is not needed.
    bytes want = hmac_bytes(corvane::hash_core_sha256(), salt, cat(cat(ctr1, z), info));
    kdf_params h;
    h.str("mac", "HMAC").str("digest", "SHA256").oct("secret", z).oct("info", info).oct("salt", salt);
    EXPECT_EQ(kdf_hex("SSKDF", h, 32), to_hex(want));
    kdf_params k128, k256;
    k128.str("mac", "KMAC128").oct("secret", z).oct("info", info).sz("maclen", 20);
    k256.str("mac", "KMAC-256").oct("secret", z).oct("info", info).sz("maclen", 20);
    std::string a = kdf_hex("SSKDF", k128, 30), b = kdf_hex("SSKDF", k256, 30);
    // The sizes are checked first because a single failed derivation would return an empty string,
    // and that would also differ from the other result.
    EXPECT_EQ(a.size(), 60u);
    EXPECT_EQ(b.size(), 60u);
    EXPECT_NE(a, b);
}

TEST(KdfKat, Pkcs12kdfKnownValues)
{
    kdf_params p;
    // PKCS#12 wants the password as two bytes per character, high byte first, with a closing zero
    // pair. The KDF takes bytes as they are, so the encoding is already done here. An id of 1
    // selects key material and 3 a MAC key.
    p.str("digest", "SHA1").hex("pass", "0073006d006500670000").hex("salt", "0a58cf64530d823f").i("id", 1)
        .u64("iter", 1);
    // 24 bytes exceed the 20 of SHA-1, so this also covers the update of the input block between
    // two rounds.
    EXPECT_EQ(kdf_hex("PKCS12KDF", p, 24), "8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3");
    kdf_params mac;
    mac.str("digest", "SHA1").hex("pass", "0073006d006500670000").hex("salt", "3d83c0e4546ac140").i("id", 3)
        .u64("iter", 1);
    EXPECT_EQ(kdf_hex("PKCS12KDF", mac, 20), "8d967d88f6caa9d714800ab3d48051d63f73a312");
}

/* RFC 3961 appendix A.3 (DES3 DK) and RFC 3962's AES key derivation as
 * RFC 8009 uses it: key usage 2, "kc" constant 0000000299. */
TEST(KdfKat, Krb5kdfRfc3961)
{
    kdf_params des3;
    // The 5-byte constant is shorter than the 8-byte DES block and has to be stretched by
    // n-folding. Triple DES then spreads 21 derived bytes over 24 to make room for parity bits.
    des3.str("cipher", "DES-EDE3-CBC").hex("key", "dce06b1f64c857a11c3db57c51899b2cc1791008ce973b92")
        .hex("constant", "0000000155");
    EXPECT_EQ(kdf_hex("KRB5KDF", des3, 24), "925179d04591a79b5d3192c4a7e9c289b049c71f6ee604cd");
}

/* RFC 3962 appendix B: the AES string-to-key, PBKDF2-HMAC-SHA1 followed
 * by DK with the constant "kerberos", both through EVP_KDF. */
TEST(KdfKat, Krb5kdfRfc3962AesStringToKey)
{
    struct {
        uint64_t iter;
        const char *cipher;
        size_t len;
        const char *key;
    } cases[] = {
        {1, "AES-128-CBC", 16, "42263c6e89f4fc28b8df68ee09799f15"},
        {2, "AES-256-CBC", 32, "a2e16d16b36069c135d5e9d2e25f896102685618b95914b467c67622225824ff"},
    };
    for (const auto &c : cases) {
        kdf_params pb;
        pb.str("digest", "SHA1").text("pass", "password").text("salt", "ATHENA.MIT.EDUraeburn").u64("iter", c.iter);
        // A failed PBKDF2 leaves tkey empty, so the second step gets no key and the comparison
        // below reports it.
        std::string tkey = kdf_hex("PBKDF2", pb, c.len);
        kdf_params dk;
        // The AES-256 row needs two cipher blocks, the second made by encrypting the first, while
        // the AES-128 row stops after one.
        dk.str("cipher", c.cipher).hex("key", tkey).text("constant", "kerberos");
        EXPECT_EQ(kdf_hex("KRB5KDF", dk, c.len), c.key) << c.cipher;
    }
}

/* RFC 2631 section 2.1.6, example 1: ZZ 000102...13, 3DES key wrap, 192 bits. */
TEST(KdfKat, X942kdfRfc2631Example)
{
    kdf_params p;
    // The 24 bytes take two SHA-1 rounds, 20 bytes and then 4, so the counter inside the encoded
    // info has to advance.
    p.str("digest", "SHA1").hex("secret", "00a931afd018bc5aacdf8e103d710735bb01e4e0").str("cekalg", "DES3-WRAP");
    EXPECT_EQ(kdf_hex("X942KDF-ASN1", p, 24), "a09661392376f7044d9052a397883246b67f5f1ef63eb5fb");
}

}  // namespace
