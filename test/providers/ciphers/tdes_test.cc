/* Triple DES through the operation layer: the CAVP multi-block files for
 * both key forms, random keys, key length checks, and the CMS key wrap. */
#include <cstring>

#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

// file is the stem of the vector file name, to which the keying option and ".rsp" are added. ede3
// and ede2 name the same mode with a 24-byte and a 16-byte key.
struct mmt_case {
    const char *file, *ede3, *ede2;
};

void PrintTo(const mmt_case &c, std::ostream *os) { *os << c.file; }

class TdesMmt : public ::testing::TestWithParam<mmt_case> {};

/* Keying option 1 (three keys) and 2 (k3 = k1) as DES-EDE3; option 2 also
 * as the two-key DES-EDE. */
TEST_P(TdesMmt, BothKeyFormsAtOddSplits)
{
    CRVN_REQUIRE_VECTORS();
    const mmt_case &c = GetParam();
    size_t checked = 0;
    for (int option : {1, 2, 3}) {
        const std::string path = vectors_dir() + "/nist/tdes/mmt/" + c.file + std::to_string(option) + ".rsp";
        const auto recs = read_rsp(path);
        // A missing or nearly empty file fails here, where the loop below would otherwise pass
        // without checking anything.
        ASSERT_GE(recs.size(), 10u) << path;
        for (const auto &r : recs) {
            const bool enc = r.section == "ENCRYPT";
            bytes k1 = r.hex("KEY1"), k2 = r.hex("KEY2"), k3 = r.hex("KEY3");
            bytes key3 = k1;
            key3.insert(key3.end(), k2.begin(), k2.end());
            // This copy has to be taken between the two appends, while key3 holds just K1 and K2,
            // to give the 16-byte key.
            bytes key2 = key3;
            key3.insert(key3.end(), k3.begin(), k3.end());
            // Records without an IV field get an empty IV.
            const bytes iv = r.has("IV") ? r.hex("IV") : bytes(), pt = r.hex("PLAINTEXT"),
                        ct = r.hex("CIPHERTEXT");
            // Each record serves one direction, so the section decides which field is fed in and
            // which is expected.
            const bytes &in = enc ? pt : ct, &want = enc ? ct : pt;
            bytes out;
            // The cut falls inside a block, so partial input has to be buffered: 24 bytes are cut
            // at 9.
            ASSERT_TRUE(evp_crypt(c.ede3, enc, key3, iv, in, out, {in.size() / 3 + 1}, false)) << path;
            EXPECT_EQ(to_hex(out), to_hex(want)) << path << " COUNT " << r.fields.at("COUNT");
            // The choice depends on the key values and not on the file, so any record whose first
            // and third keys match is also run through the two-key cipher.
            if (k1 == k3) {
                ASSERT_TRUE(evp_crypt(c.ede2, enc, key2, iv, in, out, {5}, false)) << path;
                EXPECT_EQ(to_hex(out), to_hex(want)) << path << " COUNT " << r.fields.at("COUNT");
            }
            ++checked;
        }
    }
    // The floor means an average of 20 records over the three files, more than the 10 demanded of
    // each.
    EXPECT_GE(checked, 60u);
}

INSTANTIATE_TEST_SUITE_P(Nist, TdesMmt,
                         ::testing::Values(mmt_case{"TECBMMT", "DES-EDE3", "DES-EDE"},
                                           mmt_case{"TCBCMMT", "DES3", "DES-EDE-CBC"}),
                         [](const auto &info) { return std::string(info.param.file); });

// Counts the one bits of the byte: 0x13 has three and passes, while 0x5a has four and does not.
bool odd_parity(unsigned char b)
{
    int ones = 0;
    for (int i = 0; i < 8; ++i)
        ones += (b >> i) & 1;
    return ones % 2 == 1;
}

TEST(Tdes, RandomKeyHasOddParityAndFitsTheBuffer)
{
    for (const char *name : {"DES-EDE3-CBC", "DES-EDE-OFB", "DES3-WRAP"}) {
        prov_cipher c(name);
        ASSERT_TRUE(c.found()) << name;
        prov_ctx ctx(c);
        // The length is asked of a context that has no key yet, and then sets how much of the
        // 24-byte buffers is used: 24 or 16 bytes.
        size_t keylen = 0;
        CRVN_PARAM kl[] = {CRVN_PARAM_construct_size_t("keylen", &keylen), CRVN_PARAM_construct_end()};
        ASSERT_EQ(c.get_ctx_params(ctx.get(), kl), 1);
        unsigned char a[24], b[24];
        CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string("randkey", a, keylen), CRVN_PARAM_construct_end()};
        ASSERT_EQ(c.get_ctx_params(ctx.get(), p), 1) << name;
        EXPECT_EQ(p[0].return_size, keylen);
        // The same request is pointed at the second buffer. Each read of "randkey" must make a new
        // key, so the two results have to differ.
        p[0].data = b;
        ASSERT_EQ(c.get_ctx_params(ctx.get(), p), 1);
        EXPECT_NE(std::memcmp(a, b, keylen), 0) << name;
        for (size_t i = 0; i < keylen; ++i)
            EXPECT_TRUE(odd_parity(a[i]) && odd_parity(b[i])) << name << " byte " << i;
        /* The key made must work as a key. */
        EXPECT_TRUE(ctx.init(true, bytes(a, a + keylen)));
        // One byte too few must make the request fail; a shortened key is not an acceptable
        // result.
        p[0].data_size = keylen - 1;
        EXPECT_EQ(c.get_ctx_params(ctx.get(), p), 0);
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_FAILED_TO_GENERATE_KEY));
    }
}

