/* Conversions to and from byte strings (big- and little-endian, MPI) and text. */
#include <climits>
#include <cstdio>
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

// Converts big numbers to and from bytes, hexadecimal, decimal and the MPI format. The byte
// functions share bin2bn and bn2binpad, which take the byte order as an argument, and the MPI
// functions build on the big-endian pair. The text readers let prepare_text validate and count the
// digits and provide the target before they fill it. Where a target is optional, a null one leads
// to a new object that passes to the caller and is freed here on failure.
enum class endian { big, little };

BIGNUM *bin2bn(const unsigned char *s, int len, BIGNUM *ret, endian e) noexcept
{
    if (len < 0 || (len > 0 && s == nullptr)) {
        ERR_raise(ERR_LIB_BN, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    BIGNUM *bn = nullptr;
    if (ret == nullptr)
        ret = bn = BN_new();
    if (ret == nullptr)
        return nullptr;
    /* Skip the most significant zero bytes. */
    const unsigned char *p = s;
    int step = 1;
    // Little-endian input is walked backwards, so the code below meets the most significant byte
    // first in both orders.
    if (e == endian::little) {
        p = s + len - 1;
        step = -1;
    }
    for (; len > 0 && *p == 0; p += step, len--) {
    }
    // Empty and all-zero input both give zero, stored with no words and no sign.
    if (len == 0) {
        ret->top = 0;
        ret->neg = 0;
        return ret;
    }
    // Rounds up to whole words: with 8-byte words, 9 bytes need (9 - 1) / 8 + 1 = 2.
    int n = (len - 1) / BN_BYTES + 1;
    if (bn_wexpand(ret, n) == nullptr) {
        // bn is set only if the object was created here, so a target supplied by the caller is
        // left alone.
        BN_free(bn);
        return nullptr;
    }
    ret->top = n;
    ret->neg = 0;
    /* Most significant byte first, into the words from the top down. */
    for (int i = n - 1; i >= 0; i--) {
        // Only the top word can be partial. For 9 bytes and 8-byte words it takes (9 - 1) % 8 + 1
        // = 1 byte, and the 8 left fill the next word.
        int m = (len - 1) % BN_BYTES + 1; /* bytes in this word */
        BN_ULONG l = 0;
        for (; m > 0; m--, len--, p += step)
            l = (l << 8) | *p;
        ret->d[i] = l;
    }
    bn_correct_top(ret);
    return ret;
}

// Writes exactly tolen bytes, padding with zeros on the most significant side, and returns tolen,
// or -1 if the value does not fit.
int bn2binpad(const BIGNUM *a, unsigned char *to, int tolen, endian e) noexcept
{
    if (tolen < 0)
        return -1;
    // A shallow copy shares the words but has its own top, so the true length is found without
    // changing a.
    BIGNUM temp = *a;
    bn_correct_top(&temp);
    if (tolen < BN_num_bytes(&temp))
        return -1;
    // No words are allocated, so there is nothing for the loop to read.
    if (a->dmax == 0) {
        std::memset(to, 0, static_cast<size_t>(tolen));
        return tolen;
    }
    /* Every word up to dmax is read; bytes at or above top are masked away. */
    const size_t atop = static_cast<size_t>(a->top) * BN_BYTES;
    const size_t lasti = static_cast<size_t>(a->dmax) * BN_BYTES - 1;
    size_t i = 0;
    // The loop count depends on tolen, not on the value, and a mask is used where a test on top
    // would branch.
    for (size_t j = 0; j < static_cast<size_t>(tolen); j++) {
        BN_ULONG l = a->d[i / BN_BYTES];
        unsigned char mask = static_cast<unsigned char>(ct::lt<size_t>(j, atop));
        unsigned char v = static_cast<unsigned char>(l >> (8 * (i % BN_BYTES))) & mask;
        if (e == endian::big)
            to[tolen - 1 - j] = v;
        else
            to[j] = v;
        // Once i has reached the last allocated byte it stops, so padding beyond dmax reads that
        // byte again and masks it to zero.
        i += ct::lt<size_t>(i, lasti) & 1; /* stays on the last byte */
    }
    return tolen;
}

const char hex_digits[] = "0123456789ABCDEF";

int hex_value(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* Counts the digits after an optional '-' and prepares the target; returns
 * the count consumed (sign included), 0 when there are no digits, -1 on error. */
template <class IsDigit>
int prepare_text(BIGNUM **bn, const char *a, int *ndigits, bool *neg, BIGNUM **ret, IsDigit is_digit) noexcept
{
    if (a == nullptr || *a == '\0')
        return 0;
    *neg = false;
    if (*a == '-') {
        *neg = true;
        a++;
    }
    int i = 0;
    // The limit keeps i * 4, the bit count the readers pass to bn_expand, within an int.
    for (; i <= INT_MAX / 4 && is_digit(a[i]); i++) {
    }
    // A longer run of digits is rejected as a whole, not cut.
    if (i == 0 || i > INT_MAX / 4)
        return 0;
    int num = i + (*neg ? 1 : 0);
    *ndigits = i;
    // With no target the caller only wants the number of characters that would be consumed.
    if (bn == nullptr)
        return num;
    if (*bn == nullptr) {
        if ((*ret = BN_new()) == nullptr)
            return -1;
    } else {
        *ret = *bn;
        // A reused target loses its old value and sign here, before any digit is converted.
        BN_zero(*ret);
    }
    return num;
}

}  // namespace

extern "C" {

BIGNUM *BN_bin2bn(const unsigned char *s, int len, BIGNUM *ret)
{
    return bin2bn(s, len, ret, endian::big);
}

BIGNUM *BN_lebin2bn(const unsigned char *s, int len, BIGNUM *ret)
{
    return bin2bn(s, len, ret, endian::little);
}

// Native order is taken to be little-endian, so this equals BN_lebin2bn.
BIGNUM *BN_native2bn(const unsigned char *s, int len, BIGNUM *ret)
{
    return bin2bn(s, len, ret, endian::little);
}

int BN_bn2binpad(const BIGNUM *a, unsigned char *to, int tolen)
{
    return bn2binpad(a, to, tolen, endian::big);
}

// The caller has to provide BN_num_bytes(a) bytes, as no buffer size is passed.
int BN_bn2bin(const BIGNUM *a, unsigned char *to)
{
    return bn2binpad(a, to, BN_num_bytes(a), endian::big);
}

int BN_bn2lebinpad(const BIGNUM *a, unsigned char *to, int tolen)
{
    return bn2binpad(a, to, tolen, endian::little);
}

int BN_bn2nativepad(const BIGNUM *a, unsigned char *to, int tolen)
{
    return bn2binpad(a, to, tolen, endian::little);
}

// The returned string comes from CRVN_malloc and belongs to the caller.
char *BN_bn2hex(const BIGNUM *a)
{
    // Two digits per byte, and three more characters for the sign, the lone "0" of a zero value
    // and the terminator.
    size_t len = static_cast<size_t>(a->top) * BN_BYTES * 2 + 3;
    char *buf = static_cast<char *>(CRVN_malloc(len));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    char *p = buf;
    if (a->neg && a->top > 0)
        *p++ = '-';
    if (a->top == 0)
        *p++ = '0';
    bool started = false;
    for (int i = a->top - 1; i >= 0; i--) {
        for (int j = BN_BITS2 - 8; j >= 0; j -= 8) {
            int v = static_cast<int>((a->d[i] >> j) & 0xff);
            // Leading zero bytes are skipped, but bytes are written whole, so 5 becomes "05" and
            // 0x100 becomes "0100".
            if (started || v != 0) {
                *p++ = hex_digits[v >> 4];
                *p++ = hex_digits[v & 0x0f];
                started = true;
            }
        }
    }
    *p = '\0';
    return buf;
}

char *BN_bn2dec(const BIGNUM *a)
{
    // The largest power of ten that fits a 32-bit word, so a remainder is at most nine digits and
    // can be printed as unsigned.
    constexpr BN_ULONG chunk = 1000000000UL;
    // Estimates the digits as bits * 0.303, a little above log10(2) = 0.30103. For 64 bits: 192 /
    // 10 + 192 / 1000 + 2 = 21, where at most 20 are needed.
    int num = BN_num_bits(a) * 3;
    num = num / 10 + num / 1000 + 1 + 1;
    int tbytes = num + 3;
    int bn_data_num = num / 9 + 1;
    char *buf = static_cast<char *>(CRVN_malloc(static_cast<size_t>(tbytes)));
    auto *bn_data = static_cast<BN_ULONG *>(CRVN_malloc(static_cast<size_t>(bn_data_num) * sizeof(BN_ULONG)));
    BIGNUM *t = nullptr;
    char *p = buf;
    if (buf == nullptr || bn_data == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        goto err;
    }
    // The division below consumes its operand, so it works on a copy.
    if ((t = BN_dup(a)) == nullptr)
        goto err;
    if (BN_is_zero(t)) {
        *p++ = '0';
        *p = '\0';
    } else {
        if (BN_is_negative(t))
            *p++ = '-';
        BN_ULONG *lp = bn_data;
        while (!BN_is_zero(t)) {
            // Guards bn_data against more chunks than the estimate allowed for.
            if (lp - bn_data >= bn_data_num)
                goto err;
            *lp = BN_div_word(t, chunk);
            if (*lp == BN_MASK2)
                goto err;
            lp++;
        }
        // Chunks were stored lowest first, so printing runs backwards. 1234567890123 is held as
        // 567890123, 1234 and printed as "1234" and then "567890123".
        lp--;
        /* The top chunk without padding, the others as nine digits. */
        char *end = buf + tbytes;
        int n = std::snprintf(p, static_cast<size_t>(end - p), "%u", static_cast<unsigned>(*lp));
        p += n;
        while (lp != bn_data) {
            lp--;
            n = std::snprintf(p, static_cast<size_t>(end - p), "%09u", static_cast<unsigned>(*lp));
            p += n;
        }
    }
    CRVN_free(bn_data);
    BN_free(t);
    return buf;
err:
    CRVN_free(buf);
    CRVN_free(bn_data);
    BN_free(t);
    return nullptr;
}

// Returns the number of characters consumed, sign included, or 0 on failure. Reading stops at the
// first character that is not a digit, so trailing text is no error.
int BN_hex2bn(BIGNUM **bn, const char *a)
{
    int i = 0;
    bool neg = false;
    BIGNUM *ret = nullptr;
    int num = prepare_text(bn, a, &i, &neg, &ret, [](char c) { return hex_value(c) >= 0; });
    if (num <= 0 || bn == nullptr)
        return num < 0 ? 0 : num;
    const char *digits = a + (neg ? 1 : 0);
    if (bn_expand(ret, i * 4) == nullptr)
        goto err;
    {
        /* BN_BYTES*2 digits per word, from the right. */
        int j = i, m, h = 0;
        while (j > 0) {
            // The last group, at the front of the text, may be short. With 16 digits per word, 17
            // digits give one word from the last 16 and another from the first digit alone.
            m = (BN_BYTES * 2 <= j) ? BN_BYTES * 2 : j;
            BN_ULONG l = 0;
            for (;;) {
                // j - m moves right as m counts down, so each group is read from its most
                // significant digit.
                int k = hex_value(digits[j - m]);
                l = (l << 4) | static_cast<BN_ULONG>(k);
                if (--m <= 0) {
                    ret->d[h++] = l;
                    break;
                }
            }
            j -= BN_BYTES * 2;
        }
        ret->top = h;
        bn_correct_top(ret);
    }
    *bn = ret;
    // "-0" becomes plain zero, as the sign is set only on a nonzero value.
    if (ret->top != 0)
        ret->neg = neg ? 1 : 0;
    return num;
err:
    // *bn is assigned only on success, so if it is still null, ret was created here and must be
    // freed.
    if (*bn == nullptr)
        BN_free(ret);
    return 0;
}

int BN_dec2bn(BIGNUM **bn, const char *a)
{
    int i = 0;
    bool neg = false;
    BIGNUM *ret = nullptr;
    int num = prepare_text(bn, a, &i, &neg, &ret, [](char c) { return c >= '0' && c <= '9'; });
    if (num <= 0 || bn == nullptr)
        return num < 0 ? 0 : num;
    const char *digits = a + (neg ? 1 : 0);
    if (bn_expand(ret, i * 4) == nullptr)
        goto err;
    {
        /* Nine digits at a time: the first group takes the remainder. */
        int j = 9 - i % 9;
        if (j == 9)
            j = 0;
        BN_ULONG l = 0;
        for (int k = 0; k < i; k++) {
            l = l * 10 + static_cast<BN_ULONG>(digits[k] - '0');
            if (++j == 9) {
                // Shifts the earlier groups up by nine decimal places before adding the new one.
                if (!BN_mul_word(ret, 1000000000UL) || !BN_add_word(ret, l))
                    goto err;
                l = 0;
                j = 0;
            }
        }
    }
    bn_correct_top(ret);
    *bn = ret;
    if (ret->top != 0)
        ret->neg = neg ? 1 : 0;
    return num;
err:
    if (*bn == nullptr)
        BN_free(ret);
    return 0;
}

// Accepts decimal, or hexadecimal after "0x", with an optional leading '-'. Returns 1 or 0, not a
// character count.
int BN_asc2bn(BIGNUM **bn, const char *a)
{
    if (a == nullptr)
        return 0;
    const char *p = a;
    if (*p == '-')
        p++;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (!BN_hex2bn(bn, p + 2))
            return 0;
    } else if (!BN_dec2bn(bn, p)) {
        return 0;
    }
    /* The sign was not part of what the readers saw. */
    if (*a == '-' && bn != nullptr && !BN_is_zero(*bn))
        (*bn)->neg = 1;
    return 1;
}

// Writes a four-byte big-endian length and then the magnitude, whose top bit serves as the sign.
// With d null it returns only the size needed.
int BN_bn2mpi(const BIGNUM *a, unsigned char *d)
{
    int bits = BN_num_bits(a);
    int num = (bits + 7) / 8;
    // When the magnitude fills its top byte, a zero byte is put in front to keep the sign bit
    // free: 0x80 is written as 00 00 00 02 00 80, and -0x80 as 00 00 00 02 80 80.
    int ext = bits > 0 ? ((bits & 0x07) == 0) : 0;
    int l = num + ext;
    if (d == nullptr)
        return l + 4;
    d[0] = static_cast<unsigned char>(l >> 24);
    d[1] = static_cast<unsigned char>(l >> 16);
    d[2] = static_cast<unsigned char>(l >> 8);
    d[3] = static_cast<unsigned char>(l);
    if (ext)
        d[4] = 0;
    num = BN_bn2bin(a, &d[4 + ext]);
    if (a->neg && l > 0)
        d[4] |= 0x80;
    return num + 4 + ext;
}

BIGNUM *BN_mpi2bn(const unsigned char *d, int n, BIGNUM *ain)
{
    // A set top bit in the length would not fit a positive 32-bit value, so it is refused before
    // the bytes are combined.
    if (n < 4 || (d[0] & 0x80) != 0) {
        ERR_raise(ERR_LIB_BN, BN_R_INVALID_LENGTH);
        return nullptr;
    }
    long len = (static_cast<long>(d[0]) << 24) | (static_cast<long>(d[1]) << 16) | (static_cast<long>(d[2]) << 8) |
               static_cast<long>(d[3]);
    // The input must be exactly as long as its header says; trailing bytes are an error too.
    if (len + 4 != n) {
        ERR_raise(ERR_LIB_BN, BN_R_ENCODING_ERROR);
        return nullptr;
    }
    BIGNUM *a = ain != nullptr ? ain : BN_new();
    if (a == nullptr)
        return nullptr;
    if (len == 0) {
        a->neg = 0;
        a->top = 0;
        return a;
    }
    d += 4;
    bool neg = (*d & 0x80) != 0;
    if (BN_bin2bn(d, static_cast<int>(len), a) == nullptr) {
        if (ain == nullptr)
            BN_free(a);
        return nullptr;
    }
    // The sign bit was read as part of the magnitude and, being the top bit of the first byte, is
    // its highest set bit. The body 81 is read as 0x81, cleared to 1 and returned as -1.
    if (neg)
        BN_clear_bit(a, BN_num_bits(a) - 1);
    // A body of just 80 leaves zero after clearing, which must not be marked negative.
    a->neg = (neg && !BN_is_zero(a)) ? 1 : 0;
    return a;
}

}  // extern "C"
