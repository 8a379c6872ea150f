/* The formatter against expected texts (C99 printf semantics, values rounded
 * to nearest with ties to even from the exact binary value). */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>
#include <corvane/buffer.h>

#include "testutil/testutil.h"

namespace {

/* Formats without the compiler's format checking, so refused formats can
 * be passed on purpose. */
int vfmt(char *buf, size_t n, const char *f, ...)
{
    va_list ap;
    va_start(ap, f);
    // The return value passes through unchanged: the length of the text without its terminator, or
    // -1 when the text does not fit or the format is refused.
    int r = BIO_vsnprintf(buf, n, f, ap);
    va_end(ap);
    return r;
}

// Builds the text in a 1024-byte stack buffer, so a result may have at most 1023 characters; a
// longer one makes the formatter return -1 and fails the first check. Both checks are non-fatal,
// so the remaining rows of a table still get evaluated.
template <typename... A>
std::string S(const char *f, A... args)
{
    char buf[1024];
    int r = vfmt(buf, sizeof(buf), f, args...);
    EXPECT_GE(r, 0) << f;
    // Ties the returned count to the text actually stored. A negative result turns into a huge
    // size_t here and fails as well.
    EXPECT_EQ(static_cast<size_t>(r), strlen(buf)) << f;
    return buf;
}

// The text in got is produced while the table is being built, so the whole table is formatted
// before check() compares its first row.
struct row {
    std::string got;
    const char *want;
};

void check(const std::vector<row> &rows)
{
    // The row number in a failure message counts from 0 within the table passed in, since the row
    // itself does not keep its format string.
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ(rows[i].got, rows[i].want) << "row " << i;
}

TEST(Formatter, IntegersOfEveryWidthAndFlag)
{
    // Precision on an integer sets the least number of digits and switches the 0 flag off: %08.3d
    // of 7 gives five spaces and then 007. Precision 0 with value 0 prints no digits, except that
    // %#.0o still shows its single 0. The plus flag wins over the space flag, and neither affects
    // unsigned conversions. A negative * width means left alignment, while a negative * precision
    // counts as not given. Short length modifiers cut the promoted int first, so %hhd of 255 is
    // -1.
    check({
        {S("%d", 0), "0"},
        {S("%d", -1), "-1"},
        {S("%d", INT_MIN), "-2147483648"},
        {S("%i", INT_MAX), "2147483647"},
        {S("%5d", 42), "   42"},
        {S("%-5d|", 42), "42   |"},
        {S("%05d", -42), "-0042"},
        {S("%+d", 42), "+42"},
        {S("% d", 42), " 42"},
        {S("%+ d", 42), "+42"},
        {S("%.3d", 7), "007"},
        {S("%8.3d", -7), "    -007"},
        {S("%08.3d", 7), "     007"},
        {S("%.0d", 0), ""},
        {S("%5.0d|", 0), "     |"},
        {S("%x", 255), "ff"},
        {S("%X", 255), "FF"},
        {S("%#x", 255), "0xff"},
        {S("%#X", 255), "0XFF"},
        {S("%#x", 0), "0"},
        {S("%#08x", 255), "0x0000ff"},
        {S("%o", 8), "10"},
        {S("%#o", 8), "010"},
        {S("%#o", 0), "0"},
        {S("%#.0o", 0), "0"},
        {S("%u", 4294967295u), "4294967295"},
        {S("%+u", 5u), "5"},
        {S("%hhd", 255), "-1"},
        {S("%hhu", 256), "0"},
        {S("%hd", 65535), "-1"},
        {S("%hu", 65536), "0"},
        {S("%ld", -123456789L), "-123456789"},
        {S("%lu", 4000000000UL), "4000000000"},
        {S("%lld", LLONG_MIN), "-9223372036854775808"},
        {S("%llu", ULLONG_MAX), "18446744073709551615"},
        {S("%llx", 0x123456789abcdefULL), "123456789abcdef"},
        {S("%qd", -5LL), "-5"},
        {S("%jd", static_cast<intmax_t>(-9)), "-9"},
        {S("%zu", static_cast<size_t>(12345)), "12345"},
        {S("%zx", static_cast<size_t>(0xabc)), "abc"},
        {S("%td", static_cast<ptrdiff_t>(-3)), "-3"},
        {S("%*d", 6, 42), "    42"},
        {S("%-*d|", 6, 42), "42    |"},
        {S("%*d|", -6, 42), "42    |"},
        {S("%.*d", 4, 7), "0007"},
        {S("%.*d", -1, 7), "7"},
        {S("[%3d|%-3d|%03d]", 1, 2, 3), "[  1|2  |003]"},
    });
}

TEST(Formatter, StringsCharactersAndPointers)
{
    // There is no terminator after the third character, so %.3s has to stop at its precision
    // without looking at a fourth byte.
    const char unterminated[3] = {'a', 'b', 'c'};
    // A null string prints as <NULL> instead of being dereferenced, and a null pointer under %p
    // keeps its prefix as 0x0. In "a%%b%5%c" the width before the second percent sign has no
    // effect and no padding appears.
    check({
        {S("%s", "abc"), "abc"},
        {S("%5s", "abc"), "  abc"},
        {S("%-5s|", "abc"), "abc  |"},
        {S("%.2s", "abc"), "ab"},
        {S("%.0s|", "abc"), "|"},
        {S("%.3s", unterminated), "abc"},
        {S("%s", static_cast<const char *>(nullptr)), "<NULL>"},
        {S("%c", 'x'), "x"},
        {S("%3c", 'x'), "  x"},
        {S("%-3c|", 'x'), "x  |"},
        {S("%%"), "%"},
        {S("a%%b%5%c"), "a%b%c"},
        {S("%p", reinterpret_cast<void *>(0x1234)), "0x1234"},
        {S("%p", static_cast<void *>(nullptr)), "0x0"},
        {S("%8p|", reinterpret_cast<void *>(0xff)), "    0xff|"},
        {S("no conversions"), "no conversions"},
        {S(""), ""},
    });
}

TEST(Formatter, FloatingPointRoundsTheExactValue)
{
    // Ties arise only where the binary value is exactly halfway: 0.125 goes to 0.12 and 0.375 to
    // 0.38, both to the even digit. 2.675 is stored slightly below its decimal text, so it gives
    // 2.67 without being a tie. A carry may lengthen the number, as 9.96 does to 10.0. For %g the
    // choice of style follows rounding: 999999.5 becomes 1000000 at six digits, its exponent 6 is
    // no longer below the precision, and the result is 1e+06.
    check({
        {S("%f", 0.0), "0.000000"},
        {S("%f", -0.0), "-0.000000"},
        {S("%.0f", 0.5), "0"},
        {S("%.0f", 1.5), "2"},
        {S("%.0f", 2.5), "2"},
        {S("%.0f", 3.5), "4"},
        {S("%.0f", 9.5), "10"},
        {S("%.1f", 0.25), "0.2"},
        {S("%.1f", 0.35), "0.3"},
        {S("%.2f", 1.005), "1.00"},
        {S("%.2f", 2.675), "2.67"},
        {S("%.2f", 0.125), "0.12"},
        {S("%.2f", 0.375), "0.38"},
        {S("%.1f", 9.95), "9.9"},
        {S("%.1f", 9.96), "10.0"},
        {S("%.3f", -0.0005), "-0.001"},
        {S("%f", 123456789.125), "123456789.125000"},
        {S("%.20f", 0.1), "0.10000000000000000555"},
        {S("%f", 1e20), "100000000000000000000.000000"},
        {S("%.0f", 1e15 + 0.5), "1000000000000000"},
        {S("%5.1f", -0.05), " -0.1"},
        {S("%08.2f", -3.14159), "-0003.14"},
        {S("%+.1f", 2.0), "+2.0"},
        {S("% .1f", 2.0), " 2.0"},
        {S("%#.0f", 3.0), "3."},
        {S("%.0f", 3.0), "3"},
        {S("%-8.2f|", 1.5), "1.50    |"},
        {S("%F", 1.25), "1.250000"},
        {S("%e", 0.0), "0.000000e+00"},
        {S("%e", 1.0), "1.000000e+00"},
        {S("%e", 123456.0), "1.234560e+05"},
        {S("%.2e", 0.000123456), "1.23e-04"},
        {S("%E", 1e-300), "1.000000E-300"},
        {S("%.3e", 9.9996), "1.000e+01"},
        {S("%e", 1e100), "1.000000e+100"},
        {S("%.0e", 12345.0), "1e+04"},
        {S("%#.0e", 12345.0), "1.e+04"},
        {S("%.0e", 2.5), "2e+00"},
        {S("%.0e", 3.5), "4e+00"},
        {S("%.0e", 25.0), "2e+01"},
        {S("%12.3e|", -1234.5), "  -1.234e+03|"},
        {S("%g", 0.0), "0"},
        {S("%g", 100000.0), "100000"},
        {S("%g", 1000000.0), "1e+06"},
        {S("%g", 0.0001), "0.0001"},
        {S("%g", 0.00001), "1e-05"},
        {S("%g", 123.456), "123.456"},
        {S("%g", 1.5), "1.5"},
        {S("%.3g", 3.14159), "3.14"},
        {S("%.10g", 1.0 / 3), "0.3333333333"},
        {S("%.17g", 0.1), "0.10000000000000001"},
        {S("%#g", 1.0), "1.00000"},
        {S("%#.3g", 1.0), "1.00"},
        {S("%#.3g", 100.0), "100."},
        {S("%.1g", 0.95), "0.9"},
        {S("%G", 1e-10), "1E-10"},
        {S("%g", 999999.5), "1e+06"},
        {S("%.2g", 0.000999), "0.001"},
        {S("%g", 123456789.0), "1.23457e+08"},
        {S("%10.3g|", 1234.5), "  1.23e+03|"},
        {S("%g", 5e-324), "4.94066e-324"},
        {S("%.3e", DBL_MAX), "1.798e+308"},
    });
}

TEST(Formatter, ExtremeValuesConvertExactly)
{
    // The largest double has 309 digits before the point. It is an integer, so these digits are
    // its exact value and not padding after the first 17.
    EXPECT_EQ(S("%.0f", DBL_MAX),
              "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
              "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
              "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
              "124858368");
    /* Every digit of the smallest subnormal, far beyond what a double holds. */
    char buf[1200];
    // This value is 2 to the power -1074, whose decimal expansion ends exactly at the 1074th
    // place. With "0." and the terminator the text takes 1077 bytes, more than the buffer in S()
    // holds, hence the local one.
    ASSERT_GT(vfmt(buf, sizeof(buf), "%.1074f", 5e-324), 0);
    EXPECT_EQ(std::string(buf, 2), "0.");
    EXPECT_EQ(strlen(buf), 1076u);
    // The value is about 4.94e-324, so 323 zeros follow the point before the first significant
    // digit; the 2 skips "0.".
    EXPECT_EQ(std::string(buf + 2 + 323, 17), "49406564584124654");
    // Index 1075 is the last digit, 2 + 1074 - 1. A negative power of two always ends in 5 when
    // written out in full, so a cut or padded expansion would show here.
    EXPECT_EQ(buf[1075], '5');
    /* Precision past the exact expansion adds zeros only. */
    EXPECT_EQ(S("%.30f", 0.5), "0.500000000000000000000000000000");
}

TEST(Formatter, LongDouble)
{
    // These rows catch a detour through double. 0.1L would then print as 0.10000000000000000555,
    // and 1e4000L, far above the largest double of about 1.8e308, would become infinity.
    check({
        {S("%Lf", 1.5L), "1.500000"},
        {S("%.20Lf", 0.1L), "0.10000000000000000000"},
        {S("%Le", 1e4000L), "1.000000e+4000"},
        {S("%Lg", -2.5e-4000L), "-2.5e-4000"},
    });
}

TEST(Formatter, InfinityAndNotANumber)
{
    double inf = std::numeric_limits<double>::infinity();
    double nan = std::numeric_limits<double>::quiet_NaN();
    // The 0 flag does not apply to infinity, so %05f pads with spaces, and a precision is ignored,
    // as in %5.1f of a NaN. Sign, width and left alignment still work, and the case of the
    // conversion letter decides the case of the word.
    check({
        {S("%f", inf), "inf"},
        {S("%F", inf), "INF"},
        {S("%e", -inf), "-inf"},
        {S("%+g", inf), "+inf"},
        {S("%05f", inf), "  inf"},
        {S("%-5g|", inf), "inf  |"},
        {S("%5.1f", nan), "  nan"},
        {S("%E", nan), "NAN"},
    });
}

TEST(Formatter, RefusesPercentNAndUnknownConversions)
{
    // The address of n is passed with the refused formats, so a formatter that honoured %n would
    // change this zero.
    int n = 0;
    char buf[64];
    // Besides %n in several lengths, the table holds an unknown letter, the wide forms %ls and
    // %lc, and formats that end before their conversion letter.
    struct refused {
        const char *fmt;
    } table[] = {{"%n"}, {"abc%n"}, {"%hn"}, {"%lln"}, {"%y"}, {"%ls"}, {"%lc"}, {"trailing %"}, {"%5"}};
    for (const auto &t : table) {
        // Ten bytes are the nine letters and the terminator. Refilling before each call shows that
        // the formatter itself empties the buffer, even for "abc%n", where ordinary text comes
        // before the refused conversion.
        memcpy(buf, "untouched", 10);
        EXPECT_EQ(vfmt(buf, sizeof(buf), t.fmt, &n, &n), -1) << t.fmt;
        EXPECT_STREQ(buf, "") << t.fmt;
    }
    EXPECT_EQ(n, 0);

    /* Through a channel: nothing written, an error on the queue. */
    crvn_test::drain_errors();
    BIO *mem = BIO_new(BIO_s_mem());
    ASSERT_NE(mem, nullptr);
    // Calling through a plain function pointer keeps the compiler's format check away from %n, as
    // vfmt() does for the buffer version.
    int (*vp)(BIO *, const char *, ...) = BIO_printf;
    EXPECT_EQ(vp(mem, "x%n", &n), -1);
    // The x before %n must not reach the channel: a refused format writes nothing at all, not the
    // part up to the refusal.
    EXPECT_EQ(BIO_pending(mem), 0);
    auto errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(ERR_GET_LIB(errs.back()), ERR_LIB_BIO);
    EXPECT_EQ(ERR_GET_REASON(errs.back()), BIO_R_UNSUPPORTED_FORMAT);
    BIO_free(mem);
}

TEST(Formatter, SnprintfReportsTruncation)
{
    char buf[8];
    // The size includes the terminator, so six characters need exactly 7 bytes. One byte less
    // gives -1, yet the buffer still holds the first five characters, terminated.
    EXPECT_EQ(BIO_snprintf(buf, 7, "%s", "abcdef"), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(BIO_snprintf(buf, 6, "%s", "abcdef"), -1);
    EXPECT_STREQ(buf, "abcde");
    // The text would be 12-34. A size of 4 leaves room for three characters, and the cut may fall
    // in the middle of the format.
    EXPECT_EQ(BIO_snprintf(buf, 4, "%d-%d", 12, 34), -1);
    EXPECT_STREQ(buf, "12-");
    EXPECT_EQ(BIO_snprintf(buf, 1, "x"), -1);
    EXPECT_STREQ(buf, "");
    // An empty text fits in one byte and succeeds, while with size 0 there is no room even for the
    // terminator and the call reports -1.
    EXPECT_EQ(BIO_snprintf(buf, 1, "%s", ""), 0);
    EXPECT_EQ(BIO_snprintf(buf, 0, "x"), -1);
}

TEST(Formatter, PrintfMovesToTheHeapForLongOutput)
{
    BIO *mem = BIO_new(BIO_s_mem());
    ASSERT_NE(mem, nullptr);
    std::string big(5000, 'q');
    EXPECT_EQ(BIO_printf(mem, "%s", big.c_str()), 5000);
    EXPECT_EQ(BIO_printf(mem, "%3000d", 7), 3000);
    // Each number has "0." and 1500 decimals, 1502 characters; two of them and the bar make 3005.
    EXPECT_EQ(BIO_printf(mem, "%.1500f|%.1500f", 0.5, 0.25), 3005);
    BUF_MEM *bm = nullptr;
    (void)BIO_get_mem_ptr(mem, &bm);
    // 5000 + 3000 + 3005 bytes. The check is fatal because the comparisons below index up to
    // offset 9507.
    ASSERT_EQ(bm->length, 11005u);
    EXPECT_EQ(std::string(bm->data, 5000), big);
    EXPECT_EQ(std::string(bm->data + 5000, 3000), std::string(2999, ' ') + "7");
    EXPECT_EQ(std::string(bm->data + 8000, 4), "0.50");
    // The third call starts at 8000, its first number fills 8000 to 9501, and the bar follows at
    // 9502.
    EXPECT_EQ(bm->data[9502], '|');
    EXPECT_EQ(std::string(bm->data + 9503, 5), "0.250");
    BIO_free(mem);
}

#if !defined(_WIN32)
/* The host's C library rounds exactly as well; random values of every
 * magnitude must give the same texts. */
TEST(Formatter, AgreesWithAnExactRuntimeOnRandomValues)
{
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    const char *formats[] = {"%.0f", "%.3f", "%.17f", "%e", "%.0e", "%.16e", "%g", "%.1g", "%.17g", "%#.5g", "%+08.3e"};
    for (int i = 0; i < 4000; i++) {
        // Random bit patterns spread the values over the whole exponent range, subnormals and both
        // signs included, where a uniform distribution would hardly produce small ones. Patterns
        // for infinity and NaN are skipped.
        uint64_t bits = rng();
        double v;
        memcpy(&v, &bits, sizeof(v));
        if (!std::isfinite(v))
            continue;
        const char *f = formats[i % (sizeof(formats) / sizeof(formats[0]))];
        if (f[2] == 'f' && std::fabs(v) > 1e30)
            v = std::ldexp(v, -std::ilogb(v) + (i % 90));
        // The longest text comes from %.17f of a value near the largest double: a sign, 309
        // digits, the point and 17 decimals, 328 characters.
        char want[2048], got[2048];
        std::snprintf(want, sizeof(want), f, v);
        ASSERT_GE(vfmt(got, sizeof(got), f, v), 0);
        // The bit pattern goes into the message because a rounded decimal might not identify the
        // failing double.
        ASSERT_STREQ(got, want) << f << " of bits " << std::hex << bits;
    }
}
#endif

}  // namespace
