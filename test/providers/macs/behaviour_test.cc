/* What every MAC of the default provider must do beyond its answers: the
 * output-size check, independent copies, refusing work without a key,
 * restarts, and each MAC's own parameter rules. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/evperr.h>
#include <corvane/proverr.h>

#include "crypto/evp/mac/evp_mac_util.h"
#include "testutil/testutil.h"

namespace {

using namespace crvn_test;

// Runs the MACs listed by all_macs() through common checks, then tests the rules peculiar to
// single MACs. A mac_ctx owns the context under test, while evp_mac() computes the reference
// result for the same settings. Refusals are judged by their reason code through last_reason(),
// which also empties the error queue, so a check should follow directly on the call it belongs to.
// Several tests never call init: setting a key is enough there to make the context accept data.
bytes text(const char *s) { return bytes(s, s + std::strlen(s)); }

/* One context of a MAC, freed with the test. */
class mac_ctx {
  public:
    explicit mac_ctx(const char *alg)
    {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, alg, nullptr);
        EXPECT_NE(mac, nullptr) << alg;
        ctx_ = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
        // The fetched method is released at once, so the context has to keep it alive by itself
        // from here on.
        EVP_MAC_free(mac);
    }
    ~mac_ctx()
    {
        EVP_MAC_CTX_free(ctx_);
        ERR_clear_error();
    }
    EVP_MAC_CTX *get() const { return ctx_; }
    // The parameter array belongs to p, which stays alive until the call has returned.
    int set(const mac_settings &s)
    {
        mac_params p(s);
        return EVP_MAC_CTX_set_params(ctx_, p.get());
    }
    // Takes the list without an end marker and adds it to a copy. The parameters point into the
    // caller's variables, so these must outlive the call.
    int set_raw(const std::vector<CRVN_PARAM> &p)
    {
        std::vector<CRVN_PARAM> q = p;
        q.push_back(CRVN_PARAM_construct_end());
        return EVP_MAC_CTX_set_params(ctx_, q.data());
    }
    int update(const bytes &m) { return EVP_MAC_update(ctx_, m.data(), m.size()); }
    /* The hex MAC, or "" when final fails. */
    std::string final(size_t outsize = 64)
    {
        bytes out(outsize);
        size_t n = 0;
        return EVP_MAC_final(ctx_, out.data(), &n, outsize) ? to_hex(out.data(), n) : "";
    }

  private:
    EVP_MAC_CTX *ctx_ = nullptr;
};

// Returns 0 when the queue is empty. Clearing the queue keeps an old error from satisfying the
// next check.
unsigned long last_reason()
{
    unsigned long r = ERR_GET_REASON(ERR_peek_last_error());
    ERR_clear_error();
    return r;
}

// One MAC with working settings and the output size in bytes that they lead to.
struct mac_case {
    const char *alg;
    mac_settings settings;
    size_t size;
    bool restartable; /* init after a final runs a new message under the same settings */
};

// The settings are varied on purpose: some rows ask for a size of their own, others rely on the
// default. KMAC-128 is cut to 20 bytes while KMAC-256 gives its full 64. A MAC added here takes
// part in the four loops below.
std::vector<mac_case> all_macs()
{
    auto s = [](const char *digest, const char *cipher, size_t keylen) {
        mac_settings m;
        m.digest = digest;
        m.cipher = cipher;
        m.key = bytes(keylen, 0x5a);
        return m;
    };
    // GMAC gets an IV besides its key. Its row is marked as not restartable, because the final
    // uses that IV up.
    mac_settings gmac = s("", "AES-256-GCM", 32);
    gmac.iv = bytes(12, 0x11);
    gmac.has_iv = true;
    mac_settings kmac = s("", "", 16);
    kmac.custom = text("ctx");
    kmac.has_custom = true;
    kmac.size = 20;
    mac_settings sip = s("", "", 16);
    sip.size = 8;
    mac_settings b2s = s("", "", 20);
    b2s.size = 24;
    b2s.salt = text("salt");
    b2s.has_salt = true;
    return {
        {"BLAKE2BMAC", s("", "", 64), 64, true}, {"BLAKE2SMAC", b2s, 24, true},
        {"CMAC", s("", "AES-192-CBC", 24), 16, true}, {"GMAC", gmac, 16, false},
        {"HMAC", s("SHA2-384", "", 100), 48, true}, {"KMAC-128", kmac, 20, true},
        {"KMAC-256", s("", "", 32), 64, true}, {"SIPHASH", sip, 8, true},
        {"POLY1305", s("", "", 32), 16, false},
    };
}

