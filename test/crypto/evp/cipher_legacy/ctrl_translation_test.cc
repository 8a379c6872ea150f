/* Numbered controls on provider methods become parameter records; a
 * recording provider shows exactly which ones arrive. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

#include "crypto/evp/cipher_legacy/cipher_legacy_util.h"

namespace {

using namespace crvn_test;

/* What the implementation saw last. */
struct recorder {
    std::string set_keys, get_keys; /* comma-separated, in array order */
    size_t set_size = 0;            /* integer or octet length of the first set record */
    size_t get_octets = 0;          /* buffer size of the first octet record asked */
    size_t last_room = 0;           /* out size of the last update */
    int calls = 0;
};
// The one state behind every context: rec_newctx hands out its address and the callbacks write to
// it directly, whichever context they are called for. SetUp resets it for each test.
recorder rec;

void *rec_newctx(void *) { return &rec; }
// Nothing to release, since the context is the global recorder. It also has to outlive the context
// for the tests to read it.
void rec_freectx(void *) {}
void *rec_dupctx(void *c) { return c; }
int rec_init(void *, const unsigned char *, size_t, const unsigned char *, size_t) { return 1; }
int rec_update(void *, unsigned char *, size_t *outl, size_t outsize, const unsigned char *, size_t inl)
{
    // The room offered is the only thing noted here; the output buffer stays unwritten and the
    // input length is reported as produced.
    rec.last_room = outsize;
    *outl = inl;
    return 1;
}
int rec_final(void *, unsigned char *, size_t *outl, size_t)
{
    *outl = 0;
    return 1;
}

// Reduces a record to one comparable number. An octet string gives its length, not its content; an
// integer gives its value, read at the width it was sent with. A 12-byte tag and an integer 12
// both come out as 12.
size_t integer_of(const CRVN_PARAM *p)
{
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_STRING)
        return p->data_size;
    size_t v = 0;
    unsigned int u = 0;
    if (p->data_size == sizeof(size_t) && CRVN_PARAM_get_size_t(p, &v))
        return v;
    // Reached by narrower integers, such as a four-byte unsigned int where size_t has eight. A
    // value that does not convert gives 0.
    return CRVN_PARAM_get_uint(p, &u) ? u : 0;
}

// Each call replaces the key list of the one before, so a test sees the latest array only, while
// calls keeps adding up.
int rec_set(void *, const CRVN_PARAM params[])
{
    rec.calls++;
    rec.set_keys.clear();
    for (const CRVN_PARAM *p = params; p != nullptr && p->key != nullptr; p++) {
        // Only the first record is measured. For "tls1multi_aad,tls1multi_interleave" set_size
        // holds the length of the first and says nothing of the second.
        if (p == params)
            rec.set_size = integer_of(p);
        rec.set_keys += (rec.set_keys.empty() ? "" : ",") + std::string(p->key);
    }
    return 1;
}

/* Fixed answers for what the controls ask back. */
int rec_get(void *, CRVN_PARAM params[])
{
    rec.calls++;
    rec.get_keys.clear();
    for (CRVN_PARAM *p = params; p->key != nullptr; p++) {
        std::string k = p->key;
        rec.get_keys += (rec.get_keys.empty() ? "" : ",") + k;
        // An integer query leaves get_octets as it was, so a test has to preset it to tell an old
        // value from a new one.
        if (p->data_type == CRVN_PARAM_TYPE_OCTET_STRING && p == params)
            rec.get_octets = p->data_size;
        if (k == "tlsaadpad")
            CRVN_PARAM_set_size_t(p, 24);
        else if (k == "tls1multi_maxbufsz")
            CRVN_PARAM_set_size_t(p, 4096);
        else if (k == "tls1multi_aadpacklen")
            CRVN_PARAM_set_size_t(p, 77);
        else if (k == "tls1multi_enclen")
            CRVN_PARAM_set_size_t(p, 99);
        else if (k == "tls1multi_interleave")
            CRVN_PARAM_set_uint(p, 4);
        else if (k == "rounds")
            CRVN_PARAM_set_uint(p, 12);
        else if (k == "taglen")
            CRVN_PARAM_set_size_t(p, 16);
        else if (k == "tag" && p->data != nullptr)
            std::memset(p->data, 0xab, p->data_size);
    }
    return 1;
}

