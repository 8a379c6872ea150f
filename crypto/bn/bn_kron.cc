/* The Kronecker symbol (a/b). */
#include "internal/bn.h"
#include "internal/cryptlib.h"

extern "C" int BN_kronecker(const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx)
{
    /* (-1)^((n^2-1)/8) for odd n, indexed by n mod 8. */
    static const int tab[8] = {0, 1, 0, -1, 0, -1, 0, 1};
    int ret = -2;
    BN_CTX_start(ctx);
    BIGNUM *A = BN_CTX_get(ctx), *B = BN_CTX_get(ctx);
    if (B == nullptr || BN_copy(A, a) == nullptr || BN_copy(B, b) == nullptr)
        goto end;
    if (BN_is_zero(B)) {
        ret = BN_abs_is_word(A, 1);
        goto end;
    }
    if (!BN_is_odd(A) && !BN_is_odd(B)) {
        ret = 0;
        goto end;
    }
    {
        /* B = 2^i * B' with B' odd. */
        int i = 0;
        while (!BN_is_bit_set(B, i))
            i++;
        if (!BN_rshift(B, B, i))
            goto end;
        int k = (i & 1) ? tab[BN_is_zero(A) ? 0 : A->d[0] & 7] : 1;
        if (B->neg) {
            B->neg = 0;
            if (A->neg)
                k = -k;
        }
        for (;;) {
            if (BN_is_zero(A)) {
                ret = BN_is_one(B) ? k : 0;
                goto end;
            }
            i = 0;
            while (!BN_is_bit_set(A, i))
                i++;
            if (!BN_rshift(A, A, i))
                goto end;
            if (i & 1)
                k = k * tab[B->d[0] & 7];
            /* Reciprocity: flip when A and B are both 3 mod 4 (A in two's complement). */
            if (((A->neg ? ~A->d[0] : A->d[0]) & B->d[0] & 2) != 0)
                k = -k;
            /* (A, B) = (B mod |A|, |A|). */
            if (!BN_nnmod(B, B, A, ctx))
                goto end;
            BIGNUM *tmp = A;
            A = B;
            B = tmp;
            B->neg = 0;
        }
    }
end:
    BN_CTX_end(ctx);
    return ret;
}
