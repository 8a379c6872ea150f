/* Prime derivation of ANSI X9.31: p from Xp and the auxiliary primes p1, p2. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

/* pi = the first probable prime at or above Xpi. */
int derive_aux_prime(BIGNUM *pi, const BIGNUM *Xpi, BN_CTX *ctx, BN_GENCB *cb) noexcept
{
    int i = 0;
    if (BN_copy(pi, Xpi) == nullptr)
        return 0;
    // Only odd candidates are tried, since the steps of 2 below keep the parity. Xpi = 24 starts
    // at 25 and passes 27 to end at 29.
    if (!BN_is_odd(pi) && !BN_add_word(pi, 1))
        return 0;
    for (;;) {
        i++;
        BN_GENCB_call(cb, 0, i);
        int j = BN_check_prime(pi, ctx, cb);
        // A negative result is an error in the test, not a composite number, so the search stops
        // instead of moving on.
        if (j < 0)
            return 0;
        if (j > 0)
            break;
        if (!BN_add_word(pi, 2))
            return 0;
    }
    BN_GENCB_call(cb, 2, i);
    return 1;
}

}  // namespace

extern "C" {

// Finds a probable prime p at or above Xp such that p1 divides p - 1, p2 divides p + 1, and p - 1
// shares no factor with e. A null p1 or p2 means the caller does not want that prime, and a
// temporary from ctx takes its place.
int BN_X931_derive_prime_ex(BIGNUM *p, BIGNUM *p1, BIGNUM *p2, const BIGNUM *Xp, const BIGNUM *Xp1,
                            const BIGNUM *Xp2, const BIGNUM *e, BN_CTX *ctx, BN_GENCB *cb)
{
    // With an even e, every odd p has an even p - 1, so the gcd below could not be 1 and the
    // search would find no odd prime.
    if (!BN_is_odd(e)) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *t = BN_CTX_get(ctx), *p1p2 = BN_CTX_get(ctx), *pm1 = BN_CTX_get(ctx);
    BIGNUM *lp1 = p1 != nullptr ? p1 : BN_CTX_get(ctx);
    BIGNUM *lp2 = p2 != nullptr ? p2 : BN_CTX_get(ctx);
    if (lp2 == nullptr || lp1 == nullptr)
        goto err;
    if (!derive_aux_prime(lp1, Xp1, ctx, cb) || !derive_aux_prime(lp2, Xp2, ctx, cb))
        goto err;
    if (!BN_mul(p1p2, lp1, lp2, ctx))
        goto err;
    /* Rp = (p2^-1 mod p1) p2 - (p1^-1 mod p2) p1: 1 mod p1 and -1 mod p2. */
    if (BN_mod_inverse(p, lp2, lp1, ctx) == nullptr || !BN_mul(p, p, lp2, ctx))
        goto err;
    // For p1 = 3 and p2 = 5, p already holds 2 * 5 = 10 and t becomes 2 * 3 = 6, so Rp = 4, which
    // is 1 mod 3 and -1 mod 5. Equal auxiliary primes have no inverse and fail here.
    if (BN_mod_inverse(t, lp1, lp2, ctx) == nullptr || !BN_mul(t, t, lp1, ctx))
        goto err;
    if (!BN_sub(p, p, t))
        goto err;
    // Both products lie below p1p2, so a negative difference needs just one addition.
    if (p->neg && !BN_add(p, p, p1p2))
        goto err;
    /* p = Rp - (Xp mod p1p2) + Xp, the first such value at or above Xp. */
    if (!BN_mod_sub(p, p, Xp, p1p2, ctx) || !BN_add(p, p, Xp))
        goto err;
    // Steps of p1p2 keep both congruences. In the example, Xp = 20 gives 14 + 20 = 34 as the
    // start, and with e = 5 the search passes 49 and 64 to stop at 79. The gcd comes first because
    // it costs far less than a primality test.
    for (int i = 1;; i++) {
        BN_GENCB_call(cb, 0, i);
        if (BN_copy(pm1, p) == nullptr || !BN_sub_word(pm1, 1) || !BN_gcd(t, pm1, e, ctx))
            goto err;
        if (BN_is_one(t)) {
            int j = BN_check_prime(p, ctx, cb);
            if (j < 0)
                goto err;
            if (j > 0)
                break;
        }
        if (!BN_add(p, p, p1p2))
            goto err;
    }
    BN_GENCB_call(cb, 3, 0);
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

int BN_X931_generate_Xpq(BIGNUM *Xp, BIGNUM *Xq, int nbits, BN_CTX *ctx)
{
    if ((nbits & 0xff) != 0 || nbits < 1024)
        return 0;
    nbits >>= 1;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    if (t == nullptr)
        goto err;
    // Two set top bits put each number at 3/4 of 2^nbits or more, so the product of two such
    // numbers has the full 2 * nbits bits.
    if (!BN_priv_rand_ex(Xp, nbits, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ANY, 0, ctx))
        goto err;
    /* |Xp - Xq| must exceed 2^(nbits/2 - 100). */
    for (int i = 0; i < 1000; i++) {
        if (!BN_priv_rand_ex(Xq, nbits, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ANY, 0, ctx))
            goto err;
        if (!BN_sub(t, Xp, Xq))
            goto err;
        // nbits is already halved here: a request for 2048 bits needs a difference of at least 925
        // bits. Only Xq is drawn again when the two are too close.
        if (BN_num_bits(t) > (nbits - 100)) {
            ret = 1;
            break;
        }
    }
err:
    if (t != nullptr)
        BN_clear(t);
    BN_CTX_end(ctx);
    // An error or 1000 rejected draws ends here, and neither number is left in the caller's hands.
    if (!ret) {
        BN_clear(Xp);
        BN_clear(Xq);
    }
    return ret;
}

int BN_X931_generate_prime_ex(BIGNUM *p, BIGNUM *p1, BIGNUM *p2, BIGNUM *Xp1, BIGNUM *Xp2, const BIGNUM *Xp,
                              const BIGNUM *e, BN_CTX *ctx, BN_GENCB *cb)
{
    int ret = 0;
    BN_CTX_start(ctx);
    if (Xp1 == nullptr)
        Xp1 = BN_CTX_get(ctx);
    if (Xp2 == nullptr)
        Xp2 = BN_CTX_get(ctx);
    if (Xp1 == nullptr || Xp2 == nullptr)
        goto err;
    // Xp1 and Xp2 are outputs when the caller supplies them: their old values are overwritten by
    // the random starting points.
    if (!BN_priv_rand_ex(Xp1, 101, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY, 0, ctx))
        goto err;
    if (!BN_priv_rand_ex(Xp2, 101, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY, 0, ctx))
        goto err;
    ret = BN_X931_derive_prime_ex(p, p1, p2, Xp, Xp1, Xp2, e, ctx, cb);
err:
    BN_CTX_end(ctx);
    return ret;
}

}  // extern "C"
