/* The predefined handles, the legacy name table, the implicit fetch, the
 * hand-built methods and the ASN.1 parameter helpers. */
#include <cstring>

#include <gtest/gtest.h>

#include <corvane/asn1.h>

#include "crypto/evp/cipher_legacy/cipher_legacy_util.h"

namespace {

using namespace crvn_test;

// Checks the static cipher handles and what can be done with them: their properties, lookup by
// name or nid, and use in a context, where initialisation replaces a handle with a provider
// method. Further tests build methods by hand, carry IVs and AEAD parameters through ASN.1 values,
// and wrap a key. Most tests own their objects through the smart pointers of the shared header.
// Where failures are expected, the error queue is drained or searched so that entries do not
// linger.
TEST(CipherHandles, CarryTheirNidSizesAndMode)
{
    struct row {
        const EVP_CIPHER *c;
        int nid, block, key, iv;
        unsigned long mode;
    };
    // Modes that take any number of bytes report a block size of 1, whatever the cipher
    // underneath. AES-128-XTS lists 32 key bytes because it uses two 16-byte keys.
    const row rows[] = {
        {EVP_aes_128_cbc(), NID_AES_128_CBC, 16, 16, 16, EVP_CIPH_CBC_MODE},
        {EVP_aes_256_gcm(), NID_id_aes256_GCM, 1, 32, 12, EVP_CIPH_GCM_MODE},
        {EVP_aes_128_xts(), NID_AES_128_XTS, 1, 32, 16, EVP_CIPH_XTS_MODE},
        {EVP_aes_192_wrap_pad(), NID_id_aes192_wrap_pad, 8, 24, 4, EVP_CIPH_WRAP_MODE},
        {EVP_des_ede3_cfb(), NID_DES_EDE3_CFB, 1, 24, 8, EVP_CIPH_CFB_MODE},
        {EVP_rc4_40(), NID_RC4_40, 1, 5, 0, EVP_CIPH_STREAM_CIPHER},
        {EVP_camellia_256_ctr(), NID_CAMELLIA_256_CTR, 1, 32, 16, EVP_CIPH_CTR_MODE},
        {EVP_chacha20_poly1305(), NID_ChaCha20_Poly1305, 1, 32, 12, EVP_CIPH_STREAM_CIPHER},
        {EVP_enc_null(), NID_undef, 1, 0, 0, EVP_CIPH_STREAM_CIPHER},
    };
    for (const row &r : rows) {
        EXPECT_EQ(EVP_CIPHER_nid(r.c), r.nid);
        EXPECT_EQ(EVP_CIPHER_block_size(r.c), r.block) << r.nid;
        EXPECT_EQ(EVP_CIPHER_key_length(r.c), r.key) << r.nid;
        EXPECT_EQ(EVP_CIPHER_iv_length(r.c), r.iv) << r.nid;
        EXPECT_EQ(EVP_CIPHER_mode(r.c), r.mode) << r.nid;
        // A null provider is what tells a static handle from a fetched method.
        EXPECT_EQ(EVP_CIPHER_provider(r.c), nullptr);
    }
    EXPECT_STREQ(EVP_CIPHER_name(EVP_aes_128_cbc()), "AES-128-CBC");
    EXPECT_TRUE(EVP_CIPHER_is_a(EVP_aes_128_cbc(), "aes-128-cbc"));
    // The type can differ from the nid: CFB8 and CFB1 fold into the plain CFB identifier, and
    // 40-bit RC2 into RC2-CBC. GCM keeps its own, and the null cipher has none.
    EXPECT_EQ(EVP_CIPHER_type(EVP_aes_192_cfb8()), NID_AES_192_CFB);
    EXPECT_EQ(EVP_CIPHER_type(EVP_rc2_40_cbc()), NID_RC2_CBC);
    EXPECT_EQ(EVP_CIPHER_type(EVP_des_ede3_cfb1()), NID_DES_CFB);
    EXPECT_EQ(EVP_CIPHER_type(EVP_aes_128_gcm()), NID_id_aes128_GCM);
    EXPECT_EQ(EVP_CIPHER_type(EVP_enc_null()), NID_undef);
    /* Static handles ignore reference counting. */
    EXPECT_EQ(EVP_CIPHER_up_ref(const_cast<EVP_CIPHER *>(EVP_aes_128_cbc())), 1);
    EVP_CIPHER_free(const_cast<EVP_CIPHER *>(EVP_aes_128_cbc()));
}

TEST(CipherNameTable, NamesAliasesAndNids)
{
    struct row {
        const char *name;
        const EVP_CIPHER *want;
    };
    const row rows[] = {
        {"AES-128-CBC", EVP_aes_128_cbc()}, {"aes-128-cbc", EVP_aes_128_cbc()}, {"aes128", EVP_aes_128_cbc()},
        {"DES3", EVP_des_ede3_cbc()},       {"des-ede3-ecb", EVP_des_ede3()},   {"des3-wrap", EVP_des_ede3_wrap()},
        {"blowfish", EVP_bf_cbc()},         {"CAST-cbc", EVP_cast5_cbc()},      {"rc2-40", EVP_rc2_40_cbc()},
        {"aes256-wrap", EVP_aes_256_wrap()}, {"camellia192", EVP_camellia_192_cbc()},
        {"ChaCha20-Poly1305", EVP_chacha20_poly1305()},
        /* Known only to the provider, which names the same algorithm. */
        {"AES128-WRAP", EVP_aes_128_wrap()},
    };
    // Pointers are compared, not properties: an alias has to lead to the very same static object,
    // and letter case makes no difference.
    for (const row &r : rows)
        EXPECT_EQ(EVP_get_cipherbyname(r.name), r.want) << r.name;
    EXPECT_EQ(EVP_get_cipherbyname("NO-SUCH-CIPHER"), nullptr);
    EXPECT_EQ(EVP_get_cipherbynid(NID_id_aes128_GCM), EVP_aes_128_gcm());
    EXPECT_EQ(EVP_get_cipherbynid(NID_undef), nullptr);
    EXPECT_EQ(EVP_add_cipher(nullptr), 0);
    // Throws away whatever the failed calls above may have queued, so that a later test starts
    // without it.
    drain_errors();
}

TEST(CipherNameTable, FetchedMethodsLearnTheirNid)
{
    cipher_ptr c(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr));
    ASSERT_NE(c, nullptr);
    // The fetch was by name alone, so the number must have been looked up from it.
    EXPECT_EQ(EVP_CIPHER_nid(c.get()), NID_AES_256_CBC);
    EXPECT_EQ(EVP_CIPHER_type(c.get()), NID_AES_256_CBC);
}

