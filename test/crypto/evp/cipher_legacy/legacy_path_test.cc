/* The legacy path of the cipher layer: buffering, padding, overlap and the
 * context rules, run on EVP_aes_128_cbc as an engine's method. */
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "crypto/evp/cipher_legacy/cipher_legacy_util.h"

namespace {

using namespace crvn_test;

// Exercises what the EVP layer does around an engine's cipher method: choosing it over a provider,
// buffering partial blocks, adding and checking padding, and counting engine references. The CBC
// fixture pairs one engine with one context; init() sets key, IV, direction and padding, and run()
// then feeds a whole message and finishes it, so each run() needs a fresh init() before it. The
// LegacyMethod tests replace AES with a small XOR method whose flags and callbacks can be chosen
// freely. Constructing a fake_engine is enough for a later init with a null engine argument to
// find it.
const bytes kKey = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
const bytes kIv = from_hex("000102030405060708090a0b0c0d0e0f");

class LegacyCbc : public ::testing::Test {
  protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override
    {
        // Freeing the context gives back its engine reference, which the count on the next line
        // depends on.
        ctx_.reset();
        EXPECT_EQ(engine_.refs(), 0) << "an engine reference was not released";
        ERR_clear_error();
    }
    bool init(int enc, bool pad = true)
    {
        // Passing the method again on each call restarts the context with the fixed key and IV, so
        // a test can call init() several times on the same context. Padding is set afterwards, on
        // the initialised context.
        if (!EVP_CipherInit_ex(ctx_.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data(), enc))
            return false;
        return EVP_CIPHER_CTX_set_padding(ctx_.get(), pad ? 1 : 0) == 1;
    }
    /* Feeds the input in pieces of the given sizes (cycled), then final. */
    bool run(const bytes &in, bytes &out, const std::vector<size_t> &pieces = {1u << 20})
    {
        // The output can outgrow the input by up to one block of padding. The 32 spare bytes cover
        // that, and the vector is cut to the real length at the end.
        out.assign(in.size() + 32, 0);
        size_t pos = 0, made = 0;
        // An empty input skips the loop altogether, so only the final call produces output.
        for (size_t i = 0; pos < in.size(); i++) {
            // With pieces {7, 16, 1, 40} and 70 bytes of input the calls take 7, 16, 1, 40 and
            // then, back at the first size, the last 6.
            size_t n = std::min(pieces[i % pieces.size()], in.size() - pos);
            int outl = -1;
            if (!EVP_CipherUpdate(ctx_.get(), out.data() + made, &outl, in.data() + pos, int(n)))
                return false;
            pos += n;
            // An update may return fewer or more bytes than it was given, because partial blocks
            // wait in the context. Output is therefore placed by made and input by pos.
            made += size_t(outl);
        }
        int outl = -1;
        if (!EVP_CipherFinal_ex(ctx_.get(), out.data() + made, &outl))
            return false;
        out.resize(made + size_t(outl));
        return true;
    }
    /* Decrypts one block whose plaintext is `last` with padding on. */
    int decrypt_final_of(const bytes &last, int *outl)
    {
        bytes ct(16);
        int n = 0;
        // Encrypting with padding off puts the block through unchanged, so the caller decides
        // every byte that the padding check sees later.
        EXPECT_TRUE(init(1, false));
        EXPECT_TRUE(EVP_EncryptUpdate(ctx_.get(), ct.data(), &n, last.data(), 16));
        EXPECT_TRUE(init(0));
        bytes out(32);
        EXPECT_TRUE(EVP_DecryptUpdate(ctx_.get(), out.data(), &n, ct.data(), 16));
        // Nothing comes out yet: with padding on, a decrypt keeps back a block that could be the
        // last one. The padding is judged in the final call, whose result is returned.
        EXPECT_EQ(n, 0);
        return EVP_DecryptFinal_ex(ctx_.get(), out.data(), outl);
    }

