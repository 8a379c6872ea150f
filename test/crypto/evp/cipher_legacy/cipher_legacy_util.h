/* Shared by the legacy cipher tests: an engine stand-in behind the engine
 * seam, so that contexts take the legacy path, and small helpers. */
#ifndef CRVN_TEST_CIPHER_LEGACY_UTIL_H
#define CRVN_TEST_CIPHER_LEGACY_UTIL_H

#include <memory>
#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/evp_cipher_local.h"
#include "testutil/testutil.h"

namespace crvn_test {

using bytes = std::vector<unsigned char>;

// Gives the legacy cipher tests owning pointers for contexts and methods, an engine reached
// through the library's engine seam, and checks on raised errors. Constructing a fake_engine
// installs its function table and makes it the instance that the static callbacks find through
// current(); destroying it puts the previous table back. That shared pointer allows one live
// engine at a time.
struct cipher_ctx_deleter {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using cipher_ctx_ptr = std::unique_ptr<EVP_CIPHER_CTX, cipher_ctx_deleter>;

struct cipher_deleter {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};
using cipher_ptr = std::unique_ptr<EVP_CIPHER, cipher_deleter>;

/*
 * One engine offering one legacy method for every nid.  Functional
 * references are counted so that a test can see each one released.
 */
class fake_engine {
  public:
    explicit fake_engine(const EVP_CIPHER *method, bool is_default = true)
    {
        // Set before the seam goes in, so that a callback has an instance to find from the moment
        // it can be reached.
        current() = this;
        method_ = method;
        is_default_ = is_default;
        prev_ = crvn_evp_cipher_set_engine_seam(&seam_);
    }
    ~fake_engine()
    {
        crvn_evp_cipher_set_engine_seam(prev_);
        current() = nullptr;
    }
    fake_engine(const fake_engine &) = delete;
    fake_engine &operator=(const fake_engine &) = delete;

    // The address of token_ serves as a distinct non-null handle. There is no ENGINE behind it, so
    // it must not be dereferenced.
    ENGINE *handle() { return reinterpret_cast<ENGINE *>(&token_); }
    int refs() const { return refs_; }
    bool refuse_init = false;

  private:
    static fake_engine *&current()
    {
        static fake_engine *e = nullptr;
        return e;
    }
    static ENGINE *default_for(int)
    {
        fake_engine *e = current();
        if (e == nullptr || !e->is_default_)
            return nullptr;
        // A default handed out counts as a functional reference just like one from init, and
        // finish takes either back.
        e->refs_++;
        return e->handle();
    }
    static int init(ENGINE *)
    {
        fake_engine *e = current();
        if (e == nullptr || e->refuse_init)
            return 0;
        e->refs_++;
        return 1;
    }
    static void finish(ENGINE *)
    {
        if (current() != nullptr)
            current()->refs_--;
    }
    static const EVP_CIPHER *get_cipher(ENGINE *, int)
    {
        return current() == nullptr ? nullptr : current()->method_;
    }

    const crvn_evp_cipher_engine_seam seam_{default_for, init, finish, get_cipher};
    const crvn_evp_cipher_engine_seam *prev_ = nullptr;
    const EVP_CIPHER *method_ = nullptr;
    bool is_default_ = true;
    int refs_ = 0;
    int token_ = 0;
};

// Reason codes are unique only within one library, so the library number has to match too.
inline bool has_reason(const std::vector<unsigned long> &errs, int reason)
{
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == ERR_LIB_EVP && ERR_GET_REASON(e) == reason)
            return true;
    return false;
}

inline bool raised(int reason) { return has_reason(drain_errors(), reason); }

}  // namespace crvn_test

#endif