TEST(ImplicitFetch, AHandleRunsTheProviderMethodOfItsName)
{
    cipher_ptr held(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr));
    ASSERT_NE(held, nullptr);
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const bytes key(16, 7), iv(16, 9);
    /* A first round lets the method cache take its own reference. */
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_reset(ctx.get()), 1);
    // Taken after the reset, when the context has let go of its method. What the count gains from
    // here on belongs to the second initialisation.
    int before = held->refcount;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()), 1);
    // The context reports the method it runs, not the handle it was given.
    const EVP_CIPHER *used = EVP_CIPHER_CTX_cipher(ctx.get());
    EXPECT_NE(used, EVP_aes_128_cbc());
    EXPECT_NE(EVP_CIPHER_provider(used), nullptr);
    EXPECT_EQ(EVP_CIPHER_CTX_nid(ctx.get()), NID_AES_128_CBC);
    EXPECT_EQ(used, held.get()); /* the cached method, one more reference */
    EXPECT_EQ(held->refcount, before + 1);

    /* The same key through the handle and through the fetched method. */
    unsigned char a[32], b[32];
    // n is the offset at which the final block goes, so the update has to come first. Sixteen
    // bytes fill one block and padding adds a whole second one: 16 + 16 = 32, the size of both
    // buffers.
    int n = 0, m = 0;
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), a, &n, key.data(), 16), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx.get(), a + n, &m), 1);
    cipher_ctx_ptr direct(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(direct.get(), held.get(), nullptr, key.data(), iv.data()), 1);
    ASSERT_EQ(EVP_EncryptUpdate(direct.get(), b, &n, key.data(), 16), 1);
    ASSERT_EQ(EVP_EncryptFinal_ex(direct.get(), b + n, &m), 1);
    EXPECT_EQ(std::memcmp(a, b, 32), 0);

    // The reset gives back the context's single reference, so the count returns to its earlier
    // value while held keeps the method alive.
    ASSERT_EQ(EVP_CIPHER_CTX_reset(ctx.get()), 1);
    EXPECT_EQ(held->refcount, before);
    EXPECT_EQ(EVP_CIPHER_CTX_cipher(ctx.get()), nullptr);
}

