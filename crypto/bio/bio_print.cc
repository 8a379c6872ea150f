/*
 * The library's own printf-style formatter.  It never hands a format to the
 * C library.  Floating-point values are converted exactly (a binary value
 * has a finite decimal expansion) and rounded to nearest, ties to even, so
 * the text does not depend on the platform's run time.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace {

// BIO_vprintf formats into a stack buffer of this size, and the text moves to the heap only when
// it grows longer.
constexpr size_t local_size = 2048;
constexpr size_t grow_step = 1024;
// Staying below INT_MAX lets BIO_vprintf cast the finished length to int without overflow.
constexpr size_t size_limit = static_cast<size_t>(INT_MAX) - grow_step;

/* Where formatted text goes: a caller's fixed buffer (which keeps room for
 * the terminator and stops at the first character that does not fit) or a
 * buffer that moves to the heap when it fills. */
class sink {
public:
    // The sink borrows buf and never frees it; only a buffer allocated by reserve is owned.
    // Copying is disabled because two sinks would then free the same heap block.
    sink(char *buf, size_t cap, bool growable) : buf_(buf), cap_(cap), growable_(growable) {}
    sink(const sink &) = delete;
    sink &operator=(const sink &) = delete;
    ~sink()
    {
        // cap_ is the allocated size of the heap block, so the clearing covers the whole block and
        // not just the text in use.
        if (on_heap_)
            CRVN_clear_free(buf_, cap_);
    }

    void put(const char *s, size_t n)
    {
        // After a failure or a truncation later pieces are dropped, even ones short enough to fit,
        // so the output is always a prefix of the full text and never has a gap.
        if (n == 0 || stopped())
            return;
        // One byte is held back for the terminator. With cap_ 8 and len_ 5 the room is 2, so a
        // piece of 4 characters is cut to 2 and truncated_ is set.
        if (!growable_) {
            /* Keep what fits so that the caller sees a terminated prefix. */
            size_t room = cap_ > len_ + 1 ? cap_ - len_ - 1 : 0;
            if (n > room) {
                n = room;
                truncated_ = true;
            }
        } else if (!reserve(n)) {
            return;
        }
        if (n > 0)
            memcpy(buf_ + len_, s, n);
        len_ += n;
    }
    void put(char c) { put(&c, 1); }
    void fill(char c, size_t n)
    {
        // Long runs go out in chunks of 64, so a large width or precision needs no buffer of its
        // own. The stopped() test ends the loop early once a fixed buffer is full, instead of
        // counting down a run that could be near INT_MAX.
        while (n > 0 && !stopped()) {
            char chunk[64];
            size_t k = n < sizeof(chunk) ? n : sizeof(chunk);
            memset(chunk, c, k);
            put(chunk, k);
            n -= k;
        }
    }

    bool stopped() const { return failed_ || truncated_; }
    bool failed() const { return failed_; }
    bool truncated() const { return truncated_; }
    const char *data() const { return buf_; }
    size_t length() const { return len_; }
    void terminate()
    {
        // put leaves a byte free in a fixed buffer, so the terminator normally lands at len_; the
        // other arm keeps the index inside the buffer when len_ equals cap_.
        if (cap_ > 0)
            buf_[len_ < cap_ ? len_ : cap_ - 1] = '\0';
    }

private:
    bool reserve(size_t n)
    {
        // Written as a subtraction because len_ never exceeds cap_, while len_ + n could wrap for
        // a huge n. The limit test below uses the same form.
        if (cap_ - len_ >= n)
            return true;
        if (n > size_limit - len_) {
            failed_ = true;
            return false;
        }
        size_t need = len_ + n;
        size_t ncap = cap_;
        // Growth is by about half, rounded up to a multiple of grow_step, and by at least one
        // step. From 2048 the next sizes are 3072 and then 5120, since half of 3072 is 1536 and
        // rounds up to 2048.
        while (ncap < need)
            ncap += ncap / 2 > grow_step ? (ncap / 2 + grow_step - 1) / grow_step * grow_step : grow_step;
        // need is already known to be within size_limit, so cutting the capacity back still leaves
        // room for it.
        if (ncap > size_limit)
            ncap = size_limit;
        char *nb = static_cast<char *>(CRVN_malloc(ncap));
        if (nb == nullptr) {
            failed_ = true;
            return false;
        }
        // The text is copied before the old block is released. On the first move the old block is
        // the caller's buffer, which on_heap_ keeps from being freed.
        memcpy(nb, buf_, len_);
        if (on_heap_)
            CRVN_clear_free(buf_, cap_);
        buf_ = nb;
        cap_ = ncap;
        on_heap_ = true;
        return true;
    }

    char *buf_;
    size_t cap_;
    size_t len_ = 0;
    bool growable_;
    bool on_heap_ = false;
    bool failed_ = false;
    bool truncated_ = false;
};

