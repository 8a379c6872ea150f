/* Signed and unsigned addition and subtraction. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

extern "C" {

// Adds and subtracts big numbers held as a magnitude (d, top) and a sign (neg). BN_uadd and
// BN_usub work on magnitudes only; BN_add and BN_sub look at the signs, choose one of them and set
// the sign of the result. Both signed functions read the operand signs before the magnitude step,
// as r may be the same object as a or b.
int BN_uadd(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    if (a->top < b->top)
        std::swap(a, b);
    int max = a->top, min = b->top, dif = max - min;
    if (bn_wexpand(r, max + 1) == nullptr)
        return 0;
    r->top = max;
    const BN_ULONG *ap = a->d, *bp = b->d;
    BN_ULONG *rp = r->d;
    BN_ULONG carry = bn_add_words(rp, ap, bp, min);
    rp += min;
    ap += min;
    while (dif-- > 0) {
        BN_ULONG t1 = *(ap++);
        BN_ULONG t2 = t1 + carry;
        *(rp++) = t2;
        carry &= (t2 == 0);
    }
    *rp = carry;
    r->top += static_cast<int>(carry);
    r->neg = 0;
    return 1;
}

int BN_usub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    // Lengths are taken before r is resized, and the word pointers after it, since resizing may
    // move the words of an operand that is also r.
    int max = a->top, min = b->top, dif = max - min;
    if (dif < 0) {
        ERR_raise(ERR_LIB_BN, BN_R_ARG2_LT_ARG3);
        return 0;
    }
    if (bn_wexpand(r, max) == nullptr)
        return 0;
    const BN_ULONG *ap = a->d, *bp = b->d;
    BN_ULONG *rp = r->d;
    BN_ULONG borrow = bn_sub_words(rp, ap, bp, min);
    ap += min;
    rp += min;
    while (dif-- > 0) {
        BN_ULONG t1 = *(ap++);
        BN_ULONG t2 = t1 - borrow;
        *(rp++) = t2;
        // The borrow travels on only through zero words: 0 - 1 wraps and borrows again, any other
        // word absorbs it.
        borrow &= (t1 == 0);
    }
    // Equal lengths can still hide a < b, which shows only as a borrow left at the end. The words
    // of r have been overwritten by then.
    if (borrow != 0) {
        ERR_raise(ERR_LIB_BN, BN_R_ARG2_LT_ARG3);
        return 0;
    }
    r->top = max;
    r->neg = 0;
    bn_correct_top(r);
    return 1;
}

int BN_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    int r_neg;
    int ret;
    if (a->neg == b->neg) {
        r_neg = a->neg;
        ret = BN_uadd(r, a, b);
    } else {
        int cmp_res = BN_ucmp(a, b);
        if (cmp_res > 0) {
            r_neg = a->neg;
            ret = BN_usub(r, a, b);
        } else if (cmp_res < 0) {
            r_neg = b->neg;
            ret = BN_usub(r, b, a);
        } else {
            r_neg = 0;
            BN_zero(r);
            ret = 1;
        }
    }
    // Zero is kept non-negative.
    r->neg = r->top == 0 ? 0 : r_neg;
    return ret;
}

int BN_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    int r_neg;
    int ret;
    if (a->neg != b->neg) {
        r_neg = a->neg;
        ret = BN_uadd(r, a, b);
    } else {
        int cmp_res = BN_ucmp(a, b);
        if (cmp_res > 0) {
            r_neg = a->neg;
            ret = BN_usub(r, a, b);
        } else if (cmp_res < 0) {
            // With equal signs and |a| < |b| the result has the opposite sign: 3 - 5 computes 5 -
            // 3 = 2 and negates it, while -3 - (-5) gives +2.
            r_neg = !b->neg;
            ret = BN_usub(r, b, a);
        } else {
            r_neg = 0;
            BN_zero(r);
            ret = 1;
        }
    }
    r->neg = r->top == 0 ? 0 : r_neg;
    return ret;
}

}  // extern "C"
