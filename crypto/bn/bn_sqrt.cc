/* Square roots modulo a prime: p = 3 mod 4 directly, p = 5 mod 8 by Atkin's
 * formula, otherwise Tonelli-Shanks. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

// Returns in, or a new number owned by the caller if in is null, and null on failure. p is not
// tested for primality; a composite p is reported only where one of the steps happens to expose
// it.
extern "C" BIGNUM *BN_mod_sqrt(BIGNUM *in, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    BIGNUM *ret = in;
    bool ok = false;
    if (!BN_is_odd(p) || BN_abs_is_word(p, 1)) {
        // Modulo 2 each residue is its own root, so the answer is the low bit of a. Other even
        // moduli and 1 are refused.
        if (BN_abs_is_word(p, 2)) {
            if (ret == nullptr)
                ret = BN_new();
            if (ret == nullptr)
                return nullptr;
            if (!BN_set_word(ret, static_cast<BN_ULONG>(BN_is_bit_set(a, 0)))) {
                if (ret != in)
                    BN_free(ret);
                return nullptr;
            }
            return ret;
        }
        ERR_raise(ERR_LIB_BN, BN_R_P_IS_NOT_PRIME);
        return nullptr;
    }
    if (BN_is_zero(a) || BN_is_one(a)) {
        if (ret == nullptr)
            ret = BN_new();
        if (ret == nullptr)
            return nullptr;
        if (!BN_set_word(ret, BN_is_one(a) ? 1 : 0)) {
            if (ret != in)
                BN_free(ret);
            return nullptr;
        }
        return ret;
    }
    BN_CTX_start(ctx);
    BIGNUM *A = BN_CTX_get(ctx), *b = BN_CTX_get(ctx), *q = BN_CTX_get(ctx), *t = BN_CTX_get(ctx);
    BIGNUM *x = BN_CTX_get(ctx), *y = BN_CTX_get(ctx);
    if (y == nullptr)
        goto end;
    if (ret == nullptr && (ret = BN_new()) == nullptr)
        goto end;
    if (!BN_nnmod(A, a, p, ctx))
        goto end;
    {
        /* p - 1 = 2^e * q with q odd. */
        int e = 1;
        // p is odd, so p and p - 1 differ only in bit 0, and the lowest set bit above it gives e.
        // For p = 13, binary 1101, e is 2. The loop ends because p is not 1.
        while (!BN_is_bit_set(p, e))
            e++;
        if (BN_is_zero(A)) {
            BN_zero(ret);
            ok = true;
            goto end;
        }
        if (e == 1) {
            /* p = 3 mod 4: x = A^((p+1)/4). */
            if (!BN_rshift(q, p, 2) || !BN_add_word(q, 1))
                goto end;
            // q is (p >> 2) + 1, which equals (p + 1) / 4. For p = 7 and A = 2, q is 2 and x is 4,
            // and 16 mod 7 is 2.
            if (!BN_mod_exp(x, A, q, p, ctx))
                goto end;
        } else if (e == 2) {
            /* p = 5 mod 8: b = (2A)^((p-5)/8), i = 2A b^2, x = A b (i - 1). */
            if (!BN_mod_lshift1_quick(t, A, p))
                goto end;
            // The shift yields (p - 5) / 8. For p = 13 and A = 3: q = 1, b = 6, i = 6 * 36 mod 13
            // = 8, and x = 3 * 6 * 7 mod 13 = 9, whose square is 3.
            if (!BN_rshift(q, p, 3))
                goto end;
            if (!BN_mod_exp(b, t, q, p, ctx))
                goto end;
            if (!BN_mod_sqr(y, b, p, ctx) || !BN_mod_mul(t, t, y, p, ctx))
                goto end;
            if (!BN_sub_word(t, 1))
                goto end;
            if (!BN_mod_mul(x, A, b, p, ctx) || !BN_mod_mul(x, x, t, p, ctx))
                goto end;
        } else {
            /* Tonelli-Shanks: a non-residue y first. */
            if (BN_copy(q, p) == nullptr)
                goto end;
            q->neg = 0;
            int i = 2;
            for (;;) {
                // Small candidates 2 to 21 come first and random ones follow. Half of the nonzero
                // residues of an odd prime are non-residues, so a long search is unlikely; i also
                // counts the attempts.
                if (i < 22) {
                    if (!BN_set_word(y, static_cast<BN_ULONG>(i)))
                        goto end;
                } else {
                    if (!BN_priv_rand_ex(y, BN_num_bits(p), BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY, 0, ctx))
                        goto end;
                    // y has no more bits than p and is therefore below 2|p|, so one subtraction of
                    // the magnitude is enough.
                    if (BN_ucmp(y, p) >= 0 && !(p->neg ? BN_add : BN_sub)(y, y, p))
                        goto end;
                    // Zero would give a symbol of 0 and be mistaken for proof that p is composite.
                    if (BN_is_zero(y) && !BN_set_word(y, static_cast<BN_ULONG>(i)))
                        goto end;
                }
                int r = BN_kronecker(y, q, ctx);
                if (r < -1)
                    goto end;
                if (r == 0) {
                    ERR_raise(ERR_LIB_BN, BN_R_P_IS_NOT_PRIME);
                    goto end;
                }
                if (r == -1)
                    break;
                if (++i >= 82 + 2) {
                    ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_ITERATIONS);
                    goto end;
                }
            }
            /* y = z^q with q = (p-1)/2^e, a generator of the 2-Sylow subgroup. */
            if (!BN_rshift(q, q, e))
                goto end;
            if (!BN_mod_exp(y, y, q, p, ctx))
                goto end;
            // For a prime p, a non-residue raised to q has order 2^e, so 1 is impossible.
            if (BN_is_one(y)) {
                ERR_raise(ERR_LIB_BN, BN_R_P_IS_NOT_PRIME);
                goto end;
            }
            /* x = A^((q+1)/2), b = A^q. */
            if (!BN_rshift1(t, q))
                goto end;
            // t is (q - 1) / 2, which is zero when q is 1, as for p = 17.
            if (BN_is_zero(t)) {
                if (!BN_nnmod(t, A, p, ctx))
                    goto end;
                if (BN_is_zero(t)) {
                    BN_zero(ret);
                    ok = true;
                    goto end;
                }
                if (!BN_one(x))
                    goto end;
            } else {
                if (!BN_mod_exp(x, A, t, p, ctx))
                    goto end;
                if (BN_is_zero(x)) {
                    BN_zero(ret);
                    ok = true;
                    goto end;
                }
            }
            // x holds A^t at this point, so x^2 * A is A^q and x * A is A^((q+1)/2): one
            // exponentiation serves both. b must be computed before x is overwritten.
            if (!BN_mod_sqr(b, x, p, ctx) || !BN_mod_mul(b, b, A, p, ctx))
                goto end;
            if (!BN_mod_mul(x, x, A, p, ctx))
                goto end;
            // Each round keeps x^2 = A * b and y of order 2^e, so x is a root once b is 1. For p =
            // 17 and A = 2: e = 4, y = 3, x = 2, b = 2. Then m = 3, t = 3, y = 9, x = 6, b = 18
            // mod 17 = 1, and 6^2 mod 17 is 2.
            for (;;) {
                if (BN_is_one(b))
                    break;
                /* The least m with b^(2^m) = 1; reaching e means A is not a square. */
                int m = 1;
                if (!BN_mod_sqr(t, b, p, ctx))
                    goto end;
                while (!BN_is_one(t)) {
                    m++;
                    if (m == e) {
                        ERR_raise(ERR_LIB_BN, BN_R_NOT_A_SQUARE);
                        goto end;
                    }
                    if (!BN_mod_mul(t, t, t, p, ctx))
                        goto end;
                }
                /* t = y^(2^(e-m-1)), y = t^2, x = x t, b = b y. */
                if (BN_copy(t, y) == nullptr)
                    goto end;
                for (int j = e - m - 1; j > 0; j--) {
                    if (!BN_mod_sqr(t, t, p, ctx))
                        goto end;
                }
                // The order matters: x needs t, and b needs the new y.
                if (!BN_mod_mul(y, t, t, p, ctx) || !BN_mod_mul(x, x, t, p, ctx) || !BN_mod_mul(b, b, y, p, ctx))
                    goto end;
                // y now has order 2^m. As m was below e, e shrinks in each round and the loop
                // ends.
                e = m;
            }
        }
        /* Verify: x^2 = A. */
        if (!BN_mod_sqr(y, x, p, ctx))
            goto end;
        // The two direct formulas produce a value even for a non-square, and this is where it is
        // caught: p = 7 and A = 3 give x = 2, whose square is 4.
        if (BN_cmp(y, A) != 0) {
            ERR_raise(ERR_LIB_BN, BN_R_NOT_A_SQUARE);
            goto end;
        }
        // The root stays in a temporary until it is verified, so in may be the same number as a or
        // p.
        if (BN_copy(ret, x) == nullptr)
            goto end;
        ok = true;
    }
end:
    // Only a number allocated here is released; the caller's in is left alone.
    if (!ok && ret != in)
        BN_clear_free(ret);
    BN_CTX_end(ctx);
    return ok ? ret : nullptr;
}