    // Declared before the context so that it is registered first and destroyed last.
    fake_engine engine_{EVP_aes_128_cbc()};
    cipher_ctx_ptr ctx_{EVP_CIPHER_CTX_new()};
};

TEST_F(LegacyCbc, RunsOnTheLegacyMethodItself)
{
    ASSERT_TRUE(init(1));
    EXPECT_EQ(EVP_CIPHER_CTX_cipher(ctx_.get()), EVP_aes_128_cbc());
    // A null provider shows that the context runs the legacy method and not a fetched one.
    EXPECT_EQ(EVP_CIPHER_provider(EVP_CIPHER_CTX_cipher(ctx_.get())), nullptr);
    EXPECT_EQ(engine_.refs(), 1);
    EXPECT_NE(EVP_CIPHER_CTX_get_cipher_data(ctx_.get()), nullptr);
    EXPECT_EQ(EVP_CIPHER_CTX_key_length(ctx_.get()), 16);
    EXPECT_EQ(EVP_CIPHER_CTX_iv_length(ctx_.get()), 16);
    EXPECT_EQ(EVP_CIPHER_CTX_num(ctx_.get()), 0);
    EXPECT_EQ(std::memcmp(EVP_CIPHER_CTX_original_iv(ctx_.get()), kIv.data(), 16), 0);
    // Reset alone must release the engine, without the context being freed.
    EXPECT_EQ(EVP_CIPHER_CTX_reset(ctx_.get()), 1);
    EXPECT_EQ(engine_.refs(), 0);
}

TEST_F(LegacyCbc, NistMultiblockMessages)
{
    CRVN_REQUIRE_VECTORS();
    auto records = read_rsp(vectors_dir() + "/nist/aes/mmt/CBCMMT128.rsp");
    ASSERT_FALSE(records.empty());
    for (const rsp_record &r : records) {
        bool enc = r.section == "ENCRYPT";
        bytes in = r.hex(enc ? "PLAINTEXT" : "CIPHERTEXT"), want = r.hex(enc ? "CIPHERTEXT" : "PLAINTEXT"), out;
        ASSERT_TRUE(EVP_CipherInit_ex(ctx_.get(), EVP_aes_128_cbc(), nullptr, r.hex("KEY").data(),
                                      r.hex("IV").data(), enc ? 1 : 0));
        // The vectors are whole blocks without padding. Left on, padding would add a 17th to 32nd
        // byte to a one-block encryption and make decryption look for padding that is not there.
        EVP_CIPHER_CTX_set_padding(ctx_.get(), 0);
        /* Uneven pieces make the layer buffer partial blocks. */
        ASSERT_TRUE(run(in, out, {7, 16, 1, 40}));
        EXPECT_EQ(to_hex(out), to_hex(want)) << r.section << " " << r.fields.at("COUNT");
    }
}

TEST_F(LegacyCbc, PaddingMatchesTheProviderImplementation)
{
    // The method fetched here leads to the provider, although an engine for the same cipher is
    // registered. EVP_aes_128_cbc() with a null engine would select the engine instead.
    cipher_ptr prov(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
    ASSERT_NE(prov, nullptr);
    // The lengths sit on and around block edges, where padding changes most: 15 bytes gain 1 and
    // give 16, while 16 gain a full block and give 32.
    for (size_t len : {0, 1, 15, 16, 17, 47, 48}) {
        bytes msg(len);
        for (size_t i = 0; i < len; i++)
            msg[i] = static_cast<unsigned char>(i * 7 + 3);
        cipher_ctx_ptr p(EVP_CIPHER_CTX_new());
        bytes want(len + 16);
        int a = 0, b = 0;
        ASSERT_TRUE(EVP_EncryptInit_ex(p.get(), prov.get(), nullptr, kKey.data(), kIv.data()));
        ASSERT_TRUE(EVP_EncryptUpdate(p.get(), want.data(), &a, msg.data(), int(len)));
        ASSERT_TRUE(EVP_EncryptFinal_ex(p.get(), want.data() + a, &b));
        want.resize(size_t(a + b));

        bytes ct, back;
        ASSERT_TRUE(init(1));
        // Pieces of 5 do not divide the block size, so the legacy side has to join blocks across
        // calls, while the provider got the message in one call. Both must give the same bytes.
        ASSERT_TRUE(run(msg, ct, {5}));
        EXPECT_EQ(to_hex(ct), to_hex(want)) << len;
        ASSERT_TRUE(init(0));
        ASSERT_TRUE(run(ct, back, {3, 16}));
        EXPECT_EQ(back, msg) << len;
    }
}

TEST_F(LegacyCbc, EmptyMessageEncryptsToOneBlockOfPadding)
{
    bytes ct, plain;
    ASSERT_TRUE(init(1));
    ASSERT_TRUE(run({}, ct));
    ASSERT_EQ(ct.size(), 16u);
    // Padding is off for the decrypt so that the padding block itself comes out: 16 bytes, each
    // holding the count 16, or 0x10.
    ASSERT_TRUE(init(0, false));
    ASSERT_TRUE(run(ct, plain));
    EXPECT_EQ(to_hex(plain), "10101010101010101010101010101010");
}

TEST_F(LegacyCbc, DecryptHoldsTheLastBlockBackUntilFinal)
{
    bytes msg(20, 0x41), ct;
    ASSERT_TRUE(init(1));
    ASSERT_TRUE(run(msg, ct));
    ASSERT_EQ(ct.size(), 32u);

    ASSERT_TRUE(init(0));
    bytes out(64);
    int n = -1;
    ASSERT_TRUE(EVP_DecryptUpdate(ctx_.get(), out.data(), &n, ct.data(), 16));
    EXPECT_EQ(n, 0);
    // The second block proves that the first was not the last, so the first is released and the
    // second is held in its place.
    ASSERT_TRUE(EVP_DecryptUpdate(ctx_.get(), out.data(), &n, ct.data() + 16, 16));
    EXPECT_EQ(n, 16); /* the first block, released by the second */
    int f = -1;
    ASSERT_TRUE(EVP_DecryptFinal_ex(ctx_.get(), out.data() + n, &f));
    // The message is 20 bytes, so the last block carries 4 of data and 12 of padding, and final
    // returns only the 4.
    EXPECT_EQ(f, 4);
    out.resize(size_t(n + f));
    EXPECT_EQ(out, msg);
}

TEST_F(LegacyCbc, BadPaddingIsABadDecrypt)
{
    struct pad_case {
        const char *what;
        bytes last;
    };
    bytes zero(16, 0x00), big(16, 0x11), mixed(16, 0x04);
    // The last byte, 4, claims that bytes 12 to 15 are all 4, but byte 13 is now 5. Only a check
    // of every padding byte notices this; the count alone looks valid.
    mixed[13] = 0x05;
    // 0x11 is 17, one more than the block can hold, and 0 is invalid because padding has at least
    // one byte.
    const pad_case cases[] = {{"last byte 0", zero}, {"last byte above the block", big}, {"uneven pad", mixed}};
    for (const pad_case &c : cases) {
        int outl = -1;
        EXPECT_EQ(decrypt_final_of(c.last, &outl), 0) << c.what;
        EXPECT_TRUE(raised(EVP_R_BAD_DECRYPT)) << c.what;
    }
    // The upper limit is still valid: 0x10 says that the whole block is padding, so final succeeds
    // with no data.
    bytes full(16, 0x10);
    int outl = -1;
    EXPECT_EQ(decrypt_final_of(full, &outl), 1);
    EXPECT_EQ(outl, 0);
}

TEST_F(LegacyCbc, FinalWithoutPaddingNeedsWholeBlocks)
{
    bytes out(64);
    int n = 0;
    for (int enc : {1, 0}) {
        ASSERT_TRUE(init(enc, false));
        // The key serves here merely as some input bytes. Five of them stay in the buffer, and
        // final must report them as an incomplete block instead of dropping them.
        ASSERT_TRUE(EVP_CipherUpdate(ctx_.get(), out.data(), &n, kKey.data(), 5));
        EXPECT_EQ(n, 0);
        EXPECT_EQ(EVP_CipherFinal_ex(ctx_.get(), out.data(), &n), 0);
        EXPECT_TRUE(raised(EVP_R_DATA_NOT_MULTIPLE_OF_BLOCK_LENGTH));

        ASSERT_TRUE(init(enc, false));
        ASSERT_TRUE(EVP_CipherUpdate(ctx_.get(), out.data(), &n, kKey.data(), 16));
        // Without padding a decrypt has no reason to hold a block back, so both directions return
        // all 16 bytes at once.
        EXPECT_EQ(n, 16);
        ASSERT_TRUE(EVP_CipherFinal_ex(ctx_.get(), out.data(), &n));
        EXPECT_EQ(n, 0);
    }
    /* With padding, a decrypt that ends mid-block has no final block. */
    ASSERT_TRUE(init(0));
    ASSERT_TRUE(EVP_DecryptUpdate(ctx_.get(), out.data(), &n, kKey.data(), 5));
    // The same five bytes raise a different error here, since a padded decrypt fails for want of a
    // complete last block.
    EXPECT_EQ(EVP_DecryptFinal_ex(ctx_.get(), out.data(), &n), 0);
    EXPECT_TRUE(raised(EVP_R_WRONG_FINAL_BLOCK_LENGTH));
}

TEST_F(LegacyCbc, InPlaceIsAllowedButPartialOverlapIsNot)
{
    bytes buf(48, 0x5a), copy = buf, ct;
    ASSERT_TRUE(init(1, false));
    int n = 0;
    // Identical input and output pointers are allowed. The result is compared below with a run
    // into a separate buffer, made from the copy saved before this call overwrote the data.
    ASSERT_TRUE(EVP_EncryptUpdate(ctx_.get(), buf.data(), &n, buf.data(), 32));
    EXPECT_EQ(n, 32);
    ASSERT_TRUE(init(1, false));
    ASSERT_TRUE(run(bytes(copy.begin(), copy.begin() + 32), ct));
    EXPECT_EQ(bytes(buf.begin(), buf.begin() + 32), ct);

    ASSERT_TRUE(init(1, false));
    // An output one byte ahead of the input would overwrite bytes that have not been read yet.
    EXPECT_EQ(EVP_EncryptUpdate(ctx_.get(), buf.data() + 1, &n, buf.data(), 32), 0);
    EXPECT_TRUE(raised(EVP_R_PARTIALLY_OVERLAPPING));
    /* The held-back block may not be written over the input either. */
    ASSERT_TRUE(init(0));
    ASSERT_TRUE(EVP_DecryptUpdate(ctx_.get(), buf.data(), &n, ct.data(), 16));
    // The pointers are equal, which is fine in other cases, but the block held from the previous
    // call has to be written first, right where this call's input still lies.
    EXPECT_EQ(EVP_DecryptUpdate(ctx_.get(), buf.data() + 16, &n, buf.data() + 16, 16), 0);
    EXPECT_TRUE(raised(EVP_R_PARTIALLY_OVERLAPPING));
}

TEST_F(LegacyCbc, DirectionRules)
{
    ASSERT_TRUE(init(0));
    /* enc -1 keeps the direction of the previous init. */
    ASSERT_TRUE(EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, kKey.data(), kIv.data(), -1));
    EXPECT_EQ(EVP_CIPHER_CTX_encrypting(ctx_.get()), 0);
    bytes out(32);
    int n = 0;
    // The context was set up to decrypt, so the encrypt call must fail instead of running in the
    // wrong direction.
    EXPECT_EQ(EVP_EncryptUpdate(ctx_.get(), out.data(), &n, kKey.data(), 16), 0);
    EXPECT_TRUE(raised(EVP_R_INVALID_OPERATION));
    EXPECT_EQ(EVP_DecryptUpdate(ctx_.get(), out.data(), nullptr, kKey.data(), 16), 0);
    // The init that passed no method kept the engine it had, so the count is still 1 and not 2.
    EXPECT_EQ(engine_.refs(), 1);
}

TEST_F(LegacyCbc, KeyLengthAndControls)
{
    ASSERT_TRUE(init(1));
    // Asking for the length the cipher already has succeeds even though AES-128 has a fixed key
    // size.
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx_.get(), 16), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx_.get(), 24), 0);
    EXPECT_TRUE(raised(EVP_R_INVALID_KEY_LENGTH));
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_SET_KEY_LENGTH, 16, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_AEAD_GET_TAG, 16, nullptr), 0);
    EXPECT_TRUE(raised(EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED));
    EXPECT_EQ(EVP_CIPHER_CTX_tag_length(ctx_.get()), 0);
}

