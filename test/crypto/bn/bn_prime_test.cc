/* Primality testing, prime generation, random numbers and the named primes. */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bn_test_util.h"
#include "testutil/testutil.h"

using namespace bn_test;

namespace {

// Tests the prime-number side of the library: primality checks against published vectors and trial
// division, prime generation with its callbacks and constraints, random numbers with their bounds,
// and the fixed Diffie-Hellman primes. Generated primes are fed back into BN_check_prime, and the
// named primes are rebuilt from pi with the library's own arithmetic. Several tests read the last
// queued error, so the fixture empties the queue first. The test that swaps the global random
// source has to put it back before it ends.
class BnPrime : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    Ctx ctx{BN_CTX_new()};
};

/* Reads "value" (two's-complement hex) and "result" pairs from the Wycheproof file. */
std::vector<std::pair<std::string, std::string>> read_primality_vectors(const std::string &path)
{
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    std::vector<std::pair<std::string, std::string>> out;
    // Returns the text between the first two quotes after the key's colon and reports where it
    // ended. This works only for string values without escaped quotes. If the key is missing, the
    // result is empty and *end is left alone.
    auto field = [&](size_t from, const char *key, size_t *end) {
        size_t k = s.find(std::string("\"") + key + "\"", from);
        if (k == std::string::npos)
            return std::string();
        size_t q1 = s.find('"', s.find(':', k) + 1);
        size_t q2 = s.find('"', q1 + 1);
        *end = q2;
        return s.substr(q1 + 1, q2 - q1 - 1);
    };
    size_t pos = s.find("\"testGroups\"");
    while (pos != std::string::npos) {
        // Each case is anchored at its "tcId", and both fields are searched from there, so their
        // order within the case does not matter.
        size_t t = s.find("\"tcId\"", pos);
        if (t == std::string::npos)
            break;
        size_t e1 = 0, e2 = 0;
        std::string value = field(t, "value", &e1);
        std::string result = field(t, "result", &e2);
        out.emplace_back(value, result);
        // Continuing after the later of the two fields keeps the same case from being read twice.
        pos = std::max(e1, e2);
    }
    return out;
}

Bn from_twos_complement(const std::string &h)
{
    // An odd number of digits gets a leading 0, which also clears the sign bit: "fff" is read as
    // 0x0fff, that is 4095.
    std::vector<unsigned char> bytes = crvn_test::from_hex(h.size() % 2 ? "0" + h : h);
    Bn b(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!bytes.empty() && (bytes[0] & 0x80) != 0) {
        Bn mod = make();
        // With the top bit set the value is the unsigned number minus 2^(8 * bytes): "ff" is 255 -
        // 256 = -1.
        BN_set_bit(mod.get(), static_cast<int>(bytes.size() * 8));
        BN_sub(b.get(), b.get(), mod.get());
    }
    return b;
}

TEST_F(BnPrime, WycheproofPrimality)
{
    CRVN_REQUIRE_VECTORS();
    auto cases = read_primality_vectors(crvn_test::vectors_dir() + "/wycheproof/primality_test.json");
    // The exact count makes the test fail if the text search above skips cases or finds none.
    ASSERT_EQ(cases.size(), 317u);
    int acceptable_prime = 0;
    for (const auto &[value, result] : cases) {
        Bn w = from_twos_complement(value);
        if (result == "valid" && BN_num_bits(w.get()) > 1024) {
            /* A prime passes every round; a few keep the run short. */
            corvane::bn_primality st;
            // The return value 1 only says that the test ran; the verdict is in st.
            ASSERT_EQ(corvane::bn_miller_rabin_is_prime(w.get(), 4, ctx.get(), nullptr, 1, &st), 1);
            EXPECT_EQ(st, corvane::bn_primality::probably_prime) << value;
            continue;
        }
        int r = BN_check_prime(w.get(), ctx.get(), nullptr);
        // A negative result is an error and must not be mistaken for the verdict 0.
        ASSERT_GE(r, 0) << value;
        if (result == "valid") {
            EXPECT_EQ(r, 1) << value;
        } else if (result == "invalid") {
            EXPECT_EQ(r, 0) << value;
            /* Without trial division Miller-Rabin alone decides. */
            EXPECT_EQ(BN_is_prime_fasttest_ex(w.get(), 1, ctx.get(), 0, nullptr), 0) << value;
        } else {
            acceptable_prime += r; /* negatives of primes: reported as not prime */
        }
    }
    EXPECT_EQ(acceptable_prime, 0);
}

