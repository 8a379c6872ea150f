/* The generic modes over AES: ciphertext stealing, XTS, key wrap with and
 * without padding, and the feedback modes across split calls. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/aes.h"
#include "internal/modes.h"

namespace {

using corvane::cts_variant;
using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Holds the encrypt and decrypt schedules of one key together with the kernel that expanded them.
// Use the schedules with functions of that same kernel. The default argument is evaluated at each
// construction, so the choice follows the CPU capabilities in force at that moment.
struct aes_pair {
    corvane::aes_key_schedule ek{}, dk{};
    const corvane::aes_kernel *k;
    explicit aes_pair(const bytes &key, const corvane::aes_kernel *kern = corvane::aes_select_kernel())
        : k(kern)
    {
        // The kernel takes the key length in bits: 16 bytes become 128. ok is true only if both
        // expansions return 0.
        const int bits = int(key.size() * 8);
        ok = k->set_encrypt_key(key.data(), bits, &ek) == 0 && k->set_decrypt_key(key.data(), bits, &dk) == 0;
    }
    bool ok = false;
};

/* ---- ciphertext stealing ---------------------------------------------- */

/* RFC 3962 appendix B: AES-128 CBC-CS3 with a zero IV. */
TEST(Cts, Rfc3962)
{
    aes_pair a(from_hex("636869636b656e207465726979616b69"));
    const std::string text = "I would like the General Gau's Chicken, please, and wonton soup.";
    const struct {
        size_t len;
        const char *ct;
    } cases[] = {
        {17, "c6353568f2bf8cb4d8a580362da7ff7f97"},
        {31, "fc00783e0efdb2c1d445d4c8eff7ed2297687268d6ecccc0c07b25e25ecfe5"},
        {32, "39312523a78662d5be7fcbcc98ebf5a897687268d6ecccc0c07b25e25ecfe584"},
        {47,
         "97687268d6ecccc0c07b25e25ecfe584b3fffd940c16a18c1b5549d2f838029e39312523a78662d5be7fcbcc98ebf5"},
        {48,
         "97687268d6ecccc0c07b25e25ecfe5849dad8bbb96c4cdc03bc103e1a194bbd839312523a78662d5be7fcbcc98ebf5a8"},
        {64, "97687268d6ecccc0c07b25e25ecfe58439312523a78662d5be7fcbcc98ebf5a8"
             "4807efe836ee89a526730dbc2f7bc8409dad8bbb96c4cdc03bc103e1a194bbd8"},
    };
    // Each case encrypts a prefix of the same text, so the lengths cover partial and whole last
    // blocks with one key.
    for (const auto &c : cases) {
        const auto *in = reinterpret_cast<const unsigned char *>(text.data());
        bytes iv(16), out(c.len);
        ASSERT_TRUE(corvane::cts128_encrypt(in, out.data(), c.len, &a.ek, iv.data(), a.k->encrypt,
                                            a.k->cbc_encrypt, cts_variant::cs3));
        EXPECT_EQ(to_hex(out), c.ct) << c.len;
        // The encrypt call gets the IV through a writable pointer, so it is set back to zero
        // before decryption.
        iv.assign(16, 0);
        // Decrypts in place, which covers overlapping input and output as well.
        ASSERT_TRUE(corvane::cts128_decrypt(out.data(), out.data(), c.len, &a.dk, iv.data(), a.k->decrypt,
                                            a.k->cbc_decrypt, cts_variant::cs3));
        EXPECT_EQ(std::string(out.begin(), out.end()), text.substr(0, c.len));
    }
}

/* CS1 keeps the partial block in place, CS2 swaps only when there is one,
 * and all three round-trip for every length from one block up. */