TEST_F(LegacyCbc, CopyMidStreamTakesItsOwnEngineReference)
{
    bytes msg(40, 0x33), whole;
    ASSERT_TRUE(init(1));
    // This uninterrupted run gives the reference: 40 bytes pad out to 48.
    ASSERT_TRUE(run(msg, whole));

    ASSERT_TRUE(init(1));
    bytes out(64);
    int a = 0;
    // Of the 21 bytes, 16 come out and 5 stay buffered. The copy is therefore made with a partial
    // block pending, and must carry it along with the chaining state.
    ASSERT_TRUE(EVP_EncryptUpdate(ctx_.get(), out.data(), &a, msg.data(), 21));
    cipher_ctx_ptr dup(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_CIPHER_CTX_copy(dup.get(), ctx_.get()), 1);
    EXPECT_EQ(engine_.refs(), 2);
    // Separate cipher data is what lets one context be freed while the other goes on.
    EXPECT_NE(EVP_CIPHER_CTX_get_cipher_data(dup.get()), EVP_CIPHER_CTX_get_cipher_data(ctx_.get()));
    // The original is gone before the copy continues, so any state still shared between them would
    // show up here.
    ctx_.reset();
    int b = 0, c = 0;
    // The 5 carried bytes and these 19 make 24: one block comes out now and 8 bytes wait for
    // final, which pads them to the last block.
    ASSERT_TRUE(EVP_EncryptUpdate(dup.get(), out.data() + a, &b, msg.data() + 21, 19));
    ASSERT_TRUE(EVP_EncryptFinal_ex(dup.get(), out.data() + a + b, &c));
    out.resize(size_t(a + b + c));
    EXPECT_EQ(out, whole);
    dup.reset();
    ctx_.reset(EVP_CIPHER_CTX_new());

    engine_.refuse_init = true;
    // An init that names no engine still succeeds while refuse_init is set; the copy below is what
    // fails, with the engine library's error.
    ASSERT_TRUE(EVP_CipherInit_ex(ctx_.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data(), 1));
    cipher_ctx_ptr refused(EVP_CIPHER_CTX_new());
    EXPECT_EQ(EVP_CIPHER_CTX_copy(refused.get(), ctx_.get()), 0);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), ERR_GET_REASON(ERR_R_ENGINE_LIB));
    ERR_clear_error();
}

