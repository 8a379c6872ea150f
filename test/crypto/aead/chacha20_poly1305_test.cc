/* ChaCha20-Poly1305 (RFC 8439) through every ChaCha20 and Poly1305 kernel:
 * the RFC's AEAD vector, Wycheproof, streaming and the tag checks. */
#include <random>

#include "aead_test_util.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Pairs a capability mask with the kernels it should leave selected. SetUp compares the two, so a
// new entry needs the names the selectors really report.
struct vec_path {
    crvn_test::cap_mask mask;
    const char *chacha;
    corvane::poly1305_kernel poly;
};

// GoogleTest uses this to print the parameter; without it a failure would show the raw bytes of
// the struct.
std::ostream &operator<<(std::ostream &os, const vec_path &p) { return os << p.mask.name; }

// The third mask word decides the path: portable masks every wide bit, avx2 takes bit 5 out of the
// mask and so keeps AVX2, and avx512 masks nothing.
const vec_path kPaths[] = {
    {{"portable", {0, 0, crvn_test::kW2Wide, 0}}, "portable", corvane::poly1305_kernel::portable},
    {{"avx2", {0, 0, crvn_test::kW2Wide & ~(1u << 5), 0}}, "avx2", corvane::poly1305_kernel::avx2},
    {{"avx512", {0, 0, 0, 0}}, "avx512", corvane::poly1305_kernel::avx512},
};

class ChaChaPoly : public ::testing::TestWithParam<vec_path> {
protected:
    void SetUp() override
    {
        crvn_test::apply(caps_, GetParam().mask);
        // Masking can take features away but not add them. On a processor without AVX-512 the
        // empty mask would select a narrower kernel, so the test is skipped instead of repeating
        // that path under the wrong name. The std::string makes this a comparison of text, not of
        // pointers.
        if (std::string(corvane::chacha20_select_kernel()->name) != GetParam().chacha ||
            corvane::poly1305_kernel_available() != GetParam().poly)
            GTEST_SKIP() << "this processor lacks the " << GetParam().mask.name << " kernels";
    }
    crvn_test::CapScope caps_;
};

struct sealed {
    bytes ct, tag;
};

// Follows the order the context needs: key, nonce, additional data, message, tag. With no cuts the
// whole message goes through in a single call, even when it is empty.
sealed seal(const bytes &key, const bytes &nonce, const bytes &aad, const bytes &pt,
            const std::vector<size_t> &cuts = {})
{
    corvane::chacha20_poly1305_ctx c;
    corvane::chacha20_poly1305_init(&c, key.data(), nullptr);
    corvane::chacha20_poly1305_setiv(&c, nonce.data());
    EXPECT_TRUE(corvane::chacha20_poly1305_aad(&c, aad.data(), aad.size()));
    sealed s;
    s.ct.resize(pt.size());
    crvn_test::for_pieces(pt.size(), cuts, [&](size_t at, size_t n) {
        EXPECT_TRUE(corvane::chacha20_poly1305_encrypt(&c, pt.data() + at, s.ct.data() + at, n));
    });
    s.tag.resize(16);
    corvane::chacha20_poly1305_tag(&c, s.tag.data());
    corvane::chacha20_poly1305_cleanse(&c);
    return s;
}

// Mirrors seal(), but the tag is checked after all plaintext has been written. Unlike the CCM
// helper, a false result leaves the decrypted bytes in *pt, so callers must go by the return
// value.
bool open(const bytes &key, const bytes &nonce, const bytes &aad, const bytes &ct, const bytes &tag, bytes *pt,
          const std::vector<size_t> &cuts = {})
{
    corvane::chacha20_poly1305_ctx c;
    corvane::chacha20_poly1305_init(&c, key.data(), nullptr);
    corvane::chacha20_poly1305_setiv(&c, nonce.data());
    EXPECT_TRUE(corvane::chacha20_poly1305_aad(&c, aad.data(), aad.size()));
    pt->resize(ct.size());
    crvn_test::for_pieces(ct.size(), cuts, [&](size_t at, size_t n) {
        EXPECT_TRUE(corvane::chacha20_poly1305_decrypt(&c, ct.data() + at, pt->data() + at, n));
    });
    // The tag's length is passed on as given, which lets TagChecksAndOrder try shortened and empty
    // tags.
    bool ok = corvane::chacha20_poly1305_check_tag(&c, tag.data(), tag.size());
    corvane::chacha20_poly1305_cleanse(&c);
    return ok;
}

const char kSunscreen[] = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
                          "future, sunscreen would be it.";

/* RFC 8439, section 2.8.2. */
TEST_P(ChaChaPoly, Rfc8439Vector)
{
    bytes key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    bytes nonce = from_hex("070000004041424344454647"), aad = from_hex("50515253c0c1c2c3c4c5c6c7");
    // sizeof counts the terminating NUL, which is not part of the message.
    bytes pt(kSunscreen, kSunscreen + sizeof kSunscreen - 1);
    sealed s = seal(key, nonce, aad, pt);
    EXPECT_EQ(to_hex(s.ct), "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fa"
                            "fb69da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4"
                            "fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116");
    EXPECT_EQ(to_hex(s.tag), "1ae10b594f09e26a7e902ecbd0600691");
}