enum class len_mod { none, hh, h, l, ll, L, j, z, t };

// One parsed conversion. has_prec is separate from prec because an explicit precision of 0 differs
// from none: "%.0f" prints no fraction, while "%f" uses 6 digits.
struct spec {
    bool minus = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    bool has_prec = false;
    int prec = 0;
    len_mod len = len_mod::none;
};

/* A piece of a converted value: text, or a run of one repeated character. */
struct piece {
    const char *p = nullptr;
    size_t n = 0;
    char fill = 0;
};

/* Writes sign/prefix, then the body pieces, padded to the width.  Zero
 * padding goes between the prefix and the body. */
void emit(sink &out, const spec &sp, const char *prefix, size_t prefix_len, const piece *body, int nbody,
          bool zero_pad)
{
    // The total is needed before anything is written, because right-aligned output starts with its
    // padding. With width 8, prefix "-" and body "42" the total is 3, so five spaces or five zeros
    // are added.
    size_t total = prefix_len;
    for (int i = 0; i < nbody; i++)
        total += body[i].n;
    size_t width = static_cast<size_t>(sp.width);
    size_t pad = width > total ? width - total : 0;
    if (!sp.minus && !zero_pad)
        out.fill(' ', pad);
    out.put(prefix, prefix_len);
    if (!sp.minus && zero_pad)
        out.fill('0', pad);
    for (int i = 0; i < nbody; i++) {
        if (body[i].p != nullptr)
            out.put(body[i].p, body[i].n);
        else
            out.fill(body[i].fill, body[i].n);
    }
    if (sp.minus)
        out.fill(' ', pad);
}

char sign_char(const spec &sp, bool neg)
{
    // A minus wins over the plus flag, and plus wins over space, as in C. A return of 0 means that
    // no sign is printed.
    if (neg)
        return '-';
    if (sp.plus)
        return '+';
    if (sp.space)
        return ' ';
    return 0;
}

void emit_integer(sink &out, const spec &sp, unsigned long long mag, bool neg, bool is_signed, int base,
                  bool upper, bool force_hex_prefix)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The longest case is a 64-bit value in octal, which takes 22 digits, so 32 are enough. Digits
    // are filled in from the end because division yields the lowest one first.
    char digits[32];
    size_t nd = 0;
    bool zero_value = mag == 0;
    // A zero value with an explicit precision of 0 produces no digits at all, as C requires.
    // Otherwise the do loop gives zero its single "0".
    if (!(zero_value && sp.has_prec && sp.prec == 0)) {
        do {
            digits[sizeof(digits) - 1 - nd++] = set[mag % static_cast<unsigned>(base)];
            mag /= static_cast<unsigned>(base);
        } while (mag != 0);
    }
    size_t zeros = sp.has_prec && static_cast<size_t>(sp.prec) > nd ? static_cast<size_t>(sp.prec) - nd : 0;
    // The alternate form of octal needs a leading zero, but only if there is none yet. "%#o" of 8
    // gives "010"; of 0 it stays "0"; "%#.0o" of 0 has no digits and gets its "0" here.
    if (sp.alt && base == 8 && zeros == 0 && (nd == 0 || digits[sizeof(digits) - nd] != '0'))
        zeros = 1;

    char prefix[3];
    size_t np = 0;
    char sc = is_signed ? sign_char(sp, neg) : 0;
    if (sc != 0)
        prefix[np++] = sc;
    // Zero gets no "0x" under the # flag, but pointers force the prefix, so a pointer with value
    // zero prints as "0x0".
    if (base == 16 && ((sp.alt && !zero_value) || force_hex_prefix)) {
        prefix[np++] = '0';
        prefix[np++] = upper ? 'X' : 'x';
    }
    piece body[2];
    body[0].fill = '0';
    body[0].n = zeros;
    body[1].p = digits + sizeof(digits) - nd;
    body[1].n = nd;
    // An explicit precision turns off the zero flag for integers, and left alignment does too.
    // "%08.3d" of 5 is therefore padded with spaces before "005".
    emit(out, sp, prefix, np, body, 2, sp.zero && !sp.minus && !sp.has_prec);
}

/* ---- exact decimal expansion of a floating-point value ------------------ */

constexpr int frac_bits_max = -(LDBL_MIN_EXP - LDBL_MANT_DIG);
// The smallest positive long double is 2 to the power -frac_bits_max, so no fraction needs more
// binary places than that; the division by 32 turns places into words, with spare words for
// rounding up.
constexpr int frac_words_max = frac_bits_max / 32 + 2;
// set_int_shifted writes three words at its starting word even when the upper ones are zero, so
// the array needs that much room beyond the highest start.
constexpr int int_words_max = LDBL_MAX_EXP / 32 + 3;
// 30103/100000 is just above log10(2), so this turns a count of bits into a count of decimal
// digits that is never too small.
constexpr int int_digits_max = (LDBL_MAX_EXP * 30103 / 100000) + 2;

