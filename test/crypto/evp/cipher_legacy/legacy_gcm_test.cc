/* EVP_aes_128_gcm as a legacy method: the NIST GCM vectors, and the TLS
 * record controls an engine relies on. */
#include <cstring>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "crypto/evp/cipher_legacy/cipher_legacy_util.h"

namespace {

using namespace crvn_test;

// Checks EVP_aes_128_gcm when an engine supplies it, over published vectors, tag controls and one
// TLS record. The fixture registers the engine and then makes a context. Its tests drive that
// context through one cycle: start() sets direction, IV length, key and IV, update() passes the
// AAD with a null output and then the data, and the final call makes or checks the tag. The record
// test and the direct test make contexts of their own, and the direct test calls the method's
// functions without the EVP layer.
class LegacyGcm : public ::testing::Test {
  protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override
    {
        // The context holds an engine reference for as long as it lives, so it has to go before
        // the count is checked against 0.
        ctx_.reset();
        EXPECT_EQ(engine_.refs(), 0);
        ERR_clear_error();
    }
    /* Key and IV in two steps, the IV length set in between. */
    bool start(int enc, const bytes &key, const bytes &iv)
    {
        // The length must be known before the IV is passed, because the last call reads as many
        // bytes as the context expects, and the vector files decide that size. The first call
        // settles method and direction; the closing -1 leaves the direction as it was.
        return EVP_CipherInit_ex(ctx_.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr, enc) == 1
               && EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_SET_IVLEN, int(iv.size()), nullptr) == 1
               && EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, key.data(), iv.data(), -1) == 1;
    }
    bool update(unsigned char *out, const bytes &in, int *outl)
    {
        *outl = 0;
        // Empty input is skipped and counts as success with *outl at 0. This matters when the data
        // is empty: the output vector is then empty too, its data() may be null, and a null output
        // would mark the call as AAD.
        return in.empty() || EVP_CipherUpdate(ctx_.get(), out, outl, in.data(), int(in.size())) == 1;
    }

    // Members are built in this order and destroyed in reverse, so the engine is in place before
    // the context exists and outlives it.
    fake_engine engine_{EVP_aes_128_gcm()};
    cipher_ctx_ptr ctx_{EVP_CIPHER_CTX_new()};
};

TEST_F(LegacyGcm, NistEncryptVectors)
{
    CRVN_REQUIRE_VECTORS();
    auto records = read_rsp(vectors_dir() + "/nist/gcm/gcmEncryptExtIV128.rsp");
    ASSERT_FALSE(records.empty());
    for (const rsp_record &r : records) {
        // got has room for a full 16-byte tag, while a record's tag may be shorter. The control
        // fills tag.size() bytes and the later resize drops the rest, so only the truncated tag is
        // compared.
        bytes pt = r.hex("PT"), tag = r.hex("Tag"), ct(pt.size()), got(16);
        ASSERT_TRUE(start(1, r.hex("Key"), r.hex("IV"))) << r.fields.at("Count");
        int n = 0;
        ASSERT_TRUE(update(nullptr, r.hex("AAD"), &n));
        ASSERT_TRUE(update(ct.data(), pt, &n));
        EXPECT_EQ(n, int(pt.size()));
        // GCM keeps no partial block, so final has nothing to write and accepts a null output. The
        // call is still needed, since it computes the tag that is read next.
        ASSERT_EQ(EVP_EncryptFinal_ex(ctx_.get(), nullptr, &n), 1);
        EXPECT_EQ(n, 0);
        ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, int(tag.size()), got.data()), 1);
        got.resize(tag.size());
        EXPECT_EQ(to_hex(ct), to_hex(r.hex("CT")));
        EXPECT_EQ(to_hex(got), to_hex(tag)) << r.fields.at("Count");
    }
}

