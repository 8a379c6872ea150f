/* AES-SIV (RFC 5297, Wycheproof) through every AES kernel. */
#include <random>

#include "aead_test_util.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

/* AES-SIV with a key of two halves. */
const corvane::block_core *aes_core(size_t keylen)
{
    // The length is that of one key half, so a 32-byte SIV key arrives here as 16 and selects
    // AES-128, while a 64-byte key arrives as 32. A length other than 16 or 24 falls through to
    // AES-256.
    return keylen == 16 ? corvane::block_core_aes128()
                        : keylen == 24 ? corvane::block_core_aes192() : corvane::block_core_aes256();
}

// Holds one keyed context for both directions. The first half of the key drives the S2V MAC and
// the second half the counter mode, so ctr_ must be keyed before siv_init receives its schedule.
// The initialiser list does that ahead of the constructor body.
class siv_run {
public:
    explicit siv_run(const bytes &key) : ctr_(bytes(key.begin() + key.size() / 2, key.end()))
    {
        size_t half = key.size() / 2;
        EXPECT_TRUE(corvane::siv_init(&ctx_, aes_core(half), key.data(), half, &ctr_.enc, ctr_.k->encrypt,
                                      ctr_.k->ctr32));
    }
    ~siv_run() { corvane::siv_cleanse(&ctx_); }

    /* V || C */
    bytes seal(const std::vector<bytes> &aads, const bytes &pt)
    {
        // The strings go in one by one before the message, in the caller's order, because S2V
        // depends on both their order and their boundaries.
        for (const bytes &a : aads)
            EXPECT_TRUE(corvane::siv_aad(&ctx_, a.data(), a.size()));
        // The synthetic IV takes bytes 0-15 and the ciphertext follows from byte 16: a 14-byte
        // plaintext gives 30 bytes of output.
        bytes out(16 + pt.size());
        corvane::siv_encrypt(&ctx_, pt.data(), out.data() + 16, pt.size(), out.data());
        return out;
    }

    // v_c must hold at least 16 bytes, since the size subtraction below would wrap on a shorter
    // input. Callers check this first.
    bool open(const std::vector<bytes> &aads, const bytes &v_c, bytes *pt)
    {
        for (const bytes &a : aads)
            EXPECT_TRUE(corvane::siv_aad(&ctx_, a.data(), a.size()));
        // The 0xee fill makes wiping visible: after a rejected tag, zeros in *pt can only come
        // from siv_decrypt writing them.
        pt->assign(v_c.size() - 16, 0xee);
        return corvane::siv_decrypt(&ctx_, v_c.data() + 16, pt->data(), pt->size(), v_c.data());
    }

    corvane::siv128_ctx &ctx() { return ctx_; }

private:
    crvn_test::aes_key ctr_;
    corvane::siv128_ctx ctx_;
};

class Siv : public crvn_test::AesPathTest {};

/* RFC 5297, appendix A.1 (deterministic) and A.2 (with a nonce as the last
 * associated-data string). */
TEST_P(Siv, Rfc5297)
{
    siv_run a1(from_hex("fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    EXPECT_EQ(to_hex(a1.seal({from_hex("101112131415161718191a1b1c1d1e1f2021222324252627")},
                             from_hex("112233445566778899aabbccddee"))),
              "85632d07c6e8f37f950acd320a2ecc9340c02b9690c4dc04daef7f6afe5c");
    siv_run a2(from_hex("7f7e7d7c7b7a79787776757473727170404142434445464748494a4b4c4d4e4f"));
    std::vector<bytes> ad = {
        from_hex("00112233445566778899aabbccddeeffdeaddadadeaddadaffeeddccbbaa99887766554433221100"),
        from_hex("102030405060708090a0"), from_hex("09f911029d74e35bd84156c5635688c0")};
    bytes pt = from_hex("7468697320697320736f6d6520706c61696e7465787420746f20656e6372797074207573696e6720"
                        "5349562d414553");
    bytes out = a2.seal(ad, pt);
    EXPECT_EQ(to_hex(out), "7bdb6e3b432667eb06f4d14bff2fbd0fcb900f2fddbe404326601965c889bf17dba77ceb094fa663b7"
                           "a3f748ba8af829ea64ad544a272e9c485b62a3fd5c0d");
    bytes got;
    EXPECT_TRUE(a2.open(ad, out, &got));
    EXPECT_EQ(got, pt);
}