TEST(Tdes, KeyLengthIsFixed)
{
    const struct {
        const char *name;
        size_t good;
    } cases[] = {{"DES-EDE3-ECB", 24}, {"DES-EDE3-CFB1", 24}, {"DES-EDE-CBC", 16}, {"DES-EDE-CFB", 16},
                 {"DES3-WRAP", 24}};
    for (const auto &c : cases) {
        prov_cipher impl(c.name);
        // One context serves all the lengths, so a refused init must not spoil a later good one:
        // for 24-byte keys, 8 and 16 fail before 24 is accepted.
        prov_ctx ctx(impl);
        for (size_t n : {8u, 16u, 24u, 32u}) {
            EXPECT_EQ(ctx.init(true, bytes(n, 0x13)), n == c.good) << c.name << " " << n;
            if (n != c.good) {
                EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_INVALID_KEYLEN)) << c.name;
            }
        }
        // The length cannot be changed by parameter either, and this path reports a different
        // reason from the init above.
        EXPECT_FALSE(ctx.set_size("keylen", c.good + 8));
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH));
    }
}

/* ---- CMS triple-DES key wrap -------------------------------------------- */

bool tdes_wrap(bool enc, const bytes &kek, const bytes &in, bytes &out, size_t extra_room = 0)
{
    // A new context for each call keeps wraps and unwraps independent of one another.
    prov_cipher c("DES3-WRAP");
    prov_ctx ctx(c);
    if (!ctx.init(enc, kek))
        return false;
    // The call without an output buffer only asks for the size. The real update then follows on
    // the same context, with extra_room added to that size.
    size_t need = 0;
    if (c.update(ctx.get(), nullptr, &need, 0, in.data(), in.size()) != 1)
        return false;
    return ctx.update(out, in, need + extra_room);
}

TEST(Des3Wrap, RoundTripRandomIvAndTamper)
{
    std::mt19937 rng(3217);
    const bytes kek = random_bytes(rng, 24);
    // The wrap takes whole 8-byte blocks, so lengths other than the usual 24 are valid too.
    for (size_t len : {8u, 16u, 24u, 32u}) {
        const bytes cek = random_bytes(rng, len);
        bytes w1, w2, back;
        ASSERT_TRUE(tdes_wrap(true, kek, cek, w1)) << len;
        ASSERT_EQ(w1.size(), len + 16);
        ASSERT_TRUE(tdes_wrap(true, kek, cek, w2));
        EXPECT_NE(w1, w2) << "the IV is fresh for each wrap";
        ASSERT_TRUE(tdes_wrap(false, kek, w1, back));
        EXPECT_EQ(back, cek);
        ASSERT_TRUE(tdes_wrap(false, kek, w2, back));
        EXPECT_EQ(back, cek);
        // Steps of 7 against 8-byte blocks move to another position in each block; the 24-byte
        // result is altered at bytes 0, 7, 14 and 21. The unwrap has to reject each change.
        for (size_t i = 0; i < w1.size(); i += 7) {
            bytes bad = w1;
            bad[i] ^= 0x80;
            EXPECT_FALSE(tdes_wrap(false, kek, bad, back)) << len << " byte " << i;
            EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
        }
    }
}

TEST(Des3Wrap, LengthAndBufferRules)
{
    prov_cipher c("DES3-WRAP");
    prov_ctx enc(c), dec(c);
    // 0x5a has an even number of one bits, so this key lacks odd parity, and init must accept it
    // all the same.
    const bytes kek(24, 0x5a);
    ASSERT_TRUE(enc.init(true, kek));
    ASSERT_TRUE(dec.init(false, kek));
    unsigned char buf[64] = {0};
    size_t n = 0;
    // Empty input succeeds and yields nothing; it does not produce a wrapped empty key.
    EXPECT_EQ(c.update(enc.get(), buf, &n, sizeof buf, buf, 0), 1);
    EXPECT_EQ(n, 0u);
    // 12 is not a multiple of the 8-byte block.
    EXPECT_EQ(c.update(enc.get(), buf, &n, sizeof buf, buf, 12), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    // 16 bytes would hold just the IV and the check value with no key between them, and 20 is not
    // a whole number of blocks.
    for (size_t len : {16u, 20u}) {
        EXPECT_EQ(c.update(dec.get(), buf, &n, sizeof buf, buf, len), 0) << len;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    }
    /* The wrapped key is 16 bytes longer than the key; a room of only one
     * block more is refused rather than overrun. */
    EXPECT_EQ(c.update(enc.get(), buf, &n, 24 + 8, buf, 24), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL));
    // Exactly 40 bytes of room are enough. Input and output share buf, so the key wrapped is its
    // first 24 bytes, still zero only if the refused calls above wrote nothing there.
    EXPECT_EQ(c.update(enc.get(), buf, &n, 24 + 16, buf, 24), 1);
    EXPECT_EQ(n, 40u);
    /* In place. */
    bytes rec(buf, buf + 40), out;
    // The unwrap overwrites its own input and reports 24 bytes; the rest of rec is not part of the
    // result.
    EXPECT_EQ(c.update(dec.get(), rec.data(), &n, rec.size(), rec.data(), rec.size()), 1);
    EXPECT_EQ(n, 24u);
    EXPECT_EQ(to_hex(rec.data(), 24), to_hex(bytes(24, 0)));
}

}  // namespace