const bytes kMsg = text("a message of some forty-odd bytes, give or take");

TEST(MacBehaviour, SizeAndShortOutputBuffers)
{
    for (const auto &c : all_macs()) {
        mac_ctx m(c.alg);
        ASSERT_TRUE(m.set(c.settings)) << c.alg;
        EXPECT_EQ(EVP_MAC_CTX_get_mac_size(m.get()), c.size) << c.alg;
        ASSERT_TRUE(EVP_MAC_init(m.get())) << c.alg;
        ASSERT_TRUE(m.update(kMsg)) << c.alg;
        // For HMAC with SHA2-384 this offers 47 bytes and the next final 48.
        EXPECT_EQ(m.final(c.size - 1), "") << c.alg;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_OUTPUT_BUFFER_TOO_SMALL) << c.alg;
        /* The refused final left the computation as it was. */
        EXPECT_EQ(m.final(c.size), to_hex(evp_mac(c.alg, c.settings, kMsg))) << c.alg;
    }
}

TEST(MacBehaviour, CopiesAreIndependent)
{
    // The split at 7 bytes makes the copy happen with input already taken in but less than a block
    // of it.
    const bytes head(kMsg.begin(), kMsg.begin() + 7), tail(kMsg.begin() + 7, kMsg.end());
    for (const auto &c : all_macs()) {
        const std::string want = to_hex(evp_mac(c.alg, c.settings, kMsg));
        mac_ctx m(c.alg);
        ASSERT_TRUE(m.set(c.settings) && EVP_MAC_init(m.get()) && m.update(head)) << c.alg;
        EVP_MAC_CTX *copy = EVP_MAC_CTX_dup(m.get());
        ASSERT_NE(copy, nullptr) << c.alg;
        // The original goes on with other data and is finished before the copy continues, so
        // shared state would show in the copy's result.
        ASSERT_TRUE(m.update(text("something else"))) << c.alg;
        EXPECT_NE(m.final(), want) << c.alg;
        ASSERT_TRUE(EVP_MAC_update(copy, tail.data(), tail.size())) << c.alg;
        unsigned char out[64];
        size_t n = 0;
        ASSERT_TRUE(EVP_MAC_final(copy, out, &n, sizeof(out))) << c.alg;
        EXPECT_EQ(to_hex(out, n), want) << c.alg;
        EVP_MAC_CTX_free(copy);
    }
}

TEST(MacBehaviour, NothingRunsWithoutAKey)
{
    for (const auto &c : all_macs()) {
        mac_ctx m(c.alg);
        // A modifiable copy, because the parameter constructors take pointers to non-const
        // characters.
        mac_settings no_key = c.settings;
        std::vector<CRVN_PARAM> p;
        if (!no_key.digest.empty())
            p.push_back(CRVN_PARAM_construct_utf8_string("digest", no_key.digest.data(), 0));
        if (!no_key.cipher.empty())
            p.push_back(CRVN_PARAM_construct_utf8_string("cipher", no_key.cipher.data(), 0));
        // Digest and cipher are supplied so that the key is what remains to be missed; IV, salt
        // and custom string are left out too.
        ASSERT_TRUE(m.set_raw(p)) << c.alg;
        (void)EVP_MAC_init(m.get());
        // The result of init is ignored and its errors are dropped, so the checks below see only
        // what update and final report themselves.
        ERR_clear_error();
        EXPECT_EQ(m.update(kMsg), 0) << c.alg;
        EXPECT_NE(last_reason(), 0u) << c.alg;
        EXPECT_EQ(m.final(), "") << c.alg;
        EXPECT_NE(last_reason(), 0u) << c.alg;
    }
}