TEST(Cts, VariantsAgreeAndRoundTrip)
{
    // A fixed seed makes a failing length repeatable.
    std::mt19937 rng(1);
    aes_pair a(crvn_test::random_bytes(rng, 16));
    const bytes iv0 = crvn_test::random_bytes(rng, 16);
    for (size_t len = 16; len <= 80; ++len) {
        const bytes pt = crvn_test::random_bytes(rng, len);
        bytes out[3];
        // The cast maps 0, 1 and 2 to CS1, CS2 and CS3, and out[] is indexed the same way in the
        // comparisons below.
        for (int v = 0; v < 3; ++v) {
            out[v].resize(len);
            bytes iv = iv0;
            // No bulk CBC routine is passed, unlike in the RFC 3962 test, so this run relies on
            // the single-block function.
            const bool ok = corvane::cts128_encrypt(pt.data(), out[v].data(), len, &a.ek, iv.data(),
                                                    a.k->encrypt, nullptr, cts_variant(v));
            // CS3 always swaps the last two blocks, so a single block is refused. CS1 and CS2
            // accept it.
            if (v == 2 && len == 16) {
                EXPECT_FALSE(ok);
                continue;
            }
            ASSERT_TRUE(ok) << len;
            bytes back = out[v];
            iv = iv0;
            ASSERT_TRUE(corvane::cts128_decrypt(back.data(), back.data(), len, &a.dk, iv.data(), a.k->decrypt,
                                                nullptr, cts_variant(v)));
            EXPECT_EQ(back, pt) << "variant " << v << " length " << len;
        }
        // m is the length of the last plaintext block and head is what comes before the final two.
        // Length 37 gives rem 5, m 5 and head 16; length 48 gives m 16 and head 16. At length 16
        // the subtraction wraps round, so head may be used only under the len > 16 test.
        const size_t rem = len % 16, m = rem == 0 ? 16 : rem, head = len - m - 16;
        if (rem == 0) {
            /* Whole blocks: CS1 and CS2 are plain CBC. */
            bytes cbc(len), iv = iv0;
            corvane::cbc_encrypt(pt.data(), cbc.data(), len, &a.ek, iv.data(), a.k->encrypt, 16);
            EXPECT_EQ(out[0], cbc);
            EXPECT_EQ(out[1], cbc);
        } else {
            EXPECT_EQ(out[1], out[2]) << len;
        }
        if (len > 16) {
            /* CS3 is CS1 with the last two blocks swapped. */
            bytes swapped(out[0].begin(), out[0].begin() + long(head));
            // In CS1 the short block sits at head with the full one after it. For length 37, CS3
            // is therefore bytes 0 to 15, then 21 to 36, then 16 to 20 of CS1.
            swapped.insert(swapped.end(), out[0].begin() + long(head + m), out[0].end());
            swapped.insert(swapped.end(), out[0].begin() + long(head), out[0].begin() + long(head + m));
            EXPECT_EQ(swapped, out[2]) << len;
        }
    }
}

// Stealing needs at least one full block, so lengths below 16 must fail in both directions and for
// all three variants.
TEST(Cts, RejectsShortInput)
{
    aes_pair a(bytes(16, 1));
    unsigned char buf[16] = {0}, iv[16] = {0};
    for (int v = 0; v < 3; ++v)
        for (size_t len : {0, 1, 15}) {
            EXPECT_FALSE(
                corvane::cts128_encrypt(buf, buf, len, &a.ek, iv, a.k->encrypt, nullptr, cts_variant(v)));
            EXPECT_FALSE(
                corvane::cts128_decrypt(buf, buf, len, &a.dk, iv, a.k->decrypt, nullptr, cts_variant(v)));
        }
}

/* ---- XTS ---------------------------------------------------------------- */