/* Grows into the heap for the rare long expansions. */
class digit_buffer {
public:
    // p_ starts out pointing into the object itself, so a copied buffer would refer to the other
    // object's storage. Copying is disabled for that reason.
    digit_buffer() = default;
    digit_buffer(const digit_buffer &) = delete;
    digit_buffer &operator=(const digit_buffer &) = delete;
    ~digit_buffer()
    {
        if (p_ != local_)
            CRVN_free(p_);
    }
    // Only len_ bytes are carried over. Bytes written through data() must be recorded with resize
    // before the next reserve or push that grows the buffer, and pointers taken from data() are
    // stale after such growth.
    bool reserve(size_t n)
    {
        if (n <= cap_)
            return true;
        char *np = static_cast<char *>(CRVN_malloc(n));
        if (np == nullptr)
            return false;
        memcpy(np, p_, len_);
        if (p_ != local_)
            CRVN_free(p_);
        p_ = np;
        cap_ = n;
        return true;
    }
    bool push(char c)
    {
        // Doubling keeps the cost of many single pushes low. On failure the old digits stay intact
        // and are still owned here.
        if (len_ == cap_ && !reserve(cap_ * 2))
            return false;
        p_[len_++] = c;
        return true;
    }
    char *data() { return p_; }
    size_t size() const { return len_; }
    // Only the length is set: the caller must have reserved n bytes and must fill in those it
    // exposes.
    void resize(size_t n) { len_ = n; }

private:
    char local_[512];
    char *p_ = local_;
    size_t cap_ = sizeof(local_);
    size_t len_ = 0;
};

/*
 * v = m * 2^e2 with m odd.  The integer part's digits are produced at once;
 * the fraction is kept as a W-word number over 2^(32W) and each multiply by
 * ten carries the next digit out of the top word.
 */
