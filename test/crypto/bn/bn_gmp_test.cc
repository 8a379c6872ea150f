/* Differential tests against GMP over random operands, concentrated at the
 * word, product-kernel and Karatsuba boundaries and at unequal lengths; each
 * runs with the processor kernels and again with the portable ones. */
#include <string>
#include <vector>

#include "bn_test_util.h"

#if defined(CRVN_HAVE_GMP)
#include <gmp.h>
#endif

using namespace bn_test;

namespace {

#if defined(CRVN_HAVE_GMP)

// Holds one GMP integer for the length of a scope: set up on construction and cleared on
// destruction, even when an ASSERT leaves the test early. Copying is deleted because two records
// would share the same storage and clear it twice.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz &) = delete;
    Mpz &operator=(const Mpz &) = delete;
};

void to_mpz(Mpz &out, const BIGNUM *b)
{
    // Values cross between the libraries as hex text, so the comparison does not depend on how
    // either one lays out its words. The sign is part of the text.
    std::string h = to_hex(b);
    mpz_set_str(out.v, h.c_str(), 16);
}

std::string mpz_hex(const Mpz &m)
{
    // With a null buffer GMP allocates the string itself.
    char *s = mpz_get_str(nullptr, 16, m.v);
    std::string r(s);
    void (*freefn)(void *, size_t);
    // The string must go back through GMP's own release function, which also wants the size,
    // counting the terminator.
    mp_get_memory_functions(nullptr, nullptr, &freefn);
    freefn(s, r.size() + 1);
    // GMP prints lower-case hex while the other side is upper case. The cast matters because
    // toupper is undefined for negative char values.
    for (auto &c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

/* The hex form GMP would print for b (no padding to whole bytes). */
std::string bn_plain_hex(const BIGNUM *b)
{
    std::string h = to_hex(b);
    bool neg = !h.empty() && h[0] == '-';
    std::string digits = neg ? h.substr(1) : h;
    // "-0100" becomes "-100". When there are only zeros nothing is found and one zero is kept. The
    // sign is added back even then, so a negative zero would show up as "-0" and differ from GMP's
    // "0".
    size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? "0" : digits.substr(nz);
    return (neg ? "-" : "") + digits;
}

// Compares the text forms, so a failure prints both numbers in full.
#define EXPECT_SAME(bn, mpz) EXPECT_EQ(bn_plain_hex(bn), mpz_hex(mpz))

/* Sizes in bits around the algorithm switches: words, the 128- and 256-bit
 * kernels, the 512-bit Karatsuba threshold and its powers of two. */
const int kSizes[] = {1,   31,  32,  33,  63,  64,  65,  127, 128, 129,  192,  255,  256,  257,  480,  511,
                      512, 513, 544, 576, 767, 768, 1000, 1023, 1024, 1025, 1056, 1536, 2047, 2048, 2049, 4096};

// Runs every test in two modes, chosen by the bool parameter, and supplies operands of an exact
// bit length. The operands mix plain random values, long runs of equal bits and negative numbers
// by counting calls, so the mix is the same in both modes while the values differ.
class BnGmp : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The object is kept in a member so that it lives as long as the fixture and covers the
        // whole test body.
        if (GetParam())
            portable_ = std::make_unique<PortableKernels>();
        ERR_clear_error();
    }
    Bn rand_bits(int bits, bool allow_neg = true)
    {
        Bn b = make();
        /* Alternate plain random words with long runs of zero and one bits. */
        bool runs = (counter_++ % 3) == 0;
        // The top bit is forced to one, so the number has exactly the length asked for. Without
        // that, the sizes around a switch between algorithms would often be missed.
        EXPECT_TRUE(runs ? BN_bntest_rand(b.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY)
                         : BN_rand(b.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
        // The counter has already moved on, so the first call and every fourth one after it give a
        // negative number, if the caller allows it.
        if (allow_neg && (counter_ % 4) == 1)
            BN_set_negative(b.get(), 1);
        return b;
    }
    Bn rand_odd(int bits)
    {
        Bn b = make();
        // For moduli: Montgomery arithmetic needs an odd one, and the top bit fixes its length.
        EXPECT_TRUE(BN_rand(b.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD));
        return b;
    }
    Ctx ctx{BN_CTX_new()};
    std::unique_ptr<PortableKernels> portable_;
    int counter_ = 0;
};

TEST_P(BnGmp, MulAndSqr)
{
    Mpz ma, mb, mr;
    Bn r = make();
    for (int sa : kSizes) {
        for (int delta : {0, 1, -1, 32, -64, 200}) {
            // The steps make b equal to a, one bit off, or longer and shorter by about a word or
            // more. Small sizes can drop below one bit, and those pairs are skipped.
            int sb = sa + delta;
            if (sb < 1)
                continue;
            Bn a = rand_bits(sa), b = rand_bits(sb);
            to_mpz(ma, a.get());
            to_mpz(mb, b.get());
            ASSERT_TRUE(BN_mul(r.get(), a.get(), b.get(), ctx.get()));
            mpz_mul(mr.v, ma.v, mb.v);
            EXPECT_SAME(r.get(), mr) << sa << "x" << sb;
        }
        Bn a = rand_bits(sa);
        to_mpz(ma, a.get());
        ASSERT_TRUE(BN_sqr(r.get(), a.get(), ctx.get()));
        mpz_mul(mr.v, ma.v, ma.v);
        EXPECT_SAME(r.get(), mr) << "sqr " << sa;
        /* In place. */
        ASSERT_TRUE(BN_mul(a.get(), a.get(), a.get(), ctx.get()));
        // mr still holds the square from the check above, and a has now been overwritten by its
        // own product.
        EXPECT_SAME(a.get(), mr) << "aliased " << sa;
    }
    /* Large equal and near-equal lengths run several Karatsuba levels. */
    for (int bits : {8192, 8192 + 64, 12000}) {
        // The operands differ by 32 bits, so the two lengths are close but not equal.
        Bn a = rand_bits(bits), b = rand_bits(bits - 32);
        to_mpz(ma, a.get());
        to_mpz(mb, b.get());
        ASSERT_TRUE(BN_mul(r.get(), a.get(), b.get(), ctx.get()));
        mpz_mul(mr.v, ma.v, mb.v);
        EXPECT_SAME(r.get(), mr) << bits;
        ASSERT_TRUE(BN_sqr(r.get(), a.get(), ctx.get()));
        mpz_mul(mr.v, ma.v, ma.v);
        EXPECT_SAME(r.get(), mr) << bits;
    }
}

TEST_P(BnGmp, Division)
{
    Mpz mn, md, mq, mr;
    Bn q = make(), rem = make();
    for (int sn : kSizes) {
        for (int sd : {1, 31, 32, 33, 64, 65, 127, 128, 200, 512, 1024, 2048}) {
            Bn n = rand_bits(sn), d = rand_bits(sd);
            to_mpz(mn, n.get());
            to_mpz(md, d.get());
            ASSERT_TRUE(BN_div(q.get(), rem.get(), n.get(), d.get(), ctx.get()));
            // This GMP division also rounds toward zero, so quotient and remainder must match in
            // sign as well.
            mpz_tdiv_qr(mq.v, mr.v, mn.v, md.v);
            EXPECT_SAME(q.get(), mq) << sn << "/" << sd;
            EXPECT_SAME(rem.get(), mr) << sn << "%" << sd;
            ASSERT_TRUE(BN_nnmod(rem.get(), n.get(), d.get(), ctx.get()));
            // mpz_mod ignores the sign of the divisor and never gives a negative result, the same
            // rule as BN_nnmod. Either operand may be negative here.
            mpz_mod(mr.v, mn.v, md.v);
            EXPECT_SAME(rem.get(), mr) << sn << " nnmod " << sd;
        }
    }
    /* Quotient words at the estimate's limits: top words equal, divisor all ones. */
    for (const char *nh : {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "8000000000000000000000000000000000000001",
                           "FFFFFFFFFFFFFFFF0000000000000000FFFFFFFFFFFFFFFF"}) {
        for (const char *dh : {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFFFFFFFFFF", "8000000000000001", "800000000000000000000001"}) {
            Bn n = hex(nh), d = hex(dh);
            to_mpz(mn, n.get());
            to_mpz(md, d.get());
            ASSERT_TRUE(BN_div(q.get(), rem.get(), n.get(), d.get(), ctx.get()));
            mpz_tdiv_qr(mq.v, mr.v, mn.v, md.v);
            EXPECT_SAME(q.get(), mq) << nh << "/" << dh;
            EXPECT_SAME(rem.get(), mr) << nh << "%" << dh;
        }
    }
}

TEST_P(BnGmp, ModExpEveryVariant)
{
    Mpz ma, mp, mm, mr;
    Bn r = make();
    for (int bits : {17, 64, 65, 128, 255, 256, 511, 512, 768, 1024, 1025, 2048}) {
        // The base is seven bits longer than the modulus, so each variant has to reduce it first.
        Bn m = rand_odd(bits), a = rand_bits(bits + 7, false), p = rand_bits(bits, false);
        to_mpz(ma, a.get());
        to_mpz(mp, p.get());
        to_mpz(mm, m.get());
        // One reference result serves all the variants that follow, so they are also compared with
        // each other.
        mpz_powm(mr.v, ma.v, mp.v, mm.v);
        SCOPED_TRACE(bits);
        ASSERT_TRUE(BN_mod_exp(r.get(), a.get(), p.get(), m.get(), ctx.get()));
        EXPECT_SAME(r.get(), mr);
        ASSERT_TRUE(BN_mod_exp_mont(r.get(), a.get(), p.get(), m.get(), ctx.get(), nullptr));
        EXPECT_SAME(r.get(), mr);
        ASSERT_TRUE(BN_mod_exp_mont_consttime(r.get(), a.get(), p.get(), m.get(), ctx.get(), nullptr));
        EXPECT_SAME(r.get(), mr);
        ASSERT_TRUE(BN_mod_exp_recp(r.get(), a.get(), p.get(), m.get(), ctx.get()));
        EXPECT_SAME(r.get(), mr);
        if (bits <= 1024) {
            ASSERT_TRUE(BN_mod_exp_simple(r.get(), a.get(), p.get(), m.get(), ctx.get()));
            EXPECT_SAME(r.get(), mr);
        }
        /* A single-word base. */
        BN_ULONG w = BN_get_word(a.get()) & 0xFFFFFFF;
        Mpz mw;
        // BN_get_word gives all ones when the base is longer than a word, so larger sizes use the
        // mask value itself. Twenty-eight bits fit an unsigned long on every platform.
        mpz_set_ui(mw.v, static_cast<unsigned long>(w));
        mpz_powm(mr.v, mw.v, mp.v, mm.v);
        ASSERT_TRUE(BN_mod_exp_mont_word(r.get(), w, p.get(), m.get(), ctx.get(), nullptr));
        EXPECT_SAME(r.get(), mr);
        /* The constant-time flag on the exponent routes BN_mod_exp_mont to the constant-time code,
         * and leading zero words of the exponent do not change the value. */
        Bn pc(BN_dup(p.get()));
        ASSERT_NE(corvane::bn_wexpand(pc.get(), p->top + 2), nullptr);
        // The room was made just above, and both new words are cleared before top counts them.
        pc->d[p->top] = pc->d[p->top + 1] = 0;
        pc->top += 2;
        BN_set_flags(pc.get(), BN_FLG_CONSTTIME);
        // Computed again because the single-word check has overwritten mr.
        mpz_powm(mr.v, ma.v, mp.v, mm.v);
        ASSERT_TRUE(BN_mod_exp_mont(r.get(), a.get(), pc.get(), m.get(), ctx.get(), nullptr));
        EXPECT_SAME(r.get(), mr);
        /* Even moduli go through the reciprocal method. */
        Bn me(BN_dup(m.get()));
        // m is odd, so adding one always gives an even modulus. mm is replaced to match.
        ASSERT_TRUE(BN_add_word(me.get(), 1));
        to_mpz(mm, me.get());
        mpz_powm(mr.v, ma.v, mp.v, mm.v);
        ASSERT_TRUE(BN_mod_exp(r.get(), a.get(), p.get(), me.get(), ctx.get()));
        EXPECT_SAME(r.get(), mr);
    }
}

TEST_P(BnGmp, ModExp2AndNegativeBase)
{
    Mpz ma1, mp1, ma2, mp2, mm, mr, t;
    Bn r = make();
    for (int bits : {64, 200, 1024, 1536}) {
        Bn m = rand_odd(bits), a1 = rand_bits(bits), p1 = rand_bits(bits, false), a2 = rand_bits(bits - 3),
           p2 = rand_bits(bits / 2, false);
        to_mpz(ma1, a1.get());
        to_mpz(mp1, p1.get());
        to_mpz(ma2, a2.get());
        to_mpz(mp2, p2.get());
        to_mpz(mm, m.get());
        // The reference raises each base on its own, multiplies the results and reduces, while the
        // call under test does both powers together. The second exponent is half as long, so the
        // two run out at different points.
        mpz_powm(mr.v, ma1.v, mp1.v, mm.v);
        mpz_powm(t.v, ma2.v, mp2.v, mm.v);
        mpz_mul(mr.v, mr.v, t.v);
        mpz_mod(mr.v, mr.v, mm.v);
        ASSERT_TRUE(BN_mod_exp2_mont(r.get(), a1.get(), p1.get(), a2.get(), p2.get(), m.get(), ctx.get(), nullptr));
        EXPECT_SAME(r.get(), mr) << bits;
    }
}

TEST_P(BnGmp, MontgomeryContext)
{
    Mpz ma, mb, mm, mr, mR;
    for (int bits : {32, 64, 96, 128, 512, 1000, 2048, 4096}) {
        // With fewer bits than the modulus, a and b are already below it.
        Bn m = rand_odd(bits), a = rand_bits(bits - 1, false), b = rand_bits(bits - 2, false);
        Mont mont(BN_MONT_CTX_new());
        ASSERT_TRUE(BN_MONT_CTX_set(mont.get(), m.get(), ctx.get()));
        Bn am = make(), bm = make(), r = make();
        ASSERT_TRUE(BN_to_montgomery(am.get(), a.get(), mont.get(), ctx.get()));
        ASSERT_TRUE(BN_to_montgomery(bm.get(), b.get(), mont.get(), ctx.get()));
        // The inputs carry a factor R each and the multiplication removes one, which leaves abR.
        // The conversion below removes the other.
        ASSERT_TRUE(BN_mod_mul_montgomery(r.get(), am.get(), bm.get(), mont.get(), ctx.get()));
        ASSERT_TRUE(BN_from_montgomery(r.get(), r.get(), mont.get(), ctx.get()));
        to_mpz(ma, a.get());
        to_mpz(mb, b.get());
        to_mpz(mm, m.get());
        mpz_mul(mr.v, ma.v, mb.v);
        mpz_mod(mr.v, mr.v, mm.v);
        EXPECT_SAME(r.get(), mr) << bits;
        Mont copy(BN_MONT_CTX_new());
        ASSERT_NE(BN_MONT_CTX_copy(copy.get(), mont.get()), nullptr);
        // am and bm were converted with the original context, so this works only if the copy has
        // the same modulus and the same R.
        ASSERT_TRUE(BN_mod_mul_montgomery(r.get(), am.get(), bm.get(), copy.get(), ctx.get()));
        ASSERT_TRUE(BN_from_montgomery(r.get(), r.get(), copy.get(), ctx.get()));
        EXPECT_SAME(r.get(), mr) << bits;
    }
}

TEST_P(BnGmp, GcdAndInverse)
{
    Mpz ma, mn, mr;
    Bn r = make();
    for (int bits : {3, 31, 64, 65, 127, 256, 1024, 2048, 2049, 3072}) {
        for (int round = 0; round < 3; round++) {
            // Round 0 uses equal lengths, round 1 makes both numbers even, and round 2 shortens a
            // by 17 bits where the size permits.
            Bn a = rand_bits(round == 2 && bits > 18 ? bits - 17 : bits), n = rand_bits(bits, false);
            if (round == 1) {
                /* Both even: a shared power of two. */
                ASSERT_TRUE(BN_lshift(n.get(), n.get(), 5));
                // n is now a multiple of 32 and a of 8, so they share at least the factor 8 and no
                // inverse exists. This round always tests the failure.
                ASSERT_TRUE(BN_lshift(a.get(), a.get(), 3));
            }
            to_mpz(ma, a.get());
            to_mpz(mn, n.get());
            SCOPED_TRACE(std::to_string(bits) + "/" + std::to_string(round));
            ASSERT_TRUE(BN_gcd(r.get(), a.get(), n.get(), ctx.get()));
            mpz_gcd(mr.v, ma.v, mn.v);
            EXPECT_SAME(r.get(), mr);
            // GMP leaves its result undefined when there is no inverse, so mr is compared only if
            // this is true.
            bool exists = mpz_invert(mr.v, ma.v, mn.v) != 0;
            for (bool consttime : {false, true}) {
                // The flag goes on a copy, which keeps n plain. Both settings must agree on
                // whether an inverse exists and on its value.
                Bn nn(BN_dup(n.get()));
                if (consttime)
                    BN_set_flags(nn.get(), BN_FLG_CONSTTIME);
                BIGNUM *res = BN_mod_inverse(r.get(), a.get(), nn.get(), ctx.get());
                EXPECT_EQ(res != nullptr, exists) << "consttime " << consttime;
                if (res != nullptr && exists) {
                    EXPECT_SAME(r.get(), mr) << "consttime " << consttime;
                }
                if (!exists) {
                    EXPECT_EQ(last_bn_reason(), BN_R_NO_INVERSE);
                }
            }
        }
    }
    /* Odd moduli with operands of equal and adjacent sizes take every inverse path. */
    for (int bits : {200, 2100}) {
        Bn n = rand_odd(bits), a = rand_bits(bits - 1, false);
        to_mpz(ma, a.get());
        to_mpz(mn, n.get());
        // A random pair can share a factor, and then there is nothing to compare.
        if (mpz_invert(mr.v, ma.v, mn.v) != 0) {
            ASSERT_NE(BN_mod_inverse(r.get(), a.get(), n.get(), ctx.get()), nullptr);
            EXPECT_SAME(r.get(), mr);
        }
    }
    // The divisor of zero and a number is the number's magnitude, so -12 gives 12.
    ASSERT_TRUE(BN_gcd(r.get(), Bn(make()).get(), Bn(dec("-12")).get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 12));
}

TEST_P(BnGmp, Kronecker)
{
    Mpz ma, mb;
    for (int bits : {2, 8, 33, 64, 130, 512, 1024}) {
        for (int i = 0; i < 12; i++) {
            Bn a = rand_bits(bits + i), b = rand_bits(bits);
            // At i = 0 the shift changes nothing. At 3, 6 and 9 it adds that many factors of two
            // to b.
            if (i % 3 == 0) {
                ASSERT_TRUE(BN_lshift(b.get(), b.get(), i)); /* even b */
            }
            to_mpz(ma, a.get());
            to_mpz(mb, b.get());
            EXPECT_EQ(BN_kronecker(a.get(), b.get(), ctx.get()), mpz_kronecker(ma.v, mb.v)) << bits << "/" << i;
        }
    }
    Bn z = make(), one = word(1), four = word(4);
    // Only 1 and -1 share no factor with zero, so the symbol is 1 for one and 0 for four.
    EXPECT_EQ(BN_kronecker(one.get(), z.get(), ctx.get()), 1);
    EXPECT_EQ(BN_kronecker(four.get(), z.get(), ctx.get()), 0);
}

TEST_P(BnGmp, ModSqrt)
{
    Mpz mp, mx, ma, mr;
    gmp_randstate_t st;
    gmp_randinit_default(st);
    // A fixed seed makes the search visit the same candidates on every run.
    gmp_randseed_ui(st, 12345);
    /* p = 3 mod 4, 5 mod 8, and 1 mod 2^k for Tonelli-Shanks with several steps. */
    struct Shape {
        int bits;
        int two_adic; /* p = 1 + 2^two_adic * odd; 1 and 2 select the direct formulas */
    } shapes[] = {{64, 1}, {521, 1}, {64, 2}, {256, 2}, {64, 5}, {256, 12}, {1024, 20}, {300, 3}};
    for (const auto &s : shapes) {
        /* Search p = 1 + 2^k * q with q odd and p prime. */
        do {
            mpz_urandomb(mp.v, st, static_cast<mp_bitcnt_t>(s.bits - s.two_adic - 1));
            mpz_setbit(mp.v, static_cast<mp_bitcnt_t>(s.bits - s.two_adic - 2));
            // An odd q means that p - 1 holds exactly two_adic factors of two, which decides the
            // method the root is found with.
            mpz_setbit(mp.v, 0);
            mpz_mul_2exp(mp.v, mp.v, static_cast<mp_bitcnt_t>(s.two_adic));
            mpz_add_ui(mp.v, mp.v, 1);
        } while (mpz_probab_prime_p(mp.v, 30) == 0);
        Bn p = make();
        BIGNUM *pp = p.get();
        // pp already points to a number, so the digits go into p and nothing new is allocated.
        ASSERT_NE(BN_hex2bn(&pp, mpz_hex(mp).c_str()), 0);
        for (int i = 0; i < 4; i++) {
            mpz_urandomm(mx.v, st, mp.v);
            // Squaring a random value guarantees that a root exists.
            mpz_mul(ma.v, mx.v, mx.v);
            mpz_mod(ma.v, ma.v, mp.v);
            Bn a = make();
            BIGNUM *ap = a.get();
            ASSERT_NE(BN_hex2bn(&ap, mpz_hex(ma).c_str()), 0);
            Bn r(BN_mod_sqrt(nullptr, a.get(), p.get(), ctx.get()));
            ASSERT_TRUE(r) << s.bits << "/" << s.two_adic;
            to_mpz(mr, r.get());
            mpz_mul(mr.v, mr.v, mr.v);
            // r and p - r are both correct roots, so the test squares the answer and looks for a
            // zero difference modulo p instead of expecting x.
            mpz_sub(mr.v, mr.v, ma.v);
            mpz_mod(mr.v, mr.v, mp.v);
            EXPECT_EQ(mpz_sgn(mr.v), 0) << s.bits << "/" << s.two_adic;
            /* A non-residue has no root. */
            mpz_set_ui(ma.v, 2);
            // Tries 3, 4, 5 and so on. Half of the non-zero values modulo an odd prime are
            // non-residues, so the search ends.
            do {
                mpz_add_ui(ma.v, ma.v, 1);
            } while (mpz_legendre(ma.v, mp.v) != -1);
            ap = a.get();
            ASSERT_NE(BN_hex2bn(&ap, mpz_hex(ma).c_str()), 0);
            // Clears older errors so that the reason read below belongs to this call.
            ERR_clear_error();
            EXPECT_EQ(BN_mod_sqrt(nullptr, a.get(), p.get(), ctx.get()), nullptr);
            EXPECT_EQ(last_bn_reason(), BN_R_NOT_A_SQUARE);
        }
    }
    gmp_randclear(st);
}

// Each test runs once per value, and the suffix in its name tells which kernels were used.
INSTANTIATE_TEST_SUITE_P(Kernels, BnGmp, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "portable" : "dispatched"; });

#else

TEST(BnGmp, Unavailable)
{
    // Without GMP the suite still appears in the results, as skipped instead of silently absent.
    GTEST_SKIP() << "GMP is not available in this build; the differential tests run on native builds";
}

#endif

}  // namespace