class Xts : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        // Must be in place before check builds its key schedules, because the kernel is selected
        // at that point.
        scope_ = std::make_unique<crvn_test::cap_scope>(crvn_test::kernel_by_name(GetParam()).w);
    }
    void TearDown() override { scope_.reset(); }

    /* Encrypts and decrypts one data unit with a 2n-byte key and checks both. */
    void check(const bytes &key, const bytes &iv, const bytes &pt, const bytes &ct, const std::string &where)
    {
        // The first half of the key handles the data and the second half the tweak, so a 32-byte
        // key makes two AES-128 keys.
        const size_t half = key.size() / 2;
        aes_pair k1(bytes(key.begin(), key.begin() + long(half)));
        aes_pair k2(bytes(key.begin() + long(half), key.end()));
        ASSERT_TRUE(k1.ok && k2.ok);
        bytes out(pt.size());
        ASSERT_TRUE(corvane::xts128_encrypt(pt.data(), out.data(), pt.size(), &k1.ek, &k2.ek, iv.data(),
                                            k1.k->encrypt, k2.k->encrypt, k1.k->xts_encrypt, true));
        EXPECT_EQ(to_hex(out), to_hex(ct)) << where;
        // The last argument sets the direction, and false decrypts here despite the function's
        // name. Only the data key switches to its decrypt schedule; XTS encrypts the tweak in both
        // directions, so k2.ek stays.
        ASSERT_TRUE(corvane::xts128_encrypt(ct.data(), out.data(), ct.size(), &k1.dk, &k2.ek, iv.data(),
                                            k1.k->decrypt, k2.k->encrypt, k1.k->xts_decrypt, false));
        EXPECT_EQ(to_hex(out), to_hex(pt)) << where;
    }
    std::unique_ptr<crvn_test::cap_scope> scope_;
};

TEST_P(Xts, NistXtsGen)
{
    CRVN_REQUIRE_VECTORS();
    size_t count = 0;
    for (const char *f : {"XTSGenAES128.rsp", "XTSGenAES256.rsp"})
        for (const auto &r : crvn_test::read_rsp(crvn_test::vectors_dir() + "/nist/xts/hexstr/" + f)) {
            // DataUnitLen counts bits, while the interface takes bytes. A unit of 130 bits cannot
            // be expressed and is skipped.
            if (!r.has("Key") || std::stoi(r.fields.at("DataUnitLen")) % 8 != 0)
                continue;
            check(r.hex("Key"), r.hex("i"), r.hex("PT"), r.hex("CT"),
                  std::string(f) + " " + r.fields.at("COUNT"));
            ++count;
        }
    // Guards against a pass in which the files gave no records or the filter dropped nearly all of
    // them.
    EXPECT_GT(count, 1000u);
}

TEST_P(Xts, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/aes_xts_test.json");
    size_t n = crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        /* The 8-byte IV is the data-unit number, little-endian, in a
         * 16-byte tweak. */
        bytes iv = from_hex(t["iv"].str);
        // Appending zeros is right for a little-endian number, since the added bytes are its high
        // ones.
        iv.resize(16, 0);
        check(from_hex(t["key"].str), iv, from_hex(t["msg"].str), from_hex(t["ct"].str),
              "tcId " + std::to_string(t["tcId"].as_int()));
    });
    EXPECT_GT(n, 100u);
}

TEST_P(Xts, RejectsShortUnits)
{
    // Only the refusal is checked, so one schedule can stand for both the data key and the tweak
    // key.
    aes_pair k(bytes(16, 3));
    unsigned char buf[16] = {0}, iv[16] = {0};
    for (size_t len : {0, 1, 15})
        EXPECT_FALSE(corvane::xts128_encrypt(buf, buf, len, &k.ek, &k.ek, iv, k.k->encrypt, k.k->encrypt,
                                             k.k->xts_encrypt, true));
}

// Runs each Xts test once for every name that kernel_names returns, so the paths are held to the
// same vectors.
INSTANTIATE_TEST_SUITE_P(Paths, Xts,
                         ::testing::ValuesIn(crvn_test::kernel_names({"portable", "ssse3", "aesni", "vaes"})),
                         crvn_test::kernel_name_printer());

/* ---- key wrap ----------------------------------------------------------- */

