/* The hash-based KDFs: SSH and ANSI X9.63 against the SP 800-135 CAVS data,
 * the SP 800-56C one-step forms (the hash form against RFC 7518's Concat KDF
 * example; the MAC forms, which have no published data here, against a
 * composition of the MAC cores), and PKCS#12. */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Compares KDF output with three kinds of expected value: CAVS response files, constants written
// into the tests, and results composed here from the HMAC, KMAC and hash primitives. The CAVS
// tests pick the hash by the section a record belongs to; a section naming none of the five hashes
// yields null, which both callers assert against before using it. The composed tests build whole
// blocks for counters 1 and 2, join them and cut the result to the requested length, so they cover
// both the counter step and the truncation. No test leaves state behind for another, so they can
// run in any order.
const hash_core *md_for_section(const cavs_record &r)
{
    for (const char *name : {"SHA-1", "SHA-224", "SHA-256", "SHA-384", "SHA-512"})
        if (r.section.count(name))
            return hash_core_by_name(name);
    return nullptr;
}

TEST(Sshkdf, Sp800_135Cavs)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/ssh.rsp"));
    // Without this floor, a file that parsed to no records would let the loop below pass having
    // checked nothing.
    ASSERT_GT(recs.size(), 50u);
    // The letter goes to sshkdf and selects the key; the text beside it is the field name used to
    // look up the expected value, so it must match the response file exactly.
    const std::pair<char, const char *> outputs[] = {
        {'A', "Initial IV (client to server)"},    {'B', "Initial IV (server to client)"},
        {'C', "Encryption key (client to server)"}, {'D', "Encryption key (server to client)"},
        {'E', "Integrity key (client to server)"},  {'F', "Integrity key (server to client)"}};
    for (const auto &r : recs) {
        const hash_core *md = md_for_section(r);
        ASSERT_NE(md, nullptr);
        bytes k = r.hex("K"), h = r.hex("H"), sid = r.hex("session_id");
        for (const auto &o : outputs) {
            // The expected value is hex, two digits a byte, so its length sets how much to derive:
            // 40 digits ask for 20 bytes.
            bytes out(r.fields.at(o.second).size() / 2);
            ASSERT_EQ(sshkdf(md, k.data(), k.size(), h.data(), h.size(), sid.data(), sid.size(), o.first, out.data(),
                             out.size()),
                      core_status::ok);
            EXPECT_EQ(to_hex(out), r.fields.at(o.second)) << md->name << " " << o.second;
        }
    }
    unsigned char out[8];
    // 'G' is one past the last of the six letters, and must give value_error instead of a key.
    EXPECT_EQ(sshkdf(hash_core_sha1(), out, 1, out, 1, out, 1, 'G', out, sizeof(out)), core_status::value_error);
}

TEST(X963kdf, Sp800_135Cavs)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf135/ansx963_2001.rsp"));
    ASSERT_GT(recs.size(), 50u);
    for (const auto &r : recs) {
        const hash_core *md = md_for_section(r);
        ASSERT_NE(md, nullptr);
        // When SharedInfo is empty, data() may be a null pointer, passed together with a length of
        // 0.
        bytes z = r.hex("Z"), info = r.hex("SharedInfo"), out(r.fields.at("key_data").size() / 2);
        ASSERT_EQ(x963kdf(md, z.data(), z.size(), info.data(), info.size(), out.data(), out.size()), core_status::ok);
        EXPECT_EQ(to_hex(out), r.fields.at("key_data")) << md->name << " " << r.fields.at("COUNT");
    }
}

/* RFC 7518 appendix C: ECDH-ES with A128GCM, derived key
 * "VqqN6vgjbSBcIijNcacQGg" in base64url. */
TEST(Sskdf, HashFormRfc7518Example)
{
    bytes z = from_hex("9e56d91d817135d372834283bf84269cfb316ea3da806a48f6daa7798cfe90c4");
    // The 16 bytes asked for are half of one SHA-256 digest, so this covers a single block cut
    // short.
    bytes info = from_hex("000000074131323847434d00000005416c69636500000003426f6200000080"), out(16);
    ASSERT_EQ(sskdf_hash(hash_core_sha256(), z.data(), z.size(), info.data(), info.size(), out.data(), out.size()),
              core_status::ok);
    EXPECT_EQ(to_hex(out), "56aa8deaf8236d205c2228cd71a7101a");
    // The same inputs with a length of 0 are refused; the output pointer is still valid, so only
    // the length differs from the call above.
    EXPECT_EQ(sskdf_hash(hash_core_sha256(), z.data(), z.size(), info.data(), info.size(), out.data(), 0),
              core_status::bad_length);
}

// Most significant byte first: counter_be(1) is 00 00 00 01. The casts are needed because list
// initialisation rejects implicit narrowing.
bytes counter_be(uint32_t i) { return {(unsigned char)(i >> 24), (unsigned char)(i >> 16), (unsigned char)(i >> 8), (unsigned char)i}; }

TEST(Sskdf, HmacFormIsHmacOfCounterSecretAndInfo)
{
    const hash_core *md = hash_core_sha256();
    const bytes z = str_bytes("shared secret"), info = str_bytes("info"), salt = str_bytes("salt");
    // The salt is the HMAC key and the secret is message data, placed after the counter. Two
    // 32-byte MACs make 64 bytes; cutting to 40 keeps the first block and 8 bytes of the second.
    bytes want = cat(hmac_bytes(md, salt, cat(cat(counter_be(1), z), info)),
                     hmac_bytes(md, salt, cat(cat(counter_be(2), z), info)));
    want.resize(40);
    bytes out(40);
    ASSERT_EQ(sskdf_hmac(md, salt.data(), salt.size(), z.data(), z.size(), info.data(), info.size(), out.data(),
                         out.size()),
              core_status::ok);
    EXPECT_EQ(to_hex(out), to_hex(want));
    /* No salt: a zero key of the digest size. */
    bytes zero_key(32, 0);
    // HMAC pads a short key with zeros to the 64-byte block of SHA-256, so 32 zero bytes give the
    // same MAC as an empty key would.
    bytes want0 = hmac_bytes(md, zero_key, cat(cat(counter_be(1), z), info));
    ASSERT_EQ(sskdf_hmac(md, nullptr, 0, z.data(), z.size(), info.data(), info.size(), out.data(), 32),
              core_status::ok);
    EXPECT_EQ(to_hex(out.data(), 32), to_hex(want0));
}

