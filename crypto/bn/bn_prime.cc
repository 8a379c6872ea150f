/* Primality testing (trial division and Miller-Rabin) and prime generation. */
#include <array>
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

constexpr std::array<uint16_t, BN_NUM_SMALL_PRIMES> make_small_primes()
{
    std::array<uint16_t, BN_NUM_SMALL_PRIMES> p{};
    int n = 0;
    for (int c = 2; n < BN_NUM_SMALL_PRIMES; c++) {
        bool prime = true;
        // Trial division by the primes found so far, stopping at the square root: if c has a
        // factor, it has a prime one no larger than that. For c = 2 the table is empty and 2 is
        // accepted.
        for (int i = 0; i < n && p[i] * p[i] <= c; i++) {
            if (c % p[i] == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            p[n++] = static_cast<uint16_t>(c);
    }
    return p;
}

// Pins the last entry, so changing BN_NUM_SMALL_PRIMES or the generator without updating this
// value stops the build.
static_assert(make_small_primes()[BN_NUM_SMALL_PRIMES - 1] == 17863);

inline BN_ULONG square(BN_ULONG x) { return x * x; }

}  // namespace

const std::array<uint16_t, BN_NUM_SMALL_PRIMES> bn_small_primes = make_small_primes();

int bn_trial_division_count(int bits) noexcept
{
    // The count includes the prime 2 at index 0. The loops that use it start at index 1, so 64
    // means 63 odd primes.
    return bits <= 512 ? 64 : bits <= 1024 ? 128 : bits <= 2048 ? 384 : bits <= 4096 ? 1024 : BN_NUM_SMALL_PRIMES;
}

int bn_default_mr_rounds(int bits) noexcept
{
    return bits <= 2048 ? 64 : 128;
}

// Needs an odd w above 3. Returns 1 when a verdict was reached and stored in *status, 0 on error
// and -1 when the callback stops the test; *status is meaningful only after 1.
int bn_miller_rabin_is_prime(const BIGNUM *w, int iterations, BN_CTX *ctx, BN_GENCB *cb, int enhanced,
                             bn_primality *status) noexcept
{
    int ret = 0;
    BN_MONT_CTX *mont = nullptr;
    BN_CTX_start(ctx);
    BIGNUM *w1 = BN_CTX_get(ctx), *w3 = BN_CTX_get(ctx), *x = BN_CTX_get(ctx), *m = BN_CTX_get(ctx);
    BIGNUM *z = BN_CTX_get(ctx), *b = BN_CTX_get(ctx);
    if (b == nullptr)
        goto err;
    /* w - 1 = 2^a * m with m odd. */
    if (BN_copy(w1, w) == nullptr || !BN_sub_word(w1, 1) || BN_copy(w3, w) == nullptr || !BN_sub_word(w3, 3))
        goto err;
    if (BN_is_zero(w3) || w3->neg)
        goto err;
    {
        // w is odd, so bit 0 of w - 1 is clear and the search can start at bit 1. For w = 13, w -
        // 1 = 12 gives a = 2 and m = 3.
        int a = 1;
        while (!BN_is_bit_set(w1, a))
            a++;
        if (!BN_rshift(m, w1, a))
            goto err;
        if ((mont = BN_MONT_CTX_new()) == nullptr || !BN_MONT_CTX_set(mont, w, ctx))
            goto err;
        if (iterations <= 0)
            iterations = bn_default_mr_rounds(BN_num_bits(w));

        for (int i = 0; i < iterations; i++) {
            /* A witness in [2, w-2]. */
            if (!bn_rand_kind_range(bn_rand_kind::priv, b, w3, 0, ctx) || !BN_add_word(b, 2))
                goto err;
            // A base that shares a factor with w already proves w composite and reveals that
            // factor.
            if (enhanced) {
                if (!BN_gcd(x, b, w, ctx))
                    goto err;
                if (!BN_is_one(x)) {
                    *status = bn_primality::composite_with_factor;
                    goto done;
                }
            }
            if (!BN_mod_exp_mont(z, b, m, w, ctx, mont))
                goto err;
            // b^m = 1 or -1 is what a prime allows, so this round proves nothing against w.
            if (BN_is_one(z) || BN_cmp(z, w1) == 0)
                goto passed;
            // Each pass squares z and keeps the previous value in x. For w = 561, b = 2 the values
            // run 263, 166, 67, 1: reaching 1 from 67, which is neither 1 nor -1, proves w
            // composite.
            for (int j = 1; j < a; j++) {
                if (BN_copy(x, z) == nullptr || !BN_mod_mul(z, x, x, w, ctx))
                    goto err;
                if (BN_cmp(z, w1) == 0)
                    goto passed;
                if (BN_is_one(z))
                    goto composite;
            }
            /* z^(2^a) = z^2 computed into x's place for the factor search. */
            if (BN_copy(x, z) == nullptr || !BN_mod_mul(z, x, x, w, ctx))
                goto err;
            if (BN_is_one(z))
                goto composite;
            // Here b^(w-1) is not 1, so w is composite by Fermat's theorem. x takes that power for
            // the gcd below.
            if (BN_copy(x, z) == nullptr)
                goto err;
        composite:
            // If x is a square root of 1 other than 1 and -1, gcd(x - 1, w) is a proper factor:
            // 561 with x = 67 gives gcd(66, 561) = 33. A gcd of 1 is reported as not a power of a
            // prime.
            if (enhanced) {
                if (!BN_sub_word(x, 1) || !BN_gcd(b, x, w, ctx))
                    goto err;
                *status = BN_is_one(b) ? bn_primality::composite_not_power_of_prime
                                       : bn_primality::composite_with_factor;
            } else {
                *status = bn_primality::composite;
            }
            goto done;
        passed:
            if (!BN_GENCB_call(cb, 1, i)) {
                ret = -1;
                goto err;
            }
        }
        *status = bn_primality::probably_prime;
    }
done:
    ret = 1;
err:
    // The temporaries derive from a number that may become a secret prime, so they are cleared
    // before BN_CTX_end. The null test covers a failed BN_CTX_get.
    for (BIGNUM *t : {w1, w3, x, m, z, b})
        if (t != nullptr)
            BN_clear(t);
    BN_CTX_end(ctx);
    BN_MONT_CTX_free(mont);
    return ret;
}

namespace {

/* 1 probably prime, 0 composite, -1 error or abort. */
int is_prime_int(const BIGNUM *w, int checks, BN_CTX *ctx, bool trial_division, BN_GENCB *cb) noexcept
{
    if (BN_cmp(w, BN_value_one()) <= 0)
        return 0;
    if (!BN_is_odd(w))
        return BN_is_word(w, 2);
    // 3 must be settled here because bn_miller_rabin_is_prime treats w - 3 = 0 as a failure.
    if (BN_is_word(w, 3))
        return 1;
    int bits = BN_num_bits(w);
    int min_checks = bn_default_mr_rounds(bits);
    // The caller can raise the number of rounds but not lower it; 0 selects the default for the
    // size.
    if (checks < min_checks)
        checks = min_checks;
    if (trial_division) {
        int trial = bn_trial_division_count(bits);
        for (int i = 1; i < trial; i++) {
            BN_ULONG mod = BN_mod_word(w, bn_small_primes[i]);
            // BN_MASK2 is the error value of BN_mod_word; a real remainder is smaller than the
            // divisor.
            if (mod == BN_MASK2)
                return -1;
            // A zero remainder means composite unless w is the table prime itself: 7 is accepted,
            // 49 is not.
            if (mod == 0)
                return BN_is_word(w, bn_small_primes[i]);
        }
        if (!BN_GENCB_call(cb, 1, -1))
            return -1;
    }
    BN_CTX *new_ctx = nullptr;
    if (ctx == nullptr && (ctx = new_ctx = BN_CTX_new_ex(nullptr)) == nullptr)
        return -1;
    bn_primality status = bn_primality::composite;
    int ret = bn_miller_rabin_is_prime(w, checks, ctx, cb, 0, &status);
    BN_CTX_free(new_ctx);
    // Both failure results, 0 and -1, become -1, so an error is not mistaken for a composite.
    if (ret != 1)
        return -1;
    return status == bn_primality::probably_prime ? 1 : 0;
}

/* A random odd `bits`-bit candidate with no factor among the table primes. */
int probable_prime(BIGNUM *rnd, int bits, int safe, uint16_t *mods, BN_CTX *ctx) noexcept
{
    const int trial = bn_trial_division_count(bits);
    // Keeps mods[i] + delta within 32 bits, so the sum cannot wrap even with 32-bit words.
    const BN_ULONG maxdelta = BN_ULONG(0xFFFFFFFFu) - bn_small_primes[trial - 1];
    for (;;) {
        if (!BN_priv_rand_ex(rnd, bits, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ODD, 0, ctx))
            return 0;
        // With the low two bits set the candidate is 3 mod 4, which makes (p - 1) / 2 odd.
        if (safe && !BN_set_bit(rnd, 1))
            return 0;
        // The big-number remainders are taken once per draw. The search then moves delta alone and
        // works in single words.
        for (int i = 1; i < trial; i++) {
            BN_ULONG mod = BN_mod_word(rnd, bn_small_primes[i]);
            if (mod == BN_MASK2)
                return 0;
            mods[i] = static_cast<uint16_t>(mod);
        }
        BN_ULONG delta = 0;
        bool redraw = false;
    loop:
        // For small sizes the scan ends once the prime's square exceeds the candidate, which is
        // then proven prime. From 203 = 7 * 29 the search passes 205, 207 and 209 and stops at
        // 211, because 17 * 17 = 289 > 211.
        for (int i = 1; i < trial; i++) {
            /* A small candidate may itself be one of the table primes. */
            if (bits <= 31 && delta <= 0x7fffffff && square(bn_small_primes[i]) > BN_get_word(rnd) + delta)
                break;
            BN_ULONG r = (mods[i] + delta) % bn_small_primes[i];
            // In safe mode a remainder of 1 is refused too, because the prime would then divide p
            // - 1 and so (p - 1) / 2.
            if (safe ? r <= 1 : r == 0) {
                // Steps of 2 keep the candidate odd and steps of 4 keep it 3 mod 4. Any step
                // changes the remainders, so the scan restarts at the first prime.
                delta += safe ? 4 : 2;
                if (delta > maxdelta) {
                    redraw = true;
                    break;
                }
                goto loop;
            }
        }
        if (redraw)
            continue;
        if (!BN_add_word(rnd, delta))
            return 0;
        // Adding delta can carry past the top bit, and such a candidate is drawn again.
        if (BN_num_bits(rnd) != bits)
            continue;
        return 1;
    }
}

/* A candidate congruent to rem (default 1, or 3 when safe) modulo add. */
int probable_prime_dh(BIGNUM *rnd, int bits, int safe, uint16_t *mods, const BIGNUM *add, const BIGNUM *rem,
                      BN_CTX *ctx) noexcept
{
    const int trial = bn_trial_division_count(bits);
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *t1 = BN_CTX_get(ctx), *step = BN_CTX_get(ctx);
    uint16_t add_mods[BN_NUM_SMALL_PRIMES];
    if (step == nullptr)
        goto err;
    for (;;) {
        if (!BN_priv_rand_ex(rnd, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD, 0, ctx))
            goto err;
        // Taking off the remainder leaves a multiple of add, so adding rem or the default next
        // gives the wanted residue.
        if (!BN_mod(t1, rnd, add, ctx) || !BN_sub(rnd, rnd, t1))
            goto err;
        if (rem == nullptr) {
            if (!BN_add_word(rnd, safe ? 3u : 1u))
                goto err;
        } else if (!BN_add(rnd, rnd, rem)) {
            goto err;
        }
        // Rounding down may have cost the top bit or left a value too small to use; one step of
        // add raises it without changing the residue.
        if (BN_num_bits(rnd) < bits || BN_get_word(rnd) < (safe ? 5u : 3u)) {
            if (!BN_add(rnd, rnd, add))
                goto err;
        }
        for (int i = 1; i < trial; i++) {
            BN_ULONG mod = BN_mod_word(rnd, bn_small_primes[i]);
            BN_ULONG amod = BN_mod_word(add, bn_small_primes[i]);
            if (mod == BN_MASK2 || amod == BN_MASK2)
                goto err;
            mods[i] = static_cast<uint16_t>(mod);
            add_mods[i] = static_cast<uint16_t>(amod);
        }
        /* Steps of add while the step count stays within the word the delta would need. */
        BN_ULONG add_word = BN_get_word(add);
        BN_ULONG big = add_word > bn_small_primes[trial - 1] ? add_word : bn_small_primes[trial - 1];
        // With add = 24 and 311 as the largest prime tried, (0xFFFFFFFF - 311) / 24 = 178956957,
        // which the cap reduces to 65535. An add too large for this bound gives 0, so only the
        // drawn candidate itself is tested before a new draw.
        BN_ULONG limit = big >= 0xFFFFFFFFu ? 0 : (BN_ULONG(0xFFFFFFFFu) - big) / (add_word == 0 ? 1 : add_word);
        // The cap keeps k * add_mods[i] within 32 bits, since remainders stay below 17863.
        if (limit > 0xFFFF)
            limit = 0xFFFF;
        for (BN_ULONG k = 0; k <= limit; k++) {
            bool ok = true;
            for (int i = 1; i < trial; i++) {
                // This is the remainder of rnd + k * add, found without building the large number.
                // Only an accepted k is applied to rnd.
                BN_ULONG r = (mods[i] + k * add_mods[i]) % bn_small_primes[i];
                if (safe ? r <= 1 : r == 0) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                continue;
            if (!BN_copy(step, add) || !BN_mul_word(step, k) || !BN_add(rnd, rnd, step))
                goto err;
            ret = 1;
            // Success leaves through the same label, with ret already set to 1.
            goto err;
        }
    }
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // namespace

}  // namespace corvane

using namespace corvane;

extern "C" {

int BN_is_prime_fasttest_ex(const BIGNUM *w, int checks, BN_CTX *ctx, int do_trial_division, BN_GENCB *cb)
{
    return is_prime_int(w, checks, ctx, do_trial_division != 0, cb);
}

int BN_is_prime_ex(const BIGNUM *w, int checks, BN_CTX *ctx, BN_GENCB *cb)
{
    return is_prime_int(w, checks, ctx, false, cb);
}

int BN_check_prime(const BIGNUM *w, BN_CTX *ctx, BN_GENCB *cb)
{
    return is_prime_int(w, 0, ctx, true, cb);
}

int BN_is_prime(const BIGNUM *w, int checks, void (*callback)(int, int, void *), BN_CTX *ctx, void *cb_arg)
{
    // The wrapper lives on the stack and serves only for this call.
    BN_GENCB cb;
    BN_GENCB_set_old(&cb, callback, cb_arg);
    return is_prime_int(w, checks, ctx, false, &cb);
}

int BN_is_prime_fasttest(const BIGNUM *w, int checks, void (*callback)(int, int, void *), BN_CTX *ctx,
                         void *cb_arg, int do_trial_division)
{
    BN_GENCB cb;
    BN_GENCB_set_old(&cb, callback, cb_arg);
    return is_prime_int(w, checks, ctx, do_trial_division != 0, &cb);
}

int BN_generate_prime_ex2(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem, BN_GENCB *cb,
                          BN_CTX *ctx)
{
    // 3 bits is allowed in safe mode because its only candidate, 7, works: (7 - 1) / 2 = 3 is
    // prime.
    if (bits <= 1 || (safe && add == nullptr && bits < 6 && bits != 3)) {
        /* Safe candidates have their two top bits set and are 3 mod 4: at 4 and 5 bits none is a safe prime. */
        ERR_raise(ERR_LIB_BN, BN_R_BITS_TOO_SMALL);
        return 0;
    }
    if (add != nullptr && BN_is_zero(add)) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    if (add != nullptr) {
        /* Every candidate is rem (mod add): a shared factor would make the search endless. */
        BN_CTX_start(ctx);
        BIGNUM *g = BN_CTX_get(ctx), *r = BN_CTX_get(ctx);
        // For example rem = 3 with add = 12 has gcd 3 and is refused. The verdict is kept in a
        // bool because g and r are given up before it is tested.
        bool coprime = r != nullptr &&
                       (rem != nullptr ? BN_copy(r, rem) != nullptr : BN_set_word(r, safe ? 3 : 1)) &&
                       BN_gcd(g, r, add, ctx) && BN_is_one(g);
        BN_CTX_end(ctx);
        if (!coprime) {
            ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
            return 0;
        }
    }
    auto *mods = static_cast<uint16_t *>(CRVN_zalloc(sizeof(uint16_t) * BN_NUM_SMALL_PRIMES));
    if (mods == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    int found = 0;
    const int checks = bn_default_mr_rounds(bits);
    BN_CTX_start(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    for (int c = 0;; c++) {
        if (add == nullptr) {
            if (!probable_prime(ret, bits, safe, mods, ctx))
                goto err;
        } else if (!probable_prime_dh(ret, bits, safe, mods, add, rem, ctx)) {
            goto err;
        }
        if (!BN_GENCB_call(cb, 0, c))
            goto err;
        if (!safe) {
            // Trial division is skipped because the candidate has already been sieved against the
            // same table.
            int i = is_prime_int(ret, checks, ctx, false, cb);
            if (i == -1)
                goto err;
            if (i == 0)
                continue;
        } else {
            /* Both p and (p-1)/2, one round each at a time. */
            if (!BN_rshift1(t, ret))
                goto err;
            bool composite = false;
            for (int i = 0; i < checks && !composite; i++) {
                // Testing the pair in turn drops the candidate as soon as either number fails.
                for (const BIGNUM *v : {static_cast<const BIGNUM *>(ret), static_cast<const BIGNUM *>(t)}) {
                    int j = is_prime_int(v, 1, ctx, false, nullptr);
                    if (j == -1)
                        goto err;
                    if (j == 0) {
                        composite = true;
                        break;
                    }
                }
                if (!composite && !BN_GENCB_call(cb, 2, c))
                    goto err;
            }
            if (composite)
                continue;
        }
        break;
    }
    found = 1;
err:
    // The remainders describe the generated prime, so the buffer is wiped before it is released.
    // On failure ret may still hold a rejected candidate.
    CRVN_clear_free(mods, sizeof(uint16_t) * BN_NUM_SMALL_PRIMES);
    BN_CTX_end(ctx);
    return found;
}

int BN_generate_prime_ex(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem, BN_GENCB *cb)
{
    BN_CTX *ctx = BN_CTX_new();
    if (ctx == nullptr)
        return 0;
    int rv = BN_generate_prime_ex2(ret, bits, safe, add, rem, cb, ctx);
    BN_CTX_free(ctx);
    return rv;
}

// Returns ret when one was given, otherwise a new number that the caller must free. On failure
// only a number allocated here is released.
BIGNUM *BN_generate_prime(BIGNUM *ret, int bits, int safe, const BIGNUM *add, const BIGNUM *rem,
                          void (*callback)(int, int, void *), void *cb_arg)
{
    BN_GENCB cb;
    BN_GENCB_set_old(&cb, callback, cb_arg);
    BIGNUM *rnd = ret != nullptr ? ret : BN_new();
    if (rnd == nullptr)
        return nullptr;
    if (!BN_generate_prime_ex(rnd, bits, safe, add, rem, &cb)) {
        if (ret == nullptr)
            BN_free(rnd);
        return nullptr;
    }
    return rnd;
}

}  // extern "C"
