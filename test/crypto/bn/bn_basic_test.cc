/* Records, conversions, word arithmetic and the error cases. */
#include <cstring>
#include <vector>

#include <corvane/bio.h>

#include "bn_test_util.h"
#include "testutil/testutil.h"

using namespace bn_test;

namespace {

// Runs each group of library calls on fixed inputs with results known in advance. The fixture
// gives every test its own ctx and an empty error queue, because a check of last_bn_reason() must
// see the error of the call just made and not one left by an earlier test. Results are mostly
// compared as hex text or with BN_cmp, and expected failures are checked for both the return value
// and the reason.
class BnBasic : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    Ctx ctx{BN_CTX_new()};
};

TEST_F(BnBasic, HexTextTable)
{
    struct Case {
        // The count includes the minus sign and leading zeros but stops at the first character
        // that is not a hex digit: "-100" gives 4, "12xyz" gives 2, and twenty-two characters of
        // padding and digit still give the value 1.
        const char *in;
        int consumed;
        // Digits come in whole bytes, so "F" turns into "0F" and "-100" into "-0100". Zero is the
        // exception and stays a single "0".
        const char *hex; /* BN_bn2hex of the result */
        const char *dec;
    } cases[] = {
        {"0", 1, "0", "0"},
        {"-0", 2, "0", "0"},
        {"F", 1, "0F", "15"},
        {"f", 1, "0F", "15"},
        {"-100", 4, "-0100", "-256"},
        {"12xyz", 2, "12", "18"},
        {"3B9ACA00", 8, "3B9ACA00", "1000000000"},
        {"0000000000000000000001", 22, "01", "1"},
        {"123456789ABCDEF0123456789ABCDEF", 31, "0123456789ABCDEF0123456789ABCDEF", "1512366075204170929049582354406559215"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        BIGNUM *b = nullptr;
        // b is null here, so the parser allocates the number and stores it through the pointer.
        ASSERT_EQ(BN_hex2bn(&b, c.in), c.consumed);
        Bn own(b);
        EXPECT_EQ(to_hex(b), c.hex);
        char *d = BN_bn2dec(b);
        EXPECT_STREQ(d, c.dec);
        // BN_bn2dec returns a heap string that the caller has to release.
        CRYPTO_free(d, __FILE__, __LINE__);
        // Zero must not carry a sign: "-0" uses up two characters but has to come out as plain
        // zero.
        EXPECT_FALSE(BN_is_zero(b) && BN_is_negative(b));
    }
    /* No digits, and the count without a target. */
    BIGNUM *b = nullptr;
    EXPECT_EQ(BN_hex2bn(&b, "xyz"), 0);
    // A minus sign alone is not a number. It returns 0 and, as the next check shows, nothing is
    // allocated.
    EXPECT_EQ(BN_hex2bn(&b, "-"), 0);
    EXPECT_EQ(b, nullptr);
    // With no target only the length is reported: the sign and three digits make 4, and the "!"
    // ends the scan.
    EXPECT_EQ(BN_hex2bn(nullptr, "-abc!"), 4);
    EXPECT_EQ(BN_dec2bn(nullptr, "12345x"), 5);
}

TEST_F(BnBasic, DecimalTextRoundTrips)
{
    // The values lie on both sides of 10^9 and 2^64, and the last is 2^128. A conversion that
    // works in groups of digits must keep the zeros inside 1000000001, which a group printed
    // without padding would lose.
    for (const char *s : {"1", "999999999", "1000000000", "1000000001", "-123456789012345678901234567890",
                          "18446744073709551615", "18446744073709551616", "340282366920938463463374607431768211456"}) {
        SCOPED_TRACE(s);
        Bn b = dec(s);
        char *d = BN_bn2dec(b.get());
        EXPECT_STREQ(d, s);
        CRYPTO_free(d, __FILE__, __LINE__);
    }
    BIGNUM *b = nullptr;
    EXPECT_EQ(BN_dec2bn(&b, "-0"), 2);
    Bn own(b);
    EXPECT_TRUE(BN_is_zero(b));
    EXPECT_FALSE(BN_is_negative(b));
}

TEST_F(BnBasic, Asc2bn)
{
    BIGNUM *b = nullptr;
    // The result is 1 for success, not a character count as with BN_hex2bn. The prefix picks the
    // base: 0x or 0X, after an optional minus, means hex, and anything else is read as decimal, so
    // "-42" gives -2A.
    ASSERT_EQ(BN_asc2bn(&b, "0x1F"), 1);
    Bn own(b);
    EXPECT_EQ(to_hex(b), "1F");
    // b is no longer null, so the value is written into the number it already points to.
    ASSERT_EQ(BN_asc2bn(&b, "-0X10"), 1);
    EXPECT_EQ(to_hex(b), "-10");
    ASSERT_EQ(BN_asc2bn(&b, "-42"), 1);
    EXPECT_EQ(to_hex(b), "-2A");
    EXPECT_EQ(BN_asc2bn(&b, "zz"), 0);
}

TEST_F(BnBasic, BinaryConversions)
{
    // The two leading zero bytes carry no value, so eleven input bytes make a nine-byte number,
    // one byte more than a 64-bit word holds.
    const unsigned char be[] = {0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    Bn b(BN_bin2bn(be, sizeof(be), nullptr));
    ASSERT_TRUE(b);
    EXPECT_EQ(to_hex(b.get()), "010203040506070809");
    EXPECT_EQ(BN_num_bytes(b.get()), 9);

    unsigned char out[16];
    EXPECT_EQ(BN_bn2bin(b.get(), out), 9);
    EXPECT_EQ(0, std::memcmp(out, be + 2, 9));
    // Padding goes in front in big-endian order: twelve minus nine leaves three zero bytes.
    EXPECT_EQ(BN_bn2binpad(b.get(), out, 12), 12);
    EXPECT_EQ(crvn_test::to_hex(out, 12), "000000010203040506070809");
    // Eight bytes cannot hold nine, and the call reports -1 instead of dropping the top byte.
    EXPECT_EQ(BN_bn2binpad(b.get(), out, 8), -1);
    // In little-endian order the padding byte comes last. The two reads below depend on these ten
    // bytes still being in out.
    EXPECT_EQ(BN_bn2lebinpad(b.get(), out, 10), 10);
    EXPECT_EQ(crvn_test::to_hex(out, 10), "09080706050403020100");

    Bn le(BN_lebin2bn(out, 10, nullptr));
    EXPECT_EQ(BN_cmp(le.get(), b.get()), 0);
    // Native order equals the little-endian order of out on a little-endian host, which this check
    // takes for granted.
    Bn nat(BN_native2bn(out, 10, nullptr));
    EXPECT_EQ(BN_cmp(nat.get(), b.get()), 0);
    EXPECT_EQ(BN_bn2nativepad(b.get(), out, 9), 9);

    /* Zero: empty input and a zero-length pad. */
    Bn z(BN_bin2bn(be, 0, nullptr));
    EXPECT_TRUE(BN_is_zero(z.get()));
    // Zero needs no bytes, so 0 means success here, unlike the -1 for a buffer that is too short.
    EXPECT_EQ(BN_bn2binpad(z.get(), out, 0), 0);
    EXPECT_EQ(BN_bn2bin(z.get(), out), 0);
}

TEST_F(BnBasic, BinPadIgnoresLeadingZeroWords)
{
    /* A fixed-top value with zero words above its magnitude still fits. */
    Bn b = hex("1234");
    // The words above top are written directly below, so room for all eight must exist first.
    ASSERT_NE(corvane::bn_wexpand(b.get(), 8), nullptr);
    for (int i = b->top; i < 8; i++)
        b->d[i] = 0;
    // top is raised after the new words are zeroed, so it never counts an undefined word. The size
    // check must now go by the value: 0x1234 fits in two bytes although top says eight words.
    b->top = 8;
    unsigned char out[2];
    EXPECT_EQ(BN_bn2binpad(b.get(), out, 2), 2);
    EXPECT_EQ(crvn_test::to_hex(out, 2), "1234");
}

TEST_F(BnBasic, MpiForm)
{
    // The form is a four-byte big-endian length followed by the magnitude, whose first bit is the
    // sign. 0x80 already uses that bit, so it gets an extra byte in front: 00 80 when positive, 80
    // 80 when negative, each with length 2. Zero is the length field alone.
    struct Case {
        const char *hex;
        const char *mpi;
    } cases[] = {
        {"0", "00000000"},
        {"1", "0000000101"},
        {"-1", "0000000181"},
        {"7F", "000000017f"},
        {"80", "000000020080"},
        {"-80", "000000028080"},
        {"1234", "000000021234"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        Bn b = hex(c.hex);
        // A null buffer asks for the length only, and the second call then fills a buffer of
        // exactly that size.
        int len = BN_bn2mpi(b.get(), nullptr);
        std::vector<unsigned char> buf(static_cast<size_t>(len));
        ASSERT_EQ(BN_bn2mpi(b.get(), buf.data()), len);
        EXPECT_EQ(crvn_test::to_hex(buf), c.mpi);
        Bn back(BN_mpi2bn(buf.data(), len, nullptr));
        ASSERT_TRUE(back);
        EXPECT_EQ(BN_cmp(back.get(), b.get()), 0);
    }
    // Three bytes cannot hold even the length field.
    const unsigned char short_buf[] = {0, 0, 1};
    EXPECT_EQ(BN_mpi2bn(short_buf, 3, nullptr), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_LENGTH);
    // A length field with its highest bit set is refused as a length, before any magnitude is
    // considered.
    const unsigned char top_bit[] = {0x80, 0, 0, 0};
    EXPECT_EQ(BN_mpi2bn(top_bit, 4, nullptr), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_LENGTH);
    // The field announces two bytes but one follows. Such a mismatch has its own reason, apart
    // from the bad lengths above.
    const unsigned char wrong_len[] = {0, 0, 0, 2, 1};
    EXPECT_EQ(BN_mpi2bn(wrong_len, 5, nullptr), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_ENCODING_ERROR);
}

TEST_F(BnBasic, PrintFp)
{
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    Bn a = hex("F"), b = hex("-100"), z = hex("0");
    // This form drops the padding digit: F is printed as "F", where to_hex gives "0F".
    EXPECT_EQ(BN_print_fp(f, a.get()), 1);
    std::fputc(' ', f);
    EXPECT_EQ(BN_print_fp(f, b.get()), 1);
    std::fputc(' ', f);
    EXPECT_EQ(BN_print_fp(f, z.get()), 1);
    // A stream open for both directions has to be repositioned between writing and reading.
    std::rewind(f);
    char buf[32] = {0};
    ASSERT_NE(std::fgets(buf, sizeof(buf), f), nullptr);
    std::fclose(f);
    EXPECT_STREQ(buf, "F -100 0");
}

TEST_F(BnBasic, PrintToChannel)
{
    BIO *mem = BIO_new(BIO_s_mem());
    ASSERT_NE(mem, nullptr);
    // The long run of zeros crosses a word boundary. Only zeros in front of the first digit may be
    // dropped; lower words must be printed at full width.
    Bn a = hex("F"), b = hex("-1000000000000000000000000ABC"), z = hex("0");
    EXPECT_EQ(BN_print(mem, a.get()), 1);
    BIO_puts(mem, " ");
    EXPECT_EQ(BN_print(mem, b.get()), 1);
    BIO_puts(mem, " ");
    EXPECT_EQ(BN_print(mem, z.get()), 1);
    char *data = nullptr;
    // data points into memory that belongs to the channel and has no terminator, so the string is
    // built from the length, and before BIO_free.
    long n = BIO_get_mem_data(mem, &data);
    EXPECT_EQ(std::string(data, static_cast<size_t>(n)), "F -1000000000000000000000000ABC 0");
    EXPECT_EQ(BN_print(nullptr, a.get()), 0);
    BIO_free(mem);
    ERR_clear_error();
}

TEST_F(BnBasic, DivisionSignsAndErrors)
{
    Bn q = make(), r = make();
    Bn n = dec("-7"), d = dec("2");
    // Division rounds toward zero and the remainder takes the sign of the dividend: -7 = 2 * -3 +
    // -1.
    ASSERT_TRUE(BN_div(q.get(), r.get(), n.get(), d.get(), ctx.get()));
    EXPECT_EQ(to_hex(q.get()), "-03");
    EXPECT_EQ(to_hex(r.get()), "-01");
    // The non-negative form adds the divisor to a negative remainder: -1 + 2 = 1.
    ASSERT_TRUE(BN_nnmod(r.get(), n.get(), d.get(), ctx.get()));
    EXPECT_TRUE(BN_is_one(r.get()));

    Bn zero = make();
    EXPECT_FALSE(BN_div(q.get(), r.get(), n.get(), zero.get(), ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_DIV_BY_ZERO);

    /* A divisor whose top word is zero is not normalised. */
    Bn bad = hex("5");
    ASSERT_NE(corvane::bn_wexpand(bad.get(), 2), nullptr);
    bad->d[1] = 0;
    // The value is still 5, but top now counts a zero word. The record is made by hand because the
    // division must report it and not try to use it.
    bad->top = 2;
    EXPECT_FALSE(BN_div(q.get(), r.get(), n.get(), bad.get(), ctx.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_NOT_INITIALIZED);
}

TEST_F(BnBasic, DivisionAliasing)
{
    Bn n = hex("123456789ABCDEF0123456789ABCDEF0FEDCBA9876543210"), d = hex("FEDCBA987654321");
    Bn q = make(), r = make();
    ASSERT_TRUE(BN_div(q.get(), r.get(), n.get(), d.get(), ctx.get()));
    Bn n2(BN_dup(n.get())), d2(BN_dup(d.get()));
    // The quotient replaces the dividend and the remainder replaces the divisor, so both inputs
    // must be used up or copied before a result is stored. The run above with separate outputs
    // gives the expected values.
    ASSERT_TRUE(BN_div(n2.get(), d2.get(), n2.get(), d2.get(), ctx.get()));
    EXPECT_EQ(BN_cmp(n2.get(), q.get()), 0);
    EXPECT_EQ(BN_cmp(d2.get(), r.get()), 0);
}

TEST_F(BnBasic, AddSubSignsAndUsub)
{
    Bn a = dec("5"), b = dec("-8"), r = make();
    // With unlike signs an addition subtracts magnitudes: 5 + -8 = -3. The subtraction below adds
    // them instead: 5 - -8 = 13, or 0D.
    ASSERT_TRUE(BN_add(r.get(), a.get(), b.get()));
    EXPECT_EQ(to_hex(r.get()), "-03");
    ASSERT_TRUE(BN_sub(r.get(), a.get(), b.get()));
    EXPECT_EQ(to_hex(r.get()), "0D");
    ASSERT_TRUE(BN_sub(r.get(), a.get(), a.get()));
    EXPECT_TRUE(BN_is_zero(r.get()));
    EXPECT_FALSE(BN_is_negative(r.get()));
    // The unsigned form looks at magnitudes only, and 5 is less than 8, so there is no result it
    // could hold.
    EXPECT_FALSE(BN_usub(r.get(), a.get(), b.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_ARG2_LT_ARG3);
    /* Carries across whole words. */
    Bn ones = hex("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // 2^128 - 1 plus one carries through every word and needs a new top word. The subtraction
    // below, done in place, borrows all the way back and must drop that word again.
    ASSERT_TRUE(BN_uadd(r.get(), ones.get(), BN_value_one()));
    EXPECT_EQ(to_hex(r.get()), "0100000000000000000000000000000000");
    ASSERT_TRUE(BN_usub(r.get(), r.get(), BN_value_one()));
    EXPECT_EQ(BN_cmp(r.get(), ones.get()), 0);
}

TEST_F(BnBasic, WordOperations)
{
    Bn a = dec("1000000000000000000000");
    EXPECT_EQ(BN_mod_word(a.get(), 7), 6u); /* 10 = 3 (mod 7), 3^21 = 3^3 = 6 */
    // The quotient replaces a and the remainder is returned, so the BN_mod_word check has to come
    // first. 999999993000 * 1000000007 + 49000 = 10^21.
    EXPECT_EQ(BN_div_word(a.get(), 1000000007), 49000u);
    EXPECT_EQ(to_hex(a.get()), to_hex(dec("999999993000").get()));
    // The all-ones word marks a zero divisor. A real remainder is smaller than its one-word
    // divisor and so can never equal it.
    EXPECT_EQ(BN_mod_word(a.get(), 0), BN_MASK2);
    EXPECT_EQ(BN_div_word(a.get(), 0), BN_MASK2);

    Bn b = word(5);
    // 5 - 7 passes through zero and flips the sign. Adding 2 then lands on zero exactly, where the
    // sign must go.
    ASSERT_TRUE(BN_sub_word(b.get(), 7));
    EXPECT_EQ(to_hex(b.get()), "-02");
    ASSERT_TRUE(BN_add_word(b.get(), 2));
    EXPECT_TRUE(BN_is_zero(b.get()));
    EXPECT_FALSE(BN_is_negative(b.get()));
    ASSERT_TRUE(BN_add_word(b.get(), BN_MASK2));
    // Adding one to the largest single word carries into a second word, hence one bit more than
    // BN_BITS2.
    ASSERT_TRUE(BN_add_word(b.get(), 1));
    EXPECT_EQ(BN_num_bits(b.get()), BN_BITS2 + 1);
    ASSERT_TRUE(BN_sub_word(b.get(), 1));
    EXPECT_EQ(BN_get_word(b.get()), BN_MASK2);
    ASSERT_TRUE(BN_mul_word(b.get(), 2));
    EXPECT_EQ(BN_get_word(b.get()), BN_MASK2); /* needs two words */
    // BN_get_word gives all ones both for that very value and for a number too long for one word.
    // Halving without remainder shows that the doubled number was kept whole.
    EXPECT_EQ(BN_div_word(b.get(), 2), 0u);
    EXPECT_EQ(BN_get_word(b.get()), BN_MASK2);
}

TEST_F(BnBasic, ShiftsAndBits)
{
    Bn a = hex("80000001"), r = make();
    // On 32-bit and 64-bit words alike, 100 is not a multiple of the word size, so both whole
    // words and single bits move.
    ASSERT_TRUE(BN_lshift(r.get(), a.get(), 100));
    ASSERT_TRUE(BN_rshift(r.get(), r.get(), 100));
    EXPECT_EQ(BN_cmp(r.get(), a.get()), 0);
    ASSERT_TRUE(BN_lshift1(r.get(), a.get()));
    EXPECT_EQ(to_hex(r.get()), "0100000002");
    ASSERT_TRUE(BN_rshift1(r.get(), r.get()));
    EXPECT_EQ(BN_cmp(r.get(), a.get()), 0);
    // Shifting out every bit of a 32-bit value gives zero and counts as success. Only a negative
    // count is an error.
    ASSERT_TRUE(BN_rshift(r.get(), a.get(), 64));
    EXPECT_TRUE(BN_is_zero(r.get()));
    EXPECT_FALSE(BN_lshift(r.get(), a.get(), -1));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_SHIFT);
    EXPECT_FALSE(BN_rshift(r.get(), a.get(), -1));
    EXPECT_EQ(last_bn_reason(), BN_R_INVALID_SHIFT);

    Bn neg = hex("-3");
    // The magnitude is shifted, so -3 becomes -1 and not -2. The next shift gives zero, which
    // loses its sign.
    ASSERT_TRUE(BN_rshift1(neg.get(), neg.get()));
    EXPECT_EQ(to_hex(neg.get()), "-01");
    ASSERT_TRUE(BN_rshift1(neg.get(), neg.get()));
    EXPECT_FALSE(BN_is_negative(neg.get()));

    Bn b = make();
    // Setting a bit beyond the end grows the number: bit 200 makes it 201 bits long.
    ASSERT_TRUE(BN_set_bit(b.get(), 200));
    EXPECT_EQ(BN_num_bits(b.get()), 201);
    EXPECT_TRUE(BN_is_bit_set(b.get(), 200));
    EXPECT_FALSE(BN_is_bit_set(b.get(), 199));
    // An index below zero reads as a clear bit, not as an error.
    EXPECT_FALSE(BN_is_bit_set(b.get(), -1));
    ASSERT_TRUE(BN_set_bit(b.get(), 3));
    // Once the top bit is gone the length must shrink to the bit that is left: bit 3 means four
    // bits.
    ASSERT_TRUE(BN_clear_bit(b.get(), 200));
    EXPECT_EQ(BN_num_bits(b.get()), 4);
    ASSERT_TRUE(BN_set_bit(b.get(), 70));
    // Keeping the low 64 bits drops bit 70 and leaves 8. The call below asks for more bits than
    // the number has words for, and that is reported as failure.
    ASSERT_TRUE(BN_mask_bits(b.get(), 64));
    EXPECT_TRUE(BN_is_word(b.get(), 8));
    EXPECT_FALSE(BN_mask_bits(b.get(), 1000));
}

TEST_F(BnBasic, NumBitsWordAndConstTime)
{
    for (int i = 0; i < BN_BITS2; i++) {
        BN_ULONG w = BN_ULONG(1) << i;
        EXPECT_EQ(BN_num_bits_word(w), i + 1);
        // Filling every lower bit must not change the length: for i = 3 both 8 and 15 count as
        // four bits.
        EXPECT_EQ(BN_num_bits_word(w | (w - 1)), i + 1);
    }
    EXPECT_EQ(BN_num_bits_word(0), 0);
    /* The constant-time count scans dmax and agrees with the plain one. */
    for (const char *h : {"0", "1", "FFFF", "10000000000000000000000000000", "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
        Bn a = hex(h);
        // Taken before the flag is set, so this count comes from the plain path.
        int plain = BN_num_bits(a.get());
        // Growing to twelve words leaves unused room above the value, and that room must not
        // affect the count.
        ASSERT_NE(corvane::bn_wexpand(a.get(), 12), nullptr);
        BN_set_flags(a.get(), BN_FLG_CONSTTIME);
        EXPECT_EQ(BN_num_bits(a.get()), plain) << h;
    }
}

TEST_F(BnBasic, ComparisonsAndPredicates)
{
    Bn a = dec("-5"), b = dec("3"), c = dec("5");
    EXPECT_LT(BN_cmp(a.get(), b.get()), 0);
    // Signs are ignored here, so -5 counts as larger than 3 although it is smaller in the signed
    // comparison above.
    EXPECT_GT(BN_ucmp(a.get(), b.get()), 0);
    EXPECT_EQ(BN_ucmp(a.get(), c.get()), 0);
    EXPECT_EQ(BN_cmp(nullptr, nullptr), 0);
    // Null has a place in the order: two nulls are equal, and a number compared with null gives
    // -1.
    EXPECT_EQ(BN_cmp(a.get(), nullptr), -1);
    EXPECT_TRUE(BN_abs_is_word(a.get(), 5));
    EXPECT_FALSE(BN_is_word(a.get(), 5));
    EXPECT_TRUE(BN_is_odd(a.get()));
    EXPECT_TRUE(BN_is_one(BN_value_one()));
    BN_set_negative(b.get(), 1);
    EXPECT_TRUE(BN_is_negative(b.get()));
    Bn z = make();
    // Asking for a negative zero has no effect.
    BN_set_negative(z.get(), 1);
    EXPECT_FALSE(BN_is_negative(z.get()));
}

TEST_F(BnBasic, CopySwapAndConstTimeSwap)
{
    Bn a = hex("112233445566778899"), b = hex("-AABB");
    Bn a0(BN_dup(a.get())), b0(BN_dup(b.get()));
    BN_swap(a.get(), b.get());
    EXPECT_EQ(BN_cmp(a.get(), b0.get()), 0);
    EXPECT_EQ(BN_cmp(b.get(), a0.get()), 0);

    const int n = 4;
    // The swap works on n words of both numbers whatever their length, so each needs room for four
    // words beforehand.
    ASSERT_NE(corvane::bn_wexpand(a.get(), n), nullptr);
    ASSERT_NE(corvane::bn_wexpand(b.get(), n), nullptr);
    BN_consttime_swap(0, a.get(), b.get(), n);
    EXPECT_EQ(BN_cmp(a.get(), b0.get()), 0);
    BN_set_flags(a.get(), BN_FLG_CONSTTIME);
    // Only a carries the constant-time flag before this swap. The checks below find it on b alone,
    // so the flag travels with the value.
    BN_consttime_swap(1, a.get(), b.get(), n);
    EXPECT_EQ(BN_cmp(a.get(), a0.get()), 0);
    EXPECT_EQ(BN_cmp(b.get(), b0.get()), 0);
    EXPECT_TRUE(BN_get_flags(b.get(), BN_FLG_CONSTTIME));
    EXPECT_FALSE(BN_get_flags(a.get(), BN_FLG_CONSTTIME));
}

TEST_F(BnBasic, StaticDataRefusesGrowth)
{
    Bn src = hex("1234");
    BIGNUM view;
    std::memset(&view, 0, sizeof(view));
    // The view borrows the words of src and must not outlive it. Its record sits on the stack, so
    // the MALLOCED flag has to stay clear or BN_free would try to release it.
    BN_with_flags(&view, src.get(), BN_FLG_CONSTTIME);
    EXPECT_TRUE(BN_get_flags(&view, BN_FLG_STATIC_DATA));
    EXPECT_TRUE(BN_get_flags(&view, BN_FLG_CONSTTIME));
    EXPECT_FALSE(BN_get_flags(&view, BN_FLG_MALLOCED));
    EXPECT_EQ(BN_cmp(&view, src.get()), 0);
    // Bit 4096 needs more words, and borrowed words cannot be reallocated, so the call fails and
    // src stays as it was.
    EXPECT_FALSE(BN_set_bit(&view, 4096));
    EXPECT_EQ(last_bn_reason(), BN_R_EXPAND_ON_STATIC_BIGNUM_DATA);
    BN_free(&view); /* frees nothing: neither record nor words are owned */
    EXPECT_EQ(to_hex(src.get()), "1234");
}

TEST_F(BnBasic, GrowthLimit)
{
    Bn a = make();
    EXPECT_EQ(corvane::bn_expand2(a.get(), corvane::BN_MAX_WORDS + 1), nullptr);
    EXPECT_EQ(last_bn_reason(), BN_R_BIGNUM_TOO_LONG);
    // The size here is in bits and lies close to the largest int. It must be refused rather than
    // wrap to a small size.
    EXPECT_EQ(corvane::bn_expand(a.get(), 0x7fffffe1), nullptr);
}

TEST_F(BnBasic, SecureNumbersAndClearing)
{
    Bn s(BN_secure_new());
    ASSERT_TRUE(s);
    EXPECT_TRUE(BN_get_flags(s.get(), BN_FLG_SECURE));
    ASSERT_TRUE(BN_set_word(s.get(), 42));
    Bn d(BN_dup(s.get()));
    // A copy of a secure number is itself secure.
    EXPECT_TRUE(BN_get_flags(d.get(), BN_FLG_SECURE));
    BN_clear(d.get());
    EXPECT_TRUE(BN_is_zero(d.get()));
    BN_clear_free(s.release());
}

TEST_F(BnBasic, SecurityBitsOptionsAndParams)
{
    struct Case {
        int L, N, bits;
    } cases[] = {{15360, -1, 256}, {7680, -1, 192}, {3072, -1, 128}, {2048, -1, 112}, {1024, -1, 80},
                 {1023, -1, 0},    {2048, 224, 112}, {2048, 159, 0},  {3072, 200, 100}, {3072, 512, 128}};
    // With -1 the first argument alone decides. Otherwise half the second argument is a cap: 200
    // gives 100, while 512 would give 256 and stays at the 128 of the 3072 row. 159 falls below
    // the smallest level and gives 0.
    for (const auto &c : cases)
        EXPECT_EQ(BN_security_bits(c.L, c.N), c.bits) << c.L << "/" << c.N;
    EXPECT_STREQ(BN_options(), BN_BYTES == 8 ? "bn(128,64)" : "bn(64,32)");
    BN_set_params(40, 3, -1, 7);
    // 40 is above the limit and reads back as 31. An index outside the known ones, such as 9,
    // gives 0.
    EXPECT_EQ(BN_get_params(0), 31);
    EXPECT_EQ(BN_get_params(1), 3);
    EXPECT_EQ(BN_get_params(3), 7);
    EXPECT_EQ(BN_get_params(9), 0);
}

TEST_F(BnBasic, ModularHelpers)
{
    Bn m = dec("101"), a = dec("77"), b = dec("55"), r = make();
    // The quick forms need inputs from 0 up to m - 1, so one correction by m is enough: 77 + 55 -
    // 101 = 31, and 55 - 77 + 101 = 79.
    ASSERT_TRUE(BN_mod_add_quick(r.get(), a.get(), b.get(), m.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 31));
    ASSERT_TRUE(BN_mod_sub_quick(r.get(), b.get(), a.get(), m.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 79));
    ASSERT_TRUE(BN_mod_lshift1_quick(r.get(), a.get(), m.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 53));
    ASSERT_TRUE(BN_mod_lshift_quick(r.get(), a.get(), 10, m.get()));
    EXPECT_TRUE(BN_is_word(r.get(), (77 * 1024) % 101));
    Bn big = dec("1000");
    // 1000 is not below 101. The quick form rejects it instead of reducing it.
    EXPECT_FALSE(BN_mod_lshift_quick(r.get(), big.get(), 1, m.get()));
    EXPECT_EQ(last_bn_reason(), BN_R_INPUT_NOT_REDUCED);
    Bn na = dec("-1000");
    ASSERT_TRUE(BN_mod_lshift(r.get(), na.get(), 3, m.get(), ctx.get()));
    // C++ gives a negative remainder for a negative number, so 101 is added and the sum reduced
    // once more: -8000 leaves -21, which becomes 80.
    EXPECT_TRUE(BN_is_word(r.get(), ((-8000 % 101) + 101) % 101));
    ASSERT_TRUE(BN_mod_lshift1(r.get(), na.get(), m.get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), ((-2000 % 101) + 101) % 101));
    ASSERT_TRUE(BN_mod_add(r.get(), na.get(), a.get(), m.get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), ((-923 % 101) + 101) % 101));
    ASSERT_TRUE(BN_mod_sub(r.get(), a.get(), na.get(), m.get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 1077 % 101));
    ASSERT_TRUE(BN_mod_mul(r.get(), na.get(), a.get(), m.get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), ((-77000 % 101) + 101) % 101));
    ASSERT_TRUE(BN_mod_sqr(r.get(), a.get(), m.get(), ctx.get()));
    EXPECT_TRUE(BN_is_word(r.get(), 77 * 77 % 101));
}

TEST_F(BnBasic, PlainPower)
{
    Bn a = dec("3"), p = dec("100"), r = make();
    ASSERT_TRUE(BN_exp(r.get(), a.get(), p.get(), ctx.get()));
    EXPECT_EQ(to_hex(r.get()), "5A4653CA673768565B41F775D6947D55CF3813D1");
    // The first call with the same exponent succeeded, so the flag alone makes the second one
    // fail.
    BN_set_flags(p.get(), BN_FLG_CONSTTIME);
    EXPECT_FALSE(BN_exp(r.get(), a.get(), p.get(), ctx.get()));
    // The reason is a general library one and not a BN_R value, so it is read directly from the
    // queue.
    unsigned long e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_SHOULD_NOT_HAVE_BEEN_CALLED);
}

TEST_F(BnBasic, ReasonStrings)
{
    // The reason texts have to be registered before they can be looked up.
    ASSERT_EQ(ERR_load_BN_strings(), 1);
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_BN, 0, BN_R_DIV_BY_ZERO)), "div by zero");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_BN, 0, BN_R_TOO_MANY_TEMPORARY_VARIABLES)),
                 "too many temporary variables");
}

