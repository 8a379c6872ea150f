/* Leaf 7 ECX, read once; see internal/cpuid_ext.h. */
#include "internal/cpuid_ext.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace corvane {

namespace {

unsigned int read_leaf7_ecx() noexcept
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int a, b, c, d;
    /* __get_cpuid_max checks that CPUID itself exists (the ID flag test). */
    if (__get_cpuid_max(0, nullptr) < 7)
        return 0;
    __cpuid_count(7, 0, a, b, c, d);
    return c;
#else
    return 0;
#endif
}

}  // namespace

unsigned int cpuid_leaf7_ecx() noexcept
{
    /* Every thread computes the same value; the static is initialised once. */
    static const unsigned int ecx = read_leaf7_ecx();
    return ecx;
}

}  // namespace corvane
