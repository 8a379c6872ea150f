/*
 * Processor features the capability vector has no word for.  The vector
 * carries leaf 7 EBX only, yet the 512-bit carry-less multiply and AES
 * instructions are announced in leaf 7 ECX.  Callers combine these bits with
 * the vector's AVX-512 bits, so that clearing those through CORVANE_ia32cap
 * still turns the kernels off.
 */
#ifndef CRVN_INTERNAL_CPUID_EXT_H
#define CRVN_INTERNAL_CPUID_EXT_H

namespace corvane {

/* CPUID leaf 7, sub-leaf 0, ECX (0 where there is no such leaf or no x86). */
unsigned int cpuid_leaf7_ecx() noexcept;

constexpr unsigned int CPUID7_ECX_VAES = 1u << 9;
constexpr unsigned int CPUID7_ECX_VPCLMULQDQ = 1u << 10;

/* Word 2 (leaf 7 EBX) bits the 512-bit kernels need: AVX-512 F, BW and VL. */
constexpr unsigned int IA32CAP2_AVX512F = 1u << 16;
constexpr unsigned int IA32CAP2_AVX512BW = 1u << 30;
constexpr unsigned int IA32CAP2_AVX512VL = 1u << 31;
constexpr unsigned int IA32CAP2_AVX512_FBWVL = IA32CAP2_AVX512F | IA32CAP2_AVX512BW | IA32CAP2_AVX512VL;

}  // namespace corvane

#endif
