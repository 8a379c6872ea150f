/* AES through the cipher operation layer and the default provider. */
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "crypto/cipher_testutil.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Each deleter lets a unique_ptr give up its reference on any exit from a scope, so an ASSERT that
// returns early from a test still frees what it holds.
struct cipher_deleter {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};
struct ctx_deleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using cipher_ptr = std::unique_ptr<EVP_CIPHER, cipher_deleter>;
using ctx_ptr = std::unique_ptr<EVP_CIPHER_CTX, ctx_deleter>;

// An unknown name gives a null pointer rather than a test failure, so callers check the result; a
// fetch that is meant to fail is followed by draining the error queue.
cipher_ptr fetch(const std::string &name) { return cipher_ptr(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr)); }

// Library and reason have to match on the same queue entry, since reason numbers are assigned per
// library and may repeat between them. The whole list is searched because one failure can queue
// several errors.
bool has_reason(const std::vector<unsigned long> &errs, int lib, int reason)
{
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == lib && ERR_GET_REASON(e) == reason)
            return true;
    return false;
}

/* Runs a whole message through an initialised context in chunks of the
 * given sizes (cycled); false on any failure. */
bool run_chunks(EVP_CIPHER_CTX *ctx, const bytes &in, bytes &out, const std::vector<size_t> &chunks)
{
    // Output can be longer than input: a padded CBC message grows by 1 to 16 bytes and a key wrap
    // by 8, so 32 spare bytes cover both. The assign wipes whatever out held, so in and out must
    // be different vectors.
    out.assign(in.size() + 32, 0);
    size_t pos = 0, produced = 0, i = 0;
    // An empty message makes no update call at all and goes straight to the final call.
    while (pos < in.size()) {
        // The index wraps round the list and the last chunk is cut to what is left: 64 bytes with
        // {7, 13} go in as 7, 13, 7, 13, 7, 13, 4. The list must not be empty, because of the
        // modulo, and its sizes must be positive for the loop to advance.
        size_t n = std::min(chunks[i++ % chunks.size()], in.size() - pos);
        int outl = 0;
        if (!EVP_CipherUpdate(ctx, out.data() + produced, &outl, in.data() + pos, int(n)))
            return false;
        pos += n;
        // The output position moves by what the cipher reported, not by n: a block mode may return
        // nothing for a short chunk and a whole block for a later one.
        produced += size_t(outl);
    }
    int outl = 0;
    // The final call appends after the bytes already produced: the padded last block when
    // encrypting, or the unpadded remainder when decrypting. When it fails, out keeps its
    // oversized length and partial content, so callers must not read it after false.
    if (!EVP_CipherFinal_ex(ctx, out.data() + produced, &outl))
        return false;
    // Drops the spare room, so that callers compare exactly the bytes produced.
    out.resize(produced + size_t(outl));
    return true;
}

// One-shot helper used by most tests: fetches by name, makes a fresh context, initialises it and
// hands it to run_chunks. Nothing checks the key or IV size against the cipher, so the caller must
// supply buffers of the length the name implies. False covers every stage from fetch to final; the
// error queue tells them apart. The default chunk exceeds any message here, which means a single
// update.
bool crypt(const std::string &name, bool enc, const bytes &key, const bytes &iv, const bytes &in, bytes &out,
           bool pad, const std::vector<size_t> &chunks = {1u << 30})
{
    cipher_ptr c = fetch(name);
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    if (c == nullptr || ctx == nullptr)
        return false;
    // An empty IV vector is turned into a null pointer, which is how the ECB and key wrap callers
    // say that they supply none.
    if (!EVP_CipherInit_ex2(ctx.get(), c.get(), key.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr))
        return false;
    // Padding is on by default, so only the off case needs a call. Tests of stream modes pass true
    // simply to leave the default alone.
    if (!pad && !EVP_CIPHER_CTX_set_padding(ctx.get(), 0))
        return false;
    return run_chunks(ctx.get(), in, out, chunks);
}

/* ---- known answers ------------------------------------------------------ */