TEST_F(BnPrime, SmallValuesAndTable)
{
    EXPECT_EQ(corvane::bn_small_primes[0], 2);
    EXPECT_EQ(corvane::bn_small_primes[1], 3);
    EXPECT_EQ(corvane::bn_small_primes[2047], 17863);
    // Starting at -3 covers negatives, 0 and 1, which are not prime and for which the divisor loop
    // does not run at all.
    for (int v = -3; v < 200; v++) {
        bool prime = v >= 2;
        for (int d = 2; d * d <= v; d++)
            prime = prime && (v % d != 0);
        Bn b = dec(std::to_string(v));
        EXPECT_EQ(BN_check_prime(b.get(), ctx.get(), nullptr), prime ? 1 : 0) << v;
        EXPECT_EQ(BN_is_prime_ex(b.get(), 0, ctx.get(), nullptr), prime ? 1 : 0) << v;
    }
    /* A table prime is recognised as itself under trial division. */
    Bn p = word(17863);
    // 17863 is divisible by a table entry, namely itself, and must not be rejected for that.
    EXPECT_EQ(BN_is_prime_fasttest_ex(p.get(), 0, ctx.get(), 1, nullptr), 1);
}

TEST_F(BnPrime, MillerRabinEnhancedFindsFactor)
{
    Bn carmichael = dec("561"), prime = dec("1000000007"), prime_power = dec("1030301"); /* 101^3 */
    corvane::bn_primality st;
    ASSERT_EQ(corvane::bn_miller_rabin_is_prime(carmichael.get(), 10, ctx.get(), nullptr, 1, &st), 1);
    // 561 = 3 * 11 * 17 passes the plain Fermat test for bases coprime to it. Which of the
    // composite verdicts comes out depends on the random base, so only "probably prime" is ruled
    // out.
    EXPECT_NE(st, corvane::bn_primality::probably_prime);
    ASSERT_EQ(corvane::bn_miller_rabin_is_prime(prime.get(), 10, ctx.get(), nullptr, 1, &st), 1);
    EXPECT_EQ(st, corvane::bn_primality::probably_prime);
    ASSERT_EQ(corvane::bn_miller_rabin_is_prime(prime_power.get(), 10, ctx.get(), nullptr, 1, &st), 1);
    // For w = 101^3, 100 divides w - 1, so b^(w-1) is 1 modulo 101 for any base b coprime to w.
    // Then gcd(b^(w-1) - 1, w) contains 101, which is why a factor can be demanded here.
    EXPECT_EQ(st, corvane::bn_primality::composite_with_factor);
}

int count_calls(int a, int b, BN_GENCB *cb)
{
    // The array passed to BN_GENCB_set comes back as the callback argument. The stage number a
    // selects the counter, with a range check because the array has four entries, and returning 1
    // lets the work go on.
    auto *counts = static_cast<int *>(BN_GENCB_get_arg(cb));
    if (a >= 0 && a < 4)
        counts[a]++;
    (void)b;
    return 1;
}