// Answers for the method itself rather than for a context. The function receives nothing but the
// array, so mode and block size have to be template arguments. Block 1 gives a 12-byte IV and
// block 8 an 8-byte one; the key is 16 bytes in both cases.
template <unsigned int Mode, size_t Block>
int rec_get_params(CRVN_PARAM params[])
{
    for (CRVN_PARAM *p = params; p->key != nullptr; p++) {
        std::string k = p->key;
        if (k == "mode")
            CRVN_PARAM_set_uint(p, Mode);
        else if (k == "blocksize")
            CRVN_PARAM_set_size_t(p, Block);
        else if (k == "keylen")
            CRVN_PARAM_set_size_t(p, 16);
        else if (k == "ivlen")
            CRVN_PARAM_set_size_t(p, Block == 1 ? 12 : 8);
    }
    return 1;
}

/* Lists no "keylen": the key length cannot be changed. */
const CRVN_PARAM kSettable[] = {CRVN_PARAM_octet_string("tag", nullptr, 0), CRVN_PARAM_END};
const CRVN_PARAM *rec_settable(void *) { return kSettable; }

// Erases the function's type for the dispatch table. The compiler can no longer match the
// signature to the id, so a wrong pairing builds without complaint and goes wrong when it is
// called.
template <typename F>
CRVN_DISPATCH f(int id, F *fn)
{
    return {id, reinterpret_cast<void (*)(void)>(fn)};
}

// Both methods share every function except the get_params instance, so the recorder cannot tell
// which of them was called. The entry with id 0 ends the table.
#define REC_FUNCTIONS(mode, block)                                                                       \
    {                                                                                                    \
        f(CRVN_FUNC_CIPHER_NEWCTX, rec_newctx), f(CRVN_FUNC_CIPHER_FREECTX, rec_freectx),                \
            f(CRVN_FUNC_CIPHER_DUPCTX, rec_dupctx), f(CRVN_FUNC_CIPHER_ENCRYPT_INIT, rec_init),          \
            f(CRVN_FUNC_CIPHER_DECRYPT_INIT, rec_init), f(CRVN_FUNC_CIPHER_UPDATE, rec_update),          \
            f(CRVN_FUNC_CIPHER_FINAL, rec_final), f(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, rec_get),           \
            f(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, rec_set),                                                 \
            f(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, rec_settable),                                       \
            f(CRVN_FUNC_CIPHER_GET_PARAMS, rec_get_params<mode, block>), {0, nullptr},                  \
    }

// Block size 1 here against 8 for the wrap method is what the last test relies on to see different
// output room.
const CRVN_DISPATCH kAead[] = REC_FUNCTIONS(EVP_CIPH_GCM_MODE, 1);
const CRVN_DISPATCH kWrap[] = REC_FUNCTIONS(EVP_CIPH_WRAP_MODE, 8);
const CRVN_ALGORITHM kCiphers[] = {
    {"REC-AEAD", "provider=rec", kAead},
    {"REC-WRAP", "provider=rec", kWrap},
    {nullptr, nullptr, nullptr},
};
// Any operation other than ciphers gets no algorithms.
const CRVN_ALGORITHM *rec_query(void *, int id, int *no_cache)
{
    *no_cache = 0;
    return id == CRVN_OPERATION_CIPHER ? kCiphers : nullptr;
}
const CRVN_DISPATCH kProvider[] = {f(CRVN_FUNC_PROVIDER_QUERY_OPERATION, rec_query), {0, nullptr}};
// The provider context stays null because the callbacks keep their state in the global recorder.
int rec_provider_init(const CRVN_CORE_HANDLE *, const CRVN_DISPATCH *, const CRVN_DISPATCH **out, void **pctx)
{
    *out = kProvider;
    *pctx = nullptr;
    return 1;
}