TEST(Sskdf, KmacFormUsesKdfCustomisationAndDefaultSalt)
{
    const bytes z = str_bytes("shared secret"), info = str_bytes("info");
    for (size_t bits : {128u, 256u}) {
        kmac_ctx k;
        ASSERT_TRUE(kmac_new(&k, bits));
        // The default salt depends on the variant: the sponge rate less 4 bytes, 168 - 4 = 164 for
        // KMAC128 and 136 - 4 = 132 for KMAC256. sskdf_kmac is given no salt below and must arrive
        // at the same key.
        bytes salt(bits == 128 ? 164 : 132, 0);
        ASSERT_EQ(kmac_set_key(&k, salt.data(), salt.size()), core_status::ok);
        ASSERT_EQ(kmac_set_custom(&k, (const unsigned char *)"KDF", 3), core_status::ok);
        // KMAC absorbs its output length, so the size changes the whole output and not just where
        // it ends. It must equal the 20 passed to sskdf_kmac.
        ASSERT_EQ(kmac_set_size(&k, 20), core_status::ok);
        bytes want;
        for (uint32_t i = 1; i <= 2; i++) {
            // Starts a new message for this counter, under the key, customisation and size set
            // once before the loop.
            ASSERT_EQ(kmac_init(&k), core_status::ok);
            bytes m = cat(cat(counter_be(i), z), info), block(20);
            ASSERT_TRUE(kmac_update(&k, m.data(), m.size()));
            ASSERT_TRUE(kmac_final(&k, block.data(), block.size(), nullptr));
            want = cat(want, block);
        }
        // Two blocks of 20 bytes give 40; the second is cut in half.
        want.resize(30);
        bytes out(30);
        ASSERT_EQ(sskdf_kmac(bits, 20, nullptr, 0, z.data(), z.size(), info.data(), info.size(), out.data(),
                             out.size()),
                  core_status::ok);
        EXPECT_EQ(to_hex(out), to_hex(want)) << bits;
        kmac_cleanup(&k);
    }
}

/* The widely used PKCS#12 v1.0 test values for the BMPString password
 * "smeg" with its terminating zeros, SHA-1, one iteration; further
 * iterations against the hash composed by hand. */
TEST(Pkcs12kdf, KnownValues)
{
    const bytes smeg = from_hex("0073006d006500670000");
    // The outputs are 24, 8 and 20 bytes long. SHA-1 gives 20 bytes a block, so only the 24-byte
    // case reaches the step that prepares the input for a second block.
    struct {
        const bytes *pass;
        const char *salt;
        int id;
        uint64_t iter;
        const char *out;
    } cases[] = {
        {&smeg, "0a58cf64530d823f", 1, 1, "8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3"},
        {&smeg, "0a58cf64530d823f", 2, 1, "79993dfe048d3b76"},
        {&smeg, "3d83c0e4546ac140", 3, 1, "8d967d88f6caa9d714800ab3d48051d63f73a312"},
    };
    for (const auto &c : cases) {
        bytes salt = from_hex(c.salt), out(std::strlen(c.out) / 2);
        ASSERT_EQ(pkcs12kdf(hash_core_sha1(), c.pass->data(), c.pass->size(), salt.data(), salt.size(), c.id, c.iter,
                            out.data(), out.size()),
                  core_status::ok);
        EXPECT_EQ(to_hex(out), c.out) << c.salt << " id " << c.id;
    }
    unsigned char out[20];
    // An iteration count of 0 is refused, since at least one hash is needed to produce output.
    EXPECT_EQ(pkcs12kdf(hash_core_sha1(), smeg.data(), smeg.size(), nullptr, 0, 1, 0, out, 8),
              core_status::invalid_iteration_count);

    /* Three iterations, one block: H(H(H(D || S || P))) with D of 64 bytes of
     * the id and S, P stretched to whole blocks. */
    const bytes salt = from_hex("0a58cf64530d823f");
    // Eight copies of the 8-byte salt fill one 64-byte SHA-1 block. The 10-byte password then
    // fills another: six whole copies and its first four bytes.
    bytes i_block;
    for (int k = 0; k < 8; k++)
        i_block = cat(i_block, salt);
    for (int k = 0; k < 64; k++)
        i_block.push_back(smeg[k % smeg.size()]);
    bytes a(20);
    bytes m = cat(bytes(64, 3), i_block);
    // This hash is the first iteration and the loop adds two more, matching the count of 3 passed
    // to pkcs12kdf. The 3 filling D likewise matches the id passed there.
    ASSERT_TRUE(hash_digest(hash_core_sha1(), a.data(), m.data(), m.size()));
    for (int k = 1; k < 3; k++)
        ASSERT_TRUE(hash_digest(hash_core_sha1(), a.data(), a.data(), a.size()));
    ASSERT_EQ(pkcs12kdf(hash_core_sha1(), smeg.data(), smeg.size(), salt.data(), salt.size(), 3, 3, out, 20),
              core_status::ok);
    EXPECT_EQ(to_hex(out, 20), to_hex(a));
}

}  // namespace
