/* Greatest common divisor and modular inverses. */
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

/* ---- fixed-length word arrays, no value-dependent branches ---------------- */

void rshift1_words(BN_ULONG *a, int n, BN_ULONG top_bit) noexcept
{
    // Runs from low to high so that a[i + 1] is still unshifted when its low bit moves down.
    // top_bit, 0 or 1, is the carry that enters at the very top.
    for (int i = 0; i < n - 1; i++)
        a[i] = (a[i] >> 1) | (a[i + 1] << (BN_BITS2 - 1));
    a[n - 1] = (a[n - 1] >> 1) | (top_bit << (BN_BITS2 - 1));
}

void lshift1_words(BN_ULONG *a, int n) noexcept
{
    // Runs from high to low so that a[i - 1] is still unshifted when read. The top bit of the
    // highest word drops out, so the value must leave room for it.
    for (int i = n - 1; i > 0; i--)
        a[i] = (a[i] << 1) | (a[i - 1] >> (BN_BITS2 - 1));
    a[0] <<= 1;
}

BN_ULONG is_one_words(const BN_ULONG *a, int n) noexcept
{
    // Gathers every difference from the value 1 into acc, without stopping at the first one, so
    // the time tells nothing about the words.
    BN_ULONG acc = a[0] ^ 1;
    for (int i = 1; i < n; i++)
        acc |= a[i];
    return ct::is_zero<BN_ULONG>(acc);
}

/* Binary gcd step loop on u (any) and v (odd), both n words: leaves gcd in v.
 * With x1/x2 (modulus m = initial v) it also keeps x1*a = u, x2*a = v mod m. */
void binary_steps(BN_ULONG *u, BN_ULONG *v, BN_ULONG *x1, BN_ULONG *x2, const BN_ULONG *m, BN_ULONG *t,
                  BN_ULONG *t2, int n, int iterations) noexcept
{
    // The iteration count must cover the bit lengths of u and v together, as a step removes at
    // least one bit while u is not zero. Once u is 0, further steps leave v and x2 alone. Example:
    // (u, v) = (6, 9) goes to (3, 9), (3, 3), (0, 3), so the gcd is 3.
    for (int it = 0; it < iterations; it++) {
        BN_ULONG uodd = BN_ULONG(0) - (u[0] & 1);
        BN_ULONG borrow = bn_sub_words(t, u, v, n);
        // Swaps only when u is odd and smaller than v. Since an even u is never swapped in, v
        // stays odd, and the subtraction below cannot go negative when its result is used.
        BN_ULONG swap = uodd & (BN_ULONG(0) - borrow);
        ct::cond_swap<BN_ULONG>(swap, u, v, static_cast<size_t>(n));
        // The first difference was taken before the swap, so it has to be computed again in the
        // new order.
        bn_sub_words(t, u, v, n);
        ct::cond_copy<BN_ULONG>(uodd, u, t, static_cast<size_t>(n));
        rshift1_words(u, n, 0);
        if (x1 == nullptr)
            continue;
        ct::cond_swap<BN_ULONG>(swap, x1, x2, static_cast<size_t>(n));
        /* x1 = x1 - x2 mod m when u was odd. */
        borrow = bn_sub_words(t, x1, x2, n);
        // A borrow means t wrapped around; adding m wraps it back, and the lost carry cancels the
        // borrow. This keeps x1 in the range 0 to m - 1.
        bn_add_words(t2, t, m, n);
        ct::cond_copy<BN_ULONG>(BN_ULONG(0) - borrow, t, t2, static_cast<size_t>(n));
        ct::cond_copy<BN_ULONG>(uodd, x1, t, static_cast<size_t>(n));
        /* x1 = x1 / 2 mod m: add m first when x1 is odd. */
        BN_ULONG x1odd = BN_ULONG(0) - (x1[0] & 1);
        for (int i = 0; i < n; i++)
            t[i] = m[i] & x1odd;
        // x1 + m can need one bit more than n words, so the carry is handed to the shift as the
        // new top bit.
        BN_ULONG c = bn_add_words(x1, x1, t, n);
        rshift1_words(x1, n, c);
    }
}

