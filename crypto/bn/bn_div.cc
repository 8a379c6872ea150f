/* Long division: normalised divisor, quotient words estimated from the top
 * words and corrected, masked add-back; the iteration count depends only on
 * the operand lengths. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

/* Estimates the quotient word of (n0 n1 n2) / (d0 d1), at most one too large. */
BN_ULONG estimate_quotient(BN_ULONG n0, BN_ULONG n1, BN_ULONG n2, BN_ULONG d0, BN_ULONG d1) noexcept
{
    BN_ULONG q, rem;
    if (n0 == d0) {
        q = BN_MASK2;
        rem = n1 + d0;
        if (rem < d0) /* the remainder no longer fits a word: q is not too large by two */
            return q;
    } else {
        q = bn_div_words(n0, n1, d0);
        rem = n1 - q * d0;
    }
    BN_ULLONG t2 = static_cast<BN_ULLONG>(d1) * q;
    for (;;) {
        BN_ULONG t2h = static_cast<BN_ULONG>(t2 >> BN_BITS2), t2l = static_cast<BN_ULONG>(t2);
        if (t2h < rem || (t2h == rem && t2l <= n2))
            break;
        q--;
        rem += d0;
        if (rem < d0)
            break;
        t2 -= d1;
    }
    return q;
}

}  // namespace

int bn_div_fixed_top(BIGNUM *dv, BIGNUM *rm, const BIGNUM *num, const BIGNUM *divisor, BN_CTX *ctx) noexcept
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *res = dv == nullptr ? BN_CTX_get(ctx) : dv;
    BIGNUM *tmp = BN_CTX_get(ctx);
    BIGNUM *snum = BN_CTX_get(ctx);
    BIGNUM *sdiv = BN_CTX_get(ctx);
    if (sdiv == nullptr)
        goto err;
    {
        const int num_neg = num->neg, div_neg = divisor->neg;
        const int div_n = divisor->top;
        const int norm_shift = (BN_BITS2 - BN_num_bits_word(divisor->d[div_n - 1])) % BN_BITS2;
        if (!BN_lshift(sdiv, divisor, norm_shift))
            goto err;
        sdiv->neg = 0;
        /* One extra word so that the first quotient word has room. */
        if (!bn_lshift_fixed_top(snum, num, norm_shift))
            goto err;
        if (snum->top <= div_n) {
            if (bn_wexpand(snum, div_n + 1) == nullptr)
                goto err;
            std::memset(&snum->d[snum->top], 0, sizeof(BN_ULONG) * static_cast<size_t>(div_n + 1 - snum->top));
            snum->top = div_n + 1;
        }
        const int loop = snum->top - div_n;
        if (bn_wexpand(res, loop) == nullptr || bn_wexpand(tmp, div_n + 1) == nullptr)
            goto err;
        const BN_ULONG d0 = sdiv->d[div_n - 1];
        const BN_ULONG d1 = div_n == 1 ? 0 : sdiv->d[div_n - 2];
        BN_ULONG *t = tmp->d;
        for (int j = loop - 1; j >= 0; j--) {
            BN_ULONG *wnum = &snum->d[j];
            BN_ULONG n0 = wnum[div_n], n1 = wnum[div_n - 1];
            BN_ULONG n2 = div_n >= 2 ? wnum[div_n - 2] : 0;
            BN_ULONG q = estimate_quotient(n0, n1, n2, d0, d1);
            t[div_n] = bn_mul_words(t, sdiv->d, div_n, q);
            BN_ULONG borrow = bn_sub_words(wnum, wnum, t, div_n + 1);
            /* Too large by one: add the divisor back, by mask. */
            BN_ULONG mask = BN_ULONG(0) - borrow;
            q -= borrow;
            for (int i = 0; i < div_n; i++)
                t[i] = sdiv->d[i] & mask;
            BN_ULONG c = bn_add_words(wnum, wnum, t, div_n);
            wnum[div_n] += c;
            res->d[j] = q;
        }
        res->top = loop;
        res->neg = num_neg ^ div_neg;
        if (rm != nullptr) {
            snum->top = div_n;
            snum->neg = num_neg;
            if (!bn_rshift_fixed_top(rm, snum, norm_shift))
                goto err;
            rm->neg = num_neg;
        }
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace corvane

using namespace corvane;

extern "C" int BN_div(BIGNUM *dv, BIGNUM *rm, const BIGNUM *num, const BIGNUM *divisor, BN_CTX *ctx)
{
    if (BN_is_zero(divisor)) {
        ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
        return 0;
    }
    if (divisor->d[divisor->top - 1] == 0) {
        ERR_raise(ERR_LIB_BN, BN_R_NOT_INITIALIZED);
        return 0;
    }
    if (dv != nullptr && dv == rm) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    int ret = bn_div_fixed_top(dv, rm, num, divisor, ctx);
    if (ret) {
        if (dv != nullptr)
            bn_correct_top(dv);
        if (rm != nullptr)
            bn_correct_top(rm);
    }
    return ret;
}