TEST_F(BnPrime, GenerateWithCallbacks)
{
    int counts[4] = {0, 0, 0, 0};
    BN_GENCB *cb = BN_GENCB_new();
    BN_GENCB_set(cb, count_calls, counts);
    Bn p = make();
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 256, 0, nullptr, nullptr, cb, ctx.get()));
    EXPECT_EQ(BN_num_bits(p.get()), 256);
    // The second-highest bit is set as well as the highest. With both set, a prime is at least 3/4
    // of 2^256, so the product of two such primes has the full 512 bits.
    EXPECT_TRUE(BN_is_bit_set(p.get(), 254));
    EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
    EXPECT_GE(counts[0], 1);
    // This is a lower bound because candidates that are rejected later can add calls of their own.
    EXPECT_GE(counts[1], 64);

    counts[0] = counts[1] = counts[2] = 0;
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 128, 1, nullptr, nullptr, cb, ctx.get()));
    Bn q = make();
    // For a safe prime (p - 1) / 2 is prime too. As p is odd, shifting right by one bit gives
    // exactly that number.
    ASSERT_TRUE(BN_rshift1(q.get(), p.get()));
    EXPECT_EQ(BN_num_bits(p.get()), 128);
    EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_check_prime(q.get(), ctx.get(), nullptr), 1);
    EXPECT_EQ(counts[2], 64);
    BN_GENCB_free(cb);

    /* A callback that refuses aborts the generation. */
    BN_GENCB *stop = BN_GENCB_new();
    BN_GENCB_set(stop, [](int, int, BN_GENCB *) { return 0; }, nullptr);
    EXPECT_FALSE(BN_generate_prime_ex2(p.get(), 64, 0, nullptr, nullptr, stop, ctx.get()));
    // q still holds the prime from above, so an interrupted check has to report -1, distinct from
    // 0 for composite.
    EXPECT_EQ(BN_is_prime_ex(q.get(), 0, ctx.get(), stop), -1);
    BN_GENCB_free(stop);
}