TEST_F(LegacyCbc, AnExplicitEngineThatRefusesFailsTheInit)
{
    engine_.refuse_init = true;
    // Naming the engine makes its refusal fatal, in contrast to an init with a null engine
    // argument.
    EXPECT_EQ(EVP_EncryptInit_ex(ctx_.get(), EVP_aes_128_cbc(), engine_.handle(), kKey.data(), kIv.data()), 0);
    EXPECT_TRUE(raised(EVP_R_INITIALIZATION_ERROR));
}

/* ---- hand-built methods ---------------------------------------------------- */

int xor_init(EVP_CIPHER_CTX *, const unsigned char *, const unsigned char *, int) { return 1; }
// XOR with 0xff undoes itself and needs no key. The return value is a plain 1 and not a byte
// count, which the last check of ControlsAndKeyLengths relies on.
int xor_cipher(EVP_CIPHER_CTX *, unsigned char *out, const unsigned char *in, size_t n)
{
    for (size_t i = 0; i < n; i++)
        out[i] = in[i] ^ 0xff;
    return 1;
}
int refuse_cleanup(EVP_CIPHER_CTX *) { return 0; }

// Builds a method with a 16-byte key and only init and do_cipher set. It has no control function,
// and a test that needs a cleanup or a state size adds it to the result. The caller owns the
// method.
cipher_ptr xor_method(int block, unsigned long flags)
{
    cipher_ptr m(EVP_CIPHER_meth_new(NID_undef, block, 16));
    EVP_CIPHER_meth_set_flags(m.get(), flags);
    EVP_CIPHER_meth_set_init(m.get(), xor_init);
    EVP_CIPHER_meth_set_do_cipher(m.get(), xor_cipher);
    return m;
}