TEST_F(BnBasic, GencbCall)
{
    // A missing callback counts as consent to go on.
    EXPECT_EQ(BN_GENCB_call(nullptr, 0, 0), 1);
    BN_GENCB *cb = BN_GENCB_new();
    ASSERT_NE(cb, nullptr);
    // A lambda passed as a plain function pointer cannot capture, so the value has to live in a
    // static.
    static int seen;
    // 2 * 10 + 3 gives 23, and the extra 1 shows that the argument pointer arrived. This callback
    // style returns nothing, so the call reports 1.
    BN_GENCB_set_old(cb, [](int a, int b, void *arg) { seen = a * 10 + b + (arg != nullptr); }, &seen);
    EXPECT_EQ(BN_GENCB_call(cb, 2, 3), 1);
    EXPECT_EQ(seen, 24);
    // The new style passes its own result back, so a callback can stop the work with 0. Setting it
    // also replaces the argument with null.
    BN_GENCB_set(cb, [](int a, int, BN_GENCB *) { return a == 1 ? 0 : 1; }, nullptr);
    EXPECT_EQ(BN_GENCB_call(cb, 1, 0), 0);
    EXPECT_EQ(BN_GENCB_call(cb, 2, 0), 1);
    EXPECT_EQ(BN_GENCB_get_arg(cb), nullptr);
    BN_GENCB_free(cb);
}

}  // namespace
