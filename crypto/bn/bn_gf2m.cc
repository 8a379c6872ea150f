/* Arithmetic in GF(2^m): polynomials over GF(2) held as bit strings in
 * BIGNUMs, reduced by a polynomial given as a number or as its exponents. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

// Does field arithmetic on polynomials whose bit i is the coefficient of x^i, so addition is XOR
// and no carries occur. Functions taking a BIGNUM modulus mostly turn it into a list of falling
// exponents ended by -1 and pass it to their _arr twin. Products and squares are built at double
// length in a scratch BIGNUM and then folded down by BN_GF2m_mod_arr, on which powers, roots and
// quadratic equations rest too. Inversion works the other way round: its array form rebuilds the
// BIGNUM first.
constexpr int MAX_POLY_TERMS = 6; /* room the BIGNUM forms give the polynomial */

/* The 2-word carry-less product of two words, without data-dependent branches. */
void mul_1x1(BN_ULONG *hi, BN_ULONG *lo, BN_ULONG a, BN_ULONG b) noexcept
{
    BN_ULONG h = 0, l = 0;
    for (int i = 0; i < BN_BITS2; i++) {
        BN_ULONG mask = BN_ULONG(0) - ((b >> i) & 1);
        // Adds a shifted by i when bit i of b is set. Example: 3 times 3 is 3 ^ 6 = 5, that is (x
        // + 1)^2 = x^2 + 1.
        l ^= (a << i) & mask;
        // At i = 0 nothing reaches the high word, and a shift by the full word size would be
        // undefined.
        if (i != 0)
            h ^= (a >> (BN_BITS2 - i)) & mask;
    }
    *hi = h;
    *lo = l;
}

/* Spreads the bits of a half word apart: the square of a polynomial word. */
BN_ULONG spread(BN_ULONG w) noexcept
{
    BN_ULONG r = 0;
    for (int i = 0; i < BN_BITS2 / 2; i++)
        r |= ((w >> i) & 1) << (2 * i);
    return r;
}

int degree(const BIGNUM *a) noexcept
{
    // Gives -1 for the zero polynomial.
    return BN_num_bits(a) - 1;
}