TEST(MacBehaviour, InitAfterAFinalRestartsOrRefuses)
{
    for (const auto &c : all_macs()) {
        mac_ctx m(c.alg);
        ASSERT_TRUE(m.set(c.settings) && EVP_MAC_init(m.get()) && m.update(text("first"))) << c.alg;
        ASSERT_NE(m.final(), "") << c.alg;
        if (!c.restartable) {
            /* A one-time key or IV was used up by the final. */
            EXPECT_EQ(EVP_MAC_init(m.get()), 0) << c.alg;
            EXPECT_NE(last_reason(), 0u) << c.alg;
            continue;
        }
        ASSERT_TRUE(EVP_MAC_init(m.get())) << c.alg;
        ASSERT_TRUE(m.update(kMsg)) << c.alg;
        // The restart must leave no trace of "first": the result equals that of a new context
        // given only kMsg.
        EXPECT_EQ(m.final(), to_hex(evp_mac(c.alg, c.settings, kMsg))) << c.alg;
    }
}

TEST(MacBehaviour, GmacNeedsAGcmCipherAndItsKeyLength)
{
    mac_ctx m("GMAC");
    char cbc[] = "AES-128-CBC";
    EXPECT_EQ(m.set_raw({CRVN_PARAM_construct_utf8_string("cipher", cbc, 0)}), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_CIPHER_NOT_GCM_MODE);
    char nothing[] = "NO-SUCH-CIPHER";
    EXPECT_EQ(m.set_raw({CRVN_PARAM_construct_utf8_string("cipher", nothing, 0)}), 0);
    ERR_clear_error();
    mac_settings s;
    // The name is spelled differently from the one in all_macs(), so this also goes through an
    // alias. The key is one byte short of the 16 that AES-128 needs.
    s.cipher = "id-aes128-GCM";
    s.key = bytes(15, 1);
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
    s.key = bytes(16, 1);
    // The key is now right, which leaves the empty IV as the only cause for the refusal.
    s.iv = {};
    s.has_iv = true;
    EXPECT_EQ(m.set(s), 0) << "an empty IV";
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_IVLEN);
    /* After a final, a new IV starts the next message. */
    s.iv = bytes(12, 2);
    ASSERT_TRUE(m.set(s));
    ASSERT_TRUE(m.update(kMsg));
    const std::string first = m.final();
    EXPECT_EQ(first, to_hex(evp_mac("GMAC", s, kMsg)));
    EXPECT_EQ(m.update(kMsg), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_MISSING_IV);
    bytes iv = bytes(12, 2);
    // The IV alone is enough to start again, since the key is kept. It has the same bytes as
    // before, so the same message must give the same MAC.
    ASSERT_TRUE(m.set_raw({CRVN_PARAM_construct_octet_string("iv", iv.data(), iv.size())}));
    ASSERT_TRUE(m.update(kMsg));
    EXPECT_EQ(m.final(), first);
}

/* In the record mode the data update reads the whole record buffer of
 * "tls-data-size" bytes (data, MAC and padding), whatever the data length,
 * so that its time does not depend on the length. */
TEST(MacBehaviour, HmacTlsRecordMode)
{
    const bytes key(32, 0x42);
    const size_t tls = 64, data_len = 40;
    // The header is an 8-byte sequence number, the record type, two version bytes and the length
    // 0x0028, which is 40, the same as data_len.
    bytes header = from_hex("00000000000000011703030028"), record(tls, 0x61);
    std::fill(record.begin() + data_len, record.end(), 0x0f); /* MAC and padding bytes */
    bytes whole = header;
    // The reference MAC covers 13 + 40 = 53 bytes. The 0x0f bytes differ from the data, so taking
    // even one of them into the result would change it.
    whole.insert(whole.end(), record.begin(), record.begin() + data_len);
    mac_settings plain;
    plain.digest = "SHA2-256";
    plain.key = key;
    const std::string want = to_hex(evp_mac("HMAC", plain, whole));

    mac_ctx m("HMAC");
    ASSERT_TRUE(m.set(plain));
    size_t size = tls;
    ASSERT_TRUE(m.set_raw({CRVN_PARAM_construct_size_t("tls-data-size", &size)}));
    ASSERT_TRUE(EVP_MAC_init(m.get()));
    // The wrong header must not end the record mode or count as a first update: round 0 below
    // starts with a full header and has to succeed.
    EXPECT_EQ(EVP_MAC_update(m.get(), header.data(), 12), 0) << "the header is 13 bytes";
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_TLS_RECORD);
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(m.update(header));
        // Only 40 bytes are announced but all 64 may be read, so the pointer must lead to a buffer
        // of the full record size.
        ASSERT_TRUE(EVP_MAC_update(m.get(), record.data(), data_len));
        // The second round runs without another init or header setup, so the final has to leave
        // the context waiting for the next header.
        EXPECT_EQ(m.final(), want) << "round " << round;
    }
    /* Data longer than the record buffer is refused. */
    ASSERT_TRUE(m.update(header));
    // record holds 64 bytes, so a length of 65 has to be turned down before any data is read.
    EXPECT_EQ(EVP_MAC_update(m.get(), record.data(), tls + 1), 0);
    ERR_clear_error();
}

