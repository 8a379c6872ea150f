#include <bit>
#include <cstdint>

#include "internal/lhash.h"

namespace {

/*
 * Each character, taken as a signed byte so that bytes from 0x80 set every
 * high bit, is combined with 256 times its position; the running value is
 * rotated by a 4-bit amount drawn from that and mixed with its square.
 * Everything is 32-bit, so the value is the same on every platform.  (The
 * loop is bound by its instruction count, not by the rotate chain: a form
 * that takes the rotations out of the chain runs slower.)
 */
template <bool FoldCase>
unsigned long string_hash(const char *c)
{
    if (c == nullptr || *c == '\0')
        return 0;
    uint32_t h = 0;
    uint32_t n = 0x100;
    for (; *c != '\0'; c++) {
        int ch = static_cast<signed char>(*c);
        if (FoldCase && ch >= 'A' && ch <= 'Z')
            ch += 'a' - 'A';
        uint32_t v = n | static_cast<uint32_t>(ch);
        n += 0x100;
        int r = static_cast<int>((v >> 2) ^ v) & 0x0f;
        h = std::rotl(h, r);
        h ^= v * v;
    }
    return (h >> 16) ^ h;
}

}  // namespace

extern "C" unsigned long CORVANE_LH_strhash(const char *c)
{
    return string_hash<false>(c);
}

unsigned long crvn_lh_strcasehash(const char *c)
{
    return string_hash<true>(c);
}