struct mmt_case {
    const char *file; /* under nist/aes/mmt, without the key size */
    // Mode part of the algorithm name, joined after the key size: "CBC" with 128 bits becomes
    // AES-128-CBC. It also names the test instance.
    const char *cipher;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// mmt_case; without it a failing parameter would be printed as raw bytes.
void PrintTo(const mmt_case &c, std::ostream *os) { *os << c.cipher; }

class AesMmt : public ::testing::TestWithParam<mmt_case> {};

/* Every record of the CAVP multi-block files in both directions, in one
 * call and at odd split points. */
TEST_P(AesMmt, ThroughEvp)
{
    CRVN_REQUIRE_VECTORS();
    // One call, single bytes, and two mixes that keep straddling the 16-byte block edge, so both
    // the buffering of partial blocks and the feedback position get exercised.
    const std::vector<std::vector<size_t>> splits = {{1u << 30}, {1}, {7, 13}, {17, 3, 31}};
    for (int bits : {128, 192, 256}) {
        // For CBC at 128 bits this gives CBCMMT128.rsp and the cipher name AES-128-CBC.
        std::string path = crvn_test::vectors_dir() + "/nist/aes/mmt/" + GetParam().file + std::to_string(bits) + ".rsp";
        std::string name = "AES-" + std::to_string(bits) + "-" + GetParam().cipher;
        auto recs = crvn_test::read_rsp(path);
        // A file that parsed to few or no records would otherwise let the loop below pass without
        // testing anything.
        ASSERT_GE(recs.size(), 10u) << path;
        for (const auto &r : recs) {
            // The section decides the direction, and with it which of the two texts is input and
            // which is the expected output.
            bool enc = r.section == "ENCRYPT";
            // ECB records carry no IV; the empty vector then reaches the init as null.
            bytes key = r.hex("KEY"), iv = r.has("IV") ? r.hex("IV") : bytes();
            bytes pt = r.hex("PLAINTEXT"), ct = r.hex("CIPHERTEXT");
            for (const auto &s : splits) {
                bytes out;
                // Padding is off because the recorded ciphertexts have no padding block; with it
                // on, ECB and CBC encryption would yield 16 bytes too many.
                ASSERT_TRUE(crypt(name, enc, key, iv, enc ? pt : ct, out, false, s)) << name;
                EXPECT_EQ(to_hex(out), to_hex(enc ? ct : pt)) << name << " COUNT " << r.fields.at("COUNT");
            }
        }
    }
}

// The last argument turns the mode into the instance name. GoogleTest requires such names to be
// unique and made of letters, digits and underscores, so a mode name containing a hyphen could not
// be used as it stands.
INSTANTIATE_TEST_SUITE_P(Modes, AesMmt,
                         ::testing::Values(mmt_case{"ECBMMT", "ECB"}, mmt_case{"CBCMMT", "CBC"},
                                           mmt_case{"OFBMMT", "OFB"}, mmt_case{"CFB128MMT", "CFB"},
                                           mmt_case{"CFB8MMT", "CFB8"}),
                         [](const auto &info) { return std::string(info.param.cipher); });

// Four 16-byte blocks, shared by the three key sizes of the CTR test.
const char *const sp800_38a_pt = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

struct ctr_case {
    // The ciphertext stays as hex text and is compared directly with to_hex output, so it must be
    // written in the same lower case.
    const char *cipher, *key, *ct;
};

/* SP 800-38A F.5: CTR with the counter block f0f1...feff. */
TEST(AesCtr, Sp800_38a)
{
    const ctr_case cases[] = {
        {"AES-128-CTR", "2b7e151628aed2a6abf7158809cf4f3c",
         "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
         "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
        {"AES-192-CTR", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
         "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
        {"AES-256-CTR", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
         "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    };
    // The counter block ends in ff, so the step to the second block already carries: ...fdfeff
    // becomes ...fdff00. A counter that incremented only its last byte would fail from byte 16 on.
    const bytes iv = from_hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"), pt = from_hex(sp800_38a_pt);
    // The pair {5, 11} meets the block edge after every second update, while {15, 17} leaves one
    // keystream byte over and then uses it together with a whole block.
    for (const auto &c : cases)
        for (const auto &split : std::vector<std::vector<size_t>>{{64}, {1}, {5, 11}, {15, 17}}) {
            bytes out;
            ASSERT_TRUE(crypt(c.cipher, true, from_hex(c.key), iv, pt, out, true, split)) << c.cipher;
            EXPECT_EQ(to_hex(out), c.ct) << c.cipher;
            ASSERT_TRUE(crypt(c.cipher, false, from_hex(c.key), iv, from_hex(c.ct), out, true, split));
            EXPECT_EQ(to_hex(out), sp800_38a_pt) << c.cipher;
        }
}

/* SP 800-38A F.3.1: the first 16 bits of CFB1-AES128. */
TEST(AesCfb1, Sp800_38a)
{
    const bytes key = from_hex("2b7e151628aed2a6abf7158809cf4f3c"), iv = from_hex("000102030405060708090a0b0c0d0e0f");
    bytes out;
    // Lengths are given in bytes even though the mode feeds back single bits: two bytes are the 16
    // bits of the example. The one-byte chunks check that the shift register survives between
    // updates, and the decryption below takes both bytes at once.
    ASSERT_TRUE(crypt("AES-128-CFB1", true, key, iv, from_hex("6bc1"), out, true, {1}));
    EXPECT_EQ(to_hex(out), "68b3");
    ASSERT_TRUE(crypt("AES-128-CFB1", false, key, iv, from_hex("68b3"), out, true));
    EXPECT_EQ(to_hex(out), "6bc1");
}

/* Every test of the file through EVP decryption with padding: valid ones
 * give the message back (and encrypt to the ciphertext), invalid ones fail
 * at final with "bad decrypt" or a wrong final block length. */
TEST(AesCbcPad, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/aes_cbc_pkcs5_test.json");
    ASSERT_EQ(doc.kind, crvn_test::json::obj_v);
    size_t valid = 0, invalid = 0;
    // An ASSERT inside this callback returns from the callback alone, so a failing record is
    // reported without leaving the enclosing test function.
    crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        const bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str);
        const bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        // The key length picks the cipher, for example 16 bytes times 8 for AES-128-CBC.
        const std::string name = "AES-" + std::to_string(key.size() * 8) + "-CBC";
        bytes out;
        // A chunk one byte longer than the ciphertext puts all of it in one update.
        bool ok = crypt(name, false, key, iv, ct, out, true, {ct.size() + 1});
        if (t["result"].str == "invalid") {
            EXPECT_FALSE(ok) << "tcId " << t["tcId"].as_int();
            // Draining here also keeps this record's errors from being mistaken for those of a
            // later one.
            auto errs = crvn_test::drain_errors();
            // Which reason appears depends on the input: a ciphertext that is not a whole number
            // of blocks fails on its length, before there is any padding to look at.
            EXPECT_TRUE(has_reason(errs, ERR_LIB_PROV, PROV_R_BAD_DECRYPT) ||
                        has_reason(errs, ERR_LIB_PROV, PROV_R_WRONG_FINAL_BLOCK_LENGTH))
                << "tcId " << t["tcId"].as_int();
            ++invalid;
            return;
        }
        ASSERT_TRUE(ok) << "tcId " << t["tcId"].as_int();
        EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << t["tcId"].as_int();
        // After the first 3 bytes the 16-byte chunks no longer line up with the blocks, so input
        // has to be held over from one update to the next.
        ASSERT_TRUE(crypt(name, true, key, iv, msg, out, true, {3, 16}));
        EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << t["tcId"].as_int();
        ++valid;
    });
    // The minimum counts make sure that both branches above really ran, which a wrong path through
    // the file or a changed result label would otherwise hide.
    EXPECT_GE(valid, 50u);
    EXPECT_GE(invalid, 50u);
}

/* ---- padding ------------------------------------------------------------ */

class AesCbcPadding : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use cipher and
    // ctx without checking them.
    void SetUp() override
    {
        cipher.reset(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
        ctx.reset(EVP_CIPHER_CTX_new());
        ASSERT_NE(cipher, nullptr);
        ASSERT_NE(ctx, nullptr);
    }
    // Passes the cipher, key and IV every time, so one context can be restarted from the beginning
    // of a message, in either direction. The padding setting is not touched and carries over from
    // an earlier call.
    bool init(bool enc) { return EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, key, iv, enc); }

    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char iv[16] = {};
    cipher_ptr cipher;
    ctx_ptr ctx;
    unsigned char out[64] = {};
    // Starts at a value that no successful call reports, so a call that forgot to set it would
    // show in the length checks.
    int outl = -1;
};

TEST_F(AesCbcPadding, EmptyMessageIsOneBlockOfPadding)
{
    // No update follows, so the whole output comes from the final call. PKCS#7 padding always adds
    // at least one byte, and for a length of 0 that is a full block of sixteen 0x10 bytes.
    ASSERT_TRUE(init(true));
    ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), out, &outl));
    ASSERT_EQ(outl, 16);
    bytes pt;
    // Decrypting with padding off leaves the padding bytes in the result where they can be
    // compared.
    ASSERT_TRUE(crypt("AES-128-CBC", false, bytes(key, key + 16), bytes(iv, iv + 16), bytes(out, out + 16), pt,
                      false));
    EXPECT_EQ(pt, bytes(16, 0x10));
}