class CtrlTranslation : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ERR_clear_error();
        // Clears what an earlier test recorded, before the library can call into the provider
        // again.
        rec = recorder();
        lib_ = CRVN_LIB_CTX_new();
        ASSERT_NE(lib_, nullptr);
        ASSERT_EQ(CRVN_PROVIDER_add_builtin(lib_, "rec", rec_provider_init), 1);
        prov_ = CRVN_PROVIDER_load(lib_, "rec");
        ASSERT_NE(prov_, nullptr);
        aead_.reset(EVP_CIPHER_fetch(lib_, "REC-AEAD", nullptr));
        ASSERT_NE(aead_, nullptr);
        const unsigned char key[16] = {};
        // A key without an IV is enough to bind the context to the provider method, which the
        // controls need.
        ASSERT_EQ(EVP_EncryptInit_ex(ctx_.get(), aead_.get(), nullptr, key, nullptr), 1);
        // Initialisation may itself ask or set parameters. Starting again from zero lets a test
        // read calls as the work of its own controls.
        rec.calls = 0;
    }
    void TearDown() override
    {
        // The context goes first, then the method, then the provider and its library context, so
        // that nothing outlives what it depends on.
        ctx_.reset();
        aead_.reset();
        CRVN_PROVIDER_unload(prov_);
        CRVN_LIB_CTX_free(lib_);
        ERR_clear_error();
    }
    int ctrl(int type, int arg, void *ptr = nullptr) { return EVP_CIPHER_CTX_ctrl(ctx_.get(), type, arg, ptr); }

    CRVN_LIB_CTX *lib_ = nullptr;
    CRVN_PROVIDER *prov_ = nullptr;
    cipher_ptr aead_;
    cipher_ctx_ptr ctx_{EVP_CIPHER_CTX_new()};
};

TEST_F(CtrlTranslation, SingleParameterControls)
{
    unsigned char buf[32] = {};
    // In every row just one of set and get is non-empty, which states the direction of the
    // control. The size is compared with set_size or get_octets accordingly.
    struct expect {
        int type, arg;
        const char *set, *get;
        size_t size;
    };
    const expect table[] = {
        {EVP_CTRL_SET_KEY_LENGTH, 24, "keylen", "", 24},
        {EVP_CTRL_SET_RC2_KEY_BITS, 40, "keybits", "", 40},
        {EVP_CTRL_SET_RC5_ROUNDS, 16, "rounds", "", 16},
        {EVP_CTRL_AEAD_SET_IVLEN, 16, "ivlen", "", 16},
        {EVP_CTRL_AEAD_SET_TAG, 12, "tag", "", 12},
        {EVP_CTRL_AEAD_SET_IV_FIXED, 4, "tlsivfixed", "", 4},
        {EVP_CTRL_GCM_SET_IV_INV, 8, "tlsivinv", "", 8},
        {EVP_CTRL_AEAD_SET_MAC_KEY, 20, "mackey", "", 20},
        {EVP_CTRL_SET_SPEED, 1, "speed", "", 1},
        {EVP_CTRL_GET_RC2_KEY_BITS, 0, "", "keybits", 0},
        {EVP_CTRL_GET_RC5_ROUNDS, 0, "", "rounds", 0},
        {EVP_CTRL_RAND_KEY, 16, "", "randkey", 16},
        {EVP_CTRL_AEAD_GET_TAG, 16, "", "tag", 16},
        {EVP_CTRL_GCM_IV_GEN, 8, "", "tlsivgen", 8},
        /* A negative length asks for the whole generated IV. */
        {EVP_CTRL_GCM_IV_GEN, -1, "", "tlsivgen", 0},
    };
    for (const expect &e : table) {
        // Emptied for each row; otherwise a control that never reached the provider could pass on
        // the keys of the row before.
        rec.set_keys = rec.get_keys = "";
        // A value no row expects. The row with a negative length wants 0, and only a real query
        // for an empty buffer turns 99 into that.
        rec.get_octets = 99;
        EXPECT_EQ(ctrl(e.type, e.arg, buf), 1) << e.type;
        EXPECT_EQ(rec.set_keys, e.set) << e.type;
        EXPECT_EQ(rec.get_keys, e.get) << e.type;
        // The two integer getters are left out of the size check: their records are not octet
        // strings, so get_octets still holds 99 after them.
        if (*e.set != '\0') {
            EXPECT_EQ(rec.set_size, e.size) << e.type;
        } else if (e.type != EVP_CTRL_GET_RC2_KEY_BITS && e.type != EVP_CTRL_GET_RC5_ROUNDS) {
            EXPECT_EQ(rec.get_octets, e.size) << e.type;
        }
    }
    // The rounds row wrote an integer to the same buffer earlier, and the tag row then overwrote
    // it. The IV rows that follow leave it alone, as rec_get has no answer for "tlsivgen".
    EXPECT_EQ(buf[0], 0xab); /* the tag the implementation handed back */
    int rounds = 0;
    EXPECT_EQ(ctrl(EVP_CTRL_GET_RC5_ROUNDS, 0, &rounds), 1);
    EXPECT_EQ(rounds, 12); /* an integer answer lands at ptr */
    EXPECT_EQ(ctrl(EVP_CTRL_INIT, 0), 1);
}