TEST_P(Siv, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/aes_siv_cmac_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), aad = from_hex(t["aad"].str), msg = from_hex(t["msg"].str);
        bytes ct = from_hex(t["ct"].str);
        bool valid = t["result"].str == "valid";
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        bytes pt;
        siv_run dec(key);
        // The length test comes first so that a ciphertext without a whole IV counts as a
        // rejection and never reaches open(). In that case pt stays empty and the zero comparison
        // below holds trivially.
        bool ok = ct.size() >= 16 && dec.open({aad}, ct, &pt);
        EXPECT_EQ(ok, valid);
        if (valid) {
            EXPECT_EQ(to_hex(pt), to_hex(msg));
            siv_run enc(key);
            EXPECT_EQ(to_hex(enc.seal({aad}, msg)), to_hex(ct));
        } else {
            EXPECT_EQ(pt, bytes(pt.size(), 0)) << "a failed check wipes the output";
        }
    });
    // An unreadable vector file parses to a null value and yields zero tests, so the exact count
    // keeps such a run from passing.
    EXPECT_EQ(n, 442u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Siv, ::testing::ValuesIn(crvn_test::aes_paths()), crvn_test::aes_path_name());

TEST(SivCore, KeyHalfMustSuitTheMacCipher)
{
    crvn_test::aes_key ctr(bytes(16, 1));
    corvane::siv128_ctx c;
    bytes key(24, 2);
    // The 24-byte half would suit AES-192 but not the AES-128 core passed here. The counter key is
    // a valid 16 bytes, so the mismatch lies in the MAC half.
    EXPECT_FALSE(corvane::siv_init(&c, corvane::block_core_aes128(), key.data(), 24, &ctr.enc, ctr.k->encrypt,
                                   nullptr));
    EXPECT_FALSE(corvane::siv_init(&c, corvane::block_core_des_ede3(), key.data(), 24, &ctr.enc, ctr.k->encrypt,
                                   nullptr))
        << "a 64-bit block cipher cannot drive S2V";
}

TEST(SivCore, AdditionalDataLimitAndReuse)
{
    siv_run run(bytes(32, 7));
    uint8_t b[1] = {0};
    // One-byte strings suffice, because the limit counts strings and not bytes. The call after the
    // loop is one past SIV_MAX_AAD and must fail.
    for (unsigned i = 0; i < corvane::SIV_MAX_AAD; i++)
        ASSERT_TRUE(corvane::siv_aad(&run.ctx(), b, 1));
    EXPECT_FALSE(corvane::siv_aad(&run.ctx(), b, 1));
    /* Each message starts the strings afresh: the same inputs give the same output. */
    siv_run other(bytes(32, 7));
    bytes first = other.seal({{1, 2}, {3}}, {4, 5, 6});
    EXPECT_EQ(to_hex(other.seal({{1, 2}, {3}}, {4, 5, 6})), to_hex(first));
    /* The order and the split of the strings matter. */
    EXPECT_NE(to_hex(other.seal({{3}, {1, 2}}, {4, 5, 6})), to_hex(first));
    // The same three bytes as {1, 2} and {3}, but passed as one string.
    EXPECT_NE(to_hex(other.seal({{1, 2, 3}}, {4, 5, 6})), to_hex(first));
    /* In place, long enough for the counter kernel. */
    bytes pt(1000, 0x42);
    bytes sealed = other.seal({}, pt);
    // Only the ciphertext is copied out, so decrypting over buf leaves the IV in sealed intact for
    // the tag check.
    bytes buf(sealed.begin() + 16, sealed.end());
    ASSERT_TRUE(corvane::siv_decrypt(&other.ctx(), buf.data(), buf.data(), buf.size(), sealed.data()));
    EXPECT_EQ(buf, pt);
}

}  // namespace