TEST_F(BnPrime, GenerateSmallAndConstrained)
{
    Bn p = make();
    for (int bits : {2, 3, 4, 8, 17, 31, 32, 33}) {
        ASSERT_TRUE(BN_generate_prime_ex2(p.get(), bits, 0, nullptr, nullptr, nullptr, ctx.get())) << bits;
        EXPECT_EQ(BN_num_bits(p.get()), bits);
        EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1) << bits;
    }
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 3, 1, nullptr, nullptr, nullptr, ctx.get()));
    // 7 is 2 * 3 + 1. 5 = 2 * 2 + 1 is a 3-bit safe prime too, but it is not an accepted result.
    EXPECT_TRUE(BN_is_word(p.get(), 7));
    for (int bits : {1, 0, -5}) {
        EXPECT_FALSE(BN_generate_prime_ex2(p.get(), bits, 0, nullptr, nullptr, nullptr, ctx.get()));
        EXPECT_EQ(last_bn_reason(), BN_R_BITS_TOO_SMALL);
    }
    // Safe primes of 4 and 5 bits do exist, such as 11 and 23, but the generator refuses these
    // sizes although it accepts 3.
    for (int bits : {2, 4, 5}) {
        EXPECT_FALSE(BN_generate_prime_ex2(p.get(), bits, 1, nullptr, nullptr, nullptr, ctx.get()));
        EXPECT_EQ(last_bn_reason(), BN_R_BITS_TOO_SMALL);
    }
    /* p = rem (mod add). */
    Bn add = word(12), rem = word(5), t = make();
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 80, 0, add.get(), rem.get(), nullptr, ctx.get()));
    EXPECT_EQ(BN_mod_word(p.get(), 12), 5u);
    EXPECT_EQ(BN_num_bits(p.get()), 80);
    /* A residue sharing a factor with add admits no prime: refused rather than searched forever. */
    Bn rem9 = word(9);
    // 9 and 12 share the factor 3, so each number of the form 9 + 12k is divisible by 3.
    EXPECT_FALSE(BN_generate_prime_ex2(p.get(), 64, 0, add.get(), rem9.get(), nullptr, ctx.get()));
    // Without a given residue a safe prime is sought at 3 modulo add, as the check with 8 below
    // shows. With add = 12 that again means multiples of 3.
    EXPECT_FALSE(BN_generate_prime_ex2(p.get(), 64, 1, add.get(), nullptr, nullptr, ctx.get()));
    ERR_clear_error();
    Bn add8 = word(8);
    ASSERT_TRUE(BN_generate_prime_ex2(p.get(), 64, 1, add8.get(), nullptr, nullptr, ctx.get()));
    // p = 3 (mod 8) makes (p - 1) / 2 odd, as it must be to be prime: 11 gives 5.
    EXPECT_EQ(BN_mod_word(p.get(), 8), 3u);
    ASSERT_TRUE(BN_rshift1(t.get(), p.get()));
    EXPECT_EQ(BN_check_prime(t.get(), ctx.get(), nullptr), 1);

    // The older interface allocates the result when given null, and the caller has to free it.
    BIGNUM *old = BN_generate_prime(nullptr, 40, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(BN_is_prime(old, 0, nullptr, ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_is_prime_fasttest(old, 0, nullptr, ctx.get(), nullptr, 1), 1);
    BN_free(old);
}

TEST_F(BnPrime, X931)
{
    Bn xp = make(), xq = make();
    // A 1000-bit modulus size is refused; 1024 bits yields two starting values of half that
    // length.
    EXPECT_FALSE(BN_X931_generate_Xpq(xp.get(), xq.get(), 1000, ctx.get()));
    ASSERT_TRUE(BN_X931_generate_Xpq(xp.get(), xq.get(), 1024, ctx.get()));
    EXPECT_EQ(BN_num_bits(xp.get()), 512);
    EXPECT_EQ(BN_num_bits(xq.get()), 512);
    Bn p = make(), p1 = make(), p2 = make(), e = word(65537);
    // With no starting values given for p1 and p2, the call picks them itself and returns both, so
    // the divisibility checks below can use them. The search for p goes upwards from xp.
    ASSERT_TRUE(BN_X931_generate_prime_ex(p.get(), p1.get(), p2.get(), nullptr, nullptr, xp.get(), e.get(),
                                          ctx.get(), nullptr));
    EXPECT_EQ(BN_check_prime(p.get(), ctx.get(), nullptr), 1);
    EXPECT_GE(BN_cmp(p.get(), xp.get()), 0);
    /* p - 1 is divisible by p1, p + 1 by p2. */
    Bn t = make(), r = make();
    ASSERT_TRUE(BN_sub(t.get(), p.get(), BN_value_one()));
    ASSERT_TRUE(BN_mod(r.get(), t.get(), p1.get(), ctx.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    ASSERT_TRUE(BN_add(t.get(), p.get(), BN_value_one()));
    ASSERT_TRUE(BN_mod(r.get(), t.get(), p2.get(), ctx.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    EXPECT_GE(BN_num_bits(p1.get()), 101);
}

TEST_F(BnPrime, RandomBitsAndRanges)
{
    Bn r = make();
    // Zero bits leave 0 as the only value, which is fine as long as no top bit is demanded. In the
    // same way BN_RAND_TOP_TWO needs at least two bits.
    ASSERT_TRUE(BN_rand(r.get(), 0, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    EXPECT_TRUE(BN_is_zero(r.get()));
    EXPECT_FALSE(BN_rand(r.get(), 0, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY));
    EXPECT_EQ(last_bn_reason(), BN_R_BITS_TOO_SMALL);
    EXPECT_FALSE(BN_rand(r.get(), 1, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ANY));
    EXPECT_EQ(last_bn_reason(), BN_R_BITS_TOO_SMALL);
    EXPECT_FALSE(BN_rand(r.get(), -1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    EXPECT_EQ(last_bn_reason(), BN_R_BITS_TOO_SMALL);
    for (int bits : {1, 2, 7, 8, 9, 63, 64, 65, 1000}) {
        ASSERT_TRUE(BN_rand(r.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD));
        EXPECT_EQ(BN_num_bits(r.get()), bits);
        EXPECT_TRUE(BN_is_odd(r.get()));
        if (bits >= 2) {
            ASSERT_TRUE(BN_priv_rand(r.get(), bits, BN_RAND_TOP_TWO, BN_RAND_BOTTOM_ANY));
            EXPECT_EQ(BN_num_bits(r.get()), bits);
            EXPECT_TRUE(BN_is_bit_set(r.get(), bits - 2));
        }
        ASSERT_TRUE(BN_bntest_rand(r.get(), bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
        // Without a forced top bit the number may begin with zeros, so its length is only bounded
        // from above.
        EXPECT_LE(BN_num_bits(r.get()), bits);
        ASSERT_TRUE(BN_pseudo_rand(r.get(), bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
        EXPECT_LE(BN_num_bits(r.get()), bits);
    }
    Bn one = word(1), zero = make(), neg = dec("-5");
    // The upper bound is exclusive, so a range of 1 can only give 0, and a range of 0 or below has
    // no values at all.
    ASSERT_TRUE(BN_rand_range(r.get(), one.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    EXPECT_FALSE(BN_rand_range(r.get(), zero.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_RANGE);
    EXPECT_FALSE(BN_priv_rand_range(r.get(), neg.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_RANGE);
    /* Both range shapes: 100..._2 (n+1 draws reduced) and others; every value appears. */
    for (BN_ULONG range : {BN_ULONG(4), BN_ULONG(5), BN_ULONG(6), BN_ULONG(8), BN_ULONG(9)}) {
        Bn rg = word(range);
        std::vector<int> seen(range, 0);
        // With at most 9 values, the chance of missing a given one in 400 uniform draws is
        // (8/9)^400, below 10^-20. The public and private variants take turns.
        for (int i = 0; i < 400; i++) {
            ASSERT_TRUE(i % 2 ? BN_rand_range(r.get(), rg.get()) : BN_priv_rand_range(r.get(), rg.get()));
            // This has to stop the test before the value is used as an index into seen.
            ASSERT_LT(BN_get_word(r.get()), range);
            seen[BN_get_word(r.get())]++;
        }
        for (BN_ULONG v = 0; v < range; v++)
            EXPECT_GT(seen[v], 0) << range << ":" << v;
    }
    ASSERT_TRUE(BN_pseudo_rand_range(r.get(), Bn(word(1000)).get()));
    EXPECT_LT(BN_get_word(r.get()), 1000u);
}

TEST_F(BnPrime, RandomSourceHook)
{
    // The counters are static because a lambda can only become a plain function pointer if it
    // captures nothing.
    static int calls;
    static int priv_calls;
    auto fixed = [](CRVN_LIB_CTX *, int priv, unsigned char *buf, size_t len, unsigned int) -> int {
        calls++;
        priv_calls += priv;
        for (size_t i = 0; i < len; i++)
            buf[i] = 0x5A;
        return 1;
    };
    crvn_bn_rand_fn saved = crvn_bn_get_rand_source();
    crvn_bn_set_rand_source(fixed);
    Bn r = make();
    ASSERT_TRUE(BN_rand(r.get(), 16, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    EXPECT_TRUE(BN_is_word(r.get(), 0x5A5A));
    ASSERT_TRUE(BN_priv_rand(r.get(), 12, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD));
    // The two bytes 0x5A5A cut to 12 bits give 0xA5A. The top bit is already set, and forcing the
    // number odd makes it 0xA5B.
    EXPECT_TRUE(BN_is_word(r.get(), 0xA5B));
    // Only the BN_priv_rand call may ask for the private generator.
    EXPECT_EQ(priv_calls, 1);
    crvn_bn_set_rand_source([](CRVN_LIB_CTX *, int, unsigned char *, size_t, unsigned int) { return 0; });
    EXPECT_FALSE(BN_rand(r.get(), 16, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    // A null source brings back the built-in generator, so the same request succeeds again after
    // the failing one.
    crvn_bn_set_rand_source(nullptr);
    ASSERT_TRUE(BN_rand(r.get(), 16, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
    crvn_bn_set_rand_source(saved);
    crvn_test::drain_errors();
}

/* floor(2^bits * pi) by Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239). */
Bn pi_scaled(int bits)
{
    // Each division truncates, and the small errors add up over many terms. The 64 extra bits keep
    // them away from the digits that are returned.
    const int guard = 64;
    // Sums atan(1/x) = 1/x - 1/(3x^3) + 1/(5x^5) - ... in fixed point. t holds the scaled power of
    // 1/x, and the loop ends once that power has shrunk to zero.
    auto atan_inv = [&](BN_ULONG x) {
        Bn sum = make(), t = make(), term = make();
        BN_set_bit(t.get(), bits + guard);
        BN_div_word(t.get(), x);
        BN_copy(sum.get(), t.get());
        for (BN_ULONG k = 1; !BN_is_zero(t.get()); k++) {
            BN_div_word(t.get(), x * x);
            BN_copy(term.get(), t.get());
            // The odd divisor is applied to a copy, since t must stay a pure power for the next
            // term. k = 1 subtracts the part divided by 3, k = 2 adds the part divided by 5.
            BN_div_word(term.get(), 2 * k + 1);
            (k % 2 ? BN_sub : BN_add)(sum.get(), sum.get(), term.get());
        }
        return sum;
    };
    Bn a = atan_inv(5), b = atan_inv(239), pi = make();
    // The shifts by 4 and 2 are the factors 16 and 4 of the formula.
    BN_lshift(a.get(), a.get(), 4);
    BN_lshift(b.get(), b.get(), 2);
    BN_sub(pi.get(), a.get(), b.get());
    BN_rshift(pi.get(), pi.get(), guard);
    return pi;
}

TEST_F(BnPrime, NamedPrimesMatchTheirDefinition)
{
    /* RFC 2409 and RFC 3526 define p = 2^n - 2^(n-64) - 1 + 2^64 * (floor(2^(n-130) pi) + k). */
    struct Named {
        BIGNUM *(*get)(BIGNUM *);
        int bits;
        BN_ULONG k;
    } named[] = {
        {BN_get_rfc2409_prime_768, 768, 149686},    {BN_get_rfc2409_prime_1024, 1024, 129093},
        {BN_get_rfc3526_prime_1536, 1536, 741804},  {BN_get_rfc3526_prime_2048, 2048, 124476},
        {BN_get_rfc3526_prime_3072, 3072, 1690314}, {BN_get_rfc3526_prime_4096, 4096, 240904},
        {BN_get_rfc3526_prime_6144, 6144, 929484},  {BN_get_rfc3526_prime_8192, 8192, 4743158},
    };
    // The largest prime needs 8192 - 130 = 8062 fractional bits of pi; 8 more are spare.
    Bn pi = pi_scaled(8192 - 130 + 8);
    for (const auto &n : named) {
        Bn expect = make(), t = make();
        // Cuts the one long value down to n - 130 fractional bits. For 768 bits the shift is 8 +
        // 7424 = 7432, which leaves 8070 - 7432 = 638. Flooring twice gives the same as flooring
        // once, so pi is computed only once.
        ASSERT_TRUE(BN_rshift(t.get(), pi.get(), 8 + (8192 - n.bits)));
        ASSERT_TRUE(BN_add_word(t.get(), n.k));
        // At this point t is floor(2^(n-130) pi) + k; the shift supplies the factor 2^64. The
        // steps after it build 2^n - 2^(n-64) - 1 and add t.
        ASSERT_TRUE(BN_lshift(t.get(), t.get(), 64));
        ASSERT_TRUE(BN_set_bit(expect.get(), n.bits));
        Bn low = make();
        ASSERT_TRUE(BN_set_bit(low.get(), n.bits - 64));
        ASSERT_TRUE(BN_sub(expect.get(), expect.get(), low.get()));
        ASSERT_TRUE(BN_sub_word(expect.get(), 1));
        ASSERT_TRUE(BN_add(expect.get(), expect.get(), t.get()));
        // Given null, the getter allocates a number, which got then owns and frees.
        Bn got(n.get(nullptr));
        ASSERT_TRUE(got);
        EXPECT_EQ(BN_cmp(got.get(), expect.get()), 0) << n.bits;
        /* The getter also fills a given number. */
        Bn into = make();
        EXPECT_EQ(n.get(into.get()), into.get());
        EXPECT_EQ(BN_cmp(into.get(), got.get()), 0);
    }
    /* The smaller groups are safe primes. */
    Bn p(BN_get_rfc2409_prime_768(nullptr)), q = make();
    ASSERT_TRUE(BN_rshift1(q.get(), p.get()));
    EXPECT_EQ(BN_is_prime_ex(p.get(), 1, ctx.get(), nullptr), 1);
    EXPECT_EQ(BN_is_prime_ex(q.get(), 1, ctx.get(), nullptr), 1);
}

}  // namespace
