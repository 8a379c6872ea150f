/* Multiply-accumulate with the BMI2 and ADX instructions: MULX leaves the
 * flags alone, so the carries of the products (CF, ADCX) and of the sum into
 * the destination (OF, ADOX) run as two independent chains. */
#include "internal/bn.h"

#if BN_BYTES == 8 && defined(__x86_64__) && defined(__GNUC__)

namespace corvane {

BN_ULONG bn_mul_add_words_adx(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept
{
    BN_ULONG carry = 0;
    while (num >= 4) {
        BN_ULONG l0, l1, l2, l3, h0, h1, zero;
        __asm__ volatile(
            "xorl %k[z], %k[z]\n\t"
            "mulx 0(%[a]), %[l0], %[h0]\n\t"
            "adcx %[c], %[l0]\n\t"
            "mulx 8(%[a]), %[l1], %[h1]\n\t"
            "adcx %[h0], %[l1]\n\t"
            "mulx 16(%[a]), %[l2], %[h0]\n\t"
            "adcx %[h1], %[l2]\n\t"
            "mulx 24(%[a]), %[l3], %[c]\n\t"
            "adcx %[h0], %[l3]\n\t"
            "adcx %[z], %[c]\n\t"
            "adox 0(%[r]), %[l0]\n\t"
            "adox 8(%[r]), %[l1]\n\t"
            "adox 16(%[r]), %[l2]\n\t"
            "adox 24(%[r]), %[l3]\n\t"
            "adox %[z], %[c]\n\t"
            "movq %[l0], 0(%[r])\n\t"
            "movq %[l1], 8(%[r])\n\t"
            "movq %[l2], 16(%[r])\n\t"
            "movq %[l3], 24(%[r])\n\t"
            : [l0] "=&r"(l0), [l1] "=&r"(l1), [l2] "=&r"(l2), [l3] "=&r"(l3), [h0] "=&r"(h0), [h1] "=&r"(h1),
              [z] "=&r"(zero), [c] "+&r"(carry)
            : [a] "r"(ap), [r] "r"(rp), "d"(w)
            : "cc", "memory");
        ap += 4;
        rp += 4;
        num -= 4;
    }
    while (num-- > 0) {
        BN_ULLONG t = static_cast<BN_ULLONG>(w) * *ap + *rp + carry;
        *rp = static_cast<BN_ULONG>(t);
        carry = static_cast<BN_ULONG>(t >> 64);
        ap++;
        rp++;
    }
    return carry;
}

}  // namespace corvane

#endif