TEST(Wrap, Rfc3394)
{
    const struct {
        const char *kek, *key, *wrapped;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617",
         "00112233445566778899aabbccddeeff0001020304050607",
         "031d33264e15d33268f24ec260743edce1c6c7ddee725a936ba814915c6762d2"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f",
         "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21"},
    };
    for (const auto &c : cases) {
        aes_pair a(from_hex(c.kek));
        const bytes key = from_hex(c.key);
        // Wrapping adds one 8-byte check block: keys of 16, 24 and 32 bytes become 24, 32 and 40.
        bytes out(key.size() + 8), back(key.size());
        // A null IV selects the default check value. The return value is the number of bytes
        // written, or 0 on failure.
        ASSERT_EQ(corvane::wrap128(&a.ek, nullptr, out.data(), key.data(), key.size(), a.k->encrypt),
                  out.size());
        EXPECT_EQ(to_hex(out), c.wrapped);
        ASSERT_EQ(corvane::unwrap128(&a.dk, nullptr, back.data(), out.data(), out.size(), a.k->decrypt),
                  key.size());
        EXPECT_EQ(back, key);
        // A single flipped bit must break the check. back still holds the good key from the call
        // above, so the zeros below can only come from the failed unwrap clearing it.
        out[5] ^= 1;
        EXPECT_EQ(corvane::unwrap128(&a.dk, nullptr, back.data(), out.data(), out.size(), a.k->decrypt), 0u);
        EXPECT_EQ(back, bytes(key.size(), 0)) << "a failed unwrap leaves no plaintext";
    }
}

TEST(Wrap, Rfc5649)
{
    aes_pair a(from_hex("5840df6e29b02af1ab493b705bf16ea1ae8338f4dcc176a8"));
    const struct {
        const char *key, *wrapped;
    } cases[] = {
        {"c37b7e6492584340bed12207808941155068f738",
         "138bdeaa9b8fa7fc61f97742e72248ee5ae6ae5360d1ae6a5f54f373fa543b6a"},
        {"466f7250617369", "afbeb0f07dfbf5419200f2ccb50bb24f"},
    };
    for (const auto &c : cases) {
        const bytes key = from_hex(c.key), want = from_hex(c.wrapped);
        // Padding rounds the key up to a multiple of 8 before the check block is added: 20 bytes
        // become 24 and wrap to 32, and 7 become 8 and wrap to 16. back has to hold the padded
        // length and is cut to the real one afterwards.
        bytes out(want.size()), back(want.size() - 8);
        ASSERT_EQ(corvane::wrap128_pad(&a.ek, nullptr, out.data(), key.data(), key.size(), a.k->encrypt),
                  out.size());
        EXPECT_EQ(to_hex(out), c.wrapped);
        ASSERT_EQ(corvane::unwrap128_pad(&a.dk, nullptr, back.data(), out.data(), out.size(), a.k->decrypt),
                  key.size());
        back.resize(key.size());
        EXPECT_EQ(back, key);
    }
}

TEST(Wrap, LengthRules)
{
    aes_pair a(bytes(16, 9));
    bytes buf(64), out(80);
    // Plain wrap needs at least two 8-byte units and whole units only, so 8 and 20 both fail.
    EXPECT_EQ(corvane::wrap128(&a.ek, nullptr, out.data(), buf.data(), 8, a.k->encrypt), 0u);
    EXPECT_EQ(corvane::wrap128(&a.ek, nullptr, out.data(), buf.data(), 20, a.k->encrypt), 0u);
    // 16 bytes would be the check block and a single unit, one short of the minimum; 30 is not a
    // multiple of 8.
    EXPECT_EQ(corvane::unwrap128(&a.dk, nullptr, out.data(), buf.data(), 16, a.k->decrypt), 0u);
    EXPECT_EQ(corvane::unwrap128(&a.dk, nullptr, out.data(), buf.data(), 30, a.k->decrypt), 0u);
    // The padded form accepts short keys but not an empty one. Unwrapping it takes at least 16
    // bytes, in multiples of 8.
    EXPECT_EQ(corvane::wrap128_pad(&a.ek, nullptr, out.data(), buf.data(), 0, a.k->encrypt), 0u);
    EXPECT_EQ(corvane::unwrap128_pad(&a.dk, nullptr, out.data(), buf.data(), 8, a.k->decrypt), 0u);
    EXPECT_EQ(corvane::unwrap128_pad(&a.dk, nullptr, out.data(), buf.data(), 20, a.k->decrypt), 0u);
    /* A caller's IV replaces the default and must match on unwrap. */
    const unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8}, other[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    ASSERT_EQ(corvane::wrap128(&a.ek, iv, out.data(), buf.data(), 16, a.k->encrypt), 24u);
    // The wrapped data stays in out, so all three attempts read the same input. The default value
    // and an IV that differs in its last byte must both fail before the right one succeeds.
    EXPECT_EQ(corvane::unwrap128(&a.dk, nullptr, buf.data(), out.data(), 24, a.k->decrypt), 0u);
    EXPECT_EQ(corvane::unwrap128(&a.dk, other, buf.data(), out.data(), 24, a.k->decrypt), 0u);
    EXPECT_EQ(corvane::unwrap128(&a.dk, iv, buf.data(), out.data(), 24, a.k->decrypt), 16u);
}