class expansion {
public:
    explicit expansion(long double v)
    {
        // Zero keeps the default counts, which means no integer words and no fraction words. It
        // must leave before the loop that strips trailing zero bits, since that loop would never
        // end for m equal to 0.
        if (v == 0)
            return;
        int e = 0;
        long double f = std::frexp(v, &e);
        // frexp gives f in [0.5, 1), so f times 2^64 fits in 64 bits with the top bit set. For
        // 2.5, f is 0.625 and e is 2; stripping 61 zero bits leaves m = 5 and e2 = -1.
        uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));
        int e2 = e - 64;
        while ((m & 1) == 0) {
            m >>= 1;
            e2++;
        }
        uint64_t ipart = 0, fpart = 0;
        int k = 0;
        if (e2 >= 0) {
            set_int_shifted(m, e2);
        } else {
            k = -e2;
            // The lowest k bits of m are the fraction. For 2.5, k is 1, so ipart is 2 and fpart is
            // 1, meaning one half. From k = 64 on, all of m lies below the point, and a shift by k
            // would be undefined.
            if (k < 64) {
                ipart = m >> k;
                fpart = m & ((uint64_t{1} << k) - 1);
            } else {
                fpart = m;
            }
            set_int_shifted(ipart, 0);
            set_frac(fpart, k);
        }
    }

    /* Integer digits, most significant first, into out; returns the count
     * (0 when the integer part is zero). */
    size_t int_digits(char *out) const
    {
        // The division below destroys its operand, so it runs on a copy and the object stays
        // usable.
        uint32_t w[int_words_max];
        int n = nint_;
        memcpy(w, int_, sizeof(uint32_t) * static_cast<size_t>(n));
        uint32_t chunks[int_digits_max / 9 + 2];
        int nc = 0;
        // Each pass divides the whole number by 10^9 and keeps the remainder as the next nine
        // digits, lowest group first. For 12345678901 the chunks are 345678901 and then 12.
        while (n > 0) {
            uint64_t rem = 0;
            for (int i = n - 1; i >= 0; i--) {
                uint64_t cur = (rem << 32) | w[i];
                w[i] = static_cast<uint32_t>(cur / 1000000000u);
                rem = cur % 1000000000u;
            }
            chunks[nc++] = static_cast<uint32_t>(rem);
            // Words that have become zero are dropped from the top, so later passes get shorter
            // and the outer loop ends once the quotient is zero.
            while (n > 0 && w[n - 1] == 0)
                n--;
        }
        size_t len = 0;
        for (int i = nc - 1; i >= 0; i--) {
            char tmp[9];
            uint32_t c = chunks[i];
            for (int d = 8; d >= 0; d--) {
                tmp[d] = static_cast<char>('0' + c % 10);
                c /= 10;
            }
            int start = 0;
            // Only the leading group loses its zeros; the others must keep all nine digits, or a
            // group such as 000000042 would shrink to "42" and shift everything before it.
            if (i == nc - 1)
                while (start < 8 && tmp[start] == '0')
                    start++;
            memcpy(out + len, tmp + start, static_cast<size_t>(9 - start));
            len += static_cast<size_t>(9 - start);
        }
        return len;
    }

    /* At least the number of integer digits. */
    size_t int_digits_bound() const { return static_cast<size_t>(nint_) * 32 * 30103 / 100000 + 2; }

    bool frac_zero() const { return lo_ >= nfrac_; }
    int next_frac_digit()
    {
        uint64_t carry = 0;
        // The carry out of the top word is the next digit, 0 to 9. One half is stored as the word
        // 0x80000000; times ten it is 0x500000000, so the carry is 5 and the word left is 0.
        for (int i = lo_; i < nfrac_; i++) {
            uint64_t t = static_cast<uint64_t>(frac_[i]) * 10 + carry;
            frac_[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        // A zero word at the low end stays zero under further multiplies, so it is skipped for
        // good. When lo_ reaches nfrac_ the remaining fraction is exactly zero, which is what
        // frac_zero tests.
        while (lo_ < nfrac_ && frac_[lo_] == 0)
            lo_++;
        return static_cast<int>(carry);
    }
    /* The rest of the fraction against one half: -1 below, 0 equal, 1 above. */
    int cmp_half() const
    {
        if (frac_zero())
            return -1;
        // One half is the top bit alone, so the top word decides unless it equals 0x80000000. In
        // that case a nonzero bit in a lower word puts the value above one half.
        uint32_t top = frac_[nfrac_ - 1];
        if (top != 0x80000000u)
            return top > 0x80000000u ? 1 : -1;
        for (int i = lo_; i < nfrac_ - 1; i++)
            if (frac_[i] != 0)
                return 1;
        return 0;
    }

private:
    void set_int_shifted(uint64_t m, int shift)
    {
        memset(int_, 0, sizeof(int_));
        int word = shift / 32, bit = shift % 32;
        // A shifted 64-bit number can spread over three words. The bits pushed out at the top are
        // recovered by a right shift of 64 - bit, which would be undefined for bit 0, hence the
        // test.
        uint32_t parts[3] = {static_cast<uint32_t>(m << bit), static_cast<uint32_t>((m << bit) >> 32),
                             bit != 0 ? static_cast<uint32_t>(m >> (64 - bit)) : 0};
        for (int i = 0; i < 3; i++)
            int_[word + i] = parts[i];
        nint_ = word + 3;
        while (nint_ > 0 && int_[nint_ - 1] == 0)
            nint_--;
    }
    void set_frac(uint64_t fpart, int k)
    {
        nfrac_ = (k + 31) / 32;
        // s moves the fraction up so that its binary point falls on a word boundary. For one half,
        // k is 1, one word is used, and s is 31, which gives 0x80000000.
        int s = nfrac_ * 32 - k;
        memset(frac_, 0, sizeof(uint32_t) * static_cast<size_t>(nfrac_));
        uint64_t lo = fpart << s;
        uint32_t parts[3] = {static_cast<uint32_t>(lo), static_cast<uint32_t>(lo >> 32),
                             s != 0 ? static_cast<uint32_t>(fpart >> (64 - s)) : 0};
        // The significant bits of a small value sit in the lowest words, with zero words above
        // them; those give the leading zero digits. The bound on nfrac_ matters when the fraction
        // has fewer than three words.
        for (int i = 0; i < 3 && i < nfrac_; i++)
            frac_[i] = parts[i];
        lo_ = 0;
        while (lo_ < nfrac_ && frac_[lo_] == 0)
            lo_++;
    }

    uint32_t int_[int_words_max];
    int nint_ = 0;
    uint32_t frac_[frac_words_max];
    int nfrac_ = 0;
    int lo_ = 0;
};

/* Adds one unit in the last place of a digit string; true on a carry out
 * of the first digit (the string is then all zeros). */
bool increment(char *d, size_t n)
{
    // The carry moves left through nines: "129" becomes "130" and stops, while "99" becomes "00"
    // and returns true, leaving the caller to supply the leading 1.
    for (size_t i = n; i > 0; i--) {
        if (d[i - 1] != '9') {
            d[i - 1]++;
            return false;
        }
        d[i - 1] = '0';
    }
    return true;
}

bool round_up(int cmp, char last_digit) { return cmp > 0 || (cmp == 0 && ((last_digit - '0') & 1) != 0); }

/* Fixed notation: the integer digits (at least one) followed by up to prec
 * fraction digits; *int_len receives the integer digit count and *zeros the
 * exact trailing zeros that were not generated. */
bool fixed_digits(long double v, size_t prec, digit_buffer &db, size_t *int_len, size_t *zeros)
{
    expansion x(v);
    if (!db.reserve(x.int_digits_bound() + 2))
        return false;
    // The digits go in one place to the right, leaving the first byte free for a rounding carry. A
    // value below 1 has no integer digits and gets a single "0".
    size_t ni = x.int_digits(db.data() + 1);
    if (ni == 0)
        db.data()[++ni] = '0';
    db.resize(ni + 1);
    db.data()[0] = '0'; /* room for a carry */
    size_t got = 0;
    // The loop stops early once the fraction is used up. For 0.5 with a precision of 1000 only the
    // "5" is stored, and the other 999 places are reported through *zeros.
    while (got < prec && !x.frac_zero()) {
        if (!db.push(static_cast<char>('0' + x.next_frac_digit())))
            return false;
        got++;
    }
    *zeros = prec - got;
    // If digits ran out before prec the value is already exact, so rounding applies only when all
    // prec digits were generated. The return of increment can be ignored because the spare "0" in
    // front absorbs the carry.
    if (got == prec && round_up(x.cmp_half(), db.data()[db.size() - 1]))
        increment(db.data(), db.size());
    // An unused carry place is removed. For 9.96 with precision 1 the buffer goes from "099" to
    // "100", the place is used, and the integer part becomes two digits long.
    if (db.data()[0] == '0') {
        memmove(db.data(), db.data() + 1, db.size() - 1);
        db.resize(db.size() - 1);
        *int_len = ni;
    } else {
        *int_len = ni + 1;
    }
    return true;
}

/* Scientific notation: nsig significant digits (some possibly counted in
 * *zeros) and the decimal exponent of the first. */
bool sci_digits(long double v, size_t nsig, digit_buffer &db, int *exp10, size_t *zeros)
{
    *exp10 = 0;
    *zeros = 0;
    if (v == 0) {
        if (!db.reserve(2))
            return false;
        (void)db.push('0');
        *zeros = nsig - 1;
        return true;
    }
    expansion x(v);
    // Besides the integer digits this leaves room for the first nonzero fraction digit, which is
    // why that later push needs no check.
    if (!db.reserve(x.int_digits_bound() + 2))
        return false;
    size_t ni = x.int_digits(db.data());
    int cmp;
    if (ni >= nsig) {
        /* The cut falls inside the integer digits. */
        *exp10 = static_cast<int>(ni) - 1;
        const char *rest = db.data() + nsig;
        size_t nrest = ni - nsig;
        // With no integer digits cut off, the fraction alone decides the rounding. Otherwise the
        // first dropped digit decides, unless it is a 5.
        if (nrest == 0) {
            cmp = x.cmp_half();
        } else if (rest[0] != '5') {
            cmp = rest[0] > '5' ? 1 : -1;
        } else {
            // A leading 5 is a tie only if everything after it is zero, so a nonzero fraction or a
            // later nonzero digit makes it more than half.
            cmp = x.frac_zero() ? 0 : 1;
            for (size_t i = 1; i < nrest && cmp == 0; i++)
                if (rest[i] != '0')
                    cmp = 1;
        }
        db.resize(nsig);
    } else {
        db.resize(ni);
        if (ni > 0) {
            *exp10 = static_cast<int>(ni) - 1;
        } else {
            int lead = 0;
            int d;
            // v is not zero and has no integer part, so a nonzero digit must come and the loop
            // ends. For 0.05 one zero is skipped, which makes the exponent -2.
            while ((d = x.next_frac_digit()) == 0)
                lead++;
            *exp10 = -(lead + 1);
            (void)db.push(static_cast<char>('0' + d));
        }
        while (db.size() < nsig && !x.frac_zero())
            if (!db.push(static_cast<char>('0' + x.next_frac_digit())))
                return false;
        *zeros = nsig - db.size();
        // Places left in *zeros mean that the digits are exact, so nothing is rounded.
        cmp = *zeros == 0 ? x.cmp_half() : -1;
    }
    // A carry out of the first digit leaves only zeros. Making the first one a 1 and raising the
    // exponent turns 9.99 at two digits into 1.0 times 10^1.
    if (round_up(cmp, db.data()[db.size() - 1]) && increment(db.data(), db.size())) {
        db.data()[0] = '1';
        (*exp10)++;
    }
    return true;
}

size_t exponent_text(char *out, char e, int exp10)
{
    size_t n = 0;
    out[n++] = e;
    out[n++] = exp10 < 0 ? '-' : '+';
    unsigned int a = exp10 < 0 ? static_cast<unsigned int>(-exp10) : static_cast<unsigned int>(exp10);
    char tmp[8];
    size_t nd = 0;
    do {
        tmp[nd++] = static_cast<char>('0' + a % 10);
        a /= 10;
    } while (a != 0);
    // The exponent has at least two digits, as in C, so 5 is written as "e+05". tmp holds the
    // digits in reverse, and the zero added here ends up in front.
    if (nd < 2)
        tmp[nd++] = '0';
    while (nd > 0)
        out[n++] = tmp[--nd];
    return n;
}

/* Drops trailing zeros of the fraction (pieces 2 and 3) and a bare point. */
void strip_fraction(piece *body, bool alt)
{
    if (alt)
        return;
    // The counted zeros go first, since they follow the stored digits. A point with no digits left
    // after it is dropped as well.
    body[3].n = 0;
    while (body[2].n > 0 && body[2].p[body[2].n - 1] == '0')
        body[2].n--;
    if (body[2].n == 0)
        body[1].n = 0;
}

bool emit_float(sink &out, const spec &sp, char conv, long double v)
{
    bool upper = conv == 'E' || conv == 'F' || conv == 'G';
    char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
    // The sign is read with signbit and not by comparing with zero, so negative zero prints as
    // "-0" and a NaN with its sign bit set gets a minus.
    bool neg = std::signbit(v);
    char prefix[1];
    size_t np = 0;
    char sc = sign_char(sp, neg);
    if (sc != 0)
        prefix[np++] = sc;

    // These values have no digits to expand, so they must leave before the conversion. They are
    // padded with spaces even under the zero flag, which would otherwise put zeros in front of
    // "inf".
    if (std::isnan(v) || std::isinf(v)) {
        piece body[1];
        body[0].p = std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        body[0].n = 3;
        emit(out, sp, prefix, np, body, 1, false);
        return true;
    }
    v = std::fabs(v);
    size_t prec = sp.has_prec ? static_cast<size_t>(sp.prec) : 6;
    // The pieces below point into db, so they are filled in only after the digits are complete and
    // the buffer can no longer move.
    digit_buffer db;
    char expo[16];
    piece body[5];
    body[1].p = ".";
    body[3].fill = '0';

    if (lower == 'f') {
        size_t int_len = 0, zeros = 0;
        if (!fixed_digits(v, prec, db, &int_len, &zeros))
            return false;
        body[0].p = db.data();
        body[0].n = int_len;
        body[1].n = prec > 0 || sp.alt ? 1 : 0;
        body[2].p = db.data() + int_len;
        body[2].n = db.size() - int_len;
        body[3].n = zeros;
        emit(out, sp, prefix, np, body, 4, sp.zero && !sp.minus);
        return true;
    }

    // For %e the precision counts digits after the point, so one more is needed for the digit in
    // front. For %g it counts significant digits, and 0 is taken as 1.
    size_t nsig = lower == 'g' ? (prec == 0 ? 1 : prec) : prec + 1;
    int exp10 = 0;
    size_t zeros = 0;
    if (!sci_digits(v, nsig, db, &exp10, &zeros))
        return false;
    // The choice uses the exponent after rounding. 999999.5 under "%g" rounds to "100000" with
    // exponent 6; six significant digits are not more than 6, so it prints as "1e+06".
    bool use_fixed = lower == 'g' && exp10 >= -4 && static_cast<long long>(nsig) > exp10;
    if (!use_fixed) {
        body[0].p = db.data();
        body[0].n = 1;
        body[1].n = nsig > 1 || sp.alt ? 1 : 0;
        body[2].p = db.data() + 1;
        body[2].n = db.size() - 1;
        body[3].n = zeros;
        if (lower == 'g')
            strip_fraction(body, sp.alt);
        body[4].p = expo;
        body[4].n = exponent_text(expo, upper ? 'E' : 'e', exp10);
        emit(out, sp, prefix, np, body, 5, sp.zero && !sp.minus);
        return true;
    }
    /* %g in fixed notation: the same significant digits with the point
     * placed by the exponent. */
    if (exp10 >= 0) {
        // The digits always reach the point: sci_digits stores every integer digit up to nsig, and
        // the test above ensures that nsig is at least il.
        size_t il = static_cast<size_t>(exp10) + 1;
        body[0].p = db.data();
        body[0].n = il;
        body[2].p = db.data() + il;
        body[2].n = db.size() - il;
        body[3].n = zeros;
        body[1].n = 1;
        strip_fraction(body, sp.alt);
        emit(out, sp, prefix, np, body, 4, sp.zero && !sp.minus);
        return true;
    }
    /* 0.000ddd: leading zeros then the digits. */
    if (!db.reserve(db.size() + static_cast<size_t>(-exp10) + 1))
        return false;
    // For 0.00012 the exponent is -4, so three zeros are moved in front of "12" and the fraction
    // becomes "00012". The regions overlap, so memmove is required.
    size_t lead = static_cast<size_t>(-exp10 - 1);
    memmove(db.data() + lead, db.data(), db.size());
    memset(db.data(), '0', lead);
    db.resize(db.size() + lead);
    body[0].p = "0";
    body[0].n = 1;
    body[1].n = 1;
    body[2].p = db.data();
    body[2].n = db.size();
    body[3].n = zeros;
    strip_fraction(body, sp.alt);
    emit(out, sp, prefix, np, body, 4, sp.zero && !sp.minus);
    return true;
}

bool parse_number(const char *&f, int *out)
{
    int v = 0;
    while (*f >= '0' && *f <= '9') {
        int d = *f - '0';
        // The limit is tested before the multiply because signed overflow is undefined. With no
        // digits present the result is 0 and still a success, so "%.f" means precision 0.
        if (v > (INT_MAX - d) / 10)
            return false;
        v = v * 10 + d;
        f++;
    }
    *out = v;
    return true;
}

// The pointer moves past the letters it recognises and stays put otherwise, so an unknown letter
// is then read as the conversion and refused there.
len_mod parse_length(const char *&f)
{
    switch (*f) {
    case 'h':
        f++;
        if (*f == 'h') {
            f++;
            return len_mod::hh;
        }
        return len_mod::h;
    case 'l':
        f++;
        if (*f == 'l') {
            f++;
            return len_mod::ll;
        }
        return len_mod::l;
    case 'q':
        f++;
        return len_mod::ll;
    case 'L':
        f++;
        return len_mod::L;
    case 'j':
        f++;
        return len_mod::j;
    case 'z':
        f++;
        return len_mod::z;
    case 't':
        f++;
        return len_mod::t;
    default:
        return len_mod::none;
    }
}

/* Every va_arg happens here so the argument list is walked in one place.
 * Returns false for a refused or malformed format or a failed allocation. */
bool format(sink &out, const char *fmt, va_list ap)
{
    // Formatting ends as soon as the sink stops, so the rest of the format is neither checked nor
    // printed. Truncation alone still returns true here, and BIO_vsnprintf tests for it
    // separately.
    while (*fmt != '\0' && !out.stopped()) {
        if (*fmt != '%') {
            const char *start = fmt;
            while (*fmt != '\0' && *fmt != '%')
                fmt++;
            out.put(start, static_cast<size_t>(fmt - start));
            continue;
        }
        fmt++;
        spec sp;
        for (;; fmt++) {
            if (*fmt == '-')
                sp.minus = true;
            else if (*fmt == '+')
                sp.plus = true;
            else if (*fmt == ' ')
                sp.space = true;
            else if (*fmt == '#')
                sp.alt = true;
            else if (*fmt == '0')
                sp.zero = true;
            else
                break;
        }
        if (*fmt == '*') {
            fmt++;
            int w = va_arg(ap, int);
            // A negative width argument means left alignment with its absolute value, so -5 with
            // 42 prints "42" and three spaces. INT_MIN has no positive counterpart in an int and
            // is refused.
            if (w < 0) {
                if (w == INT_MIN)
                    return false;
                sp.minus = true;
                w = -w;
            }
            sp.width = w;
        } else if (!parse_number(fmt, &sp.width)) {
            return false;
        }
        if (*fmt == '.') {
            fmt++;
            sp.has_prec = true;
            if (*fmt == '*') {
                fmt++;
                int p = va_arg(ap, int);
                // A negative precision argument counts as no precision given, so the default of
                // the conversion applies.
                if (p < 0)
                    sp.has_prec = false;
                else
                    sp.prec = p;
            } else if (!parse_number(fmt, &sp.prec)) {
                return false;
            }
        }
        sp.len = parse_length(fmt);
        char conv = *fmt;
        if (conv == '\0')
            return false;
        fmt++;
        switch (conv) {
        case 'd':
        case 'i': {
            long long v;
            switch (sp.len) {
            case len_mod::hh:
                // Types narrower than int are promoted when passed as variable arguments, so they
                // are read as int and narrowed afterwards. Reading them as char or short would be
                // undefined.
                v = static_cast<signed char>(va_arg(ap, int));
                break;
            case len_mod::h:
                v = static_cast<short>(va_arg(ap, int));
                break;
            case len_mod::l:
                v = va_arg(ap, long);
                break;
            case len_mod::ll:
            case len_mod::L:
                v = va_arg(ap, long long);
                break;
            case len_mod::j:
                v = static_cast<long long>(va_arg(ap, intmax_t));
                break;
            case len_mod::z:
            case len_mod::t:
                v = static_cast<long long>(va_arg(ap, ptrdiff_t));
                break;
            default:
                v = va_arg(ap, int);
                break;
            }
            // The magnitude is formed in unsigned arithmetic because negating the smallest long
            // long would overflow; 0 minus its unsigned value gives the right result for it too.
            unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                           : static_cast<unsigned long long>(v);
            emit_integer(out, sp, mag, v < 0, true, 10, false, false);
            break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            unsigned long long v;
            switch (sp.len) {
            case len_mod::hh:
                v = static_cast<unsigned char>(va_arg(ap, unsigned int));
                break;
            case len_mod::h:
                v = static_cast<unsigned short>(va_arg(ap, unsigned int));
                break;
            case len_mod::l:
                v = va_arg(ap, unsigned long);
                break;
            case len_mod::ll:
            case len_mod::L:
                v = va_arg(ap, unsigned long long);
                break;
            case len_mod::j:
                v = static_cast<unsigned long long>(va_arg(ap, uintmax_t));
                break;
            case len_mod::z:
                v = va_arg(ap, size_t);
                break;
            case len_mod::t:
                v = static_cast<unsigned long long>(va_arg(ap, ptrdiff_t));
                break;
            default:
                v = va_arg(ap, unsigned int);
                break;
            }
            int base = conv == 'o' ? 8 : conv == 'u' ? 10 : 16;
            emit_integer(out, sp, v, false, false, base, conv == 'X', false);
            break;
        }
        case 'c': {
            if (sp.len != len_mod::none)
                return false;
            char c = static_cast<char>(va_arg(ap, int));
            piece body[1];
            body[0].p = &c;
            body[0].n = 1;
            emit(out, sp, nullptr, 0, body, 1, false);
            break;
        }
        case 's': {
            if (sp.len != len_mod::none)
                return false;
            const char *s = va_arg(ap, const char *);
            if (s == nullptr)
                s = "<NULL>";
            size_t n = 0;
            if (sp.has_prec) {
                // With a precision the string need not be terminated: at most prec bytes are
                // looked at, which strlen would not respect.
                while (n < static_cast<size_t>(sp.prec) && s[n] != '\0')
                    n++;
            } else {
                n = strlen(s);
            }
            piece body[1];
            body[0].p = s;
            body[0].n = n;
            emit(out, sp, nullptr, 0, body, 1, false);
            break;
        }
        case 'p': {
            auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void *));
            spec ps = sp;
            // The sign flags have no meaning for a pointer and are dropped, while the width,
            // alignment and precision are kept.
            ps.plus = ps.space = false;
            emit_integer(out, ps, v, false, false, 16, false, true);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G': {
            // A float argument arrives as a double, so only the L modifier changes the type read.
            // Every value is then converted as long double, which holds a double exactly.
            long double v = sp.len == len_mod::L ? va_arg(ap, long double) : va_arg(ap, double);
            if (!emit_float(out, sp, conv, v))
                return false;
            break;
        }
        case '%':
            out.put('%');
            break;
        default:
            /* %n would let a format write to memory; it is refused like any
             * conversion this formatter does not know. */
            return false;
        }
    }
    return !out.failed();
}

}  // namespace