TEST(LegacyMethod, WrapModeNeedsTheContextFlag)
{
    cipher_ptr m = xor_method(8, EVP_CIPH_WRAP_MODE | EVP_CIPH_CUSTOM_IV);
    fake_engine engine(m.get());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[16] = {};
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 0);
    EXPECT_TRUE(raised(EVP_R_WRAP_MODE_NOT_ALLOWED));
    // The flag belongs to the context and not to the method. It is set after the refused init and
    // must still hold when the next one checks it.
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 1);
}

TEST(LegacyMethod, BlockSizesOutsideTheBuffersAreRefused)
{
    // A 32-byte block is refused at init, before any data could reach the context's block buffers.
    cipher_ptr m = xor_method(32, EVP_CIPH_ECB_MODE);
    fake_engine engine(m.get());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[16] = {};
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 0);
    EXPECT_TRUE(raised(EVP_R_INVALID_BLOCK_SIZE));
}

TEST(LegacyMethod, ControlsAndKeyLengths)
{
    cipher_ptr m = xor_method(8, EVP_CIPH_ECB_MODE | EVP_CIPH_VARIABLE_LENGTH);
    fake_engine engine(m.get());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[16] = {};
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 1);
    // The method was built without a control function, so any control that gets as far as the
    // method fails with this error.
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_INIT, 0, nullptr), 0);
    EXPECT_TRUE(raised(EVP_R_CTRL_NOT_IMPLEMENTED));
    // EVP_CIPH_VARIABLE_LENGTH is what permits a length other than the method's own 16. Zero is
    // still refused below.
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), 5), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_key_length(ctx.get()), 5);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), 0), 0);
    EXPECT_TRUE(raised(EVP_R_INVALID_KEY_LENGTH));

    /* Parameters are a provider notion: a legacy context has none. */
    size_t v = 0;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t("keylen", &v), CRVN_PARAM_construct_end()};
    EXPECT_EQ(EVP_CIPHER_CTX_get_params(ctx.get(), p), 0);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(ctx.get(), 0), 1);
    EXPECT_EQ(EVP_Cipher(ctx.get(), nullptr, nullptr, 0), 1); /* do_cipher's own answer */
}

