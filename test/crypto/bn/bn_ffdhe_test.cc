/* The RFC 7919 groups: each prime is rebuilt from the RFC's defining formula
 * with its published X, and compared with GnuTLS's copy where it is linked. */
#include <gtest/gtest.h>

#include <corvane/bn.h>

#include "internal/bn.h"

#ifdef CRVN_HAVE_GNUTLS
#include <gnutls/gnutls.h>
#endif

namespace {

/* floor(e * 2^k), summing 2^(k+64) / n! with 64 guard bits. */
BIGNUM *e_fixed(int k)
{
    BIGNUM *sum = BN_new(), *term = BN_new();
    BN_one(term);
    BN_lshift(term, term, k + 64);
    BN_copy(sum, term);
    // Each pass divides the previous term by n, which turns 2^(k+64)/(n-1)! into 2^(k+64)/n!. The
    // loop ends when a term has shrunk to zero.
    for (unsigned long n = 1; !BN_is_zero(term); n++) {
        BN_div_word(term, n);
        BN_add(sum, sum, term);
    }
    // Every division drops less than one unit. Those losses stay in the 64 guard bits, which are
    // removed here.
    BN_rshift(sum, sum, 64);
    BN_free(term);
    return sum;
}

/* p = 2^b - 2^(b-64) + (floor(2^(b-130) e) + X) 2^64 - 1 */
BIGNUM *from_formula(int b, unsigned long x)
{
    BIGNUM *p = BN_new(), *t = BN_new();
    BN_one(p);
    BN_lshift(p, p, b);
    BN_one(t);
    BN_lshift(t, t, b - 64);
    BN_sub(p, p, t);
    // For b = 2048 this is e scaled by 2^1918.
    BIGNUM *e = e_fixed(b - 130);
    BN_add_word(e, x);
    BN_lshift(e, e, 64);
    BN_add(p, p, e);
    // Every part so far is a multiple of 2^64, so taking away one sets the low 64 bits to ones and
    // makes p odd. It has to be the last step.
    BN_sub_word(p, 1);
    BN_free(t);
    BN_free(e);
    return p;
}

struct group {
    int bits;
    unsigned long x;
};

TEST(Ffdhe, PrimesFollowTheDefiningFormula)
{
    const group groups[] = {{2048, 560316}, {3072, 2625351}, {4096, 5736041}, {6144, 15705020}, {8192, 10965728}};
    for (const group &g : groups) {
        BIGNUM *want = from_formula(g.bits, g.x);
        // A null second argument asks for a new number, which the caller frees.
        BIGNUM *got = crvn_bn_get_ffdhe_prime(g.bits, nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(BN_num_bits(got), g.bits);
        EXPECT_EQ(BN_cmp(got, want), 0) << g.bits;
        BN_free(want);
        BN_free(got);
    }
    // A size with no group gives null and not a nearby group.
    EXPECT_EQ(crvn_bn_get_ffdhe_prime(1024, nullptr), nullptr);
}

TEST(Ffdhe, SmallestGroupIsASafePrime)
{
    BN_CTX *ctx = BN_CTX_new();
    BIGNUM *p = crvn_bn_get_ffdhe_prime(2048, nullptr);
    BIGNUM *q = BN_dup(p);
    // p is odd, so the shift gives (p - 1) / 2 exactly. Both numbers have to be prime.
    BN_rshift1(q, q);
    EXPECT_EQ(BN_check_prime(p, ctx, nullptr), 1);
    EXPECT_EQ(BN_check_prime(q, ctx, nullptr), 1);
    BN_free(p);
    BN_free(q);
    BN_CTX_free(ctx);
}

#ifdef CRVN_HAVE_GNUTLS
TEST(Ffdhe, MatchesGnutls)
{
    const struct {
        int bits;
        const gnutls_datum_t *prime;
    } refs[] = {{2048, &gnutls_ffdhe_2048_group_prime}, {3072, &gnutls_ffdhe_3072_group_prime},
                {4096, &gnutls_ffdhe_4096_group_prime}, {6144, &gnutls_ffdhe_6144_group_prime},
                {8192, &gnutls_ffdhe_8192_group_prime}};
    for (const auto &r : refs) {
        // The reference is a big-endian byte string with its own length.
        BIGNUM *ref = BN_bin2bn(r.prime->data, static_cast<int>(r.prime->size), nullptr);
        BIGNUM *got = crvn_bn_get_ffdhe_prime(r.bits, nullptr);
        EXPECT_EQ(BN_cmp(got, ref), 0) << r.bits;
        BN_free(ref);
        BN_free(got);
    }
}
#endif

}  // namespace