TEST_F(AesCbcPadding, DecryptHoldsBackTheLastBlock)
{
    unsigned char ct[32];
    const unsigned char msg[20] = {0x42};
    int n = 0, m = 0;
    ASSERT_TRUE(init(true));
    // The 20 bytes give one block now and keep 4 back; the final call fills those up with twelve
    // 0x0c bytes, for 32 in total.
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), ct, &n, msg, 20));
    ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), ct + n, &m));
    ASSERT_EQ(n + m, 32);
    ASSERT_TRUE(init(false));
    // Both blocks go in but only 16 bytes may come out: the decryptor cannot know whether the
    // second block is the last, and if it is, its padding must not be released. The final call
    // then strips 12 bytes and returns the remaining 4.
    ASSERT_TRUE(EVP_DecryptUpdate(ctx.get(), out, &outl, ct, 32));
    EXPECT_EQ(outl, 16);
    ASSERT_TRUE(EVP_DecryptFinal_ex(ctx.get(), out + 16, &m));
    EXPECT_EQ(m, 4);
    EXPECT_EQ(to_hex(out, 20), to_hex(msg, 20));
}

TEST_F(AesCbcPadding, PartialFinalWithoutPaddingFails)
{
    for (bool enc : {true, false}) {
        // A fresh init discards the failed message of the previous pass and sets the new
        // direction.
        ASSERT_TRUE(init(enc));
        ASSERT_TRUE(EVP_CIPHER_CTX_set_padding(ctx.get(), 0));
        unsigned char in[17] = {};
        // Of 17 bytes, one block is processed and one byte stays behind. With padding off nothing
        // can complete that block, so the final call has to fail instead of dropping the byte
        // silently. Decryption holds no whole block back in this setting, hence 16 bytes out both
        // ways.
        ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), out, &outl, in, 17));
        EXPECT_EQ(outl, 16);
        EXPECT_FALSE(EVP_CipherFinal_ex(ctx.get(), out + 16, &outl));
        EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_PROV, PROV_R_WRONG_FINAL_BLOCK_LENGTH));
    }
}

TEST_F(AesCbcPadding, NoPaddingSurvivesReinitAndWholeBlocksFinishEmpty)
{
    ASSERT_TRUE(init(true));
    ASSERT_TRUE(EVP_CIPHER_CTX_set_padding(ctx.get(), 0));
    ASSERT_TRUE(init(true)); /* a cipher given again resets, keeping the flags */
    unsigned char in[32] = {};
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), out, &outl, in, 32));
    EXPECT_EQ(outl, 32);
    // If the second init had switched padding back on, this call would write a block of 16 padding
    // bytes instead of none.
    ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), out + 32, &outl));
    EXPECT_EQ(outl, 0);
}

/* A last byte of 0, one above the block, and one padding byte off by one
 * are all refused; the padding length is bounded by the block. */
TEST_F(AesCbcPadding, BadPaddingIsBadDecrypt)
{
    // Each entry is the plaintext of a final block. With a block of 16 the lengths 0x00, 0x11 (17)
    // and 0xff (255) are out of range; the third claims 4 bytes of padding but ends in 05 04 04
    // 04.
    const std::vector<bytes> last_blocks = {
        bytes(16, 0x00),
        bytes(16, 0x11),
        [] { bytes b(16, 0x04); b[12] = 0x05; return b; }(),
        bytes(16, 0xff),
    };
    for (const auto &plain : last_blocks) {
        bytes ct;
        // Encrypting with padding off puts the chosen bytes into the block unchanged, so the
        // padded decryption below sees exactly that block as its last one.
        ASSERT_TRUE(crypt("AES-128-CBC", true, bytes(key, key + 16), bytes(iv, iv + 16), plain, ct, false));
        bytes pt;
        EXPECT_FALSE(crypt("AES-128-CBC", false, bytes(key, key + 16), bytes(iv, iv + 16), ct, pt, true));
        EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_PROV, PROV_R_BAD_DECRYPT)) << to_hex(plain);
    }
}

/* ---- the context -------------------------------------------------------- */