TEST(LegacyMethod, AFixedKeyLengthStays)
{
    cipher_ptr m = xor_method(8, EVP_CIPH_ECB_MODE);
    fake_engine engine(m.get());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[16] = {};
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 1);
    // Without the variable-length flag, 16 passes only because it changes nothing, and 5 fails.
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), 16), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx.get(), 5), 0);
    EXPECT_TRUE(raised(EVP_R_INVALID_KEY_LENGTH));
}

TEST(LegacyMethod, AFailingCleanupKeepsTheContext)
{
    cipher_ptr m = xor_method(8, EVP_CIPH_ECB_MODE);
    EVP_CIPHER_meth_set_cleanup(m.get(), refuse_cleanup);
    // The size gives the context a state block of its own, so there is something to release when
    // the cleanup refuses.
    EVP_CIPHER_meth_set_impl_ctx_size(m.get(), 24);
    fake_engine engine(m.get());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const unsigned char key[16] = {};
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), m.get(), nullptr, key, nullptr), 1);
    // A refused cleanup stops the reset before anything is dropped: method and engine reference
    // both stay.
    EXPECT_EQ(EVP_CIPHER_CTX_reset(ctx.get()), 0);
    EXPECT_EQ(EVP_CIPHER_CTX_cipher(ctx.get()), m.get());
    EXPECT_EQ(engine.refs(), 1);
    ctx.reset(); /* free still releases the state and the engine */
    EXPECT_EQ(engine.refs(), 0);
}

}  // namespace

namespace {

TEST(LegacySwitch, AnEngineMethodReplacesAProviderImplementation)
{
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data()), 1);
    ASSERT_NE(EVP_CIPHER_provider(EVP_CIPHER_CTX_cipher(ctx.get())), nullptr);
    // From here on the same init call finds the engine. The context was created earlier and would
    // outlive this object, so it is freed by hand before the test ends.
    fake_engine engine(EVP_aes_128_cbc());
    /* The provider context and the fetched method go; the legacy method runs. */
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data()), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_cipher(ctx.get()), EVP_aes_128_cbc());
    EXPECT_EQ(engine.refs(), 1);
    /* Same method again with only a new IV: the engine path is kept. */
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, kKey.data()), 1);
    EXPECT_EQ(engine.refs(), 1);
    // The key bytes were passed as the new IV, so finding them here shows that the IV was
    // replaced.
    EXPECT_EQ(std::memcmp(EVP_CIPHER_CTX_iv(ctx.get()), kKey.data(), 16), 0);
    ctx.reset();
    EXPECT_EQ(engine.refs(), 0);
}

}  // namespace

namespace {

TEST(LegacyNullBuffers, AreRefusedNotFollowed)
{
    fake_engine engine(EVP_aes_128_cbc());
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    unsigned char in[16] = {};
    int n = 0;
    // Both directions are tried because encrypt and decrypt updates handle their buffers
    // separately up to this check.
    for (int enc : {1, 0}) {
        ASSERT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data(), enc), 1);
        EXPECT_EQ(EVP_CipherUpdate(ctx.get(), nullptr, &n, in, 16), 0);
        EXPECT_EQ(EVP_CipherUpdate(ctx.get(), in, &n, nullptr, 16), 0);
        EXPECT_TRUE(raised(ERR_GET_REASON(ERR_R_PASSED_NULL_PARAMETER)));
    }
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, kKey.data(), kIv.data()), 1);
    // No data was given, yet padding still makes final write a full block, so a null output cannot
    // be accepted.
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), nullptr, &n), 0);
    EXPECT_TRUE(raised(ERR_GET_REASON(ERR_R_PASSED_NULL_PARAMETER)));
}

}  // namespace
