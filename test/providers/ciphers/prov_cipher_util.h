/* Driving the default provider's cipher implementations directly through
 * their dispatch tables, as the operation layer does, and through EVP. */
#ifndef CRVN_TEST_PROV_CIPHER_UTIL_H
#define CRVN_TEST_PROV_CIPHER_UTIL_H

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch_cipher.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "crypto/cipher_testutil.h"
#include "prov/defltprov_ciphers.h"

namespace crvn_test {

/* The functions of one published algorithm, looked up by any of its names. */
struct prov_cipher {
    // A pointer stays null when the algorithm is not in the table or does not publish that
    // function, so check before calling an optional one.
    CRVN_FUNC_cipher_newctx_fn *newctx = nullptr;
    CRVN_FUNC_cipher_freectx_fn *freectx = nullptr;
    CRVN_FUNC_cipher_dupctx_fn *dupctx = nullptr;
    CRVN_FUNC_cipher_encrypt_init_fn *einit = nullptr;
    CRVN_FUNC_cipher_decrypt_init_fn *dinit = nullptr;
    CRVN_FUNC_cipher_update_fn *update = nullptr;
    CRVN_FUNC_cipher_final_fn *final = nullptr;
    CRVN_FUNC_cipher_cipher_fn *cipher = nullptr;
    CRVN_FUNC_cipher_get_params_fn *get_params = nullptr;
    CRVN_FUNC_cipher_get_ctx_params_fn *get_ctx_params = nullptr;
    CRVN_FUNC_cipher_set_ctx_params_fn *set_ctx_params = nullptr;
    CRVN_FUNC_cipher_gettable_ctx_params_fn *gettable_ctx = nullptr;
    CRVN_FUNC_cipher_settable_ctx_params_fn *settable_ctx = nullptr;

    // Names are separated by colons and compared whole, ignoring case. In "AES-128-CBC:AES128",
    // the search for "aes128" fails on characters 0 to 10, goes on from 12 and matches there;
    // "AES" alone matches nothing.
    static bool has_name(const char *names, const std::string &want)
    {
        std::string all(names), w = lower(want);
        size_t start = 0;
        for (;;) {
            size_t end = all.find(':', start);
            // For the last name end is npos, and substr then simply stops at the end of the
            // string.
            if (lower(all.substr(start, end - start)) == w)
                return true;
            if (end == std::string::npos)
                return false;
            start = end + 1;
        }
    }
    static std::string lower(std::string s)
    {
        // The cast matters: tolower is undefined for negative values, which a plain char may hold.
        for (auto &c : s)
            c = char(std::tolower((unsigned char)c));
        return s;
    }

    // Walks the provider's table up to the entry with null names, and the matching entry's
    // functions up to id 0. An unknown name is not an error here; it leaves all pointers null for
    // found() to report.
    explicit prov_cipher(const std::string &name)
    {
        for (const CRVN_ALGORITHM *a = crvn_deflt_ciphers(); a->algorithm_names != nullptr; ++a) {
            if (!has_name(a->algorithm_names, name))
                continue;
            for (const CRVN_DISPATCH *f = a->implementation; f->function_id != 0; ++f) {
                switch (f->function_id) {
                case CRVN_FUNC_CIPHER_NEWCTX: newctx = CRVN_FUNC_cipher_newctx(f); break;
                case CRVN_FUNC_CIPHER_FREECTX: freectx = CRVN_FUNC_cipher_freectx(f); break;
                case CRVN_FUNC_CIPHER_DUPCTX: dupctx = CRVN_FUNC_cipher_dupctx(f); break;
                case CRVN_FUNC_CIPHER_ENCRYPT_INIT: einit = CRVN_FUNC_cipher_encrypt_init(f); break;
                case CRVN_FUNC_CIPHER_DECRYPT_INIT: dinit = CRVN_FUNC_cipher_decrypt_init(f); break;
                case CRVN_FUNC_CIPHER_UPDATE: update = CRVN_FUNC_cipher_update(f); break;
                case CRVN_FUNC_CIPHER_FINAL: final = CRVN_FUNC_cipher_final(f); break;
                case CRVN_FUNC_CIPHER_CIPHER: cipher = CRVN_FUNC_cipher_cipher(f); break;
                case CRVN_FUNC_CIPHER_GET_PARAMS: get_params = CRVN_FUNC_cipher_get_params(f); break;
                case CRVN_FUNC_CIPHER_GET_CTX_PARAMS: get_ctx_params = CRVN_FUNC_cipher_get_ctx_params(f); break;
                case CRVN_FUNC_CIPHER_SET_CTX_PARAMS: set_ctx_params = CRVN_FUNC_cipher_set_ctx_params(f); break;
                case CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS:
                    gettable_ctx = CRVN_FUNC_cipher_gettable_ctx_params(f);
                    break;
                case CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS:
                    settable_ctx = CRVN_FUNC_cipher_settable_ctx_params(f);
                    break;
                // Ids without a field here are passed over, so an implementation may publish more
                // than this struct holds.
                default: break;
                }
            }
            // The first matching entry wins; later ones with the same name are not looked at.
            return;
        }
    }
    bool found() const { return newctx != nullptr; }
};

/* One implementation context; freed on scope exit. */
class prov_ctx {
  public:
    // The cipher must have been found, as newctx is called unchecked. The context itself may still
    // come back null, which get() lets the caller test.
    explicit prov_ctx(const prov_cipher &c) : c_(c), ctx_(c.newctx(nullptr)) {}
    ~prov_ctx()
    {
        if (ctx_ != nullptr)
            c_.freectx(ctx_);
    }
    // A copy would hold the same context and free it a second time.
    prov_ctx(const prov_ctx &) = delete;
    prov_ctx &operator=(const prov_ctx &) = delete;
    void *get() const { return ctx_; }
    // An empty key or IV goes in as a null pointer with length 0, so a test can leave either one
    // out. Only a return value of exactly 1 counts as success.
    bool init(bool enc, const bytes &key, const bytes &iv = {})
    {
        return (enc ? c_.einit : c_.dinit)(ctx_, key.empty() ? nullptr : key.data(), key.size(),
                                           iv.empty() ? nullptr : iv.data(), iv.size()) == 1;
    }
    bool set_uint(const char *name, unsigned int v)
    {
        // The parameter points at the local v, which lives until the setter has returned.
        CRVN_PARAM p[] = {CRVN_PARAM_construct_uint(name, &v), CRVN_PARAM_construct_end()};
        return c_.set_ctx_params(ctx_, p) == 1;
    }
    bool set_size(const char *name, size_t v)
    {
        CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t(name, &v), CRVN_PARAM_construct_end()};
        return c_.set_ctx_params(ctx_, p) == 1;
    }
    bool set_string(const char *name, const char *v)
    {
        // The constructor takes a non-const pointer, hence the cast.
        CRVN_PARAM p[] = {CRVN_PARAM_construct_utf8_string(name, const_cast<char *>(v), 0),
                          CRVN_PARAM_construct_end()};
        return c_.set_ctx_params(ctx_, p) == 1;
    }
    /* update with an exact out size; false on failure, out resized to what
     * was written. */
    bool update(bytes &out, const bytes &in, size_t outsize)
    {
        // outsize is both the real buffer size and the size passed on, so a test can offer too
        // little room. On failure out keeps that full size.
        out.assign(outsize, 0);
        size_t n = 0;
        if (c_.update(ctx_, out.data(), &n, outsize, in.data(), in.size()) != 1)
            return false;
        out.resize(n);
        return true;
    }

