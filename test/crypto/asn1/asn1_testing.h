/* Helpers shared by the codec tests: decoding from exactly-sized heap copies
 * (so that any read past the input is caught by the sanitizer), encoding to
 * hex, and checking which reasons a failure raised. */
#ifndef CRVN_TEST_ASN1_TESTING_H
#define CRVN_TEST_ASN1_TESTING_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <corvane/asn1t.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace asn1_testing {

/* Decodes hex; consumed receives the octets read (or -1 on failure). */
inline ASN1_VALUE *d2i(const ASN1_ITEM *it, const std::string &hex, long *consumed = nullptr)
{
    std::vector<unsigned char> v = crvn_test::from_hex(hex);
    /* Heap copy exactly as long as the input. */
    unsigned char *buf = v.empty() ? nullptr : new unsigned char[v.size()];
    if (buf != nullptr)
        std::memcpy(buf, v.data(), v.size());
    const unsigned char *p = buf;
    static const unsigned char none = 0;
    if (p == nullptr)
        p = &none;
    const unsigned char *start = p;
    ASN1_VALUE *ret = ASN1_item_d2i(nullptr, &p, (long)v.size(), it);
    if (consumed != nullptr)
        *consumed = ret != nullptr ? (long)(p - start) : -1;
    delete[] buf;
    return ret;
}

/* The encoding as hex, or "error" / "" (nothing encoded). */
inline std::string i2d(const ASN1_VALUE *v, const ASN1_ITEM *it)
{
    unsigned char *out = nullptr;
    int len = ASN1_item_i2d(v, &out, it);
    if (len < 0)
        return "error";
    if (len == 0)
        return "";
    int measured = ASN1_item_i2d(v, nullptr, it);
    std::string hex = crvn_test::to_hex(out, (size_t)len);
    CRYPTO_free(out, __FILE__, __LINE__);
    if (measured != len)
        return "length mismatch";
    return hex;
}

inline std::string ndef_i2d(const ASN1_VALUE *v, const ASN1_ITEM *it)
{
    unsigned char *out = nullptr;
    int len = ASN1_item_ndef_i2d(v, &out, it);
    if (len <= 0)
        return len < 0 ? "error" : "";
    std::string hex = crvn_test::to_hex(out, (size_t)len);
    CRYPTO_free(out, __FILE__, __LINE__);
    return hex;
}

/* Drains the queue: true when some error had the ASN1 library and this reason. */
inline bool raised(int reason)
{
    bool found = false;
    for (unsigned long e : crvn_test::drain_errors())
        if (ERR_GET_LIB(e) == ERR_LIB_ASN1 && ERR_GET_REASON(e) == reason)
            found = true;
    return found;
}

/* Drains the queue and returns its ASN1 reasons, oldest first. */
inline std::vector<int> pending_reasons()
{
    std::vector<unsigned long> all = crvn_test::drain_errors();
    std::vector<int> r;
    for (unsigned long e : all)
        if (ERR_GET_LIB(e) == ERR_LIB_ASN1)
            r.push_back(ERR_GET_REASON(e));
    return r;
}

/* Owns a decoded value for the length of a test. */
class value {
public:
    value(ASN1_VALUE *v, const ASN1_ITEM *it) : v_(v), it_(it) {}
    value(const value &) = delete;
    value &operator=(const value &) = delete;
    ~value() { ASN1_item_free(v_, it_); }
    ASN1_VALUE *get() const { return v_; }
    ASN1_VALUE **slot() { return &v_; }
    template <class T> T *as() const { return reinterpret_cast<T *>(v_); }
    explicit operator bool() const { return v_ != nullptr; }
    std::string der() const { return i2d(v_, it_); }

private:
    ASN1_VALUE *v_;
    const ASN1_ITEM *it_;
};

inline value decode(const ASN1_ITEM *it, const std::string &hex) { return value(d2i(it, hex), it); }

}  // namespace asn1_testing

#endif
