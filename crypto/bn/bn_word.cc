/* Arithmetic with a single word. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

extern "C" {

// Works from the top word down, keeping ret below w so that each two-word value divided by w has a
// one-word quotient. The sign of a plays no part, and w == 0 yields BN_MASK2.
BN_ULONG BN_mod_word(const BIGNUM *a, BN_ULONG w)
{
    if (w == 0)
        return BN_MASK2;
#if BN_BYTES == 4
    /* The double word holds the running remainder directly. */
    BN_ULLONG ret = 0;
    for (int i = a->top - 1; i >= 0; i--)
        ret = ((ret << BN_BITS2) | a->d[i]) % w;
    return static_cast<BN_ULONG>(ret);
#else
    BN_ULONG ret = 0;
    for (int i = a->top - 1; i >= 0; i--) {
        BN_ULLONG n = (static_cast<BN_ULLONG>(ret) << BN_BITS2) | a->d[i];
        ret = static_cast<BN_ULONG>(n - static_cast<BN_ULLONG>(bn_div_words(ret, a->d[i], w)) * w);
    }
    return ret;
#endif
}

BN_ULONG BN_div_word(BIGNUM *a, BN_ULONG w)
{
    if (w == 0)
        return BN_MASK2;
    if (a->top == 0)
        return 0;
    /* Normalise the divisor so the word division's quotient fits. */
    int j = BN_BITS2 - BN_num_bits_word(w);
    w <<= j;
    if (!BN_lshift(a, a, j))
        return BN_MASK2;
    BN_ULONG ret = 0;
    for (int i = a->top - 1; i >= 0; i--) {
        BN_ULONG l = a->d[i];
        BN_ULONG d = bn_div_words(ret, l, w);
        ret = l - d * w;
        a->d[i] = d;
    }
    bn_correct_top(a);
    // Scaling a and w by 2^j leaves the quotient alone but scales the remainder, hence the shift
    // back. With 4-bit words, 7 / 3 has j = 2 and runs as 28 / 12: quotient 2, remainder 4, and 4
    // >> 2 = 1.
    ret >>= j;
    return ret;
}

int BN_add_word(BIGNUM *a, BN_ULONG w)
{
    if (w == 0)
        return 1;
    if (BN_is_zero(a))
        return BN_set_word(a, w);
    if (a->neg) {
        // Works on |a| and flips the sign of the result: -3 + 5 runs 3 - 5 = -2, which becomes 2.
        // A zero result is left without a sign.
        a->neg = 0;
        int i = BN_sub_word(a, w);
        if (!BN_is_zero(a))
            a->neg = !(a->neg);
        return i;
    }
    int i;
    for (i = 0; w != 0 && i < a->top; i++) {
        BN_ULONG l = a->d[i] + w;
        a->d[i] = l;
        // An unsigned sum below its addend has wrapped, so 1 is carried; otherwise w becomes 0 and
        // ends the loop.
        w = (w > l) ? 1 : 0;
    }
    if (w != 0 && i == a->top) {
        if (bn_wexpand(a, a->top + 1) == nullptr)
            return 0;
        a->top++;
        a->d[i] = w;
    }
    return 1;
}

int BN_sub_word(BIGNUM *a, BN_ULONG w)
{
    if (w == 0)
        return 1;
    if (BN_is_zero(a)) {
        if (!BN_set_word(a, w))
            return 0;
        BN_set_negative(a, 1);
        return 1;
    }
    if (a->neg) {
        a->neg = 0;
        int i = BN_add_word(a, w);
        a->neg = 1;
        return i;
    }
    // The difference changes sign here. Taking this case out first means the borrow loop below
    // meets a word large enough to stop it before it passes a->top.
    if (a->top == 1 && a->d[0] < w) {
        a->d[0] = w - a->d[0];
        a->neg = 1;
        return 1;
    }
    int i = 0;
    for (;;) {
        if (a->d[i] >= w) {
            a->d[i] -= w;
            break;
        }
        a->d[i] -= w;
        i++;
        w = 1;
    }
    if (a->d[i] == 0 && i == a->top - 1)
        a->top--;
    return 1;
}

int BN_mul_word(BIGNUM *a, BN_ULONG w)
{
    if (a->top != 0) {
        if (w == 0) {
            BN_zero(a);
        } else {
            // The product is written over a, and ll is the word carried out of the top, stored as
            // a new top word if nonzero.
            BN_ULONG ll = bn_mul_words(a->d, a->d, a->top, w);
            if (ll != 0) {
                if (bn_wexpand(a, a->top + 1) == nullptr)
                    return 0;
                a->d[a->top++] = ll;
            }
        }
    }
    return 1;
}

}  // extern "C"
