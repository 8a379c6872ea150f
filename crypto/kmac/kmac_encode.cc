/* The integer encodings of SP 800-185: big-endian with a length byte before
 * (left_encode) or after (right_encode) the fewest bytes that hold x. */
#include "internal/kmac.h"

namespace corvane {
namespace {

size_t put_be(unsigned char *out, uint64_t x) noexcept
{
    size_t n = 1;
    while (n < 8 && (x >> (8 * n)) != 0)
        n++;
    for (size_t i = 0; i < n; i++)
        out[i] = (unsigned char)(x >> (8 * (n - 1 - i)));
    return n;
}

}  // namespace

size_t sp800_185_left_encode(unsigned char *out, uint64_t x) noexcept
{
    size_t n = put_be(out + 1, x);
    out[0] = (unsigned char)n;
    return n + 1;
}

size_t sp800_185_right_encode(unsigned char *out, uint64_t x) noexcept
{
    size_t n = put_be(out, x);
    out[n] = (unsigned char)n;
    return n + 1;
}

}  // namespace corvane