TEST_P(ChaChaPoly, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/chacha20_poly1305_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str), aad = from_hex(t["aad"].str);
        bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str), tag = from_hex(t["tag"].str);
        bool valid = t["result"].str == "valid";
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        // chacha20_poly1305_setiv takes a pointer without a length, so a nonce of another size has
        // to be caught here; a shorter one would be read past its end.
        if (iv.size() != 12) {
            /* The construction takes 96-bit nonces only. */
            EXPECT_FALSE(valid);
            EXPECT_TRUE(t.has_flag("InvalidNonceSize"));
            return;
        }
        bytes pt;
        EXPECT_EQ(open(key, iv, aad, ct, tag, &pt), valid);
        if (valid) {
            EXPECT_EQ(to_hex(pt), to_hex(msg));
            sealed s = seal(key, iv, aad, msg);
            EXPECT_EQ(to_hex(s.ct), to_hex(ct));
            EXPECT_EQ(to_hex(s.tag), to_hex(tag));
        }
    });
    EXPECT_EQ(n, 325u);
}

TEST_P(ChaChaPoly, StreamingMatchesOneShot)
{
    std::mt19937 rng(8439);
    // The lengths sit on both sides of the 64-byte ChaCha20 block and of 4096 bytes, and include
    // the empty message, for which random_cuts gives no cuts.
    for (size_t len : {0, 1, 63, 64, 65, 129, 500, 4096, 4097, 16384 + 33}) {
        bytes key = crvn_test::random_bytes(rng, 32), nonce = crvn_test::random_bytes(rng, 12);
        bytes aad = crvn_test::random_bytes(rng, rng() % 40), pt = crvn_test::random_bytes(rng, len);
        sealed whole = seal(key, nonce, aad, pt);
        for (int round = 0; round < 3; round++) {
            // Cuts may coincide or fall on 0 or len, so some calls get zero bytes and have to
            // succeed without changing the result.
            auto cuts = crvn_test::random_cuts(rng, len, 6);
            sealed s = seal(key, nonce, aad, pt, cuts);
            ASSERT_EQ(to_hex(s.ct), to_hex(whole.ct)) << "len " << len;
            ASSERT_EQ(to_hex(s.tag), to_hex(whole.tag));
            bytes got;
            // Decryption draws its own cuts, so the pieces need not line up with those used for
            // encryption.
            ASSERT_TRUE(open(key, nonce, aad, whole.ct, whole.tag, &got, crvn_test::random_cuts(rng, len, 6)));
            ASSERT_EQ(got, pt);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ChaChaPoly, ::testing::ValuesIn(kPaths),
                         [](const auto &info) { return std::string(info.param.mask.name); });

TEST(ChaChaPolyCore, TagChecksAndOrder)
{
    bytes key(32, 0x11), nonce(12, 0x22), aad = {1, 2, 3}, pt(100, 0x33);
    sealed s = seal(key, nonce, aad, pt);
    bytes got;
    EXPECT_TRUE(open(key, nonce, aad, s.ct, s.tag, &got));
    // The check compares as many tag bytes as it is given, so the first 4 suffice. An empty tag
    // would match anything by that rule and must be refused.
    EXPECT_TRUE(open(key, nonce, aad, s.ct, bytes(s.tag.begin(), s.tag.begin() + 4), &got)) << "a prefix";
    EXPECT_FALSE(open(key, nonce, aad, s.ct, bytes(), &got));
    // Steps through bytes 0, 3, 6, 9, 12 and 15, which includes both ends of the tag.
    for (size_t i = 0; i < 16; i += 3) {
        bytes t = s.tag;
        t[i] ^= 0x80;
        EXPECT_FALSE(open(key, nonce, aad, s.ct, t, &got));
    }
    bytes c = s.ct;
    // Byte 99 is the last of the message and lies in the second, partial ChaCha20 block.
    c[99] ^= 1;
    EXPECT_FALSE(open(key, nonce, aad, c, s.tag, &got));
    bytes other_nonce = nonce;
    other_nonce[11] ^= 1;
    EXPECT_FALSE(open(key, other_nonce, aad, s.ct, s.tag, &got));
    /* Additional data ends with the first data call. */
    corvane::chacha20_poly1305_ctx ctx;
    corvane::chacha20_poly1305_init(&ctx, key.data(), nullptr);
    corvane::chacha20_poly1305_setiv(&ctx, nonce.data());
    uint8_t b[1] = {0};
    // One byte is enough to close the additional data, which the tag covers ahead of the
    // ciphertext.
    ASSERT_TRUE(corvane::chacha20_poly1305_encrypt(&ctx, b, b, 1));
    EXPECT_FALSE(corvane::chacha20_poly1305_aad(&ctx, b, 1));
    /* And the data per nonce is bounded by the 32-bit block counter. */
    ctx.data_len = corvane::CHACHA20_POLY1305_MAX_DATA;
    // data_len was set to the maximum by hand, as that much data is impractical to encrypt in a
    // test. A single further byte must then be refused.
    EXPECT_FALSE(corvane::chacha20_poly1305_encrypt(&ctx, b, b, 1));
    corvane::chacha20_poly1305_cleanse(&ctx);
}

}  // namespace
