/*
 * Constant-time helpers shared by the whole library.  A "mask" is a word that
 * is all ones (true) or all zeros (false); the helpers build masks and use
 * them without branching, so that the time taken and the memory touched do
 * not depend on the values involved.  value_barrier() hides a value from the
 * optimiser so that it cannot turn a mask back into a branch.
 */
#ifndef CRVN_INTERNAL_CONSTANT_TIME_H
#define CRVN_INTERNAL_CONSTANT_TIME_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace corvane::ct {

template <class T>
inline T value_barrier(T a) noexcept
{
    static_assert(std::is_unsigned_v<T>);
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(a));
    return a;
#else
    volatile T v = a;
    return v;
#endif
}

/* All ones when the top bit of a is set. */
template <class T>
inline T msb(T a) noexcept
{
    static_assert(std::is_unsigned_v<T>);
    return T(0) - (a >> (sizeof(T) * 8 - 1));
}

template <class T>
inline T is_zero(T a) noexcept
{
    return msb<T>(T(~a & (a - 1)));
}

template <class T>
inline T eq(T a, T b) noexcept
{
    return is_zero<T>(T(a ^ b));
}

/* a < b, unsigned. */
template <class T>
inline T lt(T a, T b) noexcept
{
    return msb<T>(T(a ^ ((a ^ b) | ((a - b) ^ b))));
}

template <class T>
inline T ge(T a, T b) noexcept
{
    return T(~lt<T>(a, b));
}

template <class T>
inline T gt(T a, T b) noexcept
{
    return lt<T>(b, a);
}

/* mask ? a : b */
template <class T>
inline T select(T mask, T a, T b) noexcept
{
    mask = value_barrier<T>(mask);
    return T((mask & a) | (~mask & b));
}

/* Widens or narrows a mask to another word type. */
template <class To, class From>
inline To mask_cast(From mask) noexcept
{
    return To(0) - To(mask & 1);
}

/* dst = mask ? src : dst, word by word. */
template <class T>
inline void cond_copy(T mask, T *dst, const T *src, size_t n) noexcept
{
    mask = value_barrier<T>(mask);
    for (size_t i = 0; i < n; i++)
        dst[i] = T((src[i] & mask) | (dst[i] & ~mask));
}

/* Exchanges a and b when mask is all ones. */
template <class T>
inline void cond_swap(T mask, T *a, T *b, size_t n) noexcept
{
    mask = value_barrier<T>(mask);
    for (size_t i = 0; i < n; i++) {
        T x = T((a[i] ^ b[i]) & mask);
        a[i] ^= x;
        b[i] ^= x;
    }
}

template <class T>
inline void cond_swap(T mask, T *a, T *b) noexcept
{
    cond_swap<T>(mask, a, b, 1);
}

/* Returns 0 when the n bytes are equal, non-zero otherwise; reads every byte. */
inline int memcmp(const void *a, const void *b, size_t n) noexcept
{
    const volatile unsigned char *pa = static_cast<const volatile unsigned char *>(a);
    const volatile unsigned char *pb = static_cast<const volatile unsigned char *>(b);
    unsigned char x = 0;
    for (size_t i = 0; i < n; i++)
        x |= pa[i] ^ pb[i];
    return x;
}

/* Reads table[index] of a table of n entries of entry_len bytes without an
 * index-dependent address: every entry is read and all but one masked. */
inline void lookup(unsigned char *out, const unsigned char *table, size_t n, size_t entry_len,
                   size_t index) noexcept
{
    for (size_t j = 0; j < entry_len; j++)
        out[j] = 0;
    for (size_t i = 0; i < n; i++) {
        unsigned char m = static_cast<unsigned char>(eq<size_t>(i, index));
        m = value_barrier<unsigned char>(m);
        for (size_t j = 0; j < entry_len; j++)
            out[j] |= table[i * entry_len + j] & m;
    }
}

}  // namespace corvane::ct

/* C-style names for code that prefers them. */
inline size_t constant_time_msb_s(size_t a) { return corvane::ct::msb<size_t>(a); }
inline size_t constant_time_is_zero_s(size_t a) { return corvane::ct::is_zero<size_t>(a); }
inline size_t constant_time_eq_s(size_t a, size_t b) { return corvane::ct::eq<size_t>(a, b); }
inline size_t constant_time_lt_s(size_t a, size_t b) { return corvane::ct::lt<size_t>(a, b); }
inline size_t constant_time_ge_s(size_t a, size_t b) { return corvane::ct::ge<size_t>(a, b); }
inline size_t constant_time_select_s(size_t m, size_t a, size_t b) { return corvane::ct::select<size_t>(m, a, b); }
inline uint32_t constant_time_is_zero_32(uint32_t a) { return corvane::ct::is_zero<uint32_t>(a); }
inline uint32_t constant_time_eq_32(uint32_t a, uint32_t b) { return corvane::ct::eq<uint32_t>(a, b); }
inline uint32_t constant_time_lt_32(uint32_t a, uint32_t b) { return corvane::ct::lt<uint32_t>(a, b); }
inline uint32_t constant_time_ge_32(uint32_t a, uint32_t b) { return corvane::ct::ge<uint32_t>(a, b); }
inline uint32_t constant_time_select_32(uint32_t m, uint32_t a, uint32_t b)
{
    return corvane::ct::select<uint32_t>(m, a, b);
}
inline uint64_t constant_time_is_zero_64(uint64_t a) { return corvane::ct::is_zero<uint64_t>(a); }
inline uint64_t constant_time_eq_64(uint64_t a, uint64_t b) { return corvane::ct::eq<uint64_t>(a, b); }
inline uint64_t constant_time_lt_64(uint64_t a, uint64_t b) { return corvane::ct::lt<uint64_t>(a, b); }
inline uint64_t constant_time_ge_64(uint64_t a, uint64_t b) { return corvane::ct::ge<uint64_t>(a, b); }
inline uint64_t constant_time_select_64(uint64_t m, uint64_t a, uint64_t b)
{
    return corvane::ct::select<uint64_t>(m, a, b);
}

#endif