TEST(EvpCipher, ConstantsAndNames)
{
    // The short name is an alias; the checks below show that it resolves to the CBC cipher.
    cipher_ptr c = fetch("AES128");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(EVP_CIPHER_is_a(c.get(), "AES-128-CBC"));
    EXPECT_EQ(EVP_CIPHER_block_size(c.get()), 16);
    EXPECT_EQ(EVP_CIPHER_key_length(c.get()), 16);
    EXPECT_EQ(EVP_CIPHER_iv_length(c.get()), 16);
    EXPECT_EQ(EVP_CIPHER_mode(c.get()), unsigned(EVP_CIPH_CBC_MODE));
    EXPECT_NE(EVP_CIPHER_flags(c.get()) & EVP_CIPH_FLAG_CUSTOM_CIPHER, 0u);
    cipher_ptr ctr = fetch("AES-256-CTR");
    ASSERT_NE(ctr, nullptr);
    // CTR works as a stream cipher, so it reports a block size of 1 although AES itself works on
    // 16 bytes.
    EXPECT_EQ(EVP_CIPHER_block_size(ctr.get()), 1);
    EXPECT_EQ(EVP_CIPHER_key_length(ctr.get()), 32);
    EXPECT_EQ(fetch("AES-512-CBC"), nullptr);
    // The fetch above is meant to fail, and any errors it queued must not leak into later checks.
    crvn_test::drain_errors();
    // The extra reference is dropped again by the explicit free, which leaves the one owned by c
    // for its deleter. Without the up_ref that free would release the cipher twice.
    ASSERT_TRUE(EVP_CIPHER_up_ref(c.get()));
    EVP_CIPHER_free(c.get());
}

TEST(EvpCipher, WrongDirectionAndNoCipher)
{
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    unsigned char out[32];
    // A nonzero start value shows that the failing update resets the length to 0, so a caller who
    // ignores the result does not count stale bytes.
    int outl = 5;
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), out, &outl, out, 1));
    EXPECT_EQ(outl, 0);
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_EVP, EVP_R_NO_CIPHER_SET));
    // A null cipher means keeping the one already set, which a new context does not have.
    EXPECT_FALSE(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, 1));
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_EVP, EVP_R_NO_CIPHER_SET));
    cipher_ptr c = fetch("AES-128-ECB");
    const unsigned char key[16] = {};
    ASSERT_TRUE(EVP_DecryptInit_ex2(ctx.get(), c.get(), key, nullptr, nullptr));
    // The update function named for one direction refuses a context initialised for the other,
    // rather than quietly decrypting.
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), out, &outl, out, 16));
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_EVP, EVP_R_INVALID_OPERATION));
    /* enc -1 keeps decrypting */
    ASSERT_TRUE(EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key, nullptr, -1));
    EXPECT_EQ(EVP_CIPHER_CTX_encrypting(ctx.get()), 0);
    // The missing length pointer is reported even though the direction is wrong here as well.
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), out, nullptr, out, 16));
    // The constant goes through ERR_GET_REASON just as has_reason treats the queued codes, so both
    // sides are compared in the same form.
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_EVP, ERR_GET_REASON(ERR_R_PASSED_NULL_PARAMETER)));
}

TEST(EvpCipher, KeyAndIvLengths)
{
    cipher_ptr c = fetch("AES-192-CBC");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    // No key or IV is needed to ask for lengths; the cipher alone determines them.
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(EVP_CIPHER_CTX_key_length(ctx.get()), 24);
    EXPECT_EQ(EVP_CIPHER_CTX_iv_length(ctx.get()), 16);
    // Setting the length it already has is accepted, which lets generic callers set it without a
    // special case.
    EXPECT_TRUE(EVP_CIPHER_CTX_set_key_length(ctx.get(), 24));
    /* AES has no variable key length: refused quietly */
    EXPECT_FALSE(EVP_CIPHER_CTX_set_key_length(ctx.get(), 16));
    EXPECT_TRUE(crvn_test::drain_errors().empty());
    EXPECT_EQ(EVP_CIPHER_CTX_key_length(ctx.get()), 24);
    /* A forced key length reaches the implementation and is refused there. */
    size_t bad = 17;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t("keylen", &bad), CRVN_PARAM_construct_end()};
    EXPECT_FALSE(EVP_CIPHER_CTX_set_params(ctx.get(), p));
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH));
    int ivlen = 0;
    // The older control interface has to report the same IV length as the accessor above.
    EXPECT_TRUE(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GET_IVLEN, 0, &ivlen));
    EXPECT_EQ(ivlen, 16);
}

/* A copy taken mid-message finishes the message exactly as the original;
 * after reset the copy no longer holds a method. */
TEST(EvpCipher, CopyMidStreamAndReset)
{
    // CBC tests that a buffered partial block is copied, the other three that the position inside
    // a keystream or feedback block is.
    for (const char *name : {"AES-128-CBC", "AES-128-CTR", "AES-256-CFB", "AES-192-OFB"}) {
        cipher_ptr c = fetch(name);
        ctx_ptr a(EVP_CIPHER_CTX_new()), b(EVP_CIPHER_CTX_new());
        // Sized for AES-256; the ciphers with shorter keys use only the leading bytes.
        unsigned char key[32] = {9}, iv[16] = {7};
        unsigned char msg[77], o1[128], o2[128];
        for (size_t i = 0; i < sizeof msg; i++)
            msg[i] = (unsigned char)(i * 31);
        ASSERT_TRUE(EVP_EncryptInit_ex2(a.get(), c.get(), key, iv, nullptr));
        int n1 = 0, n2 = 0, f1 = 0, f2 = 0;
        // 21 bytes are one block plus 5, so the copy is taken with a block unfinished. For CBC n1
        // is 16 with 5 bytes pending; for the stream modes it is 21.
        ASSERT_TRUE(EVP_EncryptUpdate(a.get(), o1, &n1, msg, 21));
        ASSERT_TRUE(EVP_CIPHER_CTX_copy(b.get(), a.get()));
        // The copy carries the cipher state but not the output, so the bytes already written are
        // put in front by hand to make the two results comparable as a whole.
        std::memcpy(o2, o1, size_t(n1));
        n2 = n1;
        int t1 = 0, t2 = 0;
        ASSERT_TRUE(EVP_EncryptUpdate(a.get(), o1 + n1, &t1, msg + 21, 56));
        // The copy goes on after the original has already advanced, so state shared between the
        // two would change this output. For CBC, 5 pending plus 56 new bytes give 48 here and 16
        // at final, 80 in all; the stream modes end at 77.
        ASSERT_TRUE(EVP_EncryptUpdate(b.get(), o2 + n2, &t2, msg + 21, 56));
        ASSERT_TRUE(EVP_EncryptFinal_ex(a.get(), o1 + n1 + t1, &f1));
        ASSERT_TRUE(EVP_EncryptFinal_ex(b.get(), o2 + n2 + t2, &f2));
        ASSERT_EQ(n1 + t1 + f1, n2 + t2 + f2) << name;
        EXPECT_EQ(to_hex(o1, size_t(n1 + t1 + f1)), to_hex(o2, size_t(n2 + t2 + f2))) << name;
        ASSERT_TRUE(EVP_CIPHER_CTX_reset(b.get()));
        EXPECT_EQ(EVP_CIPHER_CTX_cipher(b.get()), nullptr);
        // The reset context is the source here: with no cipher there is nothing to copy, and the
        // call fails instead of clearing the destination.
        EXPECT_FALSE(EVP_CIPHER_CTX_copy(a.get(), b.get()));
        EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_EVP, EVP_R_INPUT_NOT_INITIALIZED));
    }
}

