/* Helpers shared by the object tests. */
#ifndef CRVN_TEST_OBJ_TEST_UTIL_H
#define CRVN_TEST_OBJ_TEST_UTIL_H

#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/objects.h>

#include "internal/objects.h"

#include "testutil/testutil.h"

namespace obj_test {

/* Reasons of the ASN.1 library that the dotted-text conversion raises. */
constexpr int kAsn1BufferTooSmall = 107;
constexpr int kAsn1FirstNumTooLarge = 122;
constexpr int kAsn1InvalidDigit = 130;
constexpr int kAsn1InvalidSeparator = 131;
constexpr int kAsn1MissingSecondNumber = 138;
constexpr int kAsn1SecondNumberTooLarge = 147;

/* Drains the queue and tells whether (lib, reason) was on it. */
inline ::testing::AssertionResult raised(int lib, int reason)
{
    std::vector<unsigned long> errs = crvn_test::drain_errors();
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == lib && ERR_GET_REASON(e) == reason)
            return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "lib " << lib << " reason " << reason << " not raised; queue:";
    for (unsigned long e : errs)
        r << " " << ERR_GET_LIB(e) << "/" << ERR_GET_REASON(e);
    return r;
}

inline ::testing::AssertionResult queue_empty()
{
    std::vector<unsigned long> errs = crvn_test::drain_errors();
    if (errs.empty())
        return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure() << "unexpected errors:";
    for (unsigned long e : errs)
        r << " " << ERR_GET_LIB(e) << "/" << ERR_GET_REASON(e);
    return r;
}

/* The dotted or named text of an object, as OBJ_obj2txt writes it. */
inline std::string text_of(const ASN1_OBJECT *o, int no_name)
{
    int n = OBJ_obj2txt(nullptr, 0, o, no_name);
    if (n < 0)
        return "<malformed>";
    std::string s(static_cast<size_t>(n) + 1, '\0');
    OBJ_obj2txt(s.data(), n + 1, o, no_name);
    s.resize(static_cast<size_t>(n));
    return s;
}

/* The content octets of an object as hex. */
inline std::string hex_of(const ASN1_OBJECT *o)
{
    return o == nullptr ? "<null>" : crvn_test::to_hex(OBJ_get0_data(o), OBJ_length(o));
}

}  // namespace obj_test

#endif
