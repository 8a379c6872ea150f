/* Key wraps through EVP_CipherUpdate: the room an update is given must fit
 * a padded AES wrap of any length and the triple-DES wrap. */
#include <corvane/evp.h>
#include <corvane/evp_cipher.h>

#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

struct evp_wrap {
    EVP_CIPHER *cipher;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    explicit evp_wrap(const char *name) : cipher(EVP_CIPHER_fetch(nullptr, name, nullptr)) {}
    ~evp_wrap()
    {
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    }
    /* One update into a buffer of exactly the size a NULL-output call
     * reports; false on any failure. */
    bool run(bool enc, const bytes &kek, const bytes &in, bytes &out)
    {
        EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
        if (cipher == nullptr || !EVP_CipherInit_ex(ctx, cipher, nullptr, kek.data(), nullptr, enc ? 1 : 0))
            return false;
        int need = 0;
        if (!EVP_CipherUpdate(ctx, nullptr, &need, in.data(), int(in.size())) || need <= 0)
            return false;
        out.assign(size_t(need), 0);
        int n = 0;
        if (!EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size())))
            return false;
        out.resize(size_t(n));
        return true;
    }
};

TEST(WrapThroughEvp, PaddedAesWrapOfEveryTailLength)
{
    /* RFC 5649 section 6, a 20-byte key: 4 bytes short of a semiblock. */
    const bytes kek = from_hex("5840df6e29b02af1ab493b705bf16ea1ae8338f4dcc176a8");
    bytes out, back;
    ASSERT_TRUE(evp_wrap("AES-192-WRAP-PAD").run(true, kek, from_hex("c37b7e6492584340bed12207808941155068f738"),
                                                  out));
    EXPECT_EQ(to_hex(out), "138bdeaa9b8fa7fc61f97742e72248ee5ae6ae5360d1ae6a5f54f373fa543b6a");
    for (size_t len = 1; len <= 17; len++) {
        const bytes key(len, uint8_t(len));
        ASSERT_TRUE(evp_wrap("AES-192-WRAP-PAD").run(true, kek, key, out)) << len;
        EXPECT_EQ(out.size(), (len + 7) / 8 * 8 + 8) << len;
        ASSERT_TRUE(evp_wrap("AES-192-WRAP-PAD").run(false, kek, out, back)) << len;
        EXPECT_EQ(back, key) << len;
    }
}

TEST(WrapThroughEvp, TripleDesWrapRoundTrip)
{
    const bytes kek = from_hex("255e0d1c07b646dfb3134cc843ba8aa71f025b7c0838251f");
    const bytes cek = from_hex("2923bf85e06dd6ae529149f1f1bae9eab3a7da3d860d3e98");
    bytes out, back;
    ASSERT_TRUE(evp_wrap("DES3-WRAP").run(true, kek, cek, out));
    EXPECT_EQ(out.size(), cek.size() + 16);
    ASSERT_TRUE(evp_wrap("DES3-WRAP").run(false, kek, out, back));
    EXPECT_EQ(back, cek);
}

}  // namespace
