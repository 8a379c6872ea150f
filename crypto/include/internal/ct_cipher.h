/* Constant-time helpers the cipher code needs: comparisons whose time does
 * not depend on where the inputs differ, and masks made without branches. */
#ifndef CRVN_INTERNAL_CT_CIPHER_H
#define CRVN_INTERNAL_CT_CIPHER_H

#include <cstddef>
#include <cstdint>

namespace corvane::ct {

/* Keeps the optimiser from reasoning about a mask's value. */
inline uint32_t barrier(uint32_t v) noexcept
{
#if defined(__GNUC__)
    __asm__("" : "+r"(v));
#endif
    return v;
}

/* All ones when a == b, else 0. */
inline uint32_t eq_mask(uint32_t a, uint32_t b) noexcept
{
    uint32_t x = barrier(a ^ b);
    return barrier(0u - (((x | (0u - x)) >> 31) ^ 1u));
}

/* All ones when a < b (unsigned), else 0. */
inline uint32_t lt_mask(uint32_t a, uint32_t b) noexcept
{
    uint32_t r = a ^ ((a ^ b) | ((a - b) ^ b));
    return barrier(0u - (r >> 31));
}

/* All ones when the n bytes are equal. */
inline uint32_t mem_eq_mask(const unsigned char *a, const unsigned char *b, size_t n) noexcept
{
    uint32_t d = 0;
    for (size_t i = 0; i < n; ++i)
        d |= uint32_t(a[i] ^ b[i]);
    return eq_mask(d, 0);
}

}  // namespace corvane::ct

#endif
