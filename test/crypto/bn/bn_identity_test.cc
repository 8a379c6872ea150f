/* Algebraic identities over random operands at the algorithm switch sizes.
 * They need no reference library, so they also cover the 32-bit word build,
 * where GMP is not available. */
#include <vector>

#include "bn_test_util.h"

using namespace bn_test;

namespace {

// Checks big-number arithmetic against itself: a value is computed by one routine and compared
// with a second route to the same value, or put back into the equation it has to satisfy. The
// fixture supplies random operands of a chosen bit length through rnd() and one BN_CTX that the
// calls of a test share for scratch space. Refusals are checked through the return value and often
// the last queued error, so the queue is emptied before each test to keep older entries out of
// those checks.
class BnIdentity : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    Bn rnd(int bits, bool neg = false)
    {
        Bn b = make();
        // The counter n_ alternates the two generators: the first call of a test uses BN_rand, the
        // second BN_bntest_rand, and so on. BN_RAND_TOP_ONE forces the highest bit, so the number
        // has exactly the requested length and cannot be zero, which lets callers use it as a
        // divisor or modulus.
        EXPECT_TRUE((n_++ % 2) ? BN_bntest_rand(b.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY)
                               : BN_rand(b.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
        BN_set_negative(b.get(), neg);
        return b;
    }
    Ctx ctx{BN_CTX_new()};
    int n_ = 0;
};

// Mostly sizes just below, at and just above a word or power-of-two boundary. 1056 and 2080 bits
// are 33 and 65 words of 32 bits, or 17 and 33 words of 64 bits, so odd word counts are covered as
// well.
const int kBits[] = {1, 31, 32, 33, 64, 65, 127, 128, 129, 255, 256, 257, 511, 512, 513, 1024, 1056, 2048, 2080, 4096};

TEST_F(BnIdentity, ProductsAgreeWithSchoolbook)
{
    Bn r = make();
    std::vector<BN_ULONG> ref;
    for (int sa : kBits) {
        for (int delta : {0, 1, -1, 40}) {
            // The clamp matters for sa = 1 with delta = -1, which would ask for a 0-bit number.
            // With 32-bit words a delta of 40 makes b at least one word longer than a, so operands
            // of unequal length are multiplied too.
            int sb = sa + delta < 1 ? 1 : sa + delta;
            Bn a = rnd(sa), b = rnd(sb);
            ASSERT_TRUE(BN_mul(r.get(), a.get(), b.get(), ctx.get()));
            // A product needs at most as many words as its operands have together, so this is the
            // full width that bn_mul_normal fills. The top word may end up zero.
            ref.assign(static_cast<size_t>(a->top + b->top), 0);
            corvane::bn_mul_normal(ref.data(), a->d, a->top, b->d, b->top);
            Bn expect = make();
            ASSERT_TRUE(corvane::bn_set_words(expect.get(), ref.data(), a->top + b->top));
            EXPECT_EQ(BN_cmp(r.get(), expect.get()), 0) << sa << "x" << sb;
        }
        Bn a = rnd(sa);
        Bn t = make();
        // Squaring has its own entry point, so it is compared with the schoolbook product of a
        // with itself rather than with BN_mul.
        ASSERT_TRUE(BN_sqr(r.get(), a.get(), ctx.get()));
        ref.assign(static_cast<size_t>(2 * a->top), 0);
        corvane::bn_mul_normal(ref.data(), a->d, a->top, a->d, a->top);
        ASSERT_TRUE(corvane::bn_set_words(t.get(), ref.data(), 2 * a->top));
        EXPECT_EQ(BN_cmp(r.get(), t.get()), 0) << "sqr " << sa;
    }
}

TEST_F(BnIdentity, DivisionReconstructs)
{
    Bn q = make(), rem = make(), t = make();
    for (int sn : kBits) {
        for (int sd : {1, 32, 33, 64, 100, 512, 1024}) {
            // The sizes also pick the signs, so that the four combinations occur: 33/32 has both
            // numbers negative, 33/33 only the dividend, 31/32 only the divisor, 31/33 neither.
            Bn n = rnd(sn, sn % 3 == 0), d = rnd(sd, sd % 2 == 0);
            ASSERT_TRUE(BN_div(q.get(), rem.get(), n.get(), d.get(), ctx.get()));
            ASSERT_TRUE(BN_mul(t.get(), q.get(), d.get(), ctx.get()));
            // Rebuilds n as q * d + rem. For -7 / 2 truncated division gives q = -3 and rem = -1,
            // and -3 * 2 - 1 is -7 again.
            ASSERT_TRUE(BN_add(t.get(), t.get(), rem.get()));
            EXPECT_EQ(BN_cmp(t.get(), n.get()), 0) << sn << "/" << sd;
            // The equation alone would also accept a quotient that is off by one, so the remainder
            // is bounded too: its magnitude stays below that of d, and unless it is zero it takes
            // the sign of the dividend.
            EXPECT_LT(BN_ucmp(rem.get(), d.get()), 0);
            EXPECT_TRUE(BN_is_zero(rem.get()) || BN_is_negative(rem.get()) == BN_is_negative(n.get()));
        }
    }
}

TEST_F(BnIdentity, ExponentiationsAgree)
{
    Bn r1 = make(), r2 = make(), r3 = make(), r4 = make();
    for (int bits : {33, 64, 128, 256, 512, 1024, 2048}) {
        // The base is three bits longer than the modulus and therefore larger than it, so each
        // routine has to reduce it first.
        Bn m = make(), a = rnd(bits + 3), p = rnd(bits);
        // The modulus must be odd because the Montgomery routines refuse an even one, as
        // ModExpEdgeCases shows.
        ASSERT_TRUE(BN_rand(m.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD));
        ASSERT_TRUE(BN_mod_exp_mont(r1.get(), a.get(), p.get(), m.get(), ctx.get(), nullptr));
        ASSERT_TRUE(BN_mod_exp_mont_consttime(r2.get(), a.get(), p.get(), m.get(), ctx.get(), nullptr));
        ASSERT_TRUE(BN_mod_exp_recp(r3.get(), a.get(), p.get(), m.get(), ctx.get()));
        EXPECT_EQ(BN_cmp(r1.get(), r2.get()), 0) << bits;
        EXPECT_EQ(BN_cmp(r1.get(), r3.get()), 0) << bits;
        if (bits <= 512) {
            ASSERT_TRUE(BN_mod_exp_simple(r4.get(), a.get(), p.get(), m.get(), ctx.get()));
            EXPECT_EQ(BN_cmp(r1.get(), r4.get()), 0) << bits;
        }
        /* Fermat: for a prime modulus a^(p-1) = 1. */
        Bn prime = make(), pm1 = make();
        // The prime's size is held between 64 and 512 bits: the 33-bit round uses a 64-bit prime,
        // the 1024 and 2048-bit rounds a 512-bit one.
        ASSERT_TRUE(BN_generate_prime_ex2(prime.get(), bits < 64 ? 64 : (bits > 512 ? 512 : bits), 0, nullptr,
                                          nullptr, nullptr, ctx.get()));
        ASSERT_TRUE(BN_sub(pm1.get(), prime.get(), BN_value_one()));
        ASSERT_TRUE(BN_mod_exp_mont_consttime(r1.get(), a.get(), pm1.get(), prime.get(), ctx.get(), nullptr));
        EXPECT_TRUE(BN_is_one(r1.get()) || BN_is_zero(Bn(BN_dup(a.get())).get()));
    }
}

TEST_F(BnIdentity, InversesAndGcd)
{
    Bn inv = make(), t = make(), g = make();
    for (int bits : {16, 64, 100, 512, 2048, 2100}) {
        for (bool consttime : {false, true}) {
            // The operand a is three bits shorter than n, hence already reduced and not zero.
            // Nothing forces the two to be coprime, so both outcomes of the inversion can turn up.
            Bn n = rnd(bits), a = rnd(bits - 3);
            // The second pass repeats the same checks with the flag on the modulus. The flag may
            // change how the inverse is computed but not whether it exists or what it is.
            if (consttime)
                BN_set_flags(n.get(), BN_FLG_CONSTTIME);
            ASSERT_TRUE(BN_gcd(g.get(), a.get(), n.get(), ctx.get()));
            BIGNUM *res = BN_mod_inverse(inv.get(), a.get(), n.get(), ctx.get());
            // An inverse modulo n exists exactly when gcd(a, n) is 1, so the gcd computed
            // beforehand predicts whether the call returns a number or null.
            EXPECT_EQ(res != nullptr, BN_is_one(g.get())) << bits;
            ERR_clear_error();
            if (res == nullptr)
                continue;
            ASSERT_TRUE(BN_mod_mul(t.get(), inv.get(), a.get(), n.get(), ctx.get()));
            EXPECT_TRUE(BN_is_one(t.get())) << bits << " consttime " << consttime;
        }
    }
    /* gcd(k*x, k*y) = k*gcd(x, y). */
    Bn x = dec("1234567890123456789"), y = dec("9876543210987654321"), k = dec("1000000000000000000000");
    // Both inputs are scaled by k = 10^21 in place, so x and y no longer hold the short values
    // afterwards.
    ASSERT_TRUE(BN_mul(x.get(), x.get(), k.get(), ctx.get()));
    ASSERT_TRUE(BN_mul(y.get(), y.get(), k.get(), ctx.get()));
    ASSERT_TRUE(BN_gcd(g.get(), x.get(), y.get(), ctx.get()));
    // 1234567890123456789 is 123456789 * 10000000001 and 9876543210987654321 is 987654321 *
    // 10000000001. The cofactors share 9, so the gcd is 90000000009, followed here by the 21 zeros
    // of k.
    EXPECT_EQ(to_hex(g.get()), to_hex(dec("90000000009000000000000000000000").get()));
    Bn even = dec("1000"), two = dec("10");
    // 10 and 1000 share the factor 10, so there is no inverse, and the reason code must say so.
    EXPECT_EQ(BN_mod_inverse(inv.get(), two.get(), even.get(), ctx.get()), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_NO_INVERSE);
}

TEST_F(BnIdentity, SquareRootsAndKronecker)
{
    Bn p = make(), x = make(), a = make(), r = make(), t = make();
    for (int bits : {3, 8, 32, 64, 130, 256}) {
        ASSERT_TRUE(BN_generate_prime_ex2(p.get(), bits < 4 ? 4 : bits, 0, nullptr, nullptr, nullptr, ctx.get()));
        ASSERT_TRUE(BN_rand_range(x.get(), p.get()));
        // Squaring a random x guarantees that a has a root. The Kronecker symbol is then 1, or 0
        // in the case that x was drawn as 0.
        ASSERT_TRUE(BN_mod_sqr(a.get(), x.get(), p.get(), ctx.get()));
        int k = BN_kronecker(a.get(), p.get(), ctx.get());
        EXPECT_EQ(k, BN_is_zero(a.get()) ? 0 : 1);
        ASSERT_NE(BN_mod_sqrt(r.get(), a.get(), p.get(), ctx.get()), nullptr) << bits;
        // The root returned may be x or p - x, so its square is compared with a instead of the
        // root with x.
        ASSERT_TRUE(BN_mod_sqr(t.get(), r.get(), p.get(), ctx.get()));
        EXPECT_EQ(BN_cmp(t.get(), a.get()), 0) << bits;
    }
    /* Non-prime moduli. */
    Bn one = word(1), even = word(10), two = word(2), five = word(5);
    EXPECT_EQ(BN_mod_sqrt(r.get(), five.get(), one.get(), ctx.get()), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_P_IS_NOT_PRIME);
    EXPECT_EQ(BN_mod_sqrt(r.get(), five.get(), even.get(), ctx.get()), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_P_IS_NOT_PRIME);
    // 2 is the one even modulus that is prime and has to be accepted. 5 is 1 modulo 2, whose root
    // is 1.
    ASSERT_NE(BN_mod_sqrt(r.get(), five.get(), two.get(), ctx.get()), nullptr);
    EXPECT_TRUE(BN_is_one(r.get()));
    /* 33 = 1 (mod 8): the non-residue search meets the factor 3 before a non-residue. */
    Bn sq = word(4);
    // 4 has the plain root 2, so the refusal is about the modulus 33 and not about a missing root.
    EXPECT_EQ(BN_mod_sqrt(r.get(), sq.get(), Bn(word(33)).get(), ctx.get()), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_P_IS_NOT_PRIME);
}

TEST_F(BnIdentity, ModExpEdgeCases)
{
    Bn r = make(), a = word(5), zero = make(), one = word(1), seven = word(7), eight = word(8);
    // Modulo 1 every number is 0, so even 5^0 gives 0 here, while modulo 7 it gives 1.
    ASSERT_TRUE(BN_mod_exp(r.get(), a.get(), zero.get(), one.get(), ctx.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    ASSERT_TRUE(BN_mod_exp(r.get(), a.get(), zero.get(), seven.get(), ctx.get()));
    EXPECT_TRUE(BN_is_one(r.get()));
    EXPECT_FALSE(BN_mod_exp_mont(r.get(), a.get(), seven.get(), eight.get(), ctx.get(), nullptr));
    EXPECT_EQ(last_bn_reason(), BN_R_CALLED_WITH_EVEN_MODULUS);
    EXPECT_FALSE(BN_mod_exp_mont_consttime(r.get(), a.get(), seven.get(), eight.get(), ctx.get(), nullptr));
    EXPECT_EQ(last_bn_reason(), BN_R_CALLED_WITH_EVEN_MODULUS);
    ASSERT_TRUE(BN_mod_exp(r.get(), a.get(), seven.get(), eight.get(), ctx.get())); /* reciprocal method */
    EXPECT_TRUE(BN_is_word(r.get(), 5));                                            /* 5^7 = 78125 = 5 mod 8 */
    // The flag goes on a copy, so that seven stays an ordinary exponent for the calls further
    // down.
    Bn ct(BN_dup(seven.get()));
    BN_set_flags(ct.get(), BN_FLG_CONSTTIME);
    // These three routines refuse an exponent marked BN_FLG_CONSTTIME instead of quietly ignoring
    // the mark.
    EXPECT_FALSE(BN_mod_exp_mont_word(r.get(), 5, ct.get(), seven.get(), ctx.get(), nullptr));
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
    ERR_clear_error();
    EXPECT_FALSE(BN_mod_exp_recp(r.get(), a.get(), ct.get(), eight.get(), ctx.get()));
    EXPECT_FALSE(BN_mod_exp_simple(r.get(), a.get(), ct.get(), eight.get(), ctx.get()));
    ERR_clear_error();
    /* Zero base, negative base, base at or above the modulus. */
    ASSERT_TRUE(BN_mod_exp(r.get(), zero.get(), seven.get(), seven.get(), ctx.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    Bn neg = dec("-3"), big = dec("100"), m = dec("101");
    ASSERT_TRUE(BN_mod_exp_mont(r.get(), neg.get(), seven.get(), m.get(), ctx.get(), nullptr));
    // 2187 is 21 * 101 + 66, so the result is 101 - 66 = 35, the non-negative representative.
    EXPECT_TRUE(BN_is_word(r.get(), 101 - (2187 % 101))); /* (-3)^7 = -2187 */
    ASSERT_TRUE(BN_mod_exp_mont_consttime(r.get(), big.get(), seven.get(), m.get(), ctx.get(), nullptr));
    EXPECT_TRUE(BN_is_word(r.get(), 100)); /* (-1)^7 */
    // The base is given as a plain word above the modulus. As 10^4 is 1 modulo 101, 1000^7 = 10^21
    // is 10, and BN_mod_exp_simple has to find the same.
    ASSERT_TRUE(BN_mod_exp_mont_word(r.get(), 1000, seven.get(), m.get(), ctx.get(), nullptr));
    Bn thousand = word(1000), expect = make();
    ASSERT_TRUE(BN_mod_exp_simple(expect.get(), thousand.get(), seven.get(), m.get(), ctx.get()));
    EXPECT_EQ(BN_cmp(r.get(), expect.get()), 0);
}

TEST_F(BnIdentity, BlindingRoundTrip)
{
    /* Blinding wraps a private exponentiation: ((v A)^d) Ai = v^d with A = r^e, Ai = 1/r. */
    Bn p = make(), q = make(), n = make(), e = word(65537), phi = make(), d = make(), t = make();
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 256, 0, nullptr, nullptr, nullptr, ctx.get()));
    ASSERT_TRUE(BN_generate_prime_ex2(q.get(), 256, 0, nullptr, nullptr, nullptr, ctx.get()));
    ASSERT_TRUE(BN_mul(n.get(), p.get(), q.get(), ctx.get()));
    // From here on p and q hold p - 1 and q - 1 for phi, so n has to be formed before this step.
    ASSERT_TRUE(BN_sub_word(p.get(), 1));
    ASSERT_TRUE(BN_sub_word(q.get(), 1));
    ASSERT_TRUE(BN_mul(phi.get(), p.get(), q.get(), ctx.get()));
    ASSERT_NE(BN_mod_inverse(d.get(), e.get(), phi.get(), ctx.get()), nullptr);
    for (bool with_mont : {false, true}) {
        Mont mont(BN_MONT_CTX_new());
        ASSERT_TRUE(BN_MONT_CTX_set(mont.get(), n.get(), ctx.get()));
        // Without a callback the object does its own exponentiation for A; the second pass hands
        // it BN_mod_exp_mont and a context for the same n. The null first argument asks for a new
        // object, which the loop frees at its end.
        BN_BLINDING *b = BN_BLINDING_create_param(nullptr, e.get(), n.get(), ctx.get(),
                                                  with_mont ? BN_mod_exp_mont : nullptr,
                                                  with_mont ? mont.get() : nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(BN_BLINDING_is_current_thread(b));
        for (int i = 0; i < 70; i++) { /* past two recreations */
            Bn v = make(), orig = make(), ai = make(), expect = make();
            ASSERT_TRUE(BN_rand_range(orig.get(), n.get()));
            ASSERT_TRUE(BN_mod_exp(expect.get(), orig.get(), d.get(), n.get(), ctx.get()));
            ASSERT_TRUE(BN_copy(v.get(), orig.get()));
            // The _ex pair passes the unblinding factor through ai, owned by the caller. The plain
            // pair below leaves it inside b, so there the inversion has to come right after its
            // own conversion, before another one changes the factor.
            ASSERT_TRUE(BN_BLINDING_convert_ex(v.get(), ai.get(), b, ctx.get()));
            ASSERT_TRUE(BN_mod_exp(t.get(), v.get(), d.get(), n.get(), ctx.get()));
            ASSERT_TRUE(BN_BLINDING_invert_ex(t.get(), ai.get(), b, ctx.get()));
            EXPECT_EQ(BN_cmp(t.get(), expect.get()), 0) << i;
            ASSERT_TRUE(BN_copy(v.get(), orig.get()));
            ASSERT_TRUE(BN_BLINDING_convert(v.get(), b, ctx.get()));
            ASSERT_TRUE(BN_mod_exp(t.get(), v.get(), d.get(), n.get(), ctx.get()));
            ASSERT_TRUE(BN_BLINDING_invert(t.get(), b, ctx.get()));
            EXPECT_EQ(BN_cmp(t.get(), expect.get()), 0) << i;
        }
        ASSERT_TRUE(BN_BLINDING_lock(b));
        ASSERT_TRUE(BN_BLINDING_unlock(b));
        BN_BLINDING_set_flags(b, BN_BLINDING_NO_UPDATE);
        EXPECT_EQ(BN_BLINDING_get_flags(b), static_cast<unsigned long>(BN_BLINDING_NO_UPDATE));
        // A direct update must still report success when BN_BLINDING_NO_UPDATE is set.
        ASSERT_TRUE(BN_BLINDING_update(b, ctx.get()));
        BN_BLINDING_free(b);
    }
    // Built without A and Ai, the object exists but has nothing to blind with, so both converting
    // and updating must fail with BN_R_NOT_INITIALIZED.
    BN_BLINDING *empty = BN_BLINDING_new(nullptr, nullptr, n.get());
    ASSERT_NE(empty, nullptr);
    Bn v = word(5);
    EXPECT_FALSE(BN_BLINDING_convert(v.get(), empty, ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_NOT_INITIALIZED);
    EXPECT_FALSE(BN_BLINDING_update(empty, ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_NOT_INITIALIZED);
    BN_BLINDING_free(empty);
}

TEST_F(BnIdentity, ReciprocalDivision)
{
    BN_RECP_CTX *recp = BN_RECP_CTX_new();
    ASSERT_NE(recp, nullptr);
    Bn d = rnd(300), q = make(), r = make(), q2 = make(), r2 = make();
    ASSERT_TRUE(BN_RECP_CTX_set(recp, d.get(), ctx.get()));
    // The dividends lie around the 300-bit divisor and around twice its length. At 10 bits the
    // quotient is 0 and the remainder is n itself; the odd sizes are negative, so the signs are
    // compared as well.
    for (int bits : {10, 299, 300, 301, 599, 600}) {
        Bn n = rnd(bits, bits % 2 == 1);
        ASSERT_TRUE(BN_div_recp(q.get(), r.get(), n.get(), recp, ctx.get()));
        ASSERT_TRUE(BN_div(q2.get(), r2.get(), n.get(), d.get(), ctx.get()));
        EXPECT_EQ(BN_cmp(q.get(), q2.get()), 0) << bits;
        EXPECT_EQ(BN_cmp(r.get(), r2.get()), 0) << bits;
    }
    // Both factors are shorter than d and so already reduced, and one reciprocal context serves
    // this product as well as the divisions above.
    Bn x = rnd(299), y = rnd(298);
    ASSERT_TRUE(BN_mod_mul_reciprocal(r.get(), x.get(), y.get(), recp, ctx.get()));
    ASSERT_TRUE(BN_mod_mul(r2.get(), x.get(), y.get(), d.get(), ctx.get()));
    EXPECT_EQ(BN_cmp(r.get(), r2.get()), 0);
    BN_RECP_CTX_free(recp);
}

TEST_F(BnIdentity, MontgomeryContextSharedByLock)
{
    CRYPTO_RWLOCK *lock = CRYPTO_THREAD_lock_new();
    ASSERT_NE(lock, nullptr);
    BN_MONT_CTX *slot = nullptr;
    Bn m = dec("1000000007");
    // The first call finds slot empty, builds the context and stores it there. The second must
    // return the same pointer instead of building another.
    BN_MONT_CTX *first = BN_MONT_CTX_set_locked(&slot, lock, m.get(), ctx.get());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(BN_MONT_CTX_set_locked(&slot, lock, m.get(), ctx.get()), first);
    // slot and first are the same object, so it is freed once.
    BN_MONT_CTX_free(slot);
    CRYPTO_THREAD_lock_free(lock);
    Mont mont(BN_MONT_CTX_new());
    Bn zero = make();
    ERR_clear_error();
    EXPECT_FALSE(BN_MONT_CTX_set(mont.get(), zero.get(), ctx.get()));
    EXPECT_EQ(ERR_peek_error(), 0u); /* a zero modulus fails quietly */
}

}  // namespace
