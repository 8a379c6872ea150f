/* Driving the provided KDFs through EVP_KDF with parameter lists written
 * as {name, value} pairs. */
#ifndef CRVN_TEST_EVP_KDF_TESTUTIL_H
#define CRVN_TEST_EVP_KDF_TESTUTIL_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <corvane/core_dispatch_kdf.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_kdf.h>
#include <corvane/params.h>

#include "crypto/mac_testutil.h"

namespace crvn_test {

/* A parameter array owning the values it points at. */
class kdf_params {
public:
    kdf_params &str(const char *key, const std::string &v)
    {
        strs_.push_back(v);
        recs_.push_back(CRVN_PARAM_construct_utf8_string(key, strs_.back().data(), 0));
        return *this;
    }
    kdf_params &oct(const char *key, const bytes &v)
    {
        octs_.push_back(v);
        recs_.push_back(CRVN_PARAM_construct_octet_string(key, octs_.back().data(), octs_.back().size()));
        return *this;
    }
    kdf_params &hex(const char *key, const std::string &h) { return oct(key, from_hex(h)); }
    kdf_params &text(const char *key, const std::string &s) { return oct(key, str_bytes(s)); }
    kdf_params &i(const char *key, int v)
    {
        ints_.push_back(v);
        recs_.push_back(CRVN_PARAM_construct_int(key, &ints_.back()));
        return *this;
    }
    kdf_params &u64(const char *key, uint64_t v)
    {
        u64s_.push_back(v);
        recs_.push_back(CRVN_PARAM_construct_uint64(key, &u64s_.back()));
        return *this;
    }
    kdf_params &sz(const char *key, size_t v)
    {
        szs_.push_back(v);
        recs_.push_back(CRVN_PARAM_construct_size_t(key, &szs_.back()));
        return *this;
    }
    const CRVN_PARAM *get()
    {
        arr_.assign(recs_.begin(), recs_.end());
        arr_.push_back(CRVN_PARAM_construct_end());
        return arr_.data();
    }

private:
    std::deque<std::string> strs_;
    std::deque<bytes> octs_;
    std::deque<int> ints_;
    std::deque<uint64_t> u64s_;
    std::deque<size_t> szs_;
    std::deque<CRVN_PARAM> recs_;
    std::vector<CRVN_PARAM> arr_;
};

struct kdf_ctx_deleter {
    void operator()(EVP_KDF_CTX *c) const { EVP_KDF_CTX_free(c); }
};
using kdf_ctx_ptr = std::unique_ptr<EVP_KDF_CTX, kdf_ctx_deleter>;

inline kdf_ctx_ptr new_kdf_ctx(const char *name)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, name, nullptr);
    EXPECT_NE(kdf, nullptr) << name;
    kdf_ctx_ptr ctx(EVP_KDF_CTX_new(kdf));
    EVP_KDF_free(kdf);
    return ctx;
}

/* The derived bytes in hex, or "" when setting or deriving failed. */
inline std::string kdf_hex(const char *name, kdf_params &p, size_t outlen)
{
    kdf_ctx_ptr ctx = new_kdf_ctx(name);
    if (ctx == nullptr)
        return "";
    bytes out(outlen);
    if (EVP_KDF_CTX_set_params(ctx.get(), p.get()) != 1 || EVP_KDF_derive(ctx.get(), out.data(), out.size()) != 1)
        return "";
    return to_hex(out);
}

/* The last error on the queue (0 when empty); the queue is emptied. */
inline unsigned long last_error()
{
    std::vector<unsigned long> errs = drain_errors();
    return errs.empty() ? 0 : errs.back();
}

#define EXPECT_LAST_ERROR(lib, reason)                                 \
    do {                                                               \
        unsigned long e_ = crvn_test::last_error();                    \
        EXPECT_EQ(ERR_GET_LIB(e_), (lib));                             \
        EXPECT_EQ(ERR_GET_REASON(e_), (reason) & 0x7FFFFF);            \
    } while (0)

}  // namespace crvn_test

#endif
