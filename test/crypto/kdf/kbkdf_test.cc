/* SP 800-108: the CAVS counter-mode data with the counter before the fixed
 * input (every counter width) and the feedback data without a counter, for
 * HMAC and CMAC; the default layout with separator and length; the limits. */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

/* A PRF of the CAVS name, keyed. */
struct keyed_prf {
    // Both contexts are value-initialised because the destructor cleans up both, although the
    // constructor sets up at most one.
    hmac_ctx h{};
    cmac_ctx c{};
    kdf_prf prf{};
    // Stays false when the name is unknown or the key is rejected. The CAVS tests assert it before
    // using prf.
    bool ok = false;

    keyed_prf(const std::string &name, const bytes &key)
    {
        // Searching from position 0 only makes this a prefix test. "HMAC_SHA256" loses its first 5
        // characters and is looked up as "SHA256"; an unknown hash gives null, and the && keeps
        // that from hmac_init.
        if (name.rfind("HMAC_", 0) == 0) {
            const hash_core *md = hash_core_by_name(name.substr(5).c_str());
            ok = md != nullptr && hmac_init(&h, md, key.data(), key.size());
            prf = kdf_prf_hmac(&h);
            return;
        }
        // These names are compared whole, and a cipher's function is called only on a match. A
        // name found nowhere leaves ok false.
        static const std::pair<const char *, const block_core *(*)()> ciphers[] = {
            {"CMAC_AES128", block_core_aes128}, {"CMAC_AES192", block_core_aes192}, {"CMAC_AES256", block_core_aes256},
            {"CMAC_TDES2", block_core_des_ede}, {"CMAC_TDES3", block_core_des_ede3}};
        for (const auto &c2 : ciphers)
            if (name == c2.first)
                ok = cmac_init(&c, c2.second(), key.data(), key.size());
        prf = kdf_prf_cmac(&c);
    }
    ~keyed_prf()
    {
        hmac_cleanup(&h);
        cmac_cleanup(&c);
    }
};

// stoul reads the leading digits and stops at the first other character, so "16_BITS" gives 16. It
// throws on an empty string, hence the separate case: 0 stands for no counter.
unsigned rlen_bits(const std::string &s) { return s.empty() ? 0 : (unsigned)std::stoul(s); }

TEST(Kbkdf, CavsCounterModeBeforeFixed)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf108/CounterMode/KDFCTR_gen.rsp"));
    size_t run = 0;
    for (const auto &r : recs) {
        if (r.sec("CTRLOCATION") != "BEFORE_FIXED")
            continue;
        keyed_prf k(r.sec("PRF"), r.hex("KI"));
        ASSERT_TRUE(k.ok) << r.sec("PRF");
        // L is in bits: 320 asks for 40 bytes.
        bytes fixed = r.hex("FixedInputData"), out((size_t)r.num("L") / 8);
        kbkdf_params p;
        // The fixed input already holds all that follows the counter, so it goes in whole as the
        // label. The separator and length are switched off so that nothing is added to it.
        p.label = fixed.data();
        p.labellen = fixed.size();
        p.use_l = p.use_separator = false;
        p.counter_bits = rlen_bits(r.sec("RLEN"));
        ASSERT_EQ(kbkdf(k.prf, p, out.data(), out.size()), core_status::ok);
        EXPECT_EQ(to_hex(out), r.fields.at("KO")) << r.sec("PRF") << " " << r.sec("RLEN") << " " << r.fields.at("COUNT");
        run++;
    }
    // Records with other counter positions are skipped above, so the exact total shows that the
    // filter neither dropped nor admitted any by mistake.
    EXPECT_EQ(run, 1600u);
}