/* Loads a into n zero-padded words. */
void load_words(BN_ULONG *out, const BIGNUM *a, int n) noexcept
{
    std::memset(out, 0, sizeof(BN_ULONG) * static_cast<size_t>(n));
    // Words of a above n would be dropped, so callers choose n large enough for the whole value.
    std::memcpy(out, a->d, sizeof(BN_ULONG) * static_cast<size_t>(a->top < n ? a->top : n));
}

/* Inverse of a mod odd m (a reduced, 0 <= a < m) without value-dependent branches. */
int inverse_odd_consttime(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx, bool *no_inverse) noexcept
{
    const int n = m->top;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *buf = BN_CTX_get(ctx);
    // One buffer holds the seven n-word arrays u, v, x1, x2, t, t2 and mm, so it must be grown
    // before pointers into it are taken.
    if (buf == nullptr || bn_wexpand(buf, 7 * n) == nullptr || bn_wexpand(r, n) == nullptr)
        goto err;
    {
        BN_ULONG *u = buf->d, *v = u + n, *x1 = v + n, *x2 = x1 + n, *t = x2 + n, *t2 = t + n, *mm = t2 + n;
        load_words(u, a, n);
        load_words(v, m, n);
        load_words(mm, m, n);
        // x1 and x2 lie next to each other, so one call clears both. They start as 1 and 0 because
        // 1*a = u and 0*a = m = v (mod m).
        std::memset(x1, 0, sizeof(BN_ULONG) * static_cast<size_t>(2 * n));
        x1[0] = 1;
        // For a = 3 and m = 7 the steps end with v = 1 and x2 = 5, and 3*5 = 15 = 1 (mod 7).
        binary_steps(u, v, x1, x2, mm, t, t2, n, 2 * n * BN_BITS2);
        BN_ULONG ok = is_one_words(v, n);
        *no_inverse = (ok & 1) == 0;
        // r is filled even when v is not 1, so callers must look at *no_inverse before using it.
        // The return value reports only whether the buffers could be had.
        std::memcpy(r->d, x2, sizeof(BN_ULONG) * static_cast<size_t>(n));
        r->top = n;
        r->neg = 0;
        bn_correct_top(r);
        // The work arrays hold values derived from a, so they are wiped before the buffer goes
        // back to ctx.
        CRYPTO_cleanse(buf->d, sizeof(BN_ULONG) * 7 * static_cast<size_t>(n));
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

/* Variable-time binary inverse for odd m. */
int inverse_odd_binary(BIGNUM *r, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx, bool *no_inverse) noexcept
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *u = BN_CTX_get(ctx), *v = BN_CTX_get(ctx), *x1 = BN_CTX_get(ctx), *x2 = BN_CTX_get(ctx);
    if (x2 == nullptr || BN_copy(u, a) == nullptr || BN_copy(v, m) == nullptr || !BN_one(x1))
        goto err;
    BN_zero(x2);
    // Same invariants as in binary_steps: x1*a = u and x2*a = v (mod m). For a = 0 the loop does
    // not run and v stays m, which counts as no inverse unless m is 1.
    while (!BN_is_zero(u)) {
        while (!BN_is_odd(u)) {
            if (!BN_rshift1(u, u))
                goto err;
            // m is odd, so adding it to an odd x1 gives an even number of the same residue, which
            // can be halved exactly.
            if (BN_is_odd(x1) && !BN_uadd(x1, x1, m))
                goto err;
            if (!BN_rshift1(x1, x1))
                goto err;
        }
        if (BN_ucmp(u, v) < 0) {
            BN_swap(u, v);
            BN_swap(x1, x2);
        }
        // Both are odd here, so the difference is even and the next round halves it at least once,
        // or it is 0 and the loop ends.
        if (!BN_usub(u, u, v))
            goto err;
        // m is added before the subtraction so that x1 never turns negative; BN_uadd above ignores
        // signs and depends on that.
        if (BN_cmp(x1, x2) < 0 && !BN_add(x1, x1, m))
            goto err;
        if (!BN_sub(x1, x1, x2))
            goto err;
    }
    *no_inverse = !BN_is_one(v);
    if (BN_copy(r, x2) == nullptr)
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

/* Extended Euclid with division; quotients of 1 to 3 by subtraction. */
int inverse_euclid(BIGNUM *r, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx, bool *no_inverse) noexcept
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *A = BN_CTX_get(ctx), *B = BN_CTX_get(ctx), *X = BN_CTX_get(ctx), *Y = BN_CTX_get(ctx);
    BIGNUM *D = BN_CTX_get(ctx), *M = BN_CTX_get(ctx), *T = BN_CTX_get(ctx);
    if (T == nullptr || BN_copy(A, n) == nullptr || BN_copy(B, a) == nullptr)
        goto err;
    /* B = Y*a, A = X*a (mod n), up to the sign: sign alternates each step. */
    BN_zero(X);
    if (!BN_one(Y))
        goto err;
    {
        int sign = -1;
        while (!BN_is_zero(B)) {
            int ab = BN_num_bits(A), bb = BN_num_bits(B);
            // A > B holds throughout, as a is reduced below n. With equal bit lengths A is then
            // less than 2B, so the quotient is 1.
            if (ab == bb) {
                if (!BN_one(D) || !BN_usub(M, A, B))
                    goto err;
            } else if (ab == bb + 1) {
                /* A < 4B: the quotient is 1, 2 or 3. */
                if (!BN_lshift1(T, B))
                    goto err;
                if (BN_ucmp(A, T) < 0) {
                    if (!BN_one(D) || !BN_usub(M, A, B))
                        goto err;
                } else {
                    // Example: A = 15 and B = 4 give T = 8 and M = 7; M is not below B, so the
                    // quotient is 3 and the remainder 3.
                    if (!BN_usub(M, A, T))
                        goto err;
                    if (BN_ucmp(M, B) < 0) {
                        if (!BN_set_word(D, 2))
                            goto err;
                    } else {
                        if (!BN_set_word(D, 3) || !BN_usub(M, M, B))
                            goto err;
                    }
                }
            } else if (!BN_div(D, M, A, B, ctx)) {
                goto err;
            }
            /* (A, B) = (B, M); (X, Y) = (Y, D*Y + X). */
            BIGNUM *tmp = A;
            A = B;
            B = M;
            M = tmp;
            if (BN_is_one(D)) {
                if (!BN_add(tmp, X, Y))
                    goto err;
            } else {
                if (!BN_mul(tmp, D, Y, ctx) || !BN_add(tmp, tmp, X))
                    goto err;
            }
            M = X;
            X = Y;
            Y = tmp;
            sign = -sign;
        }
        *no_inverse = !BN_is_one(A);
        if (*no_inverse) {
            ret = 1;
            goto err;
        }
        /* a*X = sign (mod n) for the final X with the alternating sign. */
        if (sign < 0 && !BN_sub(Y, n, X))
            goto err;
        if (sign >= 0 && BN_copy(Y, X) == nullptr)
            goto err;
        if (!BN_nnmod(r, Y, n, ctx))
            goto err;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace

int bn_mod_inverse_consttime(BIGNUM *r, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx) noexcept
{
    /* a, n positive, a < n. For an even n the roles swap: with y = n^-1 mod a,
     * n*y = 1 + a*k and a^-1 = n - k (mod n). */
    bool no_inverse = false;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *y = BN_CTX_get(ctx), *nr = BN_CTX_get(ctx), *k = BN_CTX_get(ctx);
    if (k == nullptr)
        goto err;
    BN_set_flags(y, BN_FLG_CONSTTIME);
    BN_set_flags(nr, BN_FLG_CONSTTIME);
    BN_set_flags(k, BN_FLG_CONSTTIME);
    if (BN_is_odd(n)) {
        if (!inverse_odd_consttime(r, a, n, ctx, &no_inverse))
            goto err;
    } else {
        // With n even, an even a shares the factor 2 with it and has no inverse. An odd a can
        // serve as the odd modulus that inverse_odd_consttime needs.
        if (!BN_is_odd(a) || BN_is_zero(a)) {
            no_inverse = true;
        } else {
            if (!BN_nnmod(nr, n, a, ctx) || !inverse_odd_consttime(y, nr, a, ctx, &no_inverse))
                goto err;
            if (!no_inverse) {
                // Example: n = 8, a = 3 give y = 2, k = (16 - 1) / 3 = 5 and r = 8 - 5 = 3, and
                // 3*3 = 9 = 1 (mod 8). For a = 1, y is 0 and k is -1, so the reduction below turns
                // n + 1 into 1.
                if (!BN_mul(k, n, y, ctx) || !BN_sub_word(k, 1) || !BN_div(k, nullptr, k, a, ctx))
                    goto err;
                // n is read again after r is written, so r must not be the same BIGNUM as n.
                if (!BN_sub(r, n, k) || !BN_nnmod(r, r, n, ctx))
                    goto err;
            }
        }
    }
    if (no_inverse) {
        ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
        goto err;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace corvane

using namespace corvane;

extern "C" {

int BN_gcd(BIGNUM *r, const BIGNUM *in_a, const BIGNUM *in_b, BN_CTX *ctx)
{
    /* Zero operands are handled at once: that they are zero is not secret. */
    if (BN_is_zero(in_b)) {
        if (BN_copy(r, in_a) == nullptr)
            return 0;
        // A gcd is never negative, whatever the sign of the operand. Two zero operands give 0.
        r->neg = 0;
        return 1;
    }
    if (BN_is_zero(in_a)) {
        if (BN_copy(r, in_b) == nullptr)
            return 0;
        r->neg = 0;
        return 1;
    }
    const int n = (in_a->top > in_b->top ? in_a->top : in_b->top) + 1;
    const int total_bits = n * BN_BITS2;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *buf = BN_CTX_get(ctx);
    if (buf == nullptr || bn_wexpand(buf, 3 * n) == nullptr || bn_wexpand(r, n) == nullptr)
        goto err;
    {
        BN_ULONG *u = buf->d, *v = u + n, *t = v + n;
        load_words(u, in_a, n);
        load_words(v, in_b, n);
        /* k = the shared power of two, counted by masks over every bit. */
        BN_ULONG k = 0, still = BN_MASK2;
        for (int i = 0; i < n; i++) {
            BN_ULONG w = u[i] | v[i];
            for (int j = 0; j < BN_BITS2; j++) {
                // still is all ones until the first set bit of u | v and 0 from then on, so k
                // counts the zero bits below it. For 12 and 18, 12 | 18 = 11110 in binary and k =
                // 1.
                still &= ~(BN_ULONG(0) - ((w >> j) & 1));
                k += still & 1;
            }
        }
        // Takes 2^k out of both numbers. The loop runs over all bit positions and shifts for real
        // only while i < k, so k does not show in the running time.
        for (int i = 0; i < total_bits; i++) {
            BN_ULONG m = ct::lt<BN_ULONG>(static_cast<BN_ULONG>(i), k);
            std::memcpy(t, u, sizeof(BN_ULONG) * n);
            rshift1_words(t, n, 0);
            ct::cond_copy<BN_ULONG>(m, u, t, static_cast<size_t>(n));
            std::memcpy(t, v, sizeof(BN_ULONG) * n);
            rshift1_words(t, n, 0);
            ct::cond_copy<BN_ULONG>(m, v, t, static_cast<size_t>(n));
        }
        /* v must be odd. */
        ct::cond_swap<BN_ULONG>(BN_ULONG(0) - ((v[0] & 1) ^ 1), u, v, static_cast<size_t>(n));
        binary_steps(u, v, nullptr, nullptr, nullptr, t, nullptr, n, 2 * total_bits);
        // Puts the shared power back: 12 and 18 became 6 and 9, whose gcd 3 is shifted once to
        // give 6. The result fits, since a gcd is no larger than either operand.
        for (int i = 0; i < total_bits; i++) {
            BN_ULONG m = ct::lt<BN_ULONG>(static_cast<BN_ULONG>(i), k);
            std::memcpy(t, v, sizeof(BN_ULONG) * n);
            lshift1_words(t, n);
            ct::cond_copy<BN_ULONG>(m, v, t, static_cast<size_t>(n));
        }
        std::memcpy(r->d, v, sizeof(BN_ULONG) * n);
        r->top = n;
        r->neg = 0;
        bn_correct_top(r);
        CRYPTO_cleanse(buf->d, sizeof(BN_ULONG) * 3 * static_cast<size_t>(n));
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

BIGNUM *BN_mod_inverse(BIGNUM *in, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx)
{
    BN_CTX *new_ctx = nullptr;
    if (ctx == nullptr && (ctx = new_ctx = BN_CTX_new_ex(nullptr)) == nullptr)
        return nullptr;
    // A BIGNUM made here belongs to this function until success and is freed at err otherwise; one
    // passed in stays with the caller.
    BIGNUM *rv = in != nullptr ? in : BN_new();
    BIGNUM *ret = nullptr;
    bool no_inverse = false;
    BN_CTX_start(ctx);
    BIGNUM *aa = BN_CTX_get(ctx), *nn = BN_CTX_get(ctx), *res = BN_CTX_get(ctx);
    if (res == nullptr || rv == nullptr)
        goto err;
    if (BN_is_zero(n)) {
        ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
        goto err;
    }
    {
        const bool consttime = bn_is_consttime(a) || bn_is_consttime(n);
        if (consttime) {
            BN_set_flags(aa, BN_FLG_CONSTTIME);
            BN_set_flags(res, BN_FLG_CONSTTIME);
        }
        if (BN_copy(nn, n) == nullptr)
            goto err;
        // The sign of the modulus is ignored. The helpers need 0 <= aa < nn, which BN_nnmod gives
        // for negative or large a as well.
        nn->neg = 0;
        if (!BN_nnmod(aa, a, nn, ctx))
            goto err;
        // Modulo 1 everything is 0, so 0 is the answer here.
        if (BN_is_one(nn)) {
            BN_zero(res);
        } else if (consttime) {
            if (!bn_mod_inverse_consttime(res, aa, nn, ctx))
                goto err;
        } else {
            // The binary method needs an odd modulus; even moduli and those above 2048 bits go to
            // Euclid with division.
            int ok = (BN_is_odd(nn) && BN_num_bits(nn) <= 2048) ? inverse_odd_binary(res, aa, nn, ctx, &no_inverse)
                                                                : inverse_euclid(res, aa, nn, ctx, &no_inverse);
            if (!ok)
                goto err;
            if (no_inverse) {
                ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
                goto err;
            }
        }
        // The output is written only here, so it may be the same BIGNUM as a or n, and it keeps
        // its value when there is no inverse.
        if (BN_copy(rv, res) == nullptr)
            goto err;
        ret = rv;
    }
err:
    BN_CTX_end(ctx);
    BN_CTX_free(new_ctx);
    if (ret == nullptr && in == nullptr)
        BN_free(rv);
    return ret;
}

}  // extern "C"
