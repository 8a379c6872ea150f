/*
 * Support for tests that compare computed bytes with published hex answers: it finds the data
 * folder fixed at build time, converts between hex and bytes, and empties the error queue.
 */
#include "testutil/testutil.h"

#include <cstdio>

#include <corvane/err.h>

namespace crvn_test {

std::string vectors_dir() { return CRVN_TEST_VECTORS_DIR; }

bool vectors_available()
{
    // A readable README.md stands for the presence of the whole folder.
    std::FILE *f = std::fopen((vectors_dir() + "/README.md").c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

static int nibble(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<unsigned char> from_hex(const std::string &hex)
{
    std::vector<unsigned char> out;
    int hi = -1;
    for (char c : hex) {
        int v = nibble(c);
        // Other characters are skipped without dropping a pending digit, so "0a:1b" gives 0a 1b.
        // An unpaired last digit is lost: "abc" gives only ab.
        if (v < 0)
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<unsigned char>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

std::string to_hex(const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; i++) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::vector<unsigned long> drain_errors()
{
    std::vector<unsigned long> codes;
    unsigned long e;
    // Each call removes the entry it returns, oldest first, and 0 means the queue is empty.
    while ((e = ERR_get_error()) != 0)
        codes.push_back(e);
    return codes;
}

}  // namespace crvn_test
