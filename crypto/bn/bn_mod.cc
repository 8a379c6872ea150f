/* Modular addition, subtraction, multiplication and shifts. */
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

// Lets operands shorter than the modulus be read as if padded with zeros. The branch depends on
// the length, not on the word's value.
inline BN_ULONG word_or_zero(const BIGNUM *a, int i) noexcept
{
    return i < a->top ? a->d[i] : 0;
}

/* r (m->top words) -= m when mask is all ones. */
void masked_sub(BIGNUM *r, const BIGNUM *m, BN_ULONG mask) noexcept
{
    BN_ULONG borrow = 0;
    for (int i = 0; i < m->top; i++) {
        BN_ULONG mi = m->d[i] & mask;
        BN_ULONG t = r->d[i] - mi;
        BN_ULONG b1 = ct::lt<BN_ULONG>(r->d[i], mi) & 1;
        BN_ULONG t2 = t - borrow;
        // At most one of the two borrows can occur: if the first subtraction wrapped, t is at
        // least 1 and taking off a borrow of 1 cannot wrap. The same work is done for either mask.
        b1 |= ct::lt<BN_ULONG>(t, borrow) & 1;
        r->d[i] = t2;
        borrow = b1;
    }
}

/* The borrow of r - m over m->top words, without storing the difference. */
BN_ULONG borrow_of_sub(const BIGNUM *r, const BIGNUM *m) noexcept
{
    BN_ULONG borrow = 0;
    for (int i = 0; i < m->top; i++) {
        BN_ULONG t = r->d[i] - m->d[i];
        BN_ULONG b1 = ct::lt<BN_ULONG>(r->d[i], m->d[i]) & 1;
        b1 |= ct::lt<BN_ULONG>(t, borrow) & 1;
        borrow = b1;
    }
    return borrow;
}

}  // namespace

// Needs a and b already in [0, m), so the sum is below 2m and one subtraction is enough. r may be
// a or b but not m, which is read again after r is written. The result keeps m->top words,
// possibly with leading zeros.
int bn_mod_add_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m) noexcept
{
    const int mtop = m->top;
    if (bn_wexpand(r, mtop) == nullptr)
        return 0;
    BN_ULONG carry = 0;
    for (int i = 0; i < mtop; i++) {
        BN_ULONG ai = word_or_zero(a, i), bi = word_or_zero(b, i);
        BN_ULONG t = ai + carry;
        BN_ULONG c = ct::lt<BN_ULONG>(t, carry) & 1;
        BN_ULONG s = t + bi;
        c |= ct::lt<BN_ULONG>(s, t) & 1;
        r->d[i] = s;
        carry = c;
    }
    r->top = mtop;
    /* Subtract m when the sum carried out or is not below m. */
    BN_ULONG borrow = borrow_of_sub(r, m);
    // With m = 7, 5 + 6 = 11 does not borrow against 7, so the mask is full and 4 remains. If the
    // sum carried out, the subtraction's borrow cancels that carry.
    BN_ULONG sub_mask = BN_ULONG(0) - ((carry | (borrow ^ 1)) & 1);
    masked_sub(r, m, sub_mask);
    r->neg = 0;
    return 1;
}

// Also needs both inputs in [0, m), and r distinct from m. For m = 7, 2 - 5 borrows and adding 7
// back gives 4.
int bn_mod_sub_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m) noexcept
{
    const int mtop = m->top;
    if (bn_wexpand(r, mtop) == nullptr)
        return 0;
    BN_ULONG borrow = 0;
    for (int i = 0; i < mtop; i++) {
        BN_ULONG ai = word_or_zero(a, i), bi = word_or_zero(b, i);
        BN_ULONG t = ai - bi;
        BN_ULONG b1 = ct::lt<BN_ULONG>(ai, bi) & 1;
        BN_ULONG t2 = t - borrow;
        b1 |= ct::lt<BN_ULONG>(t, borrow) & 1;
        r->d[i] = t2;
        borrow = b1;
    }
    /* Add m back when the difference went negative. */
    BN_ULONG mask = BN_ULONG(0) - borrow;
    // The final carry is dropped on purpose: when m is added back it cancels the borrow from the
    // subtraction.
    BN_ULONG carry = 0;
    for (int i = 0; i < mtop; i++) {
        BN_ULONG mi = m->d[i] & mask;
        BN_ULONG t = r->d[i] + carry;
        BN_ULONG c = ct::lt<BN_ULONG>(t, carry) & 1;
        BN_ULONG s = t + mi;
        c |= ct::lt<BN_ULONG>(s, t) & 1;
        r->d[i] = s;
        carry = c;
    }
    r->top = mtop;
    r->neg = 0;
    return 1;
}

}  // namespace corvane