TEST(ImplicitFetch, NoPaddingSurvivesAChangeOfMethod)
{
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    // Long enough for both methods used here: AES-128 reads the first 16 bytes and AES-256 all 32.
    const bytes key(32, 1), iv(16, 2);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()), 1);
    // Switched off while the AES-128 method is in place; nothing repeats it after the change to
    // AES-256.
    ASSERT_EQ(EVP_CIPHER_CTX_set_padding(ctx.get(), 0), 1);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()), 1);
    unsigned char out[32];
    int n = 0;
    // Five bytes leave a partial block. With padding on, the final call would fill it up and
    // succeed; with padding off it has to fail, which shows that the setting carried over.
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), out, &n, key.data(), 5), 1);
    EXPECT_EQ(EVP_EncryptFinal_ex(ctx.get(), out, &n), 0);
    drain_errors();
}

TEST(ImplicitFetch, AHandleWithoutAProviderImplementationFailsCleanly)
{
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const bytes key(16, 1), iv(8, 2);
    /* No provider here implements IDEA. */
    EXPECT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_idea_cbc(), nullptr, key.data(), iv.data()), 0);
    EXPECT_FALSE(drain_errors().empty());
    // A failed initialisation must not leave the handle behind, or later calls would find a cipher
    // that cannot run.
    EXPECT_EQ(EVP_CIPHER_CTX_cipher(ctx.get()), nullptr);
}

/* ---- hand-built methods ------------------------------------------------------ */

int an_init(EVP_CIPHER_CTX *, const unsigned char *, const unsigned char *, int) { return 1; }
// A second init function with its own address, so that a refused set can be told from one that
// replaced the first. These stubs are stored and compared in the tests, not run.
int another_init(EVP_CIPHER_CTX *, const unsigned char *, const unsigned char *, int) { return 0; }
int a_cipher(EVP_CIPHER_CTX *, unsigned char *, const unsigned char *, size_t) { return 1; }
int a_cleanup(EVP_CIPHER_CTX *) { return 1; }
int a_ctrl(EVP_CIPHER_CTX *, int, int, void *) { return 1; }
int an_asn1(EVP_CIPHER_CTX *, ASN1_TYPE *) { return 1; }

TEST(CipherMeth, EveryFieldIsSetOnceAndReadBack)
{
    cipher_ptr m(EVP_CIPHER_meth_new(NID_AES_128_ECB, 16, 16));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(EVP_CIPHER_nid(m.get()), NID_AES_128_ECB);
    // The pattern for every setter below: the first call stores the value and returns 1, the
    // second returns 0. It is refused even when it passes the same pointer again.
    EXPECT_EQ(EVP_CIPHER_meth_set_iv_length(m.get(), 8), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_iv_length(m.get(), 12), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_flags(m.get(), EVP_CIPH_ECB_MODE), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_flags(m.get(), EVP_CIPH_CBC_MODE), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_impl_ctx_size(m.get(), 40), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_impl_ctx_size(m.get(), 41), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_init(m.get(), an_init), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_init(m.get(), another_init), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_do_cipher(m.get(), a_cipher), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_do_cipher(m.get(), a_cipher), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_cleanup(m.get(), a_cleanup), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_cleanup(m.get(), a_cleanup), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_ctrl(m.get(), a_ctrl), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_ctrl(m.get(), a_ctrl), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_set_asn1_params(m.get(), an_asn1), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_set_asn1_params(m.get(), an_asn1), 0);
    EXPECT_EQ(EVP_CIPHER_meth_set_get_asn1_params(m.get(), an_asn1), 1);
    EXPECT_EQ(EVP_CIPHER_meth_set_get_asn1_params(m.get(), an_asn1), 0);

    cipher_ptr d(EVP_CIPHER_meth_dup(m.get()));
    ASSERT_NE(d, nullptr);
    // A shared lock would be freed twice, once with each method.
    ASSERT_NE(d->lock, m->lock);
    // Running the same checks on both objects shows two things: the refused sets changed nothing
    // (still 8 and not 12, 40 and not 41), and the copy received every field.
    for (const EVP_CIPHER *c : {static_cast<const EVP_CIPHER *>(m.get()), static_cast<const EVP_CIPHER *>(d.get())}) {
        EXPECT_EQ(EVP_CIPHER_iv_length(c), 8);
        EXPECT_EQ(EVP_CIPHER_flags(c), unsigned(EVP_CIPH_ECB_MODE));
        EXPECT_EQ(EVP_CIPHER_impl_ctx_size(c), 40);
        EXPECT_EQ(EVP_CIPHER_meth_get_init(c), an_init);
        EXPECT_EQ(EVP_CIPHER_meth_get_do_cipher(c), a_cipher);
        EXPECT_EQ(EVP_CIPHER_meth_get_cleanup(c), a_cleanup);
        EXPECT_EQ(EVP_CIPHER_meth_get_ctrl(c), a_ctrl);
        EXPECT_EQ(EVP_CIPHER_meth_get_set_asn1_params(c), an_asn1);
        EXPECT_EQ(EVP_CIPHER_meth_get_get_asn1_params(c), an_asn1);
    }
    /* The copy counts its own references. */
    EXPECT_EQ(EVP_CIPHER_up_ref(d.get()), 1);
    // The count goes from 1 to 2 with up_ref and back to 1 here, so d is still valid and its smart
    // pointer releases the last reference.
    EVP_CIPHER_meth_free(d.get());
    EXPECT_EQ(d->refcount, 1);

    cipher_ptr prov(EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr));
    ASSERT_NE(prov, nullptr);
    // Only hand-built methods are shown to be copied; a fetched one gives null.
    EXPECT_EQ(EVP_CIPHER_meth_dup(prov.get()), nullptr);
    // The getter accepts a null method and answers null.
    EXPECT_EQ(EVP_CIPHER_meth_get_init(nullptr), nullptr);
}