/* Converts p to its exponent list or fails with "invalid length". */
bool poly_terms(const BIGNUM *p, int *arr) noexcept
{
    // The array has one place more than the term limit, so the closing -1 fits even with six
    // terms. The count returned covers terms that were not stored, which is how too long a
    // polynomial is noticed.
    int n = BN_GF2m_poly2arr(p, arr, MAX_POLY_TERMS + 1);
    if (n == 0 || n > MAX_POLY_TERMS) {
        ERR_raise(ERR_LIB_BN, BN_R_INVALID_LENGTH);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

int BN_GF2m_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    const BIGNUM *at = a->top < b->top ? b : a;
    const BIGNUM *bt = a->top < b->top ? a : b;
    if (bn_wexpand(r, at->top) == nullptr)
        return 0;
    int i = 0;
    for (; i < bt->top; i++)
        r->d[i] = at->d[i] ^ bt->d[i];
    for (; i < at->top; i++)
        r->d[i] = at->d[i];
    r->top = at->top;
    r->neg = 0;
    // Equal top words cancel to 0, so the length may shrink.
    bn_correct_top(r);
    return 1;
}

int BN_GF2m_poly2arr(const BIGNUM *a, int p[], int max)
{
    if (BN_is_zero(a))
        return 0;
    int k = 0;
    for (int i = a->top - 1; i >= 0; i--) {
        if (a->d[i] == 0)
            continue;
        for (int j = BN_BITS2 - 1; j >= 0; j--) {
            if ((a->d[i] >> j) & 1) {
                // Counting goes on past max while storing stops, so the result tells the caller
                // the size needed. Example: 10011 in binary, x^4 + x + 1, gives 4, 1, 0, -1 and
                // returns 3.
                if (k < max)
                    p[k] = BN_BITS2 * i + j;
                k++;
            }
        }
    }
    // The end mark is written only if there is room; a list that fills the array exactly has none.
    if (k < max)
        p[k] = -1;
    return k;
}

int BN_GF2m_arr2poly(const int p[], BIGNUM *a)
{
    BN_zero(a);
    for (int i = 0; p[i] != -1; i++) {
        if (!BN_set_bit(a, p[i]))
            return 0;
    }
    return 1;
}

int BN_GF2m_mod_arr(BIGNUM *r, const BIGNUM *a, const int p[])
{
    // Degree 0 means the modulus is the polynomial 1, which leaves 0 for every input.
    if (p[0] == 0) {
        BN_zero(r);
        return 1;
    }
    if (a != r) {
        if (bn_wexpand(r, a->top) == nullptr)
            return 0;
        for (int j = 0; j < a->top; j++)
            r->d[j] = a->d[j];
        r->top = a->top;
    }
    BN_ULONG *z = r->d;
    const int dN = p[0] / BN_BITS2;
    int j = r->top - 1;
    /* Fold each word above the degree's word into the lower ones. */
    while (j > dN) {
        BN_ULONG zz = z[j];
        if (zz == 0) {
            j--;
            continue;
        }
        z[j] = 0;
        for (int k = 1; p[k] != -1; k++) {
            // A term moves the word down by n = p[0] - p[k] bits. With 64-bit words, p[0] = 163,
            // p[k] = 7 and j = 3, n is 156: z[1] takes zz >> 28 and z[0] takes zz << 36.
            int n = p[0] - p[k];
            int d0 = n % BN_BITS2, d1 = BN_BITS2 - d0;
            n /= BN_BITS2;
            z[j - n] ^= zz >> d0;
            if (d0 != 0)
                z[j - n - 1] ^= zz << d1;
        }
    }
    /* The bits of the degree's word at and above the degree. */
    while (j == dN) {
        int d0 = p[0] % BN_BITS2;
        BN_ULONG zz = z[dN] >> d0;
        if (zz == 0)
            break;
        int d1 = BN_BITS2 - d0;
        // Clears the bits just taken into zz; when the degree falls on a word boundary that is the
        // whole word.
        z[dN] = d0 != 0 ? (z[dN] << d1) >> d1 : 0;
        for (int k = 1; p[k] != -1; k++) {
            int n = p[k] / BN_BITS2;
            int e0 = p[k] % BN_BITS2, e1 = BN_BITS2 - e0;
            z[n] ^= zz << e0;
            // Touches the next word only for bits that really cross over. As p[k] < p[0], such
            // bits never pass word dN, so nothing is written beyond it. The test of e0 comes first
            // to avoid a full-word shift.
            if (e0 != 0 && (zz >> e1) != 0)
                z[n + 1] ^= zz >> e1;
        }
    }
    r->neg = 0;
    bn_correct_top(r);
    return 1;
}

int BN_GF2m_mod(BIGNUM *r, const BIGNUM *a, const BIGNUM *p)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_arr(r, a, arr);
}

int BN_GF2m_mod_mul_arr(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const int p[], BN_CTX *ctx)
{
    if (a == b)
        return BN_GF2m_mod_sqr_arr(r, a, p, ctx);
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *s = BN_CTX_get(ctx);
    if (s == nullptr)
        goto err;
    {
        int zlen = a->top + b->top + 2;
        if (bn_wexpand(s, zlen) == nullptr)
            goto err;
        // The products are XORed in, so every word has to start as 0.
        std::memset(s->d, 0, sizeof(BN_ULONG) * static_cast<size_t>(zlen));
        for (int i = 0; i < a->top; i++) {
            for (int j = 0; j < b->top; j++) {
                BN_ULONG hi, lo;
                mul_1x1(&hi, &lo, a->d[i], b->d[j]);
                s->d[i + j] ^= lo;
                s->d[i + j + 1] ^= hi;
            }
        }
        s->top = zlen;
        s->neg = 0;
        bn_correct_top(s);
        // The product is complete in s before r is written, so r may be the same BIGNUM as a or b.
        if (BN_GF2m_mod_arr(r, s, p))
            ret = 1;
    }
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *p, BN_CTX *ctx)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_mul_arr(r, a, b, arr, ctx);
}