using namespace corvane;

extern "C" {

int BN_nnmod(BIGNUM *r, const BIGNUM *m, const BIGNUM *d, BN_CTX *ctx)
{
    // d is needed again after the remainder has been written to r, so the two cannot be the same
    // record.
    if (r == d) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    if (!BN_mod(r, m, d, ctx))
        return 0;
    // BN_mod leaves the remainder with the sign of the dividend: -7 by 5 gives -2, which becomes 3
    // below. For a negative d, subtracting it adds |d|.
    if (!r->neg)
        return 1;
    /* -|d| < r < 0: add |d|. */
    return (d->neg ? BN_sub : BN_add)(r, r, d);
}

int BN_mod_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_add(r, a, b))
        return 0;
    // Inputs need not be reduced and may be negative, since a full division follows. r must not be
    // m.
    return BN_nnmod(r, r, m, ctx);
}

int BN_mod_add_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m)
{
    int ret = bn_mod_add_fixed_top(r, a, b, m);
    // The fixed-length result can have leading zero words, which the ordinary routines do not
    // expect.
    if (ret)
        bn_correct_top(r);
    return ret;
}

int BN_mod_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_sub(r, a, b))
        return 0;
    return BN_nnmod(r, r, m, ctx);
}

int BN_mod_sub_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m)
{
    int ret = bn_mod_sub_fixed_top(r, a, b, m);
    if (ret)
        bn_correct_top(r);
    return ret;
}

int BN_mod_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *m, BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    // The product goes to a temporary, so a and b stay intact until the reduction writes r. Every
    // path after BN_CTX_start ends at err, which keeps the context's frames balanced.
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    if (a == b) {
        if (!BN_sqr(t, a, ctx))
            goto err;
    } else if (!BN_mul(t, a, b, ctx)) {
        goto err;
    }
    if (!BN_nnmod(r, t, m, ctx))
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_mod_sqr(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_sqr(r, a, ctx))
        return 0;
    // A square is never negative, so the plain remainder is already in range.
    return BN_mod(r, r, m, ctx);
}

int BN_mod_lshift1(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_lshift1(r, a))
        return 0;
    return BN_nnmod(r, r, m, ctx);
}

int BN_mod_lshift1_quick(BIGNUM *r, const BIGNUM *a, const BIGNUM *m)
{
    if (!BN_lshift1(r, a))
        return 0;
    // With 0 <= a < m the doubled value is below 2m, so one subtraction reduces it: for m = 7, 5
    // becomes 10 and then 3.
    if (BN_cmp(r, m) >= 0)
        return BN_sub(r, r, m);
    return 1;
}

int BN_mod_lshift_quick(BIGNUM *r, const BIGNUM *a, int n, const BIGNUM *m)
{
    if (r != a && BN_copy(r, a) == nullptr)
        return 0;
    while (n > 0) {
        // Shifting until r is as long as m keeps it below 2m, so one subtraction per round is
        // enough. For m = 13, r = 3, n = 3: shift by 2 to 12, then double to 24 and subtract 13,
        // leaving 11.
        int max_shift = BN_num_bits(m) - BN_num_bits(r);
        if (max_shift < 0) {
            ERR_raise(ERR_LIB_BN, BN_R_INPUT_NOT_REDUCED);
            return 0;
        }
        if (max_shift > n)
            max_shift = n;
        if (max_shift != 0) {
            if (!BN_lshift(r, r, max_shift))
                return 0;
            n -= max_shift;
        } else {
            // At equal lengths only a single doubling is allowed before reducing, which also
            // guarantees that each round makes progress.
            if (!BN_lshift1(r, r))
                return 0;
            --n;
        }
        if (BN_cmp(r, m) >= 0 && !BN_sub(r, r, m))
            return 0;
    }
    return 1;
}

int BN_mod_lshift(BIGNUM *r, const BIGNUM *a, int n, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_nnmod(r, a, m, ctx))
        return 0;
    const BIGNUM *abs_m = m;
    BIGNUM *abs_copy = nullptr;
    // The quick version compares and subtracts with signs, so a negative modulus would never
    // reduce r. It is given |m| through a copy, as m itself is const.
    if (m->neg) {
        abs_copy = BN_dup(m);
        if (abs_copy == nullptr)
            return 0;
        BN_set_negative(abs_copy, 0);
        abs_m = abs_copy;
    }
    int ret = BN_mod_lshift_quick(r, r, n, abs_m);
    BN_free(abs_copy);
    return ret;
}

}  // extern "C"