TEST(MacBehaviour, KmacKeyCustomSizeAndDigestRules)
{
    mac_ctx m("KMAC-128");
    mac_settings s;
    s.key = bytes(3, 1);
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
    // Together with the 3-byte key above and the 4-byte key below, this marks the limits: 3 and
    // 256 bytes are refused, 4 is accepted.
    s.key = bytes(256, 1);
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
    /* init without a key is the operation layer's "no key set". */
    unsigned long e = (EVP_MAC_init(m.get()), ERR_peek_last_error());
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_EVP);
    EXPECT_EQ(ERR_GET_REASON(e), (unsigned long)EVP_R_NO_KEY_SET);
    ERR_clear_error();
    s.key = bytes(4, 1);
    s.custom = bytes(128, 'c');
    s.has_custom = true;
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_CUSTOM_LENGTH);
    // 127 bytes is the longest custom string accepted; the 128 before it was one too many.
    s.custom.resize(127);
    EXPECT_TRUE(m.set(s));
    s.size = 0;
    EXPECT_EQ(m.set(s), 0) << "an empty output";
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_OUTPUT_LENGTH);

    /* KMAC-128 over KECCAK-KMAC-256 is KMAC-256; other digests are refused. */
    mac_settings wide;
    wide.digest = "KECCAK-KMAC-256";
    wide.key = bytes(32, 7);
    mac_settings plain256 = wide;
    // The reference lets KMAC-256 use its own default digest. Key and message are the same, so
    // equal results show that the digest decides the variant.
    plain256.digest.clear();
    EXPECT_EQ(to_hex(evp_mac("KMAC-128", wide, kMsg)), to_hex(evp_mac("KMAC-256", plain256, kMsg)));
    wide.digest = "SHA2-256";
    bool ok = true;
    // Failure is reported through ok here, since the returned bytes cannot tell which step went
    // wrong.
    evp_mac("KMAC-128", wide, kMsg, &ok);
    EXPECT_FALSE(ok);
}

TEST(MacBehaviour, SipHashSizeKeyAndRounds)
{
    mac_ctx m("SIPHASH");
    // 4 and 12 lie around the accepted size 8, and 0 is an error too: it does not stand for the
    // default.
    for (size_t bad : {0, 4, 12, 32}) {
        mac_settings s;
        s.key = bytes(16, 1);
        s.size = long(bad);
        EXPECT_EQ(m.set(s), 0) << bad;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_OUTPUT_LENGTH);
    }
    mac_settings s;
    s.key = bytes(15, 1);
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);

    s.key = bytes(16, 1);
    const std::string default_rounds = to_hex(evp_mac("SIPHASH", s, kMsg));
    // The rounds are set before the key, because the key starts the computation. No init is
    // called.
    auto with_rounds = [&](unsigned int c, unsigned int d) {
        mac_ctx r("SIPHASH");
        EXPECT_TRUE(r.set_raw({CRVN_PARAM_construct_uint("c-rounds", &c), CRVN_PARAM_construct_uint("d-rounds", &d)}));
        EXPECT_TRUE(r.set(s));
        EXPECT_TRUE(r.update(kMsg));
        return r.final();
    };
    EXPECT_EQ(with_rounds(2, 4), default_rounds);
    // A round count of 0 selects the default, so (0, 0) gives the same result as (2, 4).
    EXPECT_EQ(with_rounds(0, 0), default_rounds);
    EXPECT_NE(with_rounds(1, 3), default_rounds);
}

