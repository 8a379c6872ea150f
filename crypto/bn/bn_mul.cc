/* Multiplication: schoolbook, the fixed-size product kernels and Karatsuba. */
#include <cstring>

#include "internal/bn.h"

namespace corvane {

namespace {

/* Compares x (lx words) and y (ly words), both read as n-word values. */
int cmp_ext(const BN_ULONG *x, int lx, const BN_ULONG *y, int ly, int n) noexcept
{
    for (int i = n - 1; i >= 0; i--) {
        BN_ULONG xi = i < lx ? x[i] : 0;
        BN_ULONG yi = i < ly ? y[i] : 0;
        if (xi != yi)
            return xi > yi ? 1 : -1;
    }
    return 0;
}

/* out (n words) = x - y for zero-extended x >= y. */
void sub_ext(BN_ULONG *out, const BN_ULONG *x, int lx, const BN_ULONG *y, int ly, int n) noexcept
{
    BN_ULONG borrow = 0;
    for (int i = 0; i < n; i++) {
        BN_ULONG xi = i < lx ? x[i] : 0;
        BN_ULONG yi = i < ly ? y[i] : 0;
        BN_ULONG d = xi - yi;
        // At most one of the two borrows can occur: when xi < yi the wrapped difference is at
        // least 1, so taking off the old borrow cannot wrap again.
        BN_ULONG b1 = xi < yi;
        BN_ULONG d2 = d - borrow;
        b1 |= d < borrow;
        out[i] = d2;
        borrow = b1;
    }
}

/* |x - y| over n words; returns 1 when x < y. */
int abs_diff(BN_ULONG *out, const BN_ULONG *x, int lx, const BN_ULONG *y, int ly, int n) noexcept
{
    // The smaller value is always the one subtracted, which meets the x >= y condition of sub_ext.
    if (cmp_ext(x, lx, y, ly, n) < 0) {
        sub_ext(out, y, ly, x, lx, n);
        return 1;
    }
    sub_ext(out, x, lx, y, ly, n);
    return 0;
}

/* Adds the n-word value v into r[0..rn), carrying to the end. */
void add_into(BN_ULONG *r, int rn, const BN_ULONG *v, int n) noexcept
{
    // Needs n <= rn. A carry out of r[rn-1] is dropped, so callers pass ranges in which the sum
    // fits.
    BN_ULONG c = bn_add_words(r, r, v, n);
    for (int i = n; c != 0 && i < rn; i++) {
        r[i] += c;
        c = r[i] < c;
    }
}

}  // namespace

void bn_mul_normal(BN_ULONG *r, const BN_ULONG *a, int na, const BN_ULONG *b, int nb) noexcept
{
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb <= 0) {
        std::memset(r, 0, sizeof(BN_ULONG) * static_cast<size_t>(na > 0 ? na : 0));
        return;
    }
    // Each row stores its carry in a word no earlier row has written, so r need not be cleared
    // first. It must not overlap a or b, which are still being read.
    r[na] = bn_mul_words(r, a, na, b[0]);
    for (int j = 1; j < nb; j++)
        r[na + j] = bn_mul_add_words(r + j, a, na, b[j]);
}

int bn_karatsuba_scratch(int n) noexcept
{
    if (n < BN_KARATSUBA_MIN)
        return 0;
    int h = (n + 1) / 2;
    // One level uses h + h + 2h words for d1, d2 and m and 2h + 1 for w, rounded to 6h + 2;
    // splitting n = 40 takes 122. The three recursive calls run one after another and share the
    // space behind it, so it is counted once.
    return 6 * h + 2 + bn_karatsuba_scratch(h);
}