/* SP 800-38F sample vectors: KW and KWP, wrap (AE) and unwrap (AD, with
 * records that must fail). */
TEST(Wrap, NistKwAndKwp)
{
    CRVN_REQUIRE_VECTORS();
    size_t count = 0;
    for (const char *kind : {"KW", "KWP"})
        for (const char *dir : {"AE", "AD"})
            for (const char *bits : {"128", "192", "256"}) {
                // Builds names such as "KWP_AD_192.txt", twelve files in all.
                const std::string f = std::string(kind) + "_" + dir + "_" + bits + ".txt";
                const bool pad = std::string(kind) == "KWP";
                for (const auto &r : crvn_test::read_rsp(crvn_test::vectors_dir() + "/nist/kw/" + f)) {
                    if (!r.has("K"))
                        continue;
                    aes_pair a(r.hex("K"));
                    const bytes c = r.hex("C");
                    if (std::string(dir) == "AE") {
                        const bytes p = r.hex("P");
                        bytes out(c.size() + 8);
                        size_t n = pad ? corvane::wrap128_pad(&a.ek, nullptr, out.data(), p.data(), p.size(),
                                                              a.k->encrypt)
                                       : corvane::wrap128(&a.ek, nullptr, out.data(), p.data(), p.size(),
                                                          a.k->encrypt);
                        // Cut to the returned length, so a failed wrap gives an empty result that
                        // cannot match C.
                        out.resize(n);
                        EXPECT_EQ(to_hex(out), to_hex(c)) << f << " " << r.fields.at("COUNT");
                    } else {
                        bytes out(c.size());
                        size_t n = pad ? corvane::unwrap128_pad(&a.dk, nullptr, out.data(), c.data(),
                                                                c.size(), a.k->decrypt)
                                       : corvane::unwrap128(&a.dk, nullptr, out.data(), c.data(), c.size(),
                                                            a.k->decrypt);
                        // Records marked FAIL must return 0. P is read only for the others.
                        if (r.has("FAIL")) {
                            EXPECT_EQ(n, 0u) << f << " " << r.fields.at("COUNT");
                        } else {
                            out.resize(n);
                            EXPECT_EQ(to_hex(out), to_hex(r.hex("P"))) << f << " " << r.fields.at("COUNT");
                        }
                    }
                    ++count;
                }
            }
    EXPECT_GT(count, 1000u);
}