/* ---- ASN.1 parameters -------------------------------------------------------- */

struct asn1_type_deleter {
    void operator()(ASN1_TYPE *t) const { ASN1_TYPE_free(t); }
};
using asn1_type_ptr = std::unique_ptr<ASN1_TYPE, asn1_type_deleter>;

TEST(CipherAsn1, IvRoundTrip)
{
    const bytes key(16, 3), iv = from_hex("000102030405060708090a0b0c0d0e0f");
    cipher_ctx_ptr enc(EVP_CIPHER_CTX_new()), dec(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(enc.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()), 1);
    asn1_type_ptr t(ASN1_TYPE_new());
    // The IV is stored as a plain OCTET STRING, so the 16 content bytes can be compared with it
    // directly.
    ASSERT_EQ(EVP_CIPHER_param_to_asn1(enc.get(), t.get()), 1);
    ASSERT_EQ(ASN1_TYPE_get(t.get()), V_ASN1_OCTET_STRING);
    EXPECT_EQ(to_hex(ASN1_STRING_get0_data(t->value.octet_string), 16), to_hex(iv));

    // No IV is given here. Whatever the context reports afterwards can only have come from the
    // ASN.1 value.
    ASSERT_EQ(EVP_DecryptInit_ex(dec.get(), EVP_aes_128_cbc(), nullptr, key.data(), nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_asn1_to_param(dec.get(), t.get()), 1);
    unsigned char got[16] = {};
    // The original IV is the one set at the start, as opposed to the running one that CBC changes
    // with each block.
    ASSERT_EQ(EVP_CIPHER_CTX_get_original_iv(dec.get(), got, sizeof got), 1);
    EXPECT_EQ(to_hex(got, 16), to_hex(iv));
    EXPECT_EQ(EVP_CIPHER_CTX_encrypting(dec.get()), 0); /* read back with enc -1 */

    /* An IV of the wrong length does not fit the context. */
    unsigned char shortiv[8] = {};
    ASN1_OCTET_STRING *os = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(os, shortiv, sizeof shortiv);
    // Ownership of os moves to t, which also frees its old value. Freeing os separately would
    // release it twice.
    ASN1_TYPE_set(t.get(), V_ASN1_OCTET_STRING, os);
    // Eight bytes against the 16 that CBC expects: the mismatch gives -1, not 0.
    EXPECT_EQ(EVP_CIPHER_asn1_to_param(dec.get(), t.get()), -1);
    EXPECT_TRUE(raised(EVP_R_CIPHER_PARAMETER_ERROR));
}

TEST(CipherAsn1, ModesWithoutAnIvForm)
{
    bytes key(32, 3);
    // Index 20 lies in the second 16-byte half, so the halves differ although all the other bytes
    // are 3.
    key[20] = 4; /* XTS wants two different key halves */
    const bytes iv(16, 1);
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    asn1_type_ptr t(ASN1_TYPE_new());
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_xts(), nullptr, key.data(), iv.data()), 1);
    EXPECT_EQ(EVP_CIPHER_param_to_asn1(ctx.get(), t.get()), -1);
    EXPECT_TRUE(raised(EVP_R_UNSUPPORTED_CIPHER));
    EXPECT_EQ(EVP_CIPHER_asn1_to_param(ctx.get(), t.get()), -1);
    EXPECT_TRUE(raised(EVP_R_UNSUPPORTED_CIPHER));

    /* Key wrap has no parameters; success without a value. */
    EVP_CIPHER_CTX_set_flags(ctx.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    // The same context and key buffer serve again; a 128-bit wrap uses the first 16 bytes only.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_wrap(), nullptr, key.data(), nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_param_to_asn1(ctx.get(), t.get()), 1);
    EXPECT_EQ(EVP_CIPHER_asn1_to_param(ctx.get(), t.get()), 1);
}