TEST_F(LegacyGcm, NistDecryptVectorsIncludingForgeries)
{
    CRVN_REQUIRE_VECTORS();
    auto records = read_rsp(vectors_dir() + "/nist/gcm/gcmDecrypt128.rsp");
    ASSERT_FALSE(records.empty());
    size_t rejected = 0;
    for (const rsp_record &r : records) {
        bytes ct = r.hex("CT"), tag = r.hex("Tag"), pt(ct.size());
        ASSERT_TRUE(start(0, r.hex("Key"), r.hex("IV")));
        int n = 0;
        ASSERT_TRUE(update(nullptr, r.hex("AAD"), &n));
        ASSERT_TRUE(update(pt.data(), ct, &n));
        // The expected tag has to be in the context before final, which does the comparison. The
        // updates above have already written plaintext by then, so only the result of final tells
        // whether that plaintext is genuine.
        ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_SET_TAG, int(tag.size()), tag.data()), 1);
        int ok = EVP_DecryptFinal_ex(ctx_.get(), nullptr, &n);
        if (r.has("FAIL")) {
            EXPECT_EQ(ok, 0) << r.fields.at("Count");
            rejected++;
        } else {
            EXPECT_EQ(ok, 1) << r.fields.at("Count");
            EXPECT_EQ(to_hex(pt), to_hex(r.hex("PT")));
        }
    }
    // Guards against a vector file without FAIL records, with which the rejection branch would
    // pass without having run.
    EXPECT_GT(rejected, 0u);
}

TEST_F(LegacyGcm, TagControlsCheckDirectionAndLength)
{
    bytes key(16, 1), iv(12, 2), tag(16);
    ASSERT_TRUE(start(1, key, iv));
    int iv_len = 0;
    EXPECT_EQ(EVP_CIPHER_CTX_iv_length(ctx_.get()), 12);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GET_IVLEN, 0, &iv_len), 1);
    EXPECT_EQ(iv_len, 12);
    /* No tag before the message ends, and none can be set when encrypting. */
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag.data()), 0);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_SET_TAG, 16, tag.data()), 0);
    int n = 0;
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx_.get(), nullptr, &n), 1);
    // A GCM tag is one 16-byte block, so 17 is refused even after final, when the same request for
    // 16 succeeds.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, 17, tag.data()), 0);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, 16, tag.data()), 1);
    /* 9 with a negative length is refused by the method. */
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_SET_IVLEN, -1, nullptr), 0);

    /* A copy keeps its own GCM state. */
    ASSERT_TRUE(start(1, key, iv));
    cipher_ctx_ptr dup(EVP_CIPHER_CTX_new());
    // The copy is taken after key and IV are set but before final. Both contexts must then finish
    // on their own and reach the same tag.
    ASSERT_EQ(EVP_CIPHER_CTX_copy(dup.get(), ctx_.get()), 1);
    bytes t1(16), t2(16);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx_.get(), nullptr, &n), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(dup.get(), nullptr, &n), 1);
    EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, 16, t1.data());
    EVP_CIPHER_CTX_ctrl(dup.get(), EVP_CTRL_AEAD_GET_TAG, 16, t2.data());
    EXPECT_EQ(t1, t2);
}

