/* Squaring: fixed-size kernels, schoolbook and recursive halving. */
#include <cstring>

#include "internal/bn.h"

namespace corvane {

// Writes 2n words to r, which must not overlap a. For a = 5X + 3 the cross product 15 is doubled
// to 30, then 9 and 25 are added, giving 25X^2 + 30X + 9.
void bn_sqr_normal(BN_ULONG *r, const BN_ULONG *a, int n) noexcept
{
    if (n <= 0)
        return;
    const int max = 2 * n;
    // The rows accumulate into r, and none of them writes the first or the last word, so both must
    // start at zero.
    std::memset(r, 0, sizeof(BN_ULONG) * static_cast<size_t>(max));
    /* Cross products a[i]*a[j], i < j, once each. */
    for (int i = 0; i < n - 1; i++)
        r[i + n] = bn_mul_add_words(r + 2 * i + 1, a + i + 1, n - 1 - i, a[i]);
    /* Doubled, plus the squares on the diagonal. */
    bn_add_words(r, r, r, max);
    BN_ULONG c = 0;
    for (int i = 0; i < n; i++) {
        BN_ULLONG t = static_cast<BN_ULLONG>(a[i]) * a[i];
        BN_ULLONG lo = static_cast<BN_ULLONG>(r[2 * i]) + static_cast<BN_ULONG>(t) + c;
        r[2 * i] = static_cast<BN_ULONG>(lo);
        BN_ULLONG hi = static_cast<BN_ULLONG>(r[2 * i + 1]) + static_cast<BN_ULONG>(t >> BN_BITS2) +
                       static_cast<BN_ULONG>(lo >> BN_BITS2);
        r[2 * i + 1] = static_cast<BN_ULONG>(hi);
        c = static_cast<BN_ULONG>(hi >> BN_BITS2);
    }
}

// n has to halve evenly until it reaches a kernel size or falls below BN_KARATSUBA_MIN. t is
// scratch space and r must be separate from a.
void bn_sqr_recursive(BN_ULONG *r, const BN_ULONG *a, int n, BN_ULONG *t) noexcept
{
    if (n == BN_COMBA_BIG) {
        bn_sqr_comba_big(r, a);
        return;
    }
    if (n == BN_COMBA_SMALL) {
        bn_sqr_comba_small(r, a);
        return;
    }
    if (n < BN_KARATSUBA_MIN) {
        bn_sqr_normal(r, a, n);
        return;
    }
    /* a = a0 + a1*X: a^2 = a0^2 + (a0^2 + a1^2 - (a0 - a1)^2)X + a1^2 X^2. */
    const int h = n / 2;
    // Scratch layout: h words for the difference, n for its square, n + 1 for the middle term with
    // its carry word, and the rest for the deeper calls.
    BN_ULONG *d = t, *m = t + h, *w = t + h + n, *next = t + h + 2 * n + 1;
    // Subtracting the smaller half avoids a borrow; the sign is irrelevant because the difference
    // is squared.
    if (bn_cmp_words(a, a + h, h) >= 0)
        bn_sub_words(d, a, a + h, h);
    else
        bn_sub_words(d, a + h, a, h);
    bn_sqr_recursive(r, a, h, next);
    bn_sqr_recursive(r + n, a + h, h, next);
    bn_sqr_recursive(m, d, h, next);
    // w becomes 2*a0*a1, which is never negative, so the borrow is covered by the carry word. In
    // decimal, 37 has halves 7 and 3: 49 + 9 - 16 = 42, and 49 + 420 + 900 = 1369.
    w[n] = bn_add_words(w, r, r + n, n);
    w[n] -= bn_sub_words(w, w, m, n);
    BN_ULONG c = bn_add_words(r + h, r + h, w, n + 1);
    for (int i = h + n + 1; c != 0 && i < 2 * n; i++) {
        r[i] += c;
        // After the addition, the word is smaller than the carry exactly when it wrapped to zero.
        c = r[i] < c;
    }
}

// Sets top to twice the input length even if the highest word is zero; BN_sqr trims it. In-place
// squaring goes through a temporary, since the kernels write r while still reading a.
int bn_sqr_fixed_top(BIGNUM *r, const BIGNUM *a, BN_CTX *ctx) noexcept
{
    int al = a->top;
    if (al <= 0) {
        r->top = 0;
        r->neg = 0;
        return 1;
    }
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *rr = (a != r) ? r : BN_CTX_get(ctx);
    BIGNUM *tmp = BN_CTX_get(ctx);
    int max = 2 * al;
    if (rr == nullptr || tmp == nullptr || bn_wexpand(rr, max) == nullptr)
        goto err;
    if (al == BN_COMBA_SMALL) {
        bn_sqr_comba_small(rr->d, a->d);
    } else if (al == BN_COMBA_BIG) {
        bn_sqr_comba_big(rr->d, a->d);
    } else if (al >= BN_KARATSUBA_MIN && (al & (al - 1)) == 0) {
        // The bit test accepts powers of two only: 16 & 15 is 0, while 24 & 23 is 16 and such a
        // length goes to the schoolbook routine.
        if (bn_wexpand(tmp, bn_karatsuba_scratch(al) + 1) == nullptr)
            goto err;
        bn_sqr_recursive(rr->d, a->d, al, tmp->d);
    } else {
        bn_sqr_normal(rr->d, a->d, al);
    }
    rr->neg = 0;
    rr->top = max;
    if (rr != r && BN_copy(r, rr) == nullptr)
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace corvane

extern "C" int BN_sqr(BIGNUM *r, const BIGNUM *a, BN_CTX *ctx)
{
    int ret = corvane::bn_sqr_fixed_top(r, a, ctx);
    corvane::bn_correct_top(r);
    return ret;
}
