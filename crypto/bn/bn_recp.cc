/* Division by a fixed divisor through its reciprocal. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

extern "C" {

// Zeroed memory leaves num_bits and shift at 0, so BN_RECP_CTX_set has to supply a divisor before
// any division. The flag records that the structure itself came from the heap.
BN_RECP_CTX *BN_RECP_CTX_new(void)
{
    auto *ret = static_cast<BN_RECP_CTX *>(CRVN_zalloc(sizeof(BN_RECP_CTX)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    bn_init(&ret->N);
    bn_init(&ret->Nr);
    ret->flags = BN_FLG_MALLOCED;
    return ret;
}

void BN_RECP_CTX_free(BN_RECP_CTX *recp)
{
    if (recp == nullptr)
        return;
    BN_free(&recp->N);
    BN_free(&recp->Nr);
    if ((recp->flags & BN_FLG_MALLOCED) != 0)
        CRVN_free(recp);
}

// Only the divisor is stored here. A shift of 0 marks the reciprocal as not yet computed, since
// BN_div_recp works with a shift of at least twice the divisor's bits.
int BN_RECP_CTX_set(BN_RECP_CTX *recp, const BIGNUM *d, BN_CTX *ctx)
{
    if (BN_is_zero(d)) {
        ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
        return 0;
    }
    if (BN_copy(&recp->N, d) == nullptr)
        return 0;
    BN_zero(&recp->Nr);
    recp->num_bits = BN_num_bits(d);
    recp->shift = 0;
    return 1;
}

// Puts floor(2^len / m) in r and returns len, or -1 on failure. The caller stores that result
// directly as its shift.
int BN_reciprocal(BIGNUM *r, const BIGNUM *m, int len, BN_CTX *ctx)
{
    int ret = -1;
    BN_CTX_start(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    if (!BN_set_bit(t, len))
        goto err;
    if (!BN_div(r, nullptr, t, m, ctx))
        goto err;
    ret = len;
err:
    BN_CTX_end(ctx);
    return ret;
}

// Traced for m = 63, N = 7: num_bits is 3, i is 6 and Nr is 9. Then a = 7, b = 63, d = 7 and r =
// 63 - 49 = 14, so two corrections raise d to 9 and bring r to 0. A null dv or rem is replaced by
// a temporary.
int BN_div_recp(BIGNUM *dv, BIGNUM *rem, const BIGNUM *m, BN_RECP_CTX *recp, BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *d = dv != nullptr ? dv : BN_CTX_get(ctx);
    BIGNUM *r = rem != nullptr ? rem : BN_CTX_get(ctx);
    BIGNUM *a = BN_CTX_get(ctx);
    BIGNUM *b = BN_CTX_get(ctx);
    if (b == nullptr || d == nullptr || r == nullptr)
        goto err;
    // The quotient is 0 and the remainder is m with its sign. The err label is the normal exit
    // too, with ret already 1.
    if (BN_ucmp(m, &recp->N) < 0) {
        BN_zero(d);
        if (BN_copy(r, m) == nullptr)
            goto err;
        ret = 1;
        goto err;
    }
    {
        /* Nr = floor(2^i / N) with i at least twice the bits of N. */
        int i = BN_num_bits(m);
        int j = recp->num_bits << 1;
        if (j > i)
            i = j;
        // The reciprocal is reused while i stays the same, as it does for dividends up to twice
        // the divisor's length. A failure stores -1, which matches no later i and so forces a new
        // computation.
        if (i != recp->shift)
            recp->shift = BN_reciprocal(&recp->Nr, &recp->N, i, ctx);
        if (recp->shift == -1)
            goto err;
        /* d = ((m >> nbits) * Nr) >> (i - nbits) is at most two below the quotient. */
        if (!BN_rshift(a, m, recp->num_bits))
            goto err;
        if (!BN_mul(b, a, &recp->Nr, ctx))
            goto err;
        if (!BN_rshift(d, b, i - recp->num_bits))
            goto err;
        d->neg = 0;
        if (!BN_mul(b, &recp->N, d, ctx))
            goto err;
        if (!BN_usub(r, m, b))
            goto err;
        r->neg = 0;
        j = 0;
        while (BN_ucmp(r, &recp->N) >= 0) {
            // Here j counts corrections: three are allowed, and needing a fourth means Nr does not
            // belong to N.
            if (j++ > 2) {
                ERR_raise(ERR_LIB_BN, BN_R_BAD_RECIPROCAL);
                goto err;
            }
            if (!BN_usub(r, r, &recp->N))
                goto err;
            if (!BN_add_word(d, 1))
                goto err;
        }
        // The work above used magnitudes only. The quotient is rounded toward zero, so the
        // remainder takes the sign of m, and a zero result is never marked negative.
        r->neg = BN_is_zero(r) ? 0 : m->neg;
        d->neg = m->neg ^ recp->N.neg;
        if (BN_is_zero(d))
            d->neg = 0;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

// A null y means x is only reduced. The remainder keeps the sign of the product, so r can be
// negative.
int BN_mod_mul_reciprocal(BIGNUM *r, const BIGNUM *x, const BIGNUM *y, BN_RECP_CTX *recp, BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *a = BN_CTX_get(ctx);
    const BIGNUM *ca;
    if (a == nullptr)
        goto err;
    if (y != nullptr) {
        if (x == y) {
            if (!BN_sqr(a, x, ctx))
                goto err;
        } else if (!BN_mul(a, x, y, ctx)) {
            goto err;
        }
        ca = a;
    } else {
        ca = x;
    }
    ret = BN_div_recp(nullptr, r, ca, recp, ctx);
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // extern "C"