TEST(EvpCipher, IvParameters)
{
    cipher_ptr c = fetch("AES-128-CBC");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    unsigned char key[16] = {}, iv[16], got[16], upd[16];
    for (int i = 0; i < 16; i++)
        iv[i] = (unsigned char)i;
    ASSERT_TRUE(EVP_EncryptInit_ex2(ctx.get(), c.get(), key, iv, nullptr));
    unsigned char out[32];
    int outl = 0;
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), out, &outl, key, 16));
    // The original IV stays as it was passed in, while the updated one moves with the data.
    ASSERT_TRUE(EVP_CIPHER_CTX_get_original_iv(ctx.get(), got, 16));
    EXPECT_EQ(to_hex(got, 16), to_hex(iv, 16));
    ASSERT_TRUE(EVP_CIPHER_CTX_get_updated_iv(ctx.get(), upd, 16));
    EXPECT_EQ(to_hex(upd, 16), to_hex(out, 16)); /* CBC chains on the last ciphertext block */
    /* The IV length is a constant of AES-CBC: a request to change it is
     * not taken. */
    size_t ivlen = 8;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t("ivlen", &ivlen), CRVN_PARAM_construct_end()};
    EXPECT_TRUE(EVP_CIPHER_CTX_set_params(ctx.get(), p)); /* not settable: ignored */
    EXPECT_EQ(EVP_CIPHER_CTX_iv_length(ctx.get()), 16);
}

/* Every kernel the processor can run gives the same CTR and CBC output. */
TEST(EvpCipher, KernelPathsAgree)
{
    // A fixed seed keeps the key, IV and message the same from run to run, so a failure can be
    // reproduced.
    std::mt19937 rng(6);
    const bytes key = crvn_test::random_bytes(rng, 32), iv = crvn_test::random_bytes(rng, 16);
    // 1000 bytes are 62 blocks and 8 bytes: long enough for code that handles several blocks at a
    // time and still with a tail. The padded modes produce 1008 bytes.
    const bytes msg = crvn_test::random_bytes(rng, 1000);
    std::map<std::string, bytes> first;
    for (const auto &path : crvn_test::kernel_paths()) {
        // Has to stay alive over the crypt calls below, because they create, key and run their
        // contexts inside it.
        crvn_test::cap_scope scope(path.w);
        for (const char *name : {"AES-256-CTR", "AES-256-CBC", "AES-256-ECB", "AES-256-CFB8"}) {
            bytes out, back;
            // Chunks of 333 and 1 give long runs that begin and end off a block edge.
            ASSERT_TRUE(crypt(name, true, key, iv, msg, out, true, {333, 1})) << path.name;
            ASSERT_TRUE(crypt(name, false, key, iv, out, back, true, {16, 5})) << path.name;
            EXPECT_EQ(back, msg) << path.name << " " << name;
            // The first path's output becomes the reference for that cipher. The round trip alone
            // would not notice a path that is wrong in the same way in both directions.
            if (first.count(name) == 0)
                first[name] = out;
            EXPECT_EQ(to_hex(out), to_hex(first[name])) << path.name << " " << name;
        }
    }
}

}  // namespace

namespace {

/* ---- XTS ---------------------------------------------------------------- */

/* Every test of the file for the published key sizes (AES-192-XTS is not
 * one), one data unit per update; the 8-byte IVs are the low half of the
 * tweak block. */
TEST(AesXts, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/aes_xts_test.json");
    ASSERT_EQ(doc.kind, crvn_test::json::obj_v);
    size_t checked = 0;
    crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        const bytes key = from_hex(t["key"].str), msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        // An XTS key is two AES keys side by side, so 32 bytes mean AES-128 and 64 mean AES-256;
        // this is also why the name below multiplies by 4 and not by 8. The 48-byte keys are
        // passed over and not counted.
        if (key.size() != 32 && key.size() != 64)
            return;
        bytes iv = from_hex(t["iv"].str);
        // Appends zero bytes, which leaves the given bytes at the front; a 16-byte IV is
        // unchanged.
        iv.resize(16, 0);
        const std::string name = "AES-" + std::to_string(key.size() * 4) + "-XTS";
        bytes out;
        // The default chunk matters here: each update is a data unit of its own that starts from
        // the tweak, so splitting a message would give a different ciphertext.
        ASSERT_TRUE(crypt(name, true, key, iv, msg, out, true)) << "tcId " << t["tcId"].as_int();
        EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << t["tcId"].as_int();
        ASSERT_TRUE(crypt(name, false, key, iv, ct, out, true)) << "tcId " << t["tcId"].as_int();
        EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << t["tcId"].as_int();
        ++checked;
    });
    EXPECT_GE(checked, 80u);
}