  private:
    // Held by reference: the prov_cipher must outlive this object, because the destructor still
    // calls through it. Don't construct from a temporary.
    const prov_cipher &c_;
    void *ctx_;
};

inline bool has_reason(int lib, int reason)
{
    // The errors are taken from the queue once, before the loop, so an early return loses the
    // rest. Ask about one reason per failure.
    for (unsigned long e : drain_errors())
        if (ERR_GET_LIB(e) == lib && ERR_GET_REASON(e) == reason)
            return true;
    return false;
}

struct evp_cipher_deleter {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};
struct evp_ctx_deleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using evp_cipher_ptr = std::unique_ptr<EVP_CIPHER, evp_cipher_deleter>;
using evp_ctx_ptr = std::unique_ptr<EVP_CIPHER_CTX, evp_ctx_deleter>;

/* A whole message through EVP in pieces cut at the given offsets. */
inline bool evp_crypt(const std::string &name, bool enc, const bytes &key, const bytes &iv, const bytes &in,
                      bytes &out, const std::vector<size_t> &cuts = {}, bool pad = true)
{
    evp_cipher_ptr c(EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr));
    // Declared after the cipher, so the context is released before it.
    evp_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    // No lengths are passed to this call, so key and IV must be as long as the cipher expects.
    if (c == nullptr || ctx == nullptr ||
        !EVP_CipherInit_ex2(ctx.get(), c.get(), key.data(), iv.empty() ? nullptr : iv.data(), enc, nullptr))
        return false;
    // Without padding, a block mode needs input in whole blocks, or the final call fails.
    if (!pad && !EVP_CIPHER_CTX_set_padding(ctx.get(), 0))
        return false;
    // The 32 spare bytes leave room for what padding adds: 16 bytes of input in padded CBC become
    // 32, and the buffer has 48.
    out.assign(in.size() + 32, 0);
    size_t pos = 0, produced = 0;
    std::vector<size_t> ends = cuts;
    // The input's end closes the list, so an empty cuts list means one single update.
    ends.push_back(in.size());
    for (size_t end : ends) {
        int outl = 0;
        // A cut behind the current position is skipped, and a repeated one makes an empty update:
        // cuts 5, 5, 3 on 20 bytes feed 5, 0 and 15. Cuts must not lie beyond the input, since
        // nothing clamps them.
        if (end < pos)
            continue;
        if (!EVP_CipherUpdate(ctx.get(), out.data() + produced, &outl, in.data() + pos, int(end - pos)))
            return false;
        // Output is tracked apart from input because block modes hold back incomplete blocks:
        // after 5 bytes of CBC, pos is 5 and produced is 0.
        produced += size_t(outl);
        pos = end;
    }
    int outl = 0;
    if (!EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &outl))
        return false;
    // Trims the buffer to the real output. On the failure returns after the buffer is set up, out
    // is left at its working size.
    out.resize(produced + size_t(outl));
    return true;
}

}  // namespace crvn_test

#endif
