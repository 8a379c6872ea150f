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

/* A parameter array owning the values it points at; copies are whole. */
class kdf_params {
public:
    kdf_params &str(const char *key, const std::string &v) { return add(key, 's', v, {}, 0); }
    kdf_params &oct(const char *key, const bytes &v) { return add(key, 'o', "", v, 0); }
    kdf_params &hex(const char *key, const std::string &h) { return oct(key, from_hex(h)); }
    kdf_params &text(const char *key, const std::string &s) { return oct(key, str_bytes(s)); }
    // The value is widened with its sign so that get() can recover it: -1 is stored as 64 one bits
    // and narrows back to -1.
    kdf_params &i(const char *key, int v) { return add(key, 'i', "", {}, (uint64_t)(int64_t)v); }
    kdf_params &u64(const char *key, uint64_t v) { return add(key, 'u', "", {}, v); }
    kdf_params &sz(const char *key, size_t v) { return add(key, 'z', "", {}, v); }

    // Rebuilds the array on each call, so records may be added between calls. The result points
    // into this object, so it must not outlive it, and the next get() replaces it.
    const CRVN_PARAM *get()
    {
        arr_.clear();
        // The loop needs a reference, because the records keep pointers into the stored entry and
        // a copy would be gone after its turn.
        for (entry &e : entries_) {
            switch (e.kind) {
            case 's': arr_.push_back(CRVN_PARAM_construct_utf8_string(e.key.c_str(), e.s.data(), 0)); break;
            case 'o': arr_.push_back(CRVN_PARAM_construct_octet_string(e.key.c_str(), e.o.data(), e.o.size())); break;
            case 'i': e.iv = (int)(int64_t)e.n; arr_.push_back(CRVN_PARAM_construct_int(e.key.c_str(), &e.iv)); break;
            case 'u': arr_.push_back(CRVN_PARAM_construct_uint64(e.key.c_str(), &e.n)); break;
            default: e.zv = (size_t)e.n; arr_.push_back(CRVN_PARAM_construct_size_t(e.key.c_str(), &e.zv)); break;
            }
        }
        arr_.push_back(CRVN_PARAM_construct_end());
        return arr_.data();
    }

private:
    struct entry {
        std::string key;
        char kind;
        std::string s;
        bytes o;
        uint64_t n;
        int iv;
        size_t zv;
    };
    // Appends without looking for an earlier record of the same name. Repeated names thus stay
    // separate and in order, which the multi-part "info" and "seed" tests rely on.
    kdf_params &add(const char *key, char kind, const std::string &s, const bytes &o, uint64_t n)
    {
        entries_.push_back(entry{key, kind, s, o, n, 0, 0});
        return *this;
    }
    // Adding at the end of a deque leaves existing elements in place, so value pointers already
    // handed out stay good.
    std::deque<entry> entries_;
    std::vector<CRVN_PARAM> arr_;
};

struct kdf_ctx_deleter {
    void operator()(EVP_KDF_CTX *c) const { EVP_KDF_CTX_free(c); }
};
using kdf_ctx_ptr = std::unique_ptr<EVP_KDF_CTX, kdf_ctx_deleter>;

// A failed fetch is recorded as a test failure without ending the test, and the caller must still
// check the returned pointer for null.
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
    // Parameters have to be in place before deriving, and a refused set skips the derivation.
    // Errors are left on the queue so that a test can inspect them with last_error().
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

// Reads the queue once into e_, since last_error() empties it and a second call would find
// nothing. The mask keeps the low 23 bits of the expected reason.
#define EXPECT_LAST_ERROR(lib, reason)                                 \
    do {                                                               \
        unsigned long e_ = crvn_test::last_error();                    \
        EXPECT_EQ(ERR_GET_LIB(e_), (lib));                             \
        EXPECT_EQ(ERR_GET_REASON(e_), (reason) & 0x7FFFFF);            \
    } while (0)

}  // namespace crvn_test

#endif