/* One TLS 1.2 record: 13 bytes of header as AAD, explicit IV, data, tag. */
TEST_F(LegacyGcm, TlsRecordRoundTrip)
{
    const bytes key(16, 0x42), fixed = from_hex("01020304");
    const char payload[] = "twenty bytes of text";
    const int plen = 20;
    // Eight bytes of sequence number (1), the type 23, the version 3,3 and a two-byte length. When
    // encrypting, that length covers the explicit IV and the data, 8 + 20 = 28, but not the tag.
    unsigned char aad[EVP_AEAD_TLS1_AAD_LEN] = {0, 0, 0, 0, 0, 0, 0, 1, 23, 3, 3, 0, plen + 8};

    cipher_ctx_ptr enc(EVP_CIPHER_CTX_new()), dec(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(enc.get(), EVP_aes_128_gcm(), nullptr, key.data(), nullptr), 1);
    auto *fixed_part = const_cast<unsigned char *>(fixed.data());
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(enc.get(), EVP_CTRL_AEAD_SET_IV_FIXED, 4, fixed_part), 1);
    /* The answer is the tag length the record must make room for. */
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(enc.get(), EVP_CTRL_AEAD_TLS1_AAD, EVP_AEAD_TLS1_AAD_LEN, aad), 16);
    // The record is 8 bytes of explicit IV, 20 of data and 16 of tag, 44 in all. The payload goes
    // in at offset 8 because encryption works in place, fills both ends itself and returns the
    // full 44.
    unsigned char rec[8 + plen + 16];
    std::memcpy(rec + 8, payload, plen);
    ASSERT_EQ(EVP_Cipher(enc.get(), rec, rec, sizeof rec), int(sizeof rec));

    ASSERT_EQ(EVP_DecryptInit_ex(dec.get(), EVP_aes_128_gcm(), nullptr, key.data(), nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(dec.get(), EVP_CTRL_AEAD_SET_IV_FIXED, 4, fixed_part), 1);
    // The received length includes the tag, 8 + 20 + 16 = 44, so decryption starts from a
    // different header than encryption did.
    unsigned char daad[EVP_AEAD_TLS1_AAD_LEN] = {0, 0, 0, 0, 0, 0, 0, 1, 23, 3, 3, 0, plen + 24};
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(dec.get(), EVP_CTRL_AEAD_TLS1_AAD, EVP_AEAD_TLS1_AAD_LEN, daad), 16);
    // Decryption also works in place. Running it on a copy keeps rec encrypted for the forgery
    // check further down.
    unsigned char copy[sizeof rec];
    std::memcpy(copy, rec, sizeof rec);
    // Decryption returns only the data length, 20, and leaves the plaintext at offset 8, behind
    // the explicit IV.
    ASSERT_EQ(EVP_Cipher(dec.get(), copy, copy, sizeof copy), plen);
    EXPECT_EQ(std::memcmp(copy + 8, payload, plen), 0);

    /* A flipped tag bit fails and leaves no plaintext behind. */
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(dec.get(), EVP_CTRL_AEAD_TLS1_AAD, EVP_AEAD_TLS1_AAD_LEN, daad), 16);
    rec[sizeof rec - 1] ^= 1;
    ASSERT_EQ(EVP_Cipher(dec.get(), rec, rec, sizeof rec), -1);
    for (int i = 0; i < plen; i++)
        EXPECT_EQ(rec[8 + i], 0);
    /* A record header too short for the explicit IV is refused. */
    daad[12] = 7;
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(dec.get(), EVP_CTRL_AEAD_TLS1_AAD, EVP_AEAD_TLS1_AAD_LEN, daad), 0);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(dec.get(), EVP_CTRL_GCM_SET_IV_INV, 13, rec), 0);
}

TEST(LegacyGcmDirect, AnEngineCanCallTheFunctionsItself)
{
    /* What an engine wrapping the method does: its own context state. */
    const EVP_CIPHER *gcm = EVP_aes_128_gcm();
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes state(size_t(EVP_CIPHER_impl_ctx_size(gcm)));
    // The vector owns this memory and the context only borrows it, so the pointer is taken out
    // again at the end of the test.
    EVP_CIPHER_CTX_set_cipher_data(ctx.get(), state.data());
    const bytes key(16, 0), iv(12, 0);
    ASSERT_EQ(EVP_CIPHER_meth_get_ctrl(gcm)(ctx.get(), EVP_CTRL_INIT, 0, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_meth_get_init(gcm)(ctx.get(), key.data(), iv.data(), 1), 1);
    /* Without a flag the context counts as decrypting: make it encrypt. */
    EVP_CIPHER_CTX *raw = ctx.get();
    raw->encrypting = 1;
    unsigned char zero[16] = {}, out[16];
    ASSERT_EQ(EVP_CIPHER_meth_get_do_cipher(gcm)(raw, out, zero, 16), 16);
    // Null input and output stand for the final step when the function is called directly. It
    // yields 0 bytes and makes the tag available to the control below.
    ASSERT_EQ(EVP_CIPHER_meth_get_do_cipher(gcm)(raw, nullptr, nullptr, 0), 0);
    unsigned char tag[16];
    ASSERT_EQ(EVP_CIPHER_meth_get_ctrl(gcm)(raw, EVP_CTRL_AEAD_GET_TAG, 16, tag), 1);
    /* Test case 2 of the GCM submission to NIST (zero key and IV). */
    EXPECT_EQ(to_hex(out, 16), "0388dace60b6a392f328c2b971b2fe78");
    EXPECT_EQ(to_hex(tag, 16), "ab6e47d42cec13bdf53a67b21257bddf");
    EXPECT_EQ(EVP_CIPHER_meth_get_cleanup(gcm)(raw), 1);
    // state is destroyed before ctx, being declared after it, so a pointer left here would dangle
    // when the context is freed.
    EVP_CIPHER_CTX_set_cipher_data(raw, nullptr);
}

}  // namespace
