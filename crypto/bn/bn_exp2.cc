/* a1^p1 * a2^p2 mod m with one squaring chain and a sliding window per exponent. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

// Computes a product of two powers modulo an odd m in Montgomery form. A table of odd powers is
// built for each base, then one loop walks both exponents from the top bit down, squaring a shared
// accumulator and multiplying in a table entry where a window of either exponent ends. Each
// exp_window carries its exponent's table and open window from one loop step to the next. The 32
// entries reach base^63, so a window may be at most 6 bits wide.
constexpr int TABLE_SIZE = 32;

struct exp_window {
    // val[i] is base^(2i+1) in Montgomery form; just the first 2^(window-1) entries are set.
    BIGNUM *val[TABLE_SIZE];
    const BIGNUM *p;
    int window;
    int wvalue; /* 0 while no window is open */
    int wpos;   /* bit at which the open window ends */
};

/* Opens the window of at most w bits starting at bit b (a one), ending in a one. */
void open_window(exp_window &e, int b) noexcept
{
    int lo = b - e.window + 1 < 0 ? 0 : b - e.window + 1;
    int i = lo;
    // Stops at b at the latest, since bit b is one. With window 4, b = 10 and bits 10..7 = 1010, i
    // ends at 8 and v = 5, which selects val[2] = base^5.
    while (!BN_is_bit_set(e.p, i))
        i++;
    int v = 0;
    for (int k = b; k >= i; k--)
        v = (v << 1) | BN_is_bit_set(e.p, k);
    e.wvalue = v;
    e.wpos = i;
}

}  // namespace

extern "C" int BN_mod_exp2_mont(BIGNUM *rr, const BIGNUM *a1, const BIGNUM *p1, const BIGNUM *a2,
                                const BIGNUM *p2, const BIGNUM *m, BN_CTX *ctx, BN_MONT_CTX *in_mont)
{
    if (!BN_is_odd(m)) {
        ERR_raise(ERR_LIB_BN, BN_R_CALLED_WITH_EVEN_MODULUS);
        return 0;
    }
    int bits1 = BN_num_bits(p1), bits2 = BN_num_bits(p2);
    if (bits1 == 0 && bits2 == 0) {
        if (BN_abs_is_word(m, 1)) {
            BN_zero(rr);
            return 1;
        }
        return BN_one(rr);
    }
    int bits = bits1 > bits2 ? bits1 : bits2;
    int ret = 0;
    BN_MONT_CTX *mont = nullptr;
    exp_window e[2];
    const BIGNUM *bases[2] = {a1, a2};
    e[0].p = p1;
    e[1].p = p2;
    e[0].window = bn_window_bits_for_exponent_size(bits1);
    e[1].window = bn_window_bits_for_exponent_size(bits2);
    BN_CTX_start(ctx);
    BIGNUM *d = BN_CTX_get(ctx), *r = BN_CTX_get(ctx);
    if (r == nullptr)
        goto err;
    if (in_mont != nullptr) {
        mont = in_mont;
    } else if ((mont = BN_MONT_CTX_new()) == nullptr || !BN_MONT_CTX_set(mont, m, ctx)) {
        goto err;
    }
    for (int k = 0; k < 2; k++) {
        exp_window &w = e[k];
        w.wvalue = 0;
        if ((w.val[0] = BN_CTX_get(ctx)) == nullptr)
            goto err;
        if (!BN_nnmod(w.val[0], bases[k], m, ctx) || !BN_to_montgomery(w.val[0], w.val[0], mont, ctx))
            goto err;
        if (w.window > 1) {
            if (!BN_mod_mul_montgomery(d, w.val[0], w.val[0], mont, ctx))
                goto err;
            for (int i = 1; i < (1 << (w.window - 1)); i++) {
                if ((w.val[i] = BN_CTX_get(ctx)) == nullptr ||
                    !BN_mod_mul_montgomery(w.val[i], w.val[i - 1], d, mont, ctx))
                    goto err;
            }
        }
    }
    if (!BN_to_montgomery(r, BN_value_one(), mont, ctx))
        goto err;
    for (int b = bits - 1; b >= 0; b--) {
        if (!BN_mod_mul_montgomery(r, r, r, mont, ctx))
            goto err;
        for (auto &w : e) {
            if (w.wvalue == 0 && BN_is_bit_set(w.p, b))
                open_window(w, b);
            // Tested after opening, so a one-bit window closes in the same step. Multiplying at
            // wpos leaves exactly wpos squarings to come, which scale the window's value to its
            // place in the exponent.
            if (w.wvalue != 0 && b == w.wpos) {
                if (!BN_mod_mul_montgomery(r, r, w.val[w.wvalue >> 1], mont, ctx))
                    goto err;
                w.wvalue = 0;
            }
        }
    }
    if (!BN_from_montgomery(rr, r, mont, ctx))
        goto err;
    ret = 1;
err:
    if (in_mont == nullptr)
        BN_MONT_CTX_free(mont);
    BN_CTX_end(ctx);
    return ret;
}