TEST(CipherAsn1, GcmParametersTravelThroughTheCallersRecord)
{
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    // Puts the context on the legacy path by offering the static GCM handle as the engine's
    // method.
    fake_engine engine(EVP_aes_128_gcm());
    const bytes key(16, 3);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key.data(), nullptr), 1);
    asn1_type_ptr t(ASN1_TYPE_new());
    /* The public call has no record to take them from. */
    EXPECT_EQ(EVP_CIPHER_param_to_asn1(ctx.get(), t.get()), -1);
    EXPECT_TRUE(raised(EVP_R_CIPHER_PARAMETER_ERROR));

    // Value-initialised, so the bytes of the IV array beyond the 12 used are zero.
    crvn_evp_aead_asn1_params rec{};
    std::memset(rec.iv, 0x5c, 12);
    rec.iv_len = 12;
    rec.tag_len = 16;
    ASSERT_EQ(crvn_evp_cipher_param_to_asn1_ex(ctx.get(), t.get(), &rec), 1);
    ASSERT_EQ(ASN1_TYPE_get(t.get()), V_ASN1_SEQUENCE);
    // 30 11 opens a SEQUENCE of 17 bytes. 04 0c and the twelve IV bytes take 14 of them, and 02 01
    // 10, the INTEGER 16 for the tag length, takes the other three.
    EXPECT_EQ(to_hex(ASN1_STRING_get0_data(t->value.sequence), size_t(ASN1_STRING_length(t->value.sequence))),
              "3011040c5c5c5c5c5c5c5c5c5c5c5c5c020110");
    crvn_evp_aead_asn1_params back{};
    ASSERT_EQ(crvn_evp_cipher_asn1_to_param_ex(ctx.get(), t.get(), &back), 1);
    EXPECT_EQ(back.iv_len, 12);
    EXPECT_EQ(back.tag_len, 16);
    EXPECT_EQ(std::memcmp(back.iv, rec.iv, 12), 0);
    /* The default tag length is left out of the encoding. */
    rec.tag_len = 12;
    ASSERT_EQ(crvn_evp_cipher_param_to_asn1_ex(ctx.get(), t.get(), &rec), 1);
    // Without the three-byte INTEGER the encoding shrinks from 19 bytes to 16: two for the header
    // and 14 for the IV.
    EXPECT_EQ(ASN1_STRING_length(t->value.sequence), 16);
    ASSERT_EQ(crvn_evp_cipher_asn1_to_param_ex(ctx.get(), t.get(), &back), 1);
    // back still held 16 from the first round, so the decoder has to write the default itself when
    // the field is absent.
    EXPECT_EQ(back.tag_len, 12);
}

TEST(KeyWrapUpdate, ReportsTheWholeWrappedKeyAndWritesIt)
{
    /* RFC 3394, 4.1: 128 bits of key data with a 128-bit KEK. */
    const bytes kek = from_hex("000102030405060708090a0b0c0d0e0f"), data = from_hex("00112233445566778899aabbccddeeff");
    cipher_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    ASSERT_EQ(EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_wrap(), nullptr, kek.data(), nullptr), 1);
    int need = 0, n = 0;
    // A null output asks for the length only: 16 bytes of key data plus one 8-byte block make 24.
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), nullptr, &need, data.data(), int(data.size())), 1);
    EXPECT_EQ(need, 24);
    bytes out(static_cast<size_t>(need), 0);
    // The size query consumed nothing, so the same data goes in again, now with a buffer of the
    // reported length.
    ASSERT_EQ(EVP_EncryptUpdate(ctx.get(), out.data(), &n, data.data(), int(data.size())), 1);
    EXPECT_EQ(to_hex(out), "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5");
}

}  // namespace