TEST(MacBehaviour, Poly1305KeyRules)
{
    mac_ctx m("POLY1305");
    // 16 is a whole number of half keys and 31 and 33 miss by one; only exactly 32 bytes will do.
    for (size_t bad : {0, 16, 31, 33}) {
        mac_settings s;
        s.key = bytes(bad, 1);
        EXPECT_EQ(m.set(s), 0) << bad;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
    }
    mac_settings s;
    s.key = bytes(32, 1);
    ASSERT_TRUE(m.set(s));
    // An empty update with a null pointer succeeds and must not affect the MAC, which is compared
    // below with one made without it.
    ASSERT_TRUE(EVP_MAC_update(m.get(), nullptr, 0));
    ASSERT_TRUE(m.update(kMsg));
    const std::string first = m.final();
    ASSERT_EQ(first, to_hex(evp_mac("POLY1305", s, kMsg)));
    /* A new key makes the context usable again. */
    ASSERT_TRUE(m.set(s));
    ASSERT_TRUE(m.update(kMsg));
    EXPECT_EQ(m.final(), first);
}

TEST(MacBehaviour, Blake2SettingsRulesAndEffect)
{
    // The largest lengths in bytes for each variant; those of BLAKE2SMAC are half of those of
    // BLAKE2BMAC. Each is tested with one byte more, then used in full further down.
    struct rule {
        const char *alg;
        size_t max_key, max_size, max_salt, max_custom;
    } rules[] = {{"BLAKE2BMAC", 64, 64, 16, 16}, {"BLAKE2SMAC", 32, 32, 8, 8}};
    for (const auto &r : rules) {
        mac_ctx m(r.alg);
        mac_settings s;
        s.key = bytes(r.max_key + 1, 1);
        EXPECT_EQ(m.set(s), 0) << r.alg;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
        s.key = bytes(r.max_key, 1);
        for (long bad : {0L, long(r.max_size + 1)}) {
            s.size = bad;
            EXPECT_EQ(m.set(s), 0) << r.alg << " size " << bad;
            EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_OUTPUT_LENGTH);
        }
        // The bad size is taken back so that the salt is the only thing left to refuse. The salt
        // is switched off in the same way before the custom string is tried.
        s.size = -1;
        s.salt = bytes(r.max_salt + 1, 2);
        s.has_salt = true;
        EXPECT_EQ(m.set(s), 0) << r.alg;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_SALT_LENGTH);
        s.has_salt = false;
        s.custom = bytes(r.max_custom + 1, 3);
        s.has_custom = true;
        EXPECT_EQ(m.set(s), 0) << r.alg;
        EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_CUSTOM_LENGTH);

        /* Size, salt and personalisation each change the whole result. */
        mac_settings base;
        base.key = bytes(r.max_key, 1);
        const std::string plain = to_hex(evp_mac(r.alg, base, kMsg));
        mac_settings shorter = base, salted = base, personal = base;
        shorter.size = 16;
        salted.salt = bytes(r.max_salt, 2);
        salted.has_salt = true;
        personal.custom = bytes(r.max_custom, 3);
        personal.has_custom = true;
        // 16 bytes are 32 hex digits. A MAC that merely cut off the full result would match this
        // prefix; the size has to enter the computation itself.
        EXPECT_NE(to_hex(evp_mac(r.alg, shorter, kMsg)), plain.substr(0, 32)) << r.alg;
        EXPECT_NE(to_hex(evp_mac(r.alg, salted, kMsg)), plain) << r.alg;
        EXPECT_NE(to_hex(evp_mac(r.alg, personal, kMsg)), plain) << r.alg;
    }
}

TEST(MacBehaviour, CmacCipherRules)
{
    mac_ctx m("CMAC");
    mac_settings s;
    s.key = bytes(16, 1);
    // The key length cannot be judged without a cipher, so the missing cipher is reported and not
    // the key.
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_MISSING_CIPHER);
    s.cipher = "NO-SUCH-CIPHER";
    EXPECT_EQ(m.set(s), 0);
    EXPECT_NE(last_reason(), 0u);
    s.cipher = "AES-256-CBC";
    // The same 16-byte key is too short for AES-256, which takes the 32 bytes set next.
    EXPECT_EQ(m.set(s), 0);
    EXPECT_EQ(last_reason(), (unsigned long)PROV_R_INVALID_KEY_LENGTH);
    s.key = bytes(32, 1);
    EXPECT_TRUE(m.set(s));
}

}  // namespace
