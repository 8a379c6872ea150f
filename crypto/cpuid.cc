/*
 * The processor capability vector.  Word 0 is EDX and word 1 ECX of CPUID
 * leaf 1, word 2 EBX of leaf 7; each is adjusted so that a set bit means
 * the feature may be used here: bits the operating system does not support
 * are cleared, and some reserved bits carry the library's own findings.
 */
#include <cstdint>

#include "internal/cryptlib.h"
#include "internal/platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CRVN_CPUID_X86 1
#endif

namespace corvane {

unsigned int ia32cap[4] = {0, 0, 0, 0};

namespace {

constexpr unsigned int bit(int n) { return 1u << n; }

/* Word 0 (leaf 1 EDX). */
constexpr unsigned int kFxsr = bit(24);
constexpr unsigned int kHtt = bit(28);
/* Reserved by the processor; set here to say "Intel, family 15" and
 * "Intel", so kernels can choose code tuned for those parts. */
constexpr unsigned int kIntelP4 = bit(20);
constexpr unsigned int kIntel = bit(30);
/* Reserved by the processor; always set by the library once the vector is
 * filled, so that a filled vector is never all zero. */
constexpr unsigned int kFilled = bit(10);
/* Word 1 (leaf 1 ECX). */
constexpr unsigned int kPclmul = bit(1);
constexpr unsigned int kXop = bit(11); /* AMD's bit, moved here from leaf 0x80000001 */
constexpr unsigned int kFma = bit(12);
constexpr unsigned int kAes = bit(25);
constexpr unsigned int kOsxsave = bit(27);
constexpr unsigned int kAvx = bit(28);
/* Word 2 (leaf 7 EBX). */
constexpr unsigned int kAvx2 = bit(5);
/* AVX-512 F, DQ, IFMA, PF, ER, CD, BW and VL. */
constexpr unsigned int kAvx512 =
    bit(16) | bit(17) | bit(21) | bit(26) | bit(27) | bit(28) | bit(30) | bit(31);

/* XCR0: the register states the operating system saves. */
constexpr uint64_t kXcrSse = 1u << 1;
constexpr uint64_t kXcrAvx = 1u << 2;
constexpr uint64_t kXcrAvx512 = (1u << 5) | (1u << 6) | (1u << 7);

#ifdef CRVN_CPUID_X86

struct regs {
    unsigned int a, b, c, d;
};

regs cpuid(unsigned int leaf, unsigned int sub = 0)
{
    regs r;
    __cpuid_count(leaf, sub, r.a, r.b, r.c, r.d);
    return r;
}

/* CPUID exists when the ID flag (bit 21) of EFLAGS can be toggled; every
 * x86-64 processor has it. */
bool cpuid_present()
{
#if defined(__i386__)
    unsigned int before, after;
    __asm__ volatile("pushfl\n\t"
                     "pushfl\n\t"
                     "popl %0\n\t"
                     "movl %0, %1\n\t"
                     "xorl $0x200000, %0\n\t"
                     "pushl %0\n\t"
                     "popfl\n\t"
                     "pushfl\n\t"
                     "popl %0\n\t"
                     "popfl"
                     : "=&r"(after), "=&r"(before)
                     :
                     : "cc");
    return ((before ^ after) & 0x200000u) != 0;
#else
    return true;
#endif
}

uint64_t read_xcr0()
{
    unsigned int lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo | (static_cast<uint64_t>(hi) << 32);
}

enum class vendor { intel, amd, other };

vendor vendor_of(const regs &leaf0)
{
    /* The twelve vendor bytes come in EBX, EDX, ECX. */
    if (leaf0.b == 0x756e6547 && leaf0.d == 0x49656e69 && leaf0.c == 0x6c65746e) /* GenuineIntel */
        return vendor::intel;
    if (leaf0.b == 0x68747541 && leaf0.d == 0x69746e65 && leaf0.c == 0x444d4163) /* AuthenticAMD */
        return vendor::amd;
    return vendor::other;
}

unsigned int logical_count(const regs &leaf1) { return (leaf1.b >> 16) & 0xff; }

/* AMD: XOP comes from the extended leaves, and HTT is kept only when the
 * package has more logical processors than cores.  Returns false when the
 * extended leaves needed are missing; the generic path then decides. */
bool amd_leaf1(regs *leaf1, unsigned int *xop)
{
    unsigned int max_ext = cpuid(0x80000000).a;
    if (max_ext < 0x80000001)
        return false;
    *xop = cpuid(0x80000001).c & kXop;
    if (max_ext < 0x80000008)
        return false;
    unsigned int cores = (cpuid(0x80000008).c & 0xff) + 1;
    *leaf1 = cpuid(1);
    if ((leaf1->d & kHtt) != 0 && logical_count(*leaf1) <= cores)
        leaf1->d &= ~kHtt;
    return true;
}

/* Intel and others: HTT is kept only when caches are shared (leaf 4) and
 * there is more than one logical processor. */
regs generic_leaf1(vendor v, unsigned int max_basic)
{
    unsigned int sharing = max_basic >= 4 ? (cpuid(4, 0).a >> 14) & 0xfff : ~0u;
    regs leaf1 = cpuid(1);
    leaf1.d &= ~(kIntelP4 | kIntel);
    if (v == vendor::intel) {
        leaf1.d |= kIntel;
        if (((leaf1.a >> 8) & 0xf) == 15)
            leaf1.d |= kIntelP4;
    }
    if ((leaf1.d & kHtt) != 0) {
        leaf1.d &= ~kHtt;
        if (sharing != 0)
            leaf1.d |= kHtt;
        if (logical_count(leaf1) <= 1)
            leaf1.d &= ~kHtt;
    }
    return leaf1;
}

/* Features whose registers the operating system does not save cannot be
 * used, whatever the processor says. */
void mask_by_os(unsigned int cap[4])
{
    uint64_t xcr0 = (cap[1] & kOsxsave) != 0 ? read_xcr0() : 0;
    if ((xcr0 & (kXcrSse | kXcrAvx)) != (kXcrSse | kXcrAvx)) {
        cap[1] &= ~(kAvx | kFma | kXop);
        cap[2] &= ~kAvx2;
    }
    /* Without OSXSAVE the SSE state is still saved (by FXSAVE), so only a
     * readable XCR0 without it takes away the SSE-based features. */
    if ((cap[1] & kOsxsave) != 0 && (xcr0 & kXcrSse) == 0) {
        cap[1] &= ~(kPclmul | kAes);
        cap[0] &= ~kFxsr;
    }
    if ((xcr0 & (kXcrSse | kXcrAvx | kXcrAvx512)) != (kXcrSse | kXcrAvx | kXcrAvx512))
        cap[2] &= ~kAvx512;
}

#endif  // CRVN_CPUID_X86

}  // namespace

void cpuid_probe(unsigned int cap[4]) noexcept
{
    cap[2] = 0;
#ifdef CRVN_CPUID_X86
    if (!cpuid_present()) {
        cap[0] = 0;
        cap[1] = 0;
        return;
    }
    regs leaf0 = cpuid(0);
    unsigned int max_basic = leaf0.a;
    vendor v = vendor_of(leaf0);
    unsigned int xop = 0;
    regs leaf1;
    if (v != vendor::amd || !amd_leaf1(&leaf1, &xop))
        leaf1 = generic_leaf1(v, max_basic);
    cap[0] = leaf1.d;
    cap[1] = (leaf1.c & ~kXop) | xop;
    if (max_basic >= 7)
        cap[2] = cpuid(7, 0).b;
    mask_by_os(cap);
#else
    cap[0] = 0;
    cap[1] = 0;
#endif
}

void cpuid_setup() noexcept
{
    /* Unset, empty, or too long for the buffer: use the processor's values. */
    char text[48];
    long n = platform::getenv_copy("CORVANE_ia32cap", text, sizeof text);
    if (n <= 0 || n >= static_cast<long>(sizeof text)) {
        cpuid_probe(ia32cap);
        ia32cap[0] |= kFilled;
        return;
    }
    ia32cap_apply(text, ia32cap, cpuid_probe);
}

}  // namespace corvane
