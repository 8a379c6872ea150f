/* DES and triple DES: the classic worked example, the NIST TDES KAT and
 * MMT files (ECB and CBC), key handling. */
#include <string>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/des.h"
#include "internal/modes.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Checks one block against a known ciphertext, then decrypts it with the same schedule and the
// direction flag turned off. The decryption reads and writes the same buffer, so in-place use is
// covered too.
TEST(Des, SingleBlockExample)
{
    corvane::des_key_schedule ks;
    const bytes key = from_hex("133457799bbcdff1"), pt = from_hex("0123456789abcdef");
    corvane::des_set_key(key.data(), &ks);
    bytes out(8);
    corvane::des_crypt_block(pt.data(), out.data(), &ks, true);
    EXPECT_EQ(to_hex(out), "85e813540f0ab405");
    corvane::des_crypt_block(out.data(), out.data(), &ks, false);
    EXPECT_EQ(out, pt);
}

// Only 16 and 24 bytes, two or three DES keys, are accepted. A single 8-byte key is refused, as
// are lengths one off a valid one.
TEST(Des, EdeKeyLengths)
{
    const unsigned char key[32] = {1};
    corvane::des_ede_key k;
    for (size_t n : {0, 7, 8, 15, 17, 23, 25, 32})
        EXPECT_FALSE(corvane::des_ede_set_key(key, n, &k)) << n;
    EXPECT_TRUE(corvane::des_ede_set_key(key, 16, &k));
    EXPECT_TRUE(corvane::des_ede_set_key(key, 24, &k));
}

/* The two-key form is the three-key form with k3 = k1. */
TEST(Des, TwoKeyIsThreeKeyWithK1Repeated)
{
    const bytes k2 = from_hex("0123456789abcdef23456789abcdef01");
    const bytes k3 = from_hex("0123456789abcdef23456789abcdef010123456789abcdef");
    corvane::des_ede_key a, b;
    ASSERT_TRUE(corvane::des_ede_set_key(k2.data(), k2.size(), &a));
    ASSERT_TRUE(corvane::des_ede_set_key(k3.data(), k3.size(), &b));
    const bytes pt = from_hex("4e6f772069732074");
    bytes x(8), y(8);
    corvane::des_ede_encrypt(pt.data(), x.data(), &a);
    corvane::des_ede_encrypt(pt.data(), y.data(), &b);
    EXPECT_EQ(x, y);
}

TEST(Des, OddParity)
{
    // Only the lowest bit of a byte may change, and only when its count of ones is even. So 00
    // becomes 01 and 11, with two ones, becomes 10, while fe with seven ones stays.
    bytes k = from_hex("00fe0102807f1011");
    corvane::des_set_odd_parity(k.data(), k.size());
    EXPECT_EQ(to_hex(k), "01fe0102807f1010");
}

/* OFB over 8-byte blocks is the iterated encryption of the IV, and the
 * 1-bit CFB inverts itself, whatever the split. */
TEST(Des, OfbAndCfb1OverEightByteBlocks)
{
    std::mt19937 rng(12);
    const bytes key = crvn_test::random_bytes(rng, 24), iv = crvn_test::random_bytes(rng, 8);
    corvane::des_ede_key k;
    ASSERT_TRUE(corvane::des_ede_set_key(key.data(), key.size(), &k));
    const bytes pt = crvn_test::random_bytes(rng, 45);
    // Six 8-byte blocks give 48 bytes of keystream, enough for the 45 bytes of text. Each round
    // encrypts b in place, which is the OFB feedback.
    bytes ks(48), b = iv;
    for (size_t i = 0; i < 6; ++i) {
        corvane::des_ede_encrypt(b.data(), b.data(), &k);
        std::copy(b.begin(), b.end(), ks.begin() + long(8 * i));
    }
    bytes out(pt.size()), civ = iv;
    unsigned int num = 0;
    // The split at 13 falls 5 bytes into the second block, so civ and num must both carry over for
    // the second call to continue the keystream.
    corvane::ofb_encrypt(pt.data(), out.data(), 13, &k, civ.data(), &num, corvane::des_ede_encrypt, 8);
    corvane::ofb_encrypt(pt.data() + 13, out.data() + 13, pt.size() - 13, &k, civ.data(), &num,
                         corvane::des_ede_encrypt, 8);
    for (size_t i = 0; i < pt.size(); ++i)
        ASSERT_EQ(out[i], pt[i] ^ ks[i]) << i;

    bytes c1(pt.size()), back(pt.size());
    civ = iv;
    // The length is counted in bits here, so 45 bytes are passed as 360.
    corvane::cfb1_encrypt(pt.data(), c1.data(), 8 * pt.size(), &k, civ.data(), true, corvane::des_ede_encrypt,
                          8);
    // The IV was advanced by the encryption and has to be restored. Decryption still uses the
    // encrypting block function, because CFB runs the cipher forward in both directions.
    civ = iv;
    corvane::cfb1_encrypt(c1.data(), back.data(), 8 * pt.size(), &k, civ.data(), false,
                          corvane::des_ede_encrypt, 8);
    EXPECT_EQ(back, pt);
    // A mode that merely copied its input would pass the round trip, so the ciphertext must also
    // differ.
    EXPECT_NE(c1, pt);
}