TEST_F(CtrlTranslation, NegativeArgumentsAnswerWithoutAsking)
{
    unsigned char buf[16] = {};
    for (int type : {EVP_CTRL_AEAD_SET_IVLEN, EVP_CTRL_GCM_SET_IV_INV, EVP_CTRL_GET_RC5_ROUNDS,
                     EVP_CTRL_SET_RC5_ROUNDS, EVP_CTRL_SET_SPEED})
        EXPECT_EQ(ctrl(type, -1, buf), 0) << type;
    // The MAC key control reports a negative length as -1 where the controls above give 0, so a
    // caller cannot test for 0 alone.
    EXPECT_EQ(ctrl(EVP_CTRL_AEAD_SET_MAC_KEY, -1, buf), -1);
    // SetUp left the count at zero, so the refusals came before any call into the provider.
    EXPECT_EQ(rec.calls, 0);
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(CtrlTranslation, TlsAadReturnsThePaddingLength)
{
    unsigned char aad[EVP_AEAD_TLS1_AAD_LEN] = {};
    // One control turns into a set followed by a get. The result is the 24 that rec_get gives for
    // "tlsaadpad", not a plain success flag.
    EXPECT_EQ(ctrl(EVP_CTRL_AEAD_TLS1_AAD, EVP_AEAD_TLS1_AAD_LEN, aad), 24);
    EXPECT_EQ(rec.set_keys, "tlsaad");
    EXPECT_EQ(rec.set_size, size_t(EVP_AEAD_TLS1_AAD_LEN));
    EXPECT_EQ(rec.get_keys, "tlsaadpad");
}

TEST_F(CtrlTranslation, MultiblockControls)
{
    unsigned char in[64] = {}, out[128];
    // Interleave starts at 8, unlike the 4 that the recorder answers, so the read-back further
    // down is visible.
    EVP_CTRL_TLS1_1_MULTIBLOCK_PARAM mb = {out, in, sizeof in, 8};
    EXPECT_EQ(ctrl(EVP_CTRL_TLS1_1_MULTIBLOCK_MAX_BUFSIZE, 16384), 4096);
    EXPECT_EQ(rec.set_keys, "tls1multi_maxsndfrag");
    EXPECT_EQ(rec.set_size, 16384u);
    // The answer for "tls1multi_aadpacklen" becomes the return value, while the interleave comes
    // back through the structure.
    EXPECT_EQ(ctrl(EVP_CTRL_TLS1_1_MULTIBLOCK_AAD, sizeof mb, &mb), 77);
    EXPECT_EQ(rec.set_keys, "tls1multi_aad,tls1multi_interleave");
    EXPECT_EQ(rec.get_keys, "tls1multi_aadpacklen,tls1multi_interleave");
    EXPECT_EQ(mb.interleave, 4u); /* read back from the implementation */
    // Encryption sends input, output and interleave in one array but asks for the length alone,
    // hence the 99.
    EXPECT_EQ(ctrl(EVP_CTRL_TLS1_1_MULTIBLOCK_ENCRYPT, sizeof mb, &mb), 99);
    EXPECT_EQ(rec.set_keys, "tls1multi_enc,tls1multi_encin,tls1multi_interleave");
    EXPECT_EQ(rec.get_keys, "tls1multi_enclen");
    /* A record shorter than its declared layout is refused. */
    rec.calls = 0;
    // One byte short of the structure is enough for a 0, and the zero call count shows that the
    // size is checked before the provider sees anything.
    EXPECT_EQ(ctrl(EVP_CTRL_TLS1_1_MULTIBLOCK_AAD, int(sizeof mb) - 1, &mb), 0);
    EXPECT_EQ(rec.calls, 0);
}

TEST_F(CtrlTranslation, UnknownControlsAreNotImplemented)
{
    EXPECT_EQ(ctrl(EVP_CTRL_PBE_PRF_NID, 0), 0);
    EXPECT_TRUE(raised(EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED));
    EXPECT_EQ(ctrl(EVP_CTRL_COPY, 0, ctx_.get()), 0);
    EXPECT_TRUE(raised(EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED));
    // With no method at all even a control that succeeds elsewhere fails, and the reason names the
    // absent cipher instead of the control.
    cipher_ctx_ptr empty(EVP_CIPHER_CTX_new());
    EXPECT_EQ(EVP_CIPHER_CTX_ctrl(empty.get(), EVP_CTRL_INIT, 0, nullptr), 0);
    EXPECT_TRUE(raised(EVP_R_NO_CIPHER_SET));
}

TEST_F(CtrlTranslation, KeyLengthSetterNeedsASettableKeyLength)
{
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx_.get(), 16), 1); /* the current length */
    rec.set_keys = "";
    // 32 differs from the method's 16 and "keylen" is not among the settable parameters, so the
    // call gives 0. Neither a set nor an error entry results, which leaves the return value as the
    // only sign.
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx_.get(), 32), 0);
    EXPECT_EQ(rec.set_keys, "");
    EXPECT_EQ(ERR_peek_error(), 0u);
    // Comes from the recorder's "taglen" answer.
    EXPECT_EQ(EVP_CIPHER_CTX_tag_length(ctx_.get()), 16);
}

TEST_F(CtrlTranslation, KeyWrapUpdatesGetRoomForAPaddedWrap)
{
    cipher_ptr wrap(EVP_CIPHER_fetch(lib_, "REC-WRAP", nullptr));
    ASSERT_NE(wrap, nullptr);
    const unsigned char key[16] = {};
    unsigned char in[20] = {}, out[40];
    int n = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx_.get(), wrap.get(), nullptr, key, nullptr), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx_.get(), out, &n, in, sizeof in), 1);
    // 20 bytes of input get 36 bytes of room, two 8-byte blocks extra. A padded wrap rounds 20 up
    // to 24 and adds an 8-byte block, 32 in all, which one extra block (28) would not hold.
    EXPECT_EQ(rec.last_room, sizeof in + 16);
    // The same context moves to the block size 1 method, so the method alone accounts for the
    // difference.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx_.get(), aead_.get(), nullptr, key, nullptr), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx_.get(), out, &n, in, sizeof in), 1);
    EXPECT_EQ(rec.last_room, sizeof in); /* stream-like: no extra block */
}

}  // namespace