int BIO_vsnprintf(char *buf, size_t n, const char *format_text, va_list args)
{
    if (buf == nullptr || n == 0 || format_text == nullptr)
        return -1;
    sink out(buf, n, false);
    va_list ap;
    // Formatting walks a copy, so the caller's list stays where it was and the caller remains
    // responsible for ending it.
    va_copy(ap, args);
    bool ok = format(out, format_text, ap);
    va_end(ap);
    // A refused format leaves an empty string, while a truncated one keeps its terminated prefix.
    // Both return -1, so a caller cannot learn the needed size from the result as it could with
    // the C function.
    if (!ok && !out.truncated()) {
        buf[0] = '\0';
        return -1;
    }
    out.terminate();
    if (out.truncated() || out.length() > static_cast<size_t>(INT_MAX))
        return -1;
    return static_cast<int>(out.length());
}

int BIO_snprintf(char *buf, size_t n, const char *format_text, ...)
{
    va_list args;
    va_start(args, format_text);
    int ret = BIO_vsnprintf(buf, n, format_text, args);
    va_end(args);
    return ret;
}

int BIO_vprintf(BIO *bio, const char *format_text, va_list args)
{
    if (format_text == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    char local[local_size];
    sink out(local, sizeof(local), true);
    va_list ap;
    va_copy(ap, args);
    bool ok = format(out, format_text, ap);
    va_end(ap);
    if (!ok) {
        ERR_raise(ERR_LIB_BIO, out.failed() ? ERR_R_MALLOC_FAILURE : BIO_R_UNSUPPORTED_FORMAT);
        return -1;
    }
    // The length is passed explicitly, so the text needs no terminator and a zero byte produced by
    // "%c" is written like any other. The result is that of BIO_write, which can be less than the
    // full length.
    return BIO_write(bio, out.data(), static_cast<int>(out.length()));
}

int BIO_printf(BIO *bio, const char *format_text, ...)
{
    va_list args;
    va_start(args, format_text);
    int ret = BIO_vprintf(bio, format_text, args);
    va_end(args);
    return ret;
}
