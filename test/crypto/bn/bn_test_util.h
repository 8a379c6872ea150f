/* Helpers shared by the big-number tests. */
#ifndef CRVN_TEST_BN_UTIL_H
#define CRVN_TEST_BN_UTIL_H

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bn.h>
#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace bn_test {

struct BnFree {
    void operator()(BIGNUM *b) const { BN_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};
struct MontFree {
    void operator()(BN_MONT_CTX *m) const { BN_MONT_CTX_free(m); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;
using Mont = std::unique_ptr<BN_MONT_CTX, MontFree>;

inline Bn make() { return Bn(BN_new()); }

// The parser's return value is the number of characters it consumed, so comparing it with the full
// length also rejects a valid prefix followed by junk: "12G" consumes 2 of 3. An empty string
// skips the parser and yields a fresh BIGNUM.
inline Bn hex(const std::string &s)
{
    BIGNUM *b = nullptr;
    if (s.empty()) {
        b = BN_new();
    } else if (BN_hex2bn(&b, s.c_str()) != static_cast<int>(s.size())) {
        // A partly parsed number may already be allocated here. ADD_FAILURE does not return, so
        // the caller still gets a fresh value to carry on with.
        BN_free(b);
        ADD_FAILURE() << "bad hex " << s;
        return make();
    }
    return Bn(b);
}

inline Bn dec(const std::string &s)
{
    BIGNUM *b = nullptr;
    if (BN_dec2bn(&b, s.c_str()) != static_cast<int>(s.size())) {
        BN_free(b);
        ADD_FAILURE() << "bad decimal " << s;
        return make();
    }
    return Bn(b);
}

inline Bn word(BN_ULONG w)
{
    Bn b = make();
    BN_set_word(b.get(), w);
    return b;
}

inline std::string to_hex(const BIGNUM *b)
{
    char *s = BN_bn2hex(b);
    std::string r = s != nullptr ? s : "(null)";
    CRYPTO_free(s, __FILE__, __LINE__);
    return r;
}

/* The error queue's newest BN reason, then an empty queue. */
inline int last_bn_reason()
{
    // Errors come out oldest first, so the last nonzero code is the newest. An empty queue leaves
    // 0, which gives -1.
    unsigned long e, last = 0;
    while ((e = ERR_get_error()) != 0)
        last = e;
    return ERR_GET_LIB(last) == ERR_LIB_BN ? ERR_GET_REASON(last) : -1;
}

/* Forces the portable kernels for its lifetime by clearing BMI2 and ADX in
 * the capability vector, then restores the probed words. */
class PortableKernels {
public:
    PortableKernels()
    {
        for (int i = 0; i < 4; i++)
            saved_[i] = corvane::ia32cap[i];
        // The mask clears bits 8 and 19 (0x80100) of word 2 and leaves its other bits as probed.
        corvane::ia32cap[2] &= ~((1u << 8) | (1u << 19));
    }
    ~PortableKernels()
    {
        for (int i = 0; i < 4; i++)
            corvane::ia32cap[i] = saved_[i];
    }
    // A copy would write the saved words back a second time, at its own destruction.
    PortableKernels(const PortableKernels &) = delete;
    PortableKernels &operator=(const PortableKernels &) = delete;

private:
    unsigned saved_[4];
};

}  // namespace bn_test

#endif
