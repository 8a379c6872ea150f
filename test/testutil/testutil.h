#ifndef CRVN_TESTUTIL_H
#define CRVN_TESTUTIL_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace crvn_test {

/* Root of the shared known-answer data; tests that need it call
 * require_vectors() first so that a missing folder is a skip, not a pass. */
std::string vectors_dir();
bool vectors_available();
#define CRVN_REQUIRE_VECTORS()                                                              \
    do {                                                                                    \
        if (!crvn_test::vectors_available())                                                \
            GTEST_SKIP() << "known-answer data not found at " << crvn_test::vectors_dir(); \
    } while (0)

std::vector<unsigned char> from_hex(const std::string &hex);
std::string to_hex(const unsigned char *p, size_t n);
inline std::string to_hex(const std::vector<unsigned char> &v) { return to_hex(v.data(), v.size()); }

/* Drains the calling thread's error queue into a list of packed codes. */
std::vector<unsigned long> drain_errors();

}  // namespace crvn_test

#endif