int BN_GF2m_mod_sqr_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *s = BN_CTX_get(ctx);
    if (s == nullptr || bn_wexpand(s, 2 * a->top) == nullptr)
        goto err;
    for (int i = a->top - 1; i >= 0; i--) {
        // Each word of a yields two words of s: the upper half goes to the odd index, the lower
        // half to the even one.
        s->d[2 * i + 1] = spread(a->d[i] >> (BN_BITS2 / 2));
        s->d[2 * i] = spread(a->d[i] & (BN_MASK2 >> (BN_BITS2 / 2)));
    }
    s->top = 2 * a->top;
    s->neg = 0;
    bn_correct_top(s);
    if (BN_GF2m_mod_arr(r, s, p))
        ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_sqr(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_sqr_arr(r, a, arr, ctx);
}

int BN_GF2m_mod_inv(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *b = BN_CTX_get(ctx), *c = BN_CTX_get(ctx), *u = BN_CTX_get(ctx), *v = BN_CTX_get(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    /* Euclid over GF(2)[x]: b*a = u, c*a = v (mod p) throughout. */
    if (!BN_GF2m_mod(u, a, p) || BN_copy(v, p) == nullptr || !BN_one(b))
        goto err;
    BN_zero(c);
    if (BN_is_zero(u)) {
        ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
        goto err;
    }
    while (!BN_is_one(u)) {
        // Reaching 0 without passing 1 means that a and p share a factor, so no inverse exists.
        if (BN_is_zero(u)) {
            ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
            goto err;
        }
        // Shifting v by the difference of degrees lines up the leading terms, so the XOR cancels
        // that of u and the loop makes progress. b and c get the same treatment to keep the
        // invariant. Example: p = 1011 and a = 10 in binary lead from u = 1011 to 11 to 1, with b
        // = 101, and x(x^2 + 1) = 1 (mod p).
        int j = degree(u) - degree(v);
        if (j < 0) {
            BN_swap(u, v);
            BN_swap(b, c);
            j = -j;
        }
        if (!BN_lshift(t, v, j) || !BN_GF2m_add(u, u, t))
            goto err;
        if (!BN_lshift(t, c, j) || !BN_GF2m_add(b, b, t))
            goto err;
    }
    // The loop does not reduce b, so this is done once at the end.
    if (!BN_GF2m_mod(r, b, p))
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_inv_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *field = BN_CTX_get(ctx);
    // Since BN_GF2m_mod_inv turns the BIGNUM back into a list, the limit of six terms holds for
    // this array form as well.
    if (field != nullptr && BN_GF2m_arr2poly(p, field))
        ret = BN_GF2m_mod_inv(r, a, field, ctx);
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_div(BIGNUM *r, const BIGNUM *y, const BIGNUM *x, const BIGNUM *p, BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *xinv = BN_CTX_get(ctx);
    // An x that is 0 modulo p fails in the inversion, and the multiplication is then skipped.
    if (xinv != nullptr && BN_GF2m_mod_inv(xinv, x, p, ctx) && BN_GF2m_mod_mul(r, y, xinv, p, ctx))
        ret = 1;
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_div_arr(BIGNUM *r, const BIGNUM *y, const BIGNUM *x, const int p[], BN_CTX *ctx)
{
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *field = BN_CTX_get(ctx);
    if (field != nullptr && BN_GF2m_arr2poly(p, field))
        ret = BN_GF2m_mod_div(r, y, x, field, ctx);
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_exp_arr(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const int p[], BN_CTX *ctx)
{
    if (BN_is_zero(b))
        return BN_one(r);
    if (BN_abs_is_word(b, 1))
        return BN_copy(r, a) != nullptr;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *u = BN_CTX_get(ctx);
    if (u == nullptr || !BN_GF2m_mod_arr(u, a, p))
        goto err;
    {
        int n = BN_num_bits(b) - 1;
        // The top bit of b is accounted for by starting with u = a. For b = 5, 101 in binary, u
        // goes through a^2 and a^4 to a^5.
        for (int i = n - 1; i >= 0; i--) {
            if (!BN_GF2m_mod_sqr_arr(u, u, p, ctx))
                goto err;
            if (BN_is_bit_set(b, i) && !BN_GF2m_mod_mul_arr(u, u, a, p, ctx))
                goto err;
        }
    }
    if (BN_copy(r, u) == nullptr)
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *p, BN_CTX *ctx)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_exp_arr(r, a, b, arr, ctx);
}

int BN_GF2m_mod_sqrt_arr(BIGNUM *r, const BIGNUM *a, const int p[], BN_CTX *ctx)
{
    if (p[0] == 0) {
        BN_zero(r);
        return 1;
    }
    /* sqrt(a) = a^(2^(m-1)) in GF(2^m). */
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *u = BN_CTX_get(ctx);
    // The exponent has a single bit set, so the power costs m - 1 squarings and no multiplication.
    // Squaring the result gives a^(2^m), which is a again in the field.
    if (u != nullptr && BN_set_bit(u, p[0] - 1))
        ret = BN_GF2m_mod_exp_arr(r, a, u, p, ctx);
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_sqrt(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_sqrt_arr(r, a, arr, ctx);
}

int BN_GF2m_mod_solve_quad_arr(BIGNUM *r, const BIGNUM *a_, const int p[], BN_CTX *ctx)
{
    /* z^2 + z = a: the half trace for odd m, else the randomised method of IEEE 1363 A.4.7. */
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *a = BN_CTX_get(ctx), *z = BN_CTX_get(ctx), *w = BN_CTX_get(ctx);
    BIGNUM *rho = BN_CTX_get(ctx), *w2 = BN_CTX_get(ctx), *tmp = BN_CTX_get(ctx);
    if (tmp == nullptr || !BN_GF2m_mod_arr(a, a_, p))
        goto err;
    if (BN_is_zero(a)) {
        BN_zero(r);
        ret = 1;
        goto err;
    }
    // Each round makes z = z^4 + a, ending with the half trace, for which z^2 + z = a plus the
    // trace of a. Example: p = 1011 and a = 10 in binary give z = 100, whose square is 110, and
    // 110 ^ 100 = 10.
    if ((p[0] & 1) != 0) {
        if (BN_copy(z, a) == nullptr)
            goto err;
        for (int i = 1; i <= (p[0] - 1) / 2; i++) {
            if (!BN_GF2m_mod_sqr_arr(z, z, p, ctx) || !BN_GF2m_mod_sqr_arr(z, z, p, ctx) ||
                !BN_GF2m_add(z, z, a))
                goto err;
        }
    } else {
        int count = 0;
        // After the inner loop w is the trace of rho, and z is of use only if that is 1. Half of
        // the field's elements have trace 0, so new values are drawn, up to 50 times.
        do {
            if (!BN_priv_rand_ex(rho, p[0], BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY, 0, ctx) ||
                !BN_GF2m_mod_arr(rho, rho, p))
                goto err;
            BN_zero(z);
            if (BN_copy(w, rho) == nullptr)
                goto err;
            for (int j = 1; j <= p[0] - 1; j++) {
                if (!BN_GF2m_mod_sqr_arr(z, z, p, ctx) || !BN_GF2m_mod_sqr_arr(w2, w, p, ctx) ||
                    !BN_GF2m_mod_mul_arr(tmp, w2, a, p, ctx) || !BN_GF2m_add(z, z, tmp) ||
                    !BN_GF2m_add(w, w2, rho))
                    goto err;
            }
            count++;
        } while (BN_is_zero(w) && count < 50);
        if (BN_is_zero(w)) {
            ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_ITERATIONS);
            goto err;
        }
    }
    // Puts z back into the equation. If the trace of a is 1 there is no root, and this comparison
    // is what finds it out. When z is a root, z + 1 is the other one.
    if (!BN_GF2m_mod_sqr_arr(w, z, p, ctx) || !BN_GF2m_add(w, z, w))
        goto err;
    if (BN_GF2m_cmp(w, a) != 0) {
        ERR_raise(ERR_LIB_BN, BN_R_NO_SOLUTION);
        goto err;
    }
    if (BN_copy(r, z) == nullptr)
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_GF2m_mod_solve_quad(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    int arr[MAX_POLY_TERMS + 1];
    if (!poly_terms(p, arr))
        return 0;
    return BN_GF2m_mod_solve_quad_arr(r, a, arr, ctx);
}

}  // extern "C"