TEST(AesXts, DuplicatedKeysAndShortUnits)
{
    cipher_ptr c = fetch("AES-128-XTS");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(EVP_CIPHER_key_length(c.get()), 32);
    EXPECT_EQ(EVP_CIPHER_mode(c.get()), unsigned(EVP_CIPH_XTS_MODE));
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    unsigned char key[32] = {}, iv[16] = {}, buf[32] = {};
    // The same key is refused for encryption with its own reason but accepted for decryption, so
    // that data already encrypted under such a key can still be read.
    EXPECT_FALSE(EVP_EncryptInit_ex2(ctx.get(), c.get(), key, iv, nullptr));
    EXPECT_TRUE(has_reason(crvn_test::drain_errors(), ERR_LIB_PROV, PROV_R_XTS_DUPLICATED_KEYS));
    ASSERT_TRUE(EVP_DecryptInit_ex2(ctx.get(), c.get(), key, iv, nullptr));
    int outl = 0;
    // A unit needs at least one full block of 16 bytes, so 15 is refused. With 17, ciphertext
    // stealing covers the odd byte and the output is as long as the input.
    EXPECT_FALSE(EVP_DecryptUpdate(ctx.get(), buf, &outl, buf, 15));
    crvn_test::drain_errors();
    EXPECT_TRUE(EVP_DecryptUpdate(ctx.get(), buf, &outl, buf, 17));
    EXPECT_EQ(outl, 17);
}

}  // namespace

namespace {

/* ---- key wrap ----------------------------------------------------------- */

/* Every test of the file: valid and acceptable ones wrap to the given
 * ciphertext and unwrap back; for invalid ones the unwrap fails. */
TEST(AesWrap, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/aes_wrap_test.json");
    ASSERT_EQ(doc.kind, crvn_test::json::obj_v);
    size_t valid = 0, invalid = 0;
    crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        const bytes key = from_hex(t["key"].str), msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        const std::string name = "AES-" + std::to_string(key.size() * 8) + "-WRAP";
        bytes out;
        // The unwrap comes first because its outcome is needed by all the branches below. No IV is
        // passed, so the cipher's default applies, and the default chunk keeps the whole input in
        // one update.
        bool unwrapped = crypt(name, false, key, {}, ct, out, true);
        // Errors are discarded whether or not the unwrap worked, since this test judges by success
        // and output alone and not by the reason.
        crvn_test::drain_errors();
        if (t["result"].str == "invalid") {
            /* Without a ciphertext the fault is in the message to wrap; an
             * empty message yields nothing rather than a wrapped key. */
            if (ct.empty()) {
                // For an empty message run_chunks makes no update, so a successful return with no
                // output is accepted as well as a failure.
                bool wrapped = crypt(name, true, key, {}, msg, out, true);
                EXPECT_TRUE(!wrapped || (msg.empty() && out.empty())) << "tcId " << t["tcId"].as_int();
            } else
                EXPECT_FALSE(unwrapped) << "tcId " << t["tcId"].as_int();
            crvn_test::drain_errors();
            ++invalid;
            return;
        }
        /* An 8-byte key is "acceptable" either way; RFC 3394 wraps two
         * semiblocks at least. */
        if (t["result"].str == "acceptable" && !unwrapped)
            return;
        // A record marked valid whose unwrap failed gets this far and is reported here; only
        // acceptable ones may leave early.
        ASSERT_TRUE(unwrapped) << "tcId " << t["tcId"].as_int();
        EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << t["tcId"].as_int();
        ASSERT_TRUE(crypt(name, true, key, {}, msg, out, true)) << "tcId " << t["tcId"].as_int();
        EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << t["tcId"].as_int();
        ++valid;
    });
    EXPECT_GE(valid, 30u);
    EXPECT_GE(invalid, 30u);
}

/* RFC 3394 4.1 with the inverse form: its output differs from the forward
 * wrap and only the inverse unwrap takes it back. */
TEST(AesWrap, InverseFormAndSizeQuery)
{
    const bytes kek = from_hex("000102030405060708090a0b0c0d0e0f"), key = from_hex("00112233445566778899aabbccddeeff");
    bytes fwd, inv, back;
    // The three spellings used in this test also check that the aliases lead to the right cipher.
    ASSERT_TRUE(crypt("id-aes128-wrap", true, kek, {}, key, fwd, true));
    // The 16-byte key comes out as 24 bytes, since wrapping adds one 8-byte semiblock for the
    // integrity check.
    EXPECT_EQ(to_hex(fwd), "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5");
    ASSERT_TRUE(crypt("AES-128-WRAP-INV", true, kek, {}, key, inv, true));
    EXPECT_NE(inv, fwd);
    ASSERT_TRUE(crypt("AES128-WRAP-INV", false, kek, {}, inv, back, true));
    EXPECT_EQ(back, key);
    // The forward unwrap computes something else from this input, so the integrity check fails and
    // no key is returned.
    EXPECT_FALSE(crypt("AES-128-WRAP", false, kek, {}, inv, back, true));
    crvn_test::drain_errors();

    cipher_ptr c = fetch("AES-128-WRAP");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_EncryptInit_ex2(ctx.get(), c.get(), kek.data(), nullptr, nullptr));
    int outl = 0;
    // A null output buffer asks for the size only: 16 bytes of key plus 8 make 24. The length is
    // checked in this form too, so 12, which is not a multiple of 8, is refused below.
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, key.data(), int(key.size())));
    EXPECT_EQ(outl, 24);
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, key.data(), 12)); /* not whole semiblocks */
    crvn_test::drain_errors();
}

}  // namespace