TEST(Kbkdf, CavsFeedbackModeWithoutCounter)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("kdf108/FeedbackModenocounter/KDFFeedback_gen.rsp"));
    ASSERT_EQ(recs.size(), 400u);
    for (const auto &r : recs) {
        keyed_prf k(r.sec("PRF"), r.hex("KI"));
        ASSERT_TRUE(k.ok) << r.sec("PRF");
        bytes fixed = r.hex("FixedInputData"), iv = r.hex("IV"), out((size_t)r.num("L") / 8);
        kbkdf_params p;
        p.mode = kbkdf_mode::feedback;
        p.label = fixed.data();
        p.labellen = fixed.size();
        p.iv = iv.data();
        p.ivlen = iv.size();
        p.use_l = p.use_separator = false;
        // Feedback mode can do without a counter because the previous block already makes each
        // input different. Counter mode cannot, as the limits test checks.
        p.counter_bits = 0;
        ASSERT_EQ(kbkdf(k.prf, p, out.data(), out.size()), core_status::ok);
        EXPECT_EQ(to_hex(out), r.fields.at("KO")) << r.sec("PRF") << " " << r.fields.at("COUNT");
    }
}

/* The default layout: [K(i-1)] || i || label || 00 || context || L. */
TEST(Kbkdf, DefaultLayoutInBothModes)
{
    const hash_core *md = hash_core_sha256();
    const bytes key = str_bytes("key"), label = str_bytes("label"), context = str_bytes("context");
    // L covers the whole output, 40 * 8 = 320, not a single block. It must change if the output
    // size below does.
    const bytes iv(32, 0x11), l = {0, 0, 0x01, 0x40}; /* 320 bits */
    keyed_prf k("HMAC_SHA256", key);
    for (kbkdf_mode mode : {kbkdf_mode::counter, kbkdf_mode::feedback}) {
        // In feedback mode the IV stands in for the block before the first.
        bytes want, prev = mode == kbkdf_mode::feedback ? iv : bytes();
        for (unsigned char i = 1; want.size() < 40; i++) {
            // prev is updated in both modes but enters the message only in feedback mode. Two
            // rounds of 32 bytes are enough for the 40 needed.
            bytes chain = mode == kbkdf_mode::feedback ? prev : bytes();
            bytes msg = cat(cat(cat(cat(chain, {0, 0, 0, i}), label), cat({0}, context)), l);
            prev = hmac_bytes(md, key, msg);
            want = cat(want, prev);
        }
        want.resize(40);
        // The counter width, separator and length fields are left alone: their defaults are what
        // this test pins down, a four-byte counter among them.
        kbkdf_params p;
        p.mode = mode;
        p.label = label.data();
        p.labellen = label.size();
        p.context = context.data();
        p.contextlen = context.size();
        // Set in counter mode too, where the expected value does not contain it, so it must have
        // no effect there.
        p.iv = iv.data();
        p.ivlen = iv.size();
        bytes out(40);
        ASSERT_EQ(kbkdf(k.prf, p, out.data(), out.size()), core_status::ok);
        EXPECT_EQ(to_hex(out), to_hex(want)) << (int)mode;
    }
}

TEST(Kbkdf, Limits)
{
    keyed_prf k("HMAC_SHA256", str_bytes("key"));
    kbkdf_params p;
    bytes out(32 * 256);
    EXPECT_EQ(kbkdf(k.prf, p, out.data(), 0), core_status::invalid_key_length);
    p.mode = kbkdf_mode::feedback;
    // One byte short of the 32-byte HMAC-SHA256 output, and refused as a chaining value.
    bytes iv(31);
    p.iv = iv.data();
    p.ivlen = iv.size();
    EXPECT_EQ(kbkdf(k.prf, p, out.data(), 32), core_status::invalid_seed_length);
    // Drops the feedback mode and the short IV, which would otherwise carry over into the checks
    // below.
    p = kbkdf_params();
    p.counter_bits = 8;
    // An 8-bit counter starting at 1 reaches 255, so 255 * 32 = 8160 bytes is the most it can
    // give. One byte more would need a 256th block.
    EXPECT_EQ(kbkdf(k.prf, p, out.data(), 32 * 255), core_status::ok);
    EXPECT_EQ(kbkdf(k.prf, p, out.data(), 32 * 255 + 1), core_status::invalid_key_length);
    p.counter_bits = 0;
    EXPECT_EQ(kbkdf(k.prf, p, out.data(), 32), core_status::invalid_argument) << "counter mode needs a counter";
}

}  // namespace
