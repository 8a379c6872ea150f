/* Modular exponentiation: sliding window with Montgomery, reciprocal or plain
 * reduction; the constant-time fixed-window variant; single-word bases. */
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

namespace corvane {

// Computes a^p mod m, and plain a^p, by several routes. BN_mod_exp picks one: even moduli go to
// the reciprocal method, unflagged one-word non-negative bases to the word method, and the rest to
// Montgomery, which passes operands flagged constant-time on to the fixed-window routine. The
// Montgomery, reciprocal and simple routines share a plan: reduce the base, build its odd powers,
// then run sliding_window with their own square and multiply. Temporaries come from a BN_CTX frame
// that is closed at the err label, which successful runs pass through as well.
constexpr int TABLE_SIZE = 32; /* odd powers for the widest window, 2^(6-1) */

// A wider window costs more precomputed powers but saves multiplications on long exponents. 256
// bits give 5, hence 16 odd powers. The result must not exceed 6, or odd_powers would overrun the
// callers' val arrays.
int bn_window_bits_for_exponent_size(int b) noexcept
{
    return b >= 672 ? 6 : b >= 240 ? 5 : b >= 80 ? 4 : b >= 24 ? 3 : 1;
}

namespace {

// Fixed windows need all 2^w powers, not just the odd ones, so the break-even points differ. The
// limit of 6 also keeps the table within the 64 masks of gather.
int window_bits_for_ctime_exponent_size(int b) noexcept
{
    return b >= 938 ? 6 : b >= 307 ? 5 : b >= 90 ? 4 : b >= 23 ? 3 : 1;
}

// A null operand counts as unflagged; BN_exp passes null because it has no modulus.
bool any_consttime(const BIGNUM *a, const BIGNUM *b, const BIGNUM *c) noexcept
{
    return (a != nullptr && bn_is_consttime(a)) || (b != nullptr && bn_is_consttime(b)) ||
           (c != nullptr && bn_is_consttime(c));
}

/* r = 1, or 0 when |m| = 1: the value of x^0 mod m. */
int set_exp_zero_result(BIGNUM *r, const BIGNUM *m) noexcept
{
    if (BN_abs_is_word(m, 1)) {
        BN_zero(r);
        return 1;
    }
    return BN_one(r);
}

/* Left-to-right sliding window over the odd powers in val[]: r starts at one
 * (`one`), sqr(r) squares it and mul(r, x) multiplies it into r. */
template <class Sqr, class Mul>
int sliding_window(BIGNUM *r, BIGNUM *const *val, const BIGNUM *p, int window, Sqr sqr, Mul mul) noexcept
{
    // The exponent must not be zero: callers answer that case beforehand, so wstart begins at 0 or
    // above.
    int bits = BN_num_bits(p);
    int wstart = bits - 1;
    // While r is still one, squaring it would change nothing, so squarings are skipped until the
    // first window has been multiplied in.
    bool start = true;
    for (;;) {
        if (!BN_is_bit_set(p, wstart)) {
            if (!start && !sqr(r))
                return 0;
            if (wstart == 0)
                break;
            wstart--;
            continue;
        }
        /* The longest window of at most `window` bits that ends in a one. */
        int wvalue = 1, wend = 0;
        for (int i = 1; i < window; i++) {
            if (wstart - i < 0)
                break;
            if (BN_is_bit_set(p, wstart - i)) {
                // Shifts in the zeros passed since the last one bit as well. For p = 11 (binary
                // 1011) and window 3, the first window is 101: the one at i = 2 shifts by 2 and
                // gives wvalue 5. The last bit then forms a window of its own, so r goes x^5,
                // x^10, x^11.
                wvalue <<= (i - wend);
                wvalue |= 1;
                wend = i;
            }
        }
        if (!start) {
            for (int i = 0; i < wend + 1; i++) {
                if (!sqr(r))
                    return 0;
            }
        }
        // wvalue is odd and val[k] holds x^(2k+1), so 5 selects val[2].
        if (!mul(r, val[wvalue >> 1]))
            return 0;
        wstart -= wend + 1;
        start = false;
        if (wstart < 0)
            break;
    }
    return 1;
}

/* val[i] = x^(2i+1) for i < 2^(window-1), via mulmod. */
template <class MulMod>
int odd_powers(BIGNUM **val, int window, BIGNUM *d, BN_CTX *ctx, MulMod mulmod) noexcept
{
    if (window <= 1)
        return 1;
    // d holds x^2, the step from one odd power to the next. Window 3 fills x, x^3, x^5 and x^7.
    // The entries belong to the caller's BN_CTX frame and live until it ends.
    if (!mulmod(d, val[0], val[0]))
        return 0;
    int j = 1 << (window - 1);
    for (int i = 1; i < j; i++) {
        if ((val[i] = BN_CTX_get(ctx)) == nullptr || !mulmod(val[i], val[i - 1], d))
            return 0;
    }
    return 1;
}

/* R mod m directly as 2^(words*BITS) - m when the top bit of m is set. */
int mont_one(BIGNUM *r, const BIGNUM *m, BN_MONT_CTX *mont, BN_CTX *ctx, bool fixed) noexcept
{
    int top = m->top;
    // With the top bit set, m is more than half of R, so R - m is already below m and no division
    // is needed.
    if ((m->d[top - 1] & BN_TBIT) != 0) {
        if (bn_wexpand(r, top) == nullptr)
            return 0;
        // Negation word by word: the lowest word is negated and the others complemented. No carry
        // leaves the lowest word because m is odd, so that word is not zero.
        r->d[0] = (0 - m->d[0]) & BN_MASK2;
        for (int i = 1; i < top; i++)
            r->d[i] = (~m->d[i]) & BN_MASK2;
        r->top = top;
        r->neg = 0;
        // A fixed-width caller keeps leading zero words, so that the length does not tell anything
        // about the value.
        if (!fixed)
            bn_correct_top(r);
        return 1;
    }
    if (fixed)
        return bn_to_mont_fixed_top(r, BN_value_one(), mont, ctx);
    return BN_to_montgomery(r, BN_value_one(), mont, ctx);
}

/* Scatters b (top words) into column idx of the interleaved table. */
void scatter(const BIGNUM *b, BN_ULONG *table, int top, int idx, int width) noexcept
{
    // Word i of entry idx lands at i * width + idx; with width 16, word 2 of entry 3 is at 35. A b
    // shorter than top is padded with zeros.
    for (int i = 0; i < top; i++, table += width)
        table[idx] = i < b->top ? b->d[i] : 0;
}

/* Gathers column idx by reading every entry and masking all but one. */
void gather(BIGNUM *b, const BN_ULONG *table, int top, int idx, int width) noexcept
{
    // 64 is the widest table, 2^6 entries. The index is made of exponent bits, so the addresses
    // read must not depend on it.
    BN_ULONG mask[64];
    for (int k = 0; k < width; k++)
        mask[k] = ct::eq<BN_ULONG>(static_cast<BN_ULONG>(k), static_cast<BN_ULONG>(idx));
    for (int i = 0; i < top; i++, table += width) {
        BN_ULONG acc = 0;
        for (int k = 0; k < width; k++)
            acc |= table[k] & mask[k];
        b->d[i] = acc;
    }
    b->top = top;
}

}  // namespace

// Fixed-window exponentiation: tabulates a^0 to a^(2^w - 1) in Montgomery form, then does w
// squarings and one multiplication per window. rr may come back with leading zero words, which
// BN_mod_exp_mont_consttime trims. A caller's in_mont must already be set up for m.
int bn_mod_exp_mont_consttime_fixed_top(BIGNUM *rr, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m,
                                        BN_CTX *ctx, BN_MONT_CTX *in_mont) noexcept
{
    // Montgomery reduction needs an inverse of m modulo a power of two, which exists only for odd
    // m.
    if (!BN_is_odd(m)) {
        ERR_raise(ERR_LIB_BN, BN_R_CALLED_WITH_EVEN_MODULUS);
        return 0;
    }
    const int top = m->top;
    /* The padded length: leading zero words count, so the window and the
     * number of steps depend only on the exponent's word count. */
    int bits = p->top * BN_BITS2;
    if (bits == 0) {
        if (!set_exp_zero_result(rr, m))
            return 0;
        return 1;
    }

    int ret = 0;
    BN_MONT_CTX *mont = nullptr;
    unsigned char stack_buf[3072 + 64];
    unsigned char *heap_buf = nullptr;
    size_t buf_len = 0;
    BN_ULONG *powerbuf = nullptr;
    BIGNUM tmp, am;
    bn_init(&tmp);
    bn_init(&am);

    BN_CTX_start(ctx);
    BIGNUM *reduced = BN_CTX_get(ctx);
    if (reduced == nullptr)
        goto err;
    if (in_mont != nullptr) {
        mont = in_mont;
    } else {
        if ((mont = BN_MONT_CTX_new()) == nullptr || !BN_MONT_CTX_set(mont, m, ctx))
            goto err;
    }
    // The Montgomery steps work on a base in 0..m-1. The residue is as sensitive as the base, so
    // it is flagged before it is computed; BN_CTX_get clears the flag for the next borrower.
    if (a->neg || BN_ucmp(a, m) >= 0) {
        BN_set_flags(reduced, BN_FLG_CONSTTIME);
        if (!BN_nnmod(reduced, a, m, ctx))
            goto err;
        a = reduced;
    }
    {
        const int window = window_bits_for_ctime_exponent_size(bits);
        const int num_powers = 1 << window;
        // tmp and am need top words apiece, hence at least 2 * top.
        const int room = 2 * top > num_powers ? 2 * top : num_powers;
        buf_len = sizeof(BN_ULONG) * (static_cast<size_t>(top) * num_powers + room);
        unsigned char *raw;
        // With 64-bit words, a 256-bit modulus and exponent use w = 4: 8 * (4 * 16 + 16) = 640
        // bytes, which fits the stack buffer. At 1024 bits w is 6 and the 8704 bytes go to the
        // heap.
        if (buf_len + 64 <= 3072) {
            raw = stack_buf;
        } else {
            heap_buf = static_cast<unsigned char *>(CRVN_malloc(buf_len + 64));
            if (heap_buf == nullptr) {
                ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
                goto err;
            }
            raw = heap_buf;
        }
        // Rounds up to a multiple of 64, for example 100 to 128. The 64 spare bytes in either
        // buffer cover the shift.
        powerbuf = reinterpret_cast<BN_ULONG *>((reinterpret_cast<uintptr_t>(raw) + 63) & ~uintptr_t(63));
        std::memset(powerbuf, 0, buf_len);

        /* Working numbers live in the room after the table. */
        tmp.d = powerbuf + static_cast<size_t>(top) * num_powers;
        am.d = tmp.d + top;
        tmp.top = am.top = 0;
        tmp.dmax = am.dmax = top;
        tmp.neg = am.neg = 0;
        // The words belong to powerbuf, so the flag marks them as storage that the BIGNUM code
        // must not free or grow.
        tmp.flags = am.flags = BN_FLG_STATIC_DATA;

        if (!mont_one(&tmp, m, mont, ctx, true))
            goto err;
        if (!bn_to_mont_fixed_top(&am, a, mont, ctx))
            goto err;

        /* The powers a^0 .. a^(2^w - 1), interleaved word by word. */
        scatter(&tmp, powerbuf, top, 0, num_powers);
        scatter(&am, powerbuf, top, 1, num_powers);
        // Window 1 needs only a^0 and a^1, both stored by now. Otherwise am stays at a and tmp
        // climbs by one power per step.
        if (window > 1) {
            if (!bn_mod_mul_montgomery_fixed_top(&tmp, &am, &am, mont, ctx))
                goto err;
            scatter(&tmp, powerbuf, top, 2, num_powers);
            for (int i = 3; i < num_powers; i++) {
                if (!bn_mod_mul_montgomery_fixed_top(&tmp, &am, &tmp, mont, ctx))
                    goto err;
                scatter(&tmp, powerbuf, top, i, num_powers);
            }
        }

        /* The first chunk is short when the length is not a multiple of w. */
        bits--;
        // 128 bits with w = 4: bits is now 127 and 127 % 4 = 3, so four bits are read and 124
        // remain, 31 full windows. 64 bits with w = 3 read one bit and leave 21 windows.
        int wvalue = 0;
        for (int i = bits % window; i >= 0; i--, bits--)
            wvalue = (wvalue << 1) + BN_is_bit_set(p, bits);
        gather(&tmp, powerbuf, top, wvalue, num_powers);

        // A zero window still multiplies, by entry 0, which is one in Montgomery form. The
        // sequence of operations therefore does not show which windows are zero.
        while (bits >= 0) {
            wvalue = 0;
            for (int i = 0; i < window; i++, bits--) {
                if (!bn_mod_mul_montgomery_fixed_top(&tmp, &tmp, &tmp, mont, ctx))
                    goto err;
                wvalue = (wvalue << 1) + BN_is_bit_set(p, bits);
            }
            gather(&am, powerbuf, top, wvalue, num_powers);
            if (!bn_mod_mul_montgomery_fixed_top(&tmp, &tmp, &am, mont, ctx))
                goto err;
        }
        if (!bn_from_mont_fixed_top(rr, &tmp, mont, ctx))
            goto err;
    }
    ret = 1;
err:
    // Only a context made here is freed; in_mont stays with the caller.
    if (in_mont == nullptr)
        BN_MONT_CTX_free(mont);
    // The table, tmp and am hold powers of the base, so they are wiped, and this has to happen
    // before the heap buffer is released.
    if (powerbuf != nullptr)
        CRYPTO_cleanse(powerbuf, buf_len);
    if (heap_buf != nullptr)
        CRVN_free(heap_buf);
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace corvane

using namespace corvane;

extern "C" {

int BN_mod_exp_mont_consttime(BIGNUM *rr, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                              BN_MONT_CTX *in_mont)
{
    int ret = bn_mod_exp_mont_consttime_fixed_top(rr, a, p, m, ctx, in_mont);
    if (ret)
        bn_correct_top(rr);
    return ret;
}

int BN_mod_exp_mont(BIGNUM *rr, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                    BN_MONT_CTX *in_mont)
{
    // The sliding window's steps follow the exponent's bits, so a flag on one operand is enough to
    // switch to the fixed-window routine.
    if (any_consttime(a, p, m))
        return BN_mod_exp_mont_consttime(rr, a, p, m, ctx, in_mont);
    if (!BN_is_odd(m)) {
        ERR_raise(ERR_LIB_BN, BN_R_CALLED_WITH_EVEN_MODULUS);
        return 0;
    }
    int bits = BN_num_bits(p);
    if (bits == 0)
        return set_exp_zero_result(rr, m);

    int ret = 0;
    BN_MONT_CTX *mont = nullptr;
    BIGNUM *val[TABLE_SIZE];
    BN_CTX_start(ctx);
    BIGNUM *d = BN_CTX_get(ctx);
    BIGNUM *r = BN_CTX_get(ctx);
    val[0] = BN_CTX_get(ctx);
    // Once a get fails the later ones fail too, so this check covers d and r.
    if (val[0] == nullptr)
        goto err;
    if (in_mont != nullptr) {
        mont = in_mont;
    } else if ((mont = BN_MONT_CTX_new()) == nullptr || !BN_MONT_CTX_set(mont, m, ctx)) {
        goto err;
    }
    {
        const BIGNUM *aa = a;
        if (a->neg || BN_ucmp(a, m) >= 0) {
            if (!BN_nnmod(val[0], a, m, ctx))
                goto err;
            aa = val[0];
        }
        if (!BN_to_montgomery(val[0], aa, mont, ctx))
            goto err;
        // A base that is a multiple of m gives 0, as the exponent is not zero here. The jump to
        // err is the normal way out with ret = 1.
        if (BN_is_zero(val[0])) {
            BN_zero(rr);
            ret = 1;
            goto err;
        }
        int window = bn_window_bits_for_exponent_size(bits);
        auto mulmod = [&](BIGNUM *out, const BIGNUM *x, const BIGNUM *y) {
            return BN_mod_mul_montgomery(out, x, y, mont, ctx);
        };
        if (!odd_powers(val, window, d, ctx, mulmod))
            goto err;
        if (!mont_one(r, m, mont, ctx, false))
            goto err;
        auto sqr = [&](BIGNUM *x) { return BN_mod_mul_montgomery(x, x, x, mont, ctx); };
        auto mul = [&](BIGNUM *x, const BIGNUM *y) { return BN_mod_mul_montgomery(x, x, y, mont, ctx); };
        if (!sliding_window(r, val, p, window, sqr, mul))
            goto err;
        if (!BN_from_montgomery(rr, r, mont, ctx))
            goto err;
    }
    ret = 1;
err:
    if (in_mont == nullptr)
        BN_MONT_CTX_free(mont);
    BN_CTX_end(ctx);
    return ret;
}

int BN_mod_exp_mont_word(BIGNUM *rr, BN_ULONG a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                         BN_MONT_CTX *in_mont)
{
    if (bn_is_consttime(p) || bn_is_consttime(m)) {
        ERR_raise(ERR_LIB_BN, ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
        return 0;
    }
    if (!BN_is_odd(m)) {
        ERR_raise(ERR_LIB_BN, BN_R_CALLED_WITH_EVEN_MODULUS);
        return 0;
    }
    // Brings the base below a one-word modulus; a longer normalised modulus already exceeds any
    // single word.
    if (m->top == 1)
        a %= m->d[0];
    int bits = BN_num_bits(p);
    if (bits == 0)
        return set_exp_zero_result(rr, m);
    // Tested after the zero exponent, so 0^0 yields 1 mod m rather than 0.
    if (a == 0) {
        BN_zero(rr);
        return 1;
    }

    int ret = 0;
    BN_MONT_CTX *mont = nullptr;
    BN_CTX_start(ctx);
    BIGNUM *d = BN_CTX_get(ctx);
    BIGNUM *r = BN_CTX_get(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    if (in_mont != nullptr) {
        mont = in_mont;
    } else if ((mont = BN_MONT_CTX_new()) == nullptr || !BN_MONT_CTX_set(mont, m, ctx)) {
        goto err;
    }
    {
        /* r (Montgomery form) times the word accumulator w is the running value. */
        bool r_is_one = true;
        // Starting from a accounts for the exponent's top bit, so the loop begins at bits - 2.
        // After each pass, r times w is a raised to the exponent bits read so far, modulo m.
        BN_ULONG w = a;
        // Multiplies a word into r. The first fold only converts the word, since r has no value
        // yet.
        auto fold = [&](BN_ULONG word) -> bool {
            if (r_is_one) {
                r_is_one = false;
                return BN_set_word(t, word) && BN_to_montgomery(r, t, mont, ctx);
            }
            // A plain word times a number in Montgomery form stays in that form, so an ordinary
            // product and division by m suffice.
            return BN_mul_word(r, word) && BN_div(nullptr, t, r, m, ctx) && BN_copy(r, t) != nullptr;
        };
        for (int b = bits - 2; b >= 0; b--) {
            /* Square the word accumulator while it fits, else fold it in. */
            BN_ULLONG sq = static_cast<BN_ULLONG>(w) * w;
            BN_ULONG next_w;
            // If w * w overflows, w moves into r and restarts at 1, and the squaring of r below
            // covers it. With a = 3 and p = 5, w goes 3, 9, 81, 243 and r is not touched inside
            // the loop.
            if ((sq >> BN_BITS2) != 0) {
                if (!fold(w))
                    goto err;
                next_w = 1;
            } else {
                next_w = static_cast<BN_ULONG>(sq);
            }
            w = next_w;
            if (!r_is_one && !BN_mod_mul_montgomery(r, r, r, mont, ctx))
                goto err;
            if (BN_is_bit_set(p, b)) {
                BN_ULLONG pr = static_cast<BN_ULLONG>(w) * a;
                if ((pr >> BN_BITS2) != 0) {
                    if (!fold(w))
                        goto err;
                    next_w = a;
                } else {
                    next_w = static_cast<BN_ULONG>(pr);
                }
                w = next_w;
            }
        }
        // Folding a 1 would change nothing. r_is_one can survive to this point only if a is 1, so
        // the result is 1.
        if (w != 1 && !fold(w))
            goto err;
        if (r_is_one) {
            if (!BN_one(rr))
                goto err;
        } else if (!BN_from_montgomery(rr, r, mont, ctx)) {
            goto err;
        }
    }
    (void)d;
    ret = 1;
err:
    if (in_mont == nullptr)
        BN_MONT_CTX_free(mont);
    BN_CTX_end(ctx);
    return ret;
}

int BN_mod_exp_recp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx)
{
    // This method has no constant-time variant, so flagged operands are refused rather than passed
    // on.
    if (any_consttime(a, p, m)) {
        ERR_raise(ERR_LIB_BN, ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
        return 0;
    }
    int bits = BN_num_bits(p);
    if (bits == 0)
        return set_exp_zero_result(r, m);
    if (BN_is_zero(m)) {
        ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
        return 0;
    }

    int ret = 0;
    BIGNUM *val[TABLE_SIZE];
    BN_RECP_CTX *recp = BN_RECP_CTX_new();
    BN_CTX_start(ctx);
    BIGNUM *aa = BN_CTX_get(ctx);
    val[0] = BN_CTX_get(ctx);
    if (recp == nullptr || val[0] == nullptr)
        goto err;
    {
        if (m->neg) {
            /* The reciprocal context wants |m|. */
            if (BN_copy(aa, m) == nullptr)
                goto err;
            // Dropping the sign is harmless: residues modulo m and modulo |m| are the same.
            aa->neg = 0;
            if (BN_RECP_CTX_set(recp, aa, ctx) <= 0)
                goto err;
        } else if (BN_RECP_CTX_set(recp, m, ctx) <= 0) {
            goto err;
        }
        if (!BN_nnmod(val[0], a, m, ctx))
            goto err;
        if (BN_is_zero(val[0])) {
            BN_zero(r);
            ret = 1;
            goto err;
        }
        int window = bn_window_bits_for_exponent_size(bits);
        auto mulmod = [&](BIGNUM *out, const BIGNUM *x, const BIGNUM *y) {
            return BN_mod_mul_reciprocal(out, x, y, recp, ctx);
        };
        // aa is scratch space for the squared base from here on.
        if (!odd_powers(val, window, aa, ctx, mulmod))
            goto err;
        // r may be the same object as a, whose residue is already in val[0], but not p, which
        // sliding_window reads after this write.
        if (!BN_one(r))
            goto err;
        auto sqr = [&](BIGNUM *x) { return BN_mod_mul_reciprocal(x, x, x, recp, ctx); };
        auto mul = [&](BIGNUM *x, const BIGNUM *y) { return BN_mod_mul_reciprocal(x, x, y, recp, ctx); };
        if (!sliding_window(r, val, p, window, sqr, mul))
            goto err;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    BN_RECP_CTX_free(recp);
    return ret;
}

int BN_mod_exp_simple(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx)
{
    if (any_consttime(a, p, m)) {
        ERR_raise(ERR_LIB_BN, ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
        return 0;
    }
    int bits = BN_num_bits(p);
    if (bits == 0)
        return set_exp_zero_result(r, m);

    int ret = 0;
    BIGNUM *val[TABLE_SIZE];
    BN_CTX_start(ctx);
    BIGNUM *d = BN_CTX_get(ctx);
    val[0] = BN_CTX_get(ctx);
    if (val[0] == nullptr)
        goto err;
    {
        if (!BN_nnmod(val[0], a, m, ctx))
            goto err;
        if (BN_is_zero(val[0])) {
            BN_zero(r);
            ret = 1;
            goto err;
        }
        int window = bn_window_bits_for_exponent_size(bits);
        // Each product is reduced by m directly, so there is no context to prepare and m may be
        // even. r must be distinct from both p and m, which are read while r changes.
        auto mulmod = [&](BIGNUM *out, const BIGNUM *x, const BIGNUM *y) { return BN_mod_mul(out, x, y, m, ctx); };
        if (!odd_powers(val, window, d, ctx, mulmod))
            goto err;
        if (!BN_one(r))
            goto err;
        auto sqr = [&](BIGNUM *x) { return BN_mod_mul(x, x, x, m, ctx); };
        auto mul = [&](BIGNUM *x, const BIGNUM *y) { return BN_mod_mul(x, x, y, m, ctx); };
        if (!sliding_window(r, val, p, window, sqr, mul))
            goto err;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_mod_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx)
{
    if (!BN_is_odd(m))
        return BN_mod_exp_recp(r, a, p, m, ctx);
    // A zero base with no words has top 0 and takes the general route below.
    if (a->top == 1 && !a->neg && !any_consttime(a, p, m))
        return BN_mod_exp_mont_word(r, a->d[0], p, m, ctx, nullptr);
    return BN_mod_exp_mont(r, a, p, m, ctx, nullptr);
}

int BN_exp(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx)
{
    if (any_consttime(a, p, nullptr)) {
        ERR_raise(ERR_LIB_BN, ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
        return 0;
    }
    int ret = 0;
    BN_CTX_start(ctx);
    // p is read throughout the loop while rr changes, so a result that aliases an input is built
    // in a temporary and copied at the end.
    BIGNUM *rr = (r == a || r == p) ? BN_CTX_get(ctx) : r;
    BIGNUM *v = BN_CTX_get(ctx);
    if (rr == nullptr || v == nullptr)
        goto err;
    if (BN_copy(v, a) == nullptr)
        goto err;
    {
        int bits = BN_num_bits(p);
        // Bit 0 is settled here, which also makes a zero exponent give 1, as the loop then does
        // not run.
        if (BN_is_odd(p)) {
            if (BN_copy(rr, a) == nullptr)
                goto err;
        } else if (!BN_one(rr)) {
            goto err;
        }
        // Right to left: v is a^(2^i) after the squaring. For p = 6, rr goes 1, a^2, a^6. Nothing
        // is reduced, so the numbers grow with p.
        for (int i = 1; i < bits; i++) {
            if (!BN_sqr(v, v, ctx))
                goto err;
            if (BN_is_bit_set(p, i) && !BN_mul(rr, rr, v, ctx))
                goto err;
        }
    }
    if (r != rr && BN_copy(r, rr) == nullptr)
        goto err;
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // extern "C"