// Runs the unwrap first and lets its result decide what follows. Invalid vectors must be refused
// and end there. Acceptable ones may be refused. Whatever else is left must unwrap to the message
// and wrap back to the same ciphertext.
void run_wycheproof_wrap(const char *file, bool pad)
{
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/" + file);
    size_t n = crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        aes_pair a(from_hex(t["key"].str));
        const bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        const std::string id = std::string(file) + " tcId " + std::to_string(t["tcId"].as_int());
        bytes out(ct.size() + 16);
        size_t got =
            pad ? corvane::unwrap128_pad(&a.dk, nullptr, out.data(), ct.data(), ct.size(), a.k->decrypt)
                : corvane::unwrap128(&a.dk, nullptr, out.data(), ct.data(), ct.size(), a.k->decrypt);
        const std::string &result = t["result"].str;
        // The return leaves only the lambda, so the run goes on with the next vector.
        if (result == "invalid") {
            EXPECT_EQ(got, 0u) << id;
            return;
        }
        if (result == "acceptable" && got == 0)
            return; /* refusing these short keys is allowed */
        // If a valid vector was refused, got is 0 and the empty result fails the comparison with a
        // non-empty message.
        out.resize(got);
        EXPECT_EQ(to_hex(out), to_hex(msg)) << id;
        // Padding adds at most 7 bytes and the check block 8, so 16 spare bytes are enough. A
        // 9-byte message grows to 16 and wraps to 24, within the 25 provided.
        out.assign(msg.size() + 16, 0);
        got = pad ? corvane::wrap128_pad(&a.ek, nullptr, out.data(), msg.data(), msg.size(), a.k->encrypt)
                  : corvane::wrap128(&a.ek, nullptr, out.data(), msg.data(), msg.size(), a.k->encrypt);
        out.resize(got);
        EXPECT_EQ(to_hex(out), to_hex(ct)) << id;
    });
    EXPECT_GT(n, 100u);
}

TEST(Wrap, WycheproofKw)
{
    // Comes before the helper, which opens the vector file straight away.
    CRVN_REQUIRE_VECTORS();
    run_wycheproof_wrap("aes_wrap_test.json", false);
}
TEST(Wrap, WycheproofKwp)
{
    CRVN_REQUIRE_VECTORS();
    run_wycheproof_wrap("aes_kwp_test.json", true);
}

/* ---- feedback modes keep their position across calls ------------------- */

TEST(Feedback, SplitCallsMatchOneShot)
{
    std::mt19937 rng(4);
    aes_pair a(crvn_test::random_bytes(rng, 32));
    // 101 bytes are six blocks and 5 bytes, so the data ends inside a block.
    const bytes iv0 = crvn_test::random_bytes(rng, 16), pt = crvn_test::random_bytes(rng, 101);
    enum { ofb, cfb_enc, cfb_dec, ctr };
    for (int mode : {ofb, cfb_enc, cfb_dec, ctr}) {
        // Processes the data in two calls that share iv, ec and num. These carry the position from
        // one call to the next; fresh ones for the second call would change the output from the
        // split on.
        auto run = [&](size_t split) {
            // Only CTR is given ec, a separate buffer for its current keystream block. OFB and CFB
            // have just iv and num to carry their state.
            bytes out(pt.size()), iv = iv0, ec(16);
            unsigned int num = 0;
            // With split 0 the first call is empty and the second covers all 101 bytes, which is
            // how the reference output is made.
            for (auto [off, len] : {std::pair<size_t, size_t>{0, split}, {split, pt.size() - split}}) {
                const unsigned char *in = pt.data() + off;
                unsigned char *o = out.data() + off;
                // All the branches use the encrypt schedule and block function, CFB decryption
                // included, because these modes only ever run the cipher forwards.
                if (mode == ofb)
                    corvane::ofb_encrypt(in, o, len, &a.ek, iv.data(), &num, a.k->encrypt, 16);
                else if (mode == ctr)
                    corvane::ctr128_encrypt(in, o, len, &a.ek, iv.data(), ec.data(), &num, a.k->encrypt);
                else
                    corvane::cfb_encrypt(in, o, len, &a.ek, iv.data(), &num, mode == cfb_enc, a.k->encrypt,
                                         16);
            }
            return out;
        };
        const bytes whole = run(0);
        // The splits fall just before, on and just after a block boundary, as well as further in.
        // 50 is three blocks and 2 bytes, and 100 leaves a single byte for the second call.
        for (size_t split : {1, 15, 16, 17, 50, 100})
            EXPECT_EQ(run(split), whole) << "mode " << mode << " split " << split;
    }
}

}  // namespace