namespace {

/* ---- ChaCha20 ----------------------------------------------------------- */

const char *const rfc8439_pt = "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
                               "the future, sunscreen would be it.";
// 114 bytes, so one full 64-byte keystream block and 50 bytes of a second, which makes the counter
// step part of the test.
const char *const rfc8439_ct = "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
                               "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
                               "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
                               "5af90bbf74a35be6b40b8eedf2785e42874d";

/* RFC 8439 2.4.2; the IV is the block counter 1 then the nonce. */
TEST(ChaCha20, Rfc8439AtOddSplits)
{
    bytes key(32);
    for (int i = 0; i < 32; i++)
        key[size_t(i)] = (unsigned char)i;
    // The first four bytes are the counter in little-endian order, so 01000000 is 1; the other
    // twelve are the nonce.
    const bytes iv = from_hex("01000000000000000000004a00000000");
    // The length comes from strlen, so the terminating zero is not encrypted.
    const bytes pt(rfc8439_pt, rfc8439_pt + std::strlen(rfc8439_pt));
    // With {63, 2} the second update takes the last byte of one keystream block and the first of
    // the next; with {64, 65} the first ends exactly on the edge.
    for (const auto &split : std::vector<std::vector<size_t>>{{1000}, {1}, {63, 2}, {64, 65}}) {
        bytes out;
        ASSERT_TRUE(crypt("ChaCha20", true, key, iv, pt, out, true, split));
        EXPECT_EQ(to_hex(out), rfc8439_ct);
        bytes back;
        ASSERT_TRUE(crypt("ChaCha20", false, key, iv, out, back, true, split));
        EXPECT_EQ(back, pt);
    }
}

/* Key first, IV later: the stream starts at the second init, and a new IV
 * restarts it. */
TEST(ChaCha20, KeyAndIvInSeparateInits)
{
    cipher_ptr c = fetch("ChaCha20");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(EVP_CIPHER_key_length(c.get()), 32);
    EXPECT_EQ(EVP_CIPHER_iv_length(c.get()), 16);
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes key(32);
    for (int i = 0; i < 32; i++)
        key[size_t(i)] = (unsigned char)i;
    const bytes iv = from_hex("01000000000000000000004a00000000");
    unsigned char out[16];
    int outl = 0;
    // With a key but no IV the context is not ready, and the update that follows has to fail
    // instead of running from an undefined counter.
    ASSERT_TRUE(EVP_EncryptInit_ex2(ctx.get(), c.get(), key.data(), nullptr, nullptr));
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), out, &outl, key.data(), 16));
    crvn_test::drain_errors();
    for (int round = 0; round < 2; round++) {
        // Null cipher and key keep those of the first init. The second round must give the same
        // bytes as the first; a stream that simply went on would give bytes 16 to 31 of the
        // keystream instead.
        ASSERT_TRUE(EVP_EncryptInit_ex2(ctx.get(), nullptr, nullptr, iv.data(), nullptr));
        ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), out, &outl, reinterpret_cast<const unsigned char *>(rfc8439_pt), 16));
        // 16 bytes of output are the first 32 hex digits of the published ciphertext.
        EXPECT_EQ(to_hex(out, 16), std::string(rfc8439_ct, 32));
    }
}

}  // namespace

namespace {

/* ---- Camellia ----------------------------------------------------------- */

/* RFC 3713 Appendix A, one block through ECB for each key size. */
TEST(Camellia, Rfc3713ThroughEvp)
{
    const struct {
        const char *cipher, *key, *ct;
    } cases[] = {
        {"CAMELLIA-128-ECB", "0123456789abcdeffedcba9876543210", "67673138549669730857065648eabe43"},
        {"CAMELLIA-192-ECB", "0123456789abcdeffedcba98765432100011223344556677",
         "b4993401b3e996f84ee5cee7d79b09b9"},
        {"CAMELLIA-256-ECB", "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
         "9acc237dff16d76c20ef7c919e3a7509"},
    };
    const bytes pt = from_hex("0123456789abcdeffedcba9876543210");
    for (const auto &c : cases) {
        bytes out, back;
        // The block arrives as 5 and 11 bytes, so nothing can come out before the second update.
        // With padding off the result is exactly one block.
        ASSERT_TRUE(crypt(c.cipher, true, from_hex(c.key), {}, pt, out, false, {5, 11}));
        EXPECT_EQ(to_hex(out), c.ct) << c.cipher;
        ASSERT_TRUE(crypt(c.cipher, false, from_hex(c.key), {}, out, back, false));
        EXPECT_EQ(back, pt) << c.cipher;
    }
}

/* Every test of the file through EVP with padding, as for AES. */
TEST(Camellia, WycheproofCbcPad)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/camellia_cbc_pkcs5_test.json");
    ASSERT_EQ(doc.kind, crvn_test::json::obj_v);
    size_t checked = 0;
    crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        const bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str);
        const bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        const std::string name = "CAMELLIA-" + std::to_string(key.size() * 8) + "-CBC";
        bytes out;
        // Steps of 7 bytes rarely meet a block edge, so decryption has to assemble its blocks from
        // several updates.
        bool ok = crypt(name, false, key, iv, ct, out, true, {7});
        crvn_test::drain_errors();
        // Only success or failure is checked here, not the reason as in the AES test; any result
        // other than invalid must decrypt and encrypt exactly.
        if (t["result"].str == "invalid") {
            EXPECT_FALSE(ok) << "tcId " << t["tcId"].as_int();
        } else {
            ASSERT_TRUE(ok) << "tcId " << t["tcId"].as_int();
            EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << t["tcId"].as_int();
            ASSERT_TRUE(crypt(name, true, key, iv, msg, out, true));
            EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << t["tcId"].as_int();
        }
        ++checked;
    });
    // Valid and invalid records count together, as a guard against a file that yields hardly any
    // tests.
    EXPECT_GE(checked, 100u);
}

/* The streaming modes round-trip at odd split points and agree with one
 * call, so the feedback position carries across updates. */
