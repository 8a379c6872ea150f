/* Shared by the provider AEAD tests: one message through a fetched cipher
 * with every setting passed as a parameter record. */
#ifndef CRVN_TEST_PROV_AEAD_EVP_UTIL_H
#define CRVN_TEST_PROV_AEAD_EVP_UTIL_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/evp.h>
#include <corvane/params.h>

#include "internal/evp_cipher_local.h"
#include "testutil/testutil.h"

namespace crvn_test {

using bytes = std::vector<unsigned char>;

struct cipher_deleter {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};
struct ctx_deleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using cipher_ptr = std::unique_ptr<EVP_CIPHER, cipher_deleter>;
using ctx_ptr = std::unique_ptr<EVP_CIPHER_CTX, ctx_deleter>;

inline cipher_ptr fetch(const std::string &name)
{
    return cipher_ptr(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
}

/* Never NULL, so that an empty buffer is still "data", not a length call. */
inline unsigned char *buf_of(bytes &b)
{
    static unsigned char empty[1];
    return b.empty() ? empty : b.data();
}
inline const unsigned char *buf_of(const bytes &b)
{
    static const unsigned char empty[1] = {0};
    return b.empty() ? empty : b.data();
}

inline bool set_size(EVP_CIPHER_CTX *ctx, const char *name, size_t v)
{
    CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t(name, &v), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_set_params(ctx, p) == 1;
}
inline bool set_octets(EVP_CIPHER_CTX *ctx, const char *name, const void *data, size_t len)
{
    CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string(name, const_cast<void *>(data), len),
                      CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_set_params(ctx, p) == 1;
}
inline bool get_octets(EVP_CIPHER_CTX *ctx, const char *name, bytes &out)
{
    CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_string(name, out.data(), out.size()),
                      CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, p) == 1;
}
inline size_t get_size(EVP_CIPHER_CTX *ctx, const char *name)
{
    size_t v = 0;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t(name, &v), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, p) == 1 ? v : size_t(-1);
}

/* Key and IV; an IV longer than the operation layer's own limit goes to the
 * implementation's init directly. */
inline bool init_key_iv(EVP_CIPHER_CTX *ctx, const bytes &key, const bytes *iv, int enc)
{
    const unsigned char *ivp = iv != nullptr ? buf_of(*iv) : nullptr;
    if (iv == nullptr || iv->size() <= EVP_MAX_IV_LENGTH)
        return EVP_CipherInit_ex(ctx, nullptr, nullptr, buf_of(key), ivp, enc) == 1;
    auto *init = enc ? ctx->cipher->einit : ctx->cipher->dinit;
    return init(ctx->alg_ctx, buf_of(key), key.size(), ivp, iv->size()) == 1;
}

enum class aead_kind { gcm, ccm, ocb, siv, chacha };

inline aead_kind kind_of(const std::string &name)
{
    if (name.find("GCM") != std::string::npos)
        return aead_kind::gcm;
    if (name.find("CCM") != std::string::npos)
        return aead_kind::ccm;
    if (name.find("OCB") != std::string::npos)
        return aead_kind::ocb;
    if (name.find("SIV") != std::string::npos)
        return aead_kind::siv;
    return aead_kind::chacha;
}

struct aead_msg {
    bytes key, iv, aad, text; /* text: plaintext to encrypt or ciphertext to open */
    bytes tag;                /* expected tag when opening; its length is the tag length */
    size_t taglen = 16;
};

/* A context keyed for one message: ivlen and the tag length set as each
 * mode needs them before the key and IV. */
inline ctx_ptr start(const std::string &name, const aead_msg &m, int enc)
{
    cipher_ptr c = fetch(name);
    if (!c)
        return nullptr;
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    aead_kind k = kind_of(name);
    if (!EVP_CipherInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr, enc))
        return nullptr;
    if (k != aead_kind::siv && !set_size(ctx.get(), "ivlen", m.iv.size()))
        return nullptr;
    if ((k == aead_kind::ccm || k == aead_kind::ocb) && enc &&
        !set_octets(ctx.get(), "tag", nullptr, m.taglen))
        return nullptr;
    if (!enc && (k == aead_kind::ccm || k == aead_kind::ocb) &&
        !set_octets(ctx.get(), "tag", nullptr, m.tag.size()))
        return nullptr;
    if (!init_key_iv(ctx.get(), m.key, k == aead_kind::siv ? nullptr : &m.iv, enc))
        return nullptr;
    if (!enc && !set_octets(ctx.get(), "tag", buf_of(m.tag), m.tag.size()))
        return nullptr;
    return ctx;
}

/* Encrypts in one update; false at the first refusal. */
inline bool aead_seal(const std::string &name, const aead_msg &m, bytes &ct, bytes &tag)
{
    ctx_ptr ctx = start(name, m, 1);
    if (!ctx)
        return false;
    int outl = 0;
    if (kind_of(name) == aead_kind::ccm &&
        !EVP_CipherUpdate(ctx.get(), nullptr, &outl, nullptr, int(m.text.size())))
        return false;
    if ((!m.aad.empty() || kind_of(name) == aead_kind::siv) &&
        !EVP_CipherUpdate(ctx.get(), nullptr, &outl, buf_of(m.aad), int(m.aad.size())))
        return false;
    ct.assign(m.text.size() + 16, 0);
    if (!EVP_CipherUpdate(ctx.get(), buf_of(ct), &outl, buf_of(m.text), int(m.text.size())))
        return false;
    int fin = 0;
    if (!EVP_CipherFinal_ex(ctx.get(), ct.data() + outl, &fin))
        return false;
    ct.resize(size_t(outl + fin));
    tag.assign(kind_of(name) == aead_kind::siv ? 16 : m.taglen, 0);
    return get_octets(ctx.get(), "tag", tag);
}

/* Decrypts in one update and checks the tag; false on any refusal.  out
 * holds what the context wrote, so that a refusal can be seen to wipe it. */
inline bool aead_open(const std::string &name, const aead_msg &m, bytes &out)
{
    out.assign(m.text.size() + 16, 0xa5);
    ctx_ptr ctx = start(name, m, 0);
    if (!ctx)
        return false;
    int outl = 0;
    if (kind_of(name) == aead_kind::ccm &&
        !EVP_CipherUpdate(ctx.get(), nullptr, &outl, nullptr, int(m.text.size())))
        return false;
    if ((!m.aad.empty() || kind_of(name) == aead_kind::siv) &&
        !EVP_CipherUpdate(ctx.get(), nullptr, &outl, buf_of(m.aad), int(m.aad.size())))
        return false;
    if (!EVP_CipherUpdate(ctx.get(), buf_of(out), &outl, buf_of(m.text), int(m.text.size())))
        return false;
    int fin = 0;
    if (!EVP_CipherFinal_ex(ctx.get(), out.data() + outl, &fin))
        return false;
    out.resize(size_t(outl + fin));
    return true;
}

}  // namespace crvn_test

#endif