void bn_mul_karatsuba(BN_ULONG *r, const BN_ULONG *a, int na, const BN_ULONG *b, int nb, BN_ULONG *t) noexcept
{
    if (na < nb) {
        std::swap(a, b);
        std::swap(na, nb);
    }
    if (nb < BN_KARATSUBA_MIN) {
        if (na == BN_COMBA_BIG && nb == BN_COMBA_BIG)
            bn_mul_comba_big(r, a, b);
        else if (na == BN_COMBA_SMALL && nb == BN_COMBA_SMALL)
            bn_mul_comba_small(r, a, b);
        else
            bn_mul_normal(r, a, na, b, nb);
        return;
    }
    /* a = a0 + a1*X, b = b0 + b1*X with X = 2^(h words):
     * a*b = a0b0 + (a0b0 + a1b1 + (a0 - a1)(b1 - b0))X + a1b1 X^2. */
    const int h = (na + 1) / 2;
    const int la = na - h, lb = nb - h;
    BN_ULONG *d1 = t, *d2 = t + h, *m = t + 2 * h, *w = t + 4 * h, *next = t + 6 * h + 2;
    // d1 = |a0 - a1| and d2 = |b1 - b0|; neg ends as 1 when exactly one difference was negative,
    // which makes their product negative.
    int neg = abs_diff(d1, a, h, a + h, la, h);
    neg ^= abs_diff(d2, b + h, lb, b, h, h);

    // The low product fills r[0..2h) and the high one the remaining la + lb words, so they do not
    // overlap.
    bn_mul_karatsuba(r, a, h, b, h, next);
    bn_mul_karatsuba(r + 2 * h, a + h, la, b + h, lb, next);
    bn_mul_karatsuba(m, d1, h, d2, h, next);

    /* w = a0b0 + a1b1 (2h+1 words), then w +- m. */
    std::memcpy(w, r, sizeof(BN_ULONG) * 2 * h);
    w[2 * h] = 0;
    add_into(w, 2 * h + 1, r + 2 * h, la + lb);
    if (neg) {
        // The result equals a0b1 + a1b0, which is not negative, so the top word can absorb the
        // borrow.
        BN_ULONG borrow = bn_sub_words(w, w, m, 2 * h);
        w[2 * h] -= borrow;
    } else {
        add_into(w, 2 * h + 1, m, 2 * h);
    }
    add_into(r + h, na + nb - h, w, 2 * h + 1);
}

[[nodiscard]] int bn_mul_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx) noexcept
{
    int al = a->top, bl = b->top;
    if (al == 0 || bl == 0) {
        BN_zero(r);
        return 1;
    }
    int ret = 0;
    BN_CTX_start(ctx);
    // The kernels write r while still reading the inputs, so an output that is also an operand
    // goes through a temporary.
    BIGNUM *rr = (a == r || b == r) ? BN_CTX_get(ctx) : r;
    int top = al + bl;
    if (rr == nullptr || bn_wexpand(rr, top) == nullptr)
        goto end;
    if (al == BN_COMBA_BIG && bl == BN_COMBA_BIG) {
        bn_mul_comba_big(rr->d, a->d, b->d);
    } else if (al < BN_KARATSUBA_MIN || bl < BN_KARATSUBA_MIN || al - bl > 1 || bl - al > 1) {
        bn_mul_normal(rr->d, a->d, al, b->d, bl);
    } else {
        BIGNUM *t = BN_CTX_get(ctx);
        int n = al > bl ? al : bl;
        if (t == nullptr || bn_wexpand(t, bn_karatsuba_scratch(n) + 1) == nullptr)
            goto end;
        bn_mul_karatsuba(rr->d, a->d, al, b->d, bl, t->d);
    }
    // The length is al + bl without trimming: 3 * 5 in single words gives top = 2 with a zero high
    // word. BN_mul trims it afterwards.
    rr->top = top;
    rr->neg = a->neg ^ b->neg;
    if (r != rr && BN_copy(r, rr) == nullptr)
        goto end;
    ret = 1;
end:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace corvane

extern "C" int BN_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx)
{
    int ret = corvane::bn_mul_fixed_top(r, a, b, ctx);
    corvane::bn_correct_top(r);
    return ret;
}
