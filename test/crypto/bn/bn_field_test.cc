/* The NIST fast reductions and GF(2^m) arithmetic. */
#include <vector>

#include "bn_test_util.h"

using namespace bn_test;

namespace {

// Compares the fast field reductions with slower methods that are simple to verify: BN_nnmod for
// the NIST primes and bit-by-bit polynomial arithmetic for GF(2^m). Known products and boundary
// values come before or alongside random operands, and operations with an inverse are checked by
// undoing them. Each test starts with an empty error queue so that last_bn_reason() reports on its
// own calls.
class BnField : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    Ctx ctx{BN_CTX_new()};
};

TEST_F(BnField, NistPrimesAreThePublishedValues)
{
    /* FIPS 186-4 D.1.2. */
    EXPECT_EQ(to_hex(BN_get0_nist_prime_192()), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF");
    EXPECT_EQ(to_hex(BN_get0_nist_prime_224()), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000001");
    EXPECT_EQ(to_hex(BN_get0_nist_prime_256()), "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF");
    EXPECT_EQ(to_hex(BN_get0_nist_prime_384()),
              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000FFFFFFFF");
    Bn p521 = make();
    // Bit 521 minus one gives 521 one bits, the value 2^521 - 1.
    ASSERT_TRUE(BN_set_bit(p521.get(), 521));
    ASSERT_TRUE(BN_sub_word(p521.get(), 1));
    EXPECT_EQ(BN_cmp(BN_get0_nist_prime_521(), p521.get()), 0);
}

TEST_F(BnField, NistReductionsAgreeWithDivision)
{
    struct Prime {
        const BIGNUM *(*get)();
        BN_nist_mod_fn fn;
    } primes[] = {{BN_get0_nist_prime_192, BN_nist_mod_192},
                  {BN_get0_nist_prime_224, BN_nist_mod_224},
                  {BN_get0_nist_prime_256, BN_nist_mod_256},
                  {BN_get0_nist_prime_384, BN_nist_mod_384},
                  {BN_get0_nist_prime_521, BN_nist_mod_521}};
    Bn r = make(), expect = make(), sq = make(), a = make();
    for (const auto &pr : primes) {
        const BIGNUM *p = pr.get();
        // The lookup by value must lead to the same function as the one named in the table.
        EXPECT_EQ(BN_nist_mod_func(p), pr.fn);
        // A product of two reduced values stays below p squared, so this marks the upper end of
        // the range of interest.
        ASSERT_TRUE(BN_sqr(sq.get(), p, ctx.get()));
        std::vector<Bn> inputs;
        // Zero and p itself both have to give zero. A reduction that stops at p would pass most
        // random inputs and fail here.
        inputs.push_back(make());
        inputs.emplace_back(BN_dup(p));
        // One step to each side of p and of its square: p - 1 stays as it is, p + 1 gives 1, p^2 -
        // 1 gives p - 1 and p^2 + 1 gives 1.
        for (int delta : {-1, 1}) {
            Bn t(BN_dup(p));
            BN_add_word(t.get(), 0);
            (delta < 0 ? BN_sub_word : BN_add_word)(t.get(), 1);
            inputs.push_back(std::move(t));
            Bn s(BN_dup(sq.get()));
            (delta < 0 ? BN_sub_word : BN_add_word)(s.get(), 1);
            inputs.push_back(std::move(s));
        }
        // A negative input must still land between 0 and p - 1, which is why the expected value
        // comes from BN_nnmod and not from the plain remainder.
        inputs.push_back(dec("-12345"));
        for (int i = 0; i < 200; i++) {
            Bn t = make();
            // Odd rounds draw evenly from below p squared. Even rounds use numbers with long runs
            // of equal bits, from the full length down to six bits shorter, to drive carries and
            // borrows across words.
            ASSERT_TRUE(i % 2 ? BN_rand_range(t.get(), sq.get())
                              : BN_bntest_rand(t.get(), BN_num_bits(sq.get()) - (i % 7), -1, 0));
            inputs.push_back(std::move(t));
        }
        /* A product of two reduced values, the common use. */
        Bn x = make(), y = make();
        BN_rand_range(x.get(), p);
        BN_rand_range(y.get(), p);
        ASSERT_TRUE(BN_mul(a.get(), x.get(), y.get(), ctx.get()));
        inputs.emplace_back(BN_dup(a.get()));
        for (const auto &in : inputs) {
            ASSERT_TRUE(BN_nnmod(expect.get(), in.get(), p, ctx.get()));
            ASSERT_TRUE(pr.fn(r.get(), in.get(), p, ctx.get()));
            EXPECT_EQ(BN_cmp(r.get(), expect.get()), 0) << BN_num_bits(p) << " " << to_hex(in.get());
        }
        /* In place. */
        ASSERT_TRUE(BN_copy(r.get(), a.get()));
        // Input and output are the same number here. The product is still held in a, which
        // supplies the expected value.
        ASSERT_TRUE(pr.fn(r.get(), r.get(), p, ctx.get()));
        ASSERT_TRUE(BN_nnmod(expect.get(), a.get(), p, ctx.get()));
        EXPECT_EQ(BN_cmp(r.get(), expect.get()), 0);
    }
    // An odd number that is none of the five primes has no fast function.
    Bn other = dec("1000003");
    EXPECT_EQ(BN_nist_mod_func(other.get()), nullptr);
}

/* Reference arithmetic over GF(2)[x] bit by bit. */
Bn slow_mod(const BIGNUM *a, const BIGNUM *p)
{
    Bn r(BN_dup(a)), t = make();
    // The degree is one less than the bit count. If a has a lower degree than p the loop below
    // does not run and a comes back unchanged.
    int dp = BN_num_bits(p) - 1;
    for (int i = BN_num_bits(r.get()) - 1; i >= dp; i--) {
        if (BN_is_bit_set(r.get(), i)) {
            // Lines up the leading term of p with bit i. Addition is exclusive or, so adding it
            // clears bit i and touches only lower bits, which later passes visit. For 100 modulo
            // 11B in hex, one pass leaves 1B.
            BN_lshift(t.get(), p, i - dp);
            BN_GF2m_add(r.get(), r.get(), t.get());
        }
    }
    return r;
}

Bn slow_mul(const BIGNUM *a, const BIGNUM *b, const BIGNUM *p)
{
    Bn acc = make(), t = make();
    for (int i = 0; i < BN_num_bits(b); i++) {
        // Adds a copy of a shifted by i for every set bit of b. Nothing is carried, and the long
        // product is reduced once at the end.
        if (BN_is_bit_set(b, i)) {
            BN_lshift(t.get(), a, i);
            BN_GF2m_add(acc.get(), acc.get(), t.get());
        }
    }
    return slow_mod(acc.get(), p);
}

TEST_F(BnField, Gf2mKnownProducts)
{
    /* FIPS 197: in GF(2^8) with x^8 + x^4 + x^3 + x + 1, {57}{83} = {c1}, {57}{13} = {fe}, {53}^-1 = {ca}. */
    Bn p = hex("11B"), r = make();
    ASSERT_TRUE(BN_GF2m_mod_mul(r.get(), Bn(hex("57")).get(), Bn(hex("83")).get(), p.get(), ctx.get()));
    EXPECT_EQ(to_hex(r.get()), "C1");
    ASSERT_TRUE(BN_GF2m_mod_mul(r.get(), Bn(hex("57")).get(), Bn(hex("13")).get(), p.get(), ctx.get()));
    EXPECT_EQ(to_hex(r.get()), "FE");
    ASSERT_TRUE(BN_GF2m_mod_inv(r.get(), Bn(hex("53")).get(), p.get(), ctx.get()));
    EXPECT_EQ(to_hex(r.get()), "CA");
    // Dividing one by CA turns the inverse pair above around and must give 53.
    ASSERT_TRUE(BN_GF2m_mod_div(r.get(), BN_value_one(), Bn(hex("CA")).get(), p.get(), ctx.get()));
    EXPECT_EQ(to_hex(r.get()), "53");
    // Zero is the one element without an inverse, and it must be reported rather than returned as
    // zero.
    EXPECT_FALSE(BN_GF2m_mod_inv(r.get(), Bn(make()).get(), p.get(), ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_NO_INVERSE);
}

TEST_F(BnField, Gf2mAgreesWithBitwiseReference)
{
    /* x^8+x^4+x^3+x+1, sect163 (x^163+x^7+x^6+x^3+1), sect233 (x^233+x^74+1), sect571 (x^571+x^10+x^5+x^2+1). */
    const int polys[][6] = {{8, 4, 3, 1, 0, -1}, {163, 7, 6, 3, 0, -1}, {233, 74, 0, -1}, {571, 10, 5, 2, 0, -1}};
    // Each row lists the exponents from the highest down and ends with -1, so its first entry is
    // the degree m.
    for (const auto &arr : polys) {
        Bn p = make(), r = make(), s = make();
        ASSERT_TRUE(BN_GF2m_arr2poly(arr, p.get()));
        int back[7];
        // n is the number of terms, so the loop below runs up to and including n to compare the
        // closing -1 as well.
        int n = BN_GF2m_poly2arr(p.get(), back, 7);
        for (int i = 0; i <= n; i++)
            EXPECT_EQ(back[i], arr[i]);
        const int m = arr[0];
        for (int i = 0; i < 12; i++) {
            Bn a = make(), b = make(), wide = make();
            ASSERT_TRUE(BN_rand(a.get(), m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
            ASSERT_TRUE(BN_rand(b.get(), m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
            // Longer than any product of two field elements, so the reduction also has to cope
            // with input beyond its usual size.
            ASSERT_TRUE(BN_rand(wide.get(), 2 * m + 37, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
            SCOPED_TRACE(m);
            ASSERT_TRUE(BN_GF2m_mod(r.get(), wide.get(), p.get()));
            EXPECT_EQ(BN_cmp(r.get(), slow_mod(wide.get(), p.get()).get()), 0);
            // The exponent list and the polynomial describe the same modulus, so both entry points
            // must agree.
            ASSERT_TRUE(BN_GF2m_mod_arr(s.get(), wide.get(), arr));
            EXPECT_EQ(BN_cmp(s.get(), r.get()), 0);
            ASSERT_TRUE(BN_GF2m_mod_mul(r.get(), a.get(), b.get(), p.get(), ctx.get()));
            EXPECT_EQ(BN_cmp(r.get(), slow_mul(a.get(), b.get(), p.get()).get()), 0);
            ASSERT_TRUE(BN_GF2m_mod_sqr(r.get(), a.get(), p.get(), ctx.get()));
            EXPECT_EQ(BN_cmp(r.get(), slow_mul(a.get(), a.get(), p.get()).get()), 0);
            // Squaring is one-to-one in these fields, so the root of a squared is a itself and
            // there is no second root to allow for.
            ASSERT_TRUE(BN_GF2m_mod_sqrt(s.get(), r.get(), p.get(), ctx.get()));
            EXPECT_EQ(BN_cmp(s.get(), Bn(slow_mod(a.get(), p.get())).get()), 0);
            // Zero can be neither inverted nor divided by, so the checks below need a non-zero a.
            if (BN_is_zero(a.get()))
                continue;
            ASSERT_TRUE(BN_GF2m_mod_inv(r.get(), a.get(), p.get(), ctx.get()));
            ASSERT_TRUE(BN_GF2m_mod_mul(s.get(), r.get(), a.get(), p.get(), ctx.get()));
            EXPECT_TRUE(BN_is_one(s.get()));
            ASSERT_TRUE(BN_GF2m_mod_div(r.get(), b.get(), a.get(), p.get(), ctx.get()));
            // The quotient is checked by multiplying it back, which must return b.
            ASSERT_TRUE(BN_GF2m_mod_mul(s.get(), r.get(), a.get(), p.get(), ctx.get()));
            EXPECT_EQ(BN_cmp(s.get(), Bn(slow_mod(b.get(), p.get())).get()), 0);
            /* a^(2^m - 1) = 1 for a non-zero a. */
            Bn e = make();
            ASSERT_TRUE(BN_set_bit(e.get(), m));
            ASSERT_TRUE(BN_sub_word(e.get(), 1));
            ASSERT_TRUE(BN_GF2m_mod_exp(r.get(), a.get(), e.get(), p.get(), ctx.get()));
            EXPECT_TRUE(BN_is_one(r.get()));
            /* z^2 + z = a has a solution exactly when z^2 + z was formed from some z. */
            Bn q = make();
            // Forming q as a^2 + a guarantees that a solution exists.
            ASSERT_TRUE(BN_GF2m_mod_sqr(q.get(), a.get(), p.get(), ctx.get()));
            ASSERT_TRUE(BN_GF2m_add(q.get(), q.get(), a.get()));
            ASSERT_TRUE(BN_GF2m_mod(q.get(), q.get(), p.get()));
            ASSERT_TRUE(BN_GF2m_mod_solve_quad(r.get(), q.get(), p.get(), ctx.get()));
            // Both a and a + 1 solve the equation, so the answer is put back into it instead of
            // being compared with a.
            ASSERT_TRUE(BN_GF2m_mod_sqr(s.get(), r.get(), p.get(), ctx.get()));
            ASSERT_TRUE(BN_GF2m_add(s.get(), s.get(), r.get()));
            EXPECT_EQ(BN_cmp(s.get(), q.get()), 0);
        }
    }
}

TEST_F(BnField, Gf2mPolynomialForms)
{
    Bn p = make(), r = make();
    const int seven[] = {12, 11, 9, 7, 5, 2, 0, -1};
    ASSERT_TRUE(BN_GF2m_arr2poly(seven, p.get()));
    int arr[4];
    EXPECT_EQ(BN_GF2m_poly2arr(p.get(), arr, 4), 7); /* counts all terms, writes what fits */
    EXPECT_EQ(arr[0], 12);
    Bn a = hex("1234");
    // Seven terms are more than the reduction accepts. It refuses the modulus, and the
    // multiplication below passes on the same reason.
    EXPECT_FALSE(BN_GF2m_mod(r.get(), a.get(), p.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_LENGTH);
    EXPECT_FALSE(BN_GF2m_mod_mul(r.get(), a.get(), a.get(), p.get(), ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_LENGTH);
    Bn zero = make();
    // The zero polynomial has no terms.
    EXPECT_EQ(BN_GF2m_poly2arr(zero.get(), arr, 4), 0);
    /* In GF(8) = GF(2)[x]/(x^3 + x + 1) the trace of 1 is 1: z^2 + z = 1 has no solution. */
    Bn p2 = hex("B");
    EXPECT_FALSE(BN_GF2m_mod_solve_quad(r.get(), BN_value_one(), p2.get(), ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_NO_SOLUTION);
    // Every element is its own negative here, so a + a cancels completely and the length must
    // shrink to zero.
    ASSERT_TRUE(BN_GF2m_add(r.get(), a.get(), a.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
}

}  // namespace