TEST(Camellia, StreamModesSplitAgree)
{
    std::mt19937 rng(3713);
    const bytes key = crvn_test::random_bytes(rng, 32), iv = crvn_test::random_bytes(rng, 16);
    // 201 bytes are 12 blocks and 9 bytes, so the message ends inside a block.
    const bytes msg = crvn_test::random_bytes(rng, 201);
    for (const char *name : {"CAMELLIA-256-OFB", "CAMELLIA-256-CFB", "CAMELLIA-256-CFB8", "CAMELLIA-256-CFB1",
                             "CAMELLIA-256-CTR"}) {
        bytes whole, split, back;
        ASSERT_TRUE(crypt(name, true, key, iv, msg, whole, true));
        // The first two chunks fill one block and the third runs a byte past the next, so the
        // starting offset shifts by one with each 33-byte round.
        ASSERT_TRUE(crypt(name, true, key, iv, msg, split, true, {1, 15, 17}));
        EXPECT_EQ(whole, split) << name;
        // A cipher that passed data through unchanged would satisfy both the split and the
        // round-trip checks; this one catches it.
        EXPECT_NE(whole, msg) << name;
        // Decryption uses other split points than encryption, as the two sides need not agree on
        // them.
        ASSERT_TRUE(crypt(name, false, key, iv, whole, back, true, {3, 29}));
        EXPECT_EQ(back, msg) << name;
    }
}

}  // namespace

namespace {

/* ---- ARIA --------------------------------------------------------------- */

/* RFC 5794 Appendix A, one block through ECB for each key size. */
TEST(Aria, Rfc5794ThroughEvp)
{
    const struct {
        const char *cipher, *key, *ct;
    } cases[] = {
        {"ARIA-128-ECB", "000102030405060708090a0b0c0d0e0f", "d718fbd6ab644c739da95f3be6451778"},
        {"ARIA-192-ECB", "000102030405060708090a0b0c0d0e0f1011121314151617", "26449c1805dbe7aa25a468ce263a9e79"},
        {"ARIA-256-ECB", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "f92bd7c79fb72e2f2b8f80c1972d24fc"},
    };
    const bytes pt = from_hex("00112233445566778899aabbccddeeff");
    for (const auto &c : cases) {
        bytes out, back;
        // The single block is fed as 9 and then 7 bytes.
        ASSERT_TRUE(crypt(c.cipher, true, from_hex(c.key), {}, pt, out, false, {9}));
        EXPECT_EQ(to_hex(out), c.ct) << c.cipher;
        ASSERT_TRUE(crypt(c.cipher, false, from_hex(c.key), {}, out, back, false));
        EXPECT_EQ(back, pt) << c.cipher;
    }
}

TEST(Aria, WycheproofCbcPad)
{
    CRVN_REQUIRE_VECTORS();
    const auto doc = crvn_test::read_json(crvn_test::vectors_dir() + "/wycheproof/aria_cbc_pkcs5_test.json");
    ASSERT_EQ(doc.kind, crvn_test::json::obj_v);
    size_t checked = 0;
    crvn_test::for_each_wycheproof(doc, [&](const crvn_test::json &, const crvn_test::json &t) {
        const bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str);
        const bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        const std::string name = "ARIA-" + std::to_string(key.size() * 8) + "-CBC";
        bytes out;
        // Chunks of 13 bytes keep the ciphertext out of step with the 16-byte blocks for most
        // updates.
        bool ok = crypt(name, false, key, iv, ct, out, true, {13});
        crvn_test::drain_errors();
        if (t["result"].str == "invalid") {
            EXPECT_FALSE(ok) << "tcId " << t["tcId"].as_int();
        } else {
            ASSERT_TRUE(ok) << "tcId " << t["tcId"].as_int();
            EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << t["tcId"].as_int();
            ASSERT_TRUE(crypt(name, true, key, iv, msg, out, true));
            EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << t["tcId"].as_int();
        }
        ++checked;
    });
    EXPECT_GE(checked, 100u);
}

TEST(Aria, StreamModesSplitAgree)
{
    std::mt19937 rng(5794);
    // 24 bytes match the ARIA-192 names below; the key length is not checked by crypt.
    const bytes key = crvn_test::random_bytes(rng, 24), iv = crvn_test::random_bytes(rng, 16);
    // 133 bytes are 8 blocks and 5 bytes, which leaves a partial block at the end.
    const bytes msg = crvn_test::random_bytes(rng, 133);
    for (const char *name : {"ARIA-192-OFB", "ARIA-192-CFB", "ARIA-192-CFB8", "ARIA-192-CFB1", "ARIA-192-CTR"}) {
        bytes whole, split, back;
        ASSERT_TRUE(crypt(name, true, key, iv, msg, whole, true));
        ASSERT_TRUE(crypt(name, true, key, iv, msg, split, true, {1, 15, 17}));
        EXPECT_EQ(whole, split) << name;
        EXPECT_NE(whole, msg) << name;
        ASSERT_TRUE(crypt(name, false, key, iv, whole, back, true, {3, 29}));
        EXPECT_EQ(back, msg) << name;
    }
}

}  // namespace

namespace {

/* ---- SM4 ---------------------------------------------------------------- */

/* The example of GB/T 32907 (also in RFC 8998's references) through ECB,
 * and the other modes round-trip at odd split points. */
TEST(Sm4, StandardExampleAndModes)
{
    const bytes key = from_hex("0123456789abcdeffedcba9876543210");
    bytes out, back;
    // The standard's example uses the same 16 bytes as key and plaintext, so key is passed twice.
    // Chunks of 3 reach the block in five updates of 3 bytes and one of 1.
    ASSERT_TRUE(crypt("SM4-ECB", true, key, {}, key, out, false, {3}));
    EXPECT_EQ(to_hex(out), "681edf34d206965e86b3e94f536e4246");
    std::mt19937 rng(32907);
    // 77 bytes are 4 blocks and 13 bytes, so no mode in the list ends on a block edge.
    const bytes iv = crvn_test::random_bytes(rng, 16), msg = crvn_test::random_bytes(rng, 77);
    for (const char *name : {"SM4", "SM4-CTR", "SM4-OFB128", "SM4-CFB"}) {
        bytes whole, split;
        ASSERT_TRUE(crypt(name, true, key, iv, msg, whole, true));
        ASSERT_TRUE(crypt(name, true, key, iv, msg, split, true, {1, 15, 17}));
        EXPECT_EQ(whole, split) << name;
        ASSERT_TRUE(crypt(name, false, key, iv, whole, back, true, {3, 29}));
        EXPECT_EQ(back, msg) << name;
    }
}

}  // namespace