// Runs the records of one response file and adds them to *count. An ASSERT in here leaves only
// this function, so the caller goes on with the next file.
void run_tdes_file(const std::string &path, bool cbc, size_t *count)
{
    for (const auto &r : crvn_test::read_rsp(path)) {
        // Records without a plaintext have nothing to compare and are not counted.
        if (!r.has("PLAINTEXT"))
            continue;
        bytes key;
        if (r.has("KEYs")) {
            // A record with KEYs gives one key for all three positions. Repeating its 8 bytes
            // makes the 24-byte key, and triple DES then reduces to single DES.
            for (int i = 0; i < 3; ++i) {
                bytes k = r.hex("KEYs");
                key.insert(key.end(), k.begin(), k.end());
            }
        } else {
            for (const char *n : {"KEY1", "KEY2", "KEY3"}) {
                bytes k = r.hex(n);
                key.insert(key.end(), k.begin(), k.end());
            }
        }
        const bool enc = r.section == "ENCRYPT";
        const bytes in = r.hex(enc ? "PLAINTEXT" : "CIPHERTEXT"),
                    want = r.hex(enc ? "CIPHERTEXT" : "PLAINTEXT");
        corvane::des_ede_key k;
        ASSERT_TRUE(corvane::des_ede_set_key(key.data(), key.size(), &k));
        bytes out(in.size());
        // The IV is copied because the CBC calls modify it. Records without one get eight bytes as
        // filler, which the ECB branch does not read.
        bytes iv = r.has("IV") ? r.hex("IV") : bytes(8);
        // ECB uses one routine for both directions and depends on this choice of block function,
        // while CBC also needs a different chaining routine.
        auto block = enc ? corvane::des_ede_encrypt : corvane::des_ede_decrypt;
        if (!cbc)
            corvane::ecb_encrypt(in.data(), out.data(), in.size(), &k, block, 8);
        else if (enc)
            corvane::cbc_encrypt(in.data(), out.data(), in.size(), &k, iv.data(), block, 8);
        else
            corvane::cbc_decrypt(in.data(), out.data(), in.size(), &k, iv.data(), block, 8);
        EXPECT_EQ(to_hex(out), to_hex(want)) << path << " COUNT " << r.fields.at("COUNT") << " " << r.section;
        ++*count;
    }
}

TEST(Des, NistTdesKatAndMmt)
{
    CRVN_REQUIRE_VECTORS();
    const std::string dir = crvn_test::vectors_dir() + "/nist/tdes/";
    size_t count = 0;
    // Two modes times five known-answer and three multi-block files make 16 files.
    for (const char *mode : {"ECB", "CBC"}) {
        for (const char *kind : {"invperm", "permop", "subtab", "varkey", "vartext"})
            run_tdes_file(dir + "kat/T" + mode + kind + ".rsp", std::string(mode) == "CBC", &count);
        for (const char *n : {"1", "2", "3"})
            run_tdes_file(dir + "mmt/T" + mode + "MMT" + n + ".rsp", std::string(mode) == "CBC", &count);
    }
    // Guards against files that parse to few or no records, which would otherwise let the test
    // pass without checking much.
    EXPECT_GT(count, 1000u);
}

}  // namespace
