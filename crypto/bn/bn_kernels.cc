/* Portable word-array kernels and the choice of the processor-specific ones.
 * None of them branches on the values of the words. */
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

// The double-width sum cannot overflow. With B = 2^BN_BITS2 its largest value is (B-1)^2 + 2(B-1)
// = B^2 - 1, so the old r and the incoming carry both fit beside the product. The high half leaves
// through c for the next word.
inline void mul_add(BN_ULONG &r, BN_ULONG a, BN_ULONG w, BN_ULONG &c) noexcept
{
    BN_ULLONG t = static_cast<BN_ULLONG>(w) * a + r + c;
    r = static_cast<BN_ULONG>(t);
    c = static_cast<BN_ULONG>(t >> BN_BITS2);
}

inline void mul(BN_ULONG &r, BN_ULONG a, BN_ULONG w, BN_ULONG &c) noexcept
{
    BN_ULLONG t = static_cast<BN_ULLONG>(w) * a + c;
    r = static_cast<BN_ULONG>(t);
    c = static_cast<BN_ULONG>(t >> BN_BITS2);
}

/* (c2,c1,c0) += a*b */
inline void mul_add_c(BN_ULONG a, BN_ULONG b, BN_ULONG &c0, BN_ULONG &c1, BN_ULONG &c2) noexcept
{
    BN_ULLONG t = static_cast<BN_ULLONG>(a) * b;
    BN_ULONG lo = static_cast<BN_ULONG>(t);
    BN_ULONG hi = static_cast<BN_ULONG>(t >> BN_BITS2);
    c0 += lo;
    // The high word of a product is at most B-2, so taking in this carry cannot wrap it.
    hi += (c0 < lo);
    c1 += hi;
    c2 += (c1 < hi);
}

/* (c2,c1,c0) += 2*a*b */
inline void mul_add_c2(BN_ULONG a, BN_ULONG b, BN_ULONG &c0, BN_ULONG &c1, BN_ULONG &c2) noexcept
{
    BN_ULLONG t = static_cast<BN_ULLONG>(a) * b;
    BN_ULONG lo = static_cast<BN_ULONG>(t);
    BN_ULONG hi = static_cast<BN_ULONG>(t >> BN_BITS2);
    // A doubled product needs one bit more than two words, so the top bit of hi must reach c2
    // before the shift drops it.
    c2 += hi >> (BN_BITS2 - 1);
    hi = (hi << 1) | (lo >> (BN_BITS2 - 1));
    lo <<= 1;
    c0 += lo;
    hi += (c0 < lo);
    c1 += hi;
    c2 += (c1 < hi);
}

// Works column by column, storing one finished word at a time. Low words of r are written while
// later columns still read a and b, so r must not overlap either input and needs 2*N words.
template <int N>
inline void comba_mul(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b) noexcept
{
    BN_ULONG c0 = 0, c1 = 0, c2 = 0;
    for (int k = 0; k < 2 * N - 1; k++) {
        // These bounds keep both i and k - i inside 0..N-1. For N = 4 and k = 5 they give i =
        // 2..3, that is a[2]*b[3] and a[3]*b[2].
        int lo = k < N ? 0 : k - N + 1;
        int hi = k < N ? k : N - 1;
        for (int i = lo; i <= hi; i++)
            mul_add_c(a[i], b[k - i], c0, c1, c2);
        r[k] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    r[2 * N - 1] = c0;
}

template <int N>
inline void comba_sqr(BN_ULONG *r, const BN_ULONG *a) noexcept
{
    BN_ULONG c0 = 0, c1 = 0, c2 = 0;
    for (int k = 0; k < 2 * N - 1; k++) {
        int lo = k < N ? 0 : k - N + 1;
        int hi = k < N ? k : N - 1;
        // Each pair i < k - i stands for two equal products and is added doubled. For N = 4 and k
        // = 4 that is a[1]*a[3]; the unpaired a[2]^2 is added once below, which happens in even
        // columns only.
        for (int i = lo; i < k - i && i <= hi; i++)
            mul_add_c2(a[i], a[k - i], c0, c1, c2);
        if ((k & 1) == 0)
            mul_add_c(a[k / 2], a[k / 2], c0, c1, c2);
        r[k] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    r[2 * N - 1] = c0;
}

BN_ULONG mul_add_words_portable(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept
{
    BN_ULONG c = 0;
    while (num >= 4) {
        mul_add(rp[0], ap[0], w, c);
        mul_add(rp[1], ap[1], w, c);
        mul_add(rp[2], ap[2], w, c);
        mul_add(rp[3], ap[3], w, c);
        ap += 4;
        rp += 4;
        num -= 4;
    }
    while (num-- > 0) {
        mul_add(*rp, *ap, w, c);
        ap++;
        rp++;
    }
    return c;
}

}  // namespace

bool bn_use_adx() noexcept
{
#if BN_BYTES == 8 && (defined(__x86_64__) || defined(_M_X64))
    /* Word 2 is leaf 7 EBX: BMI2 is bit 8, ADX bit 19. */
    constexpr unsigned need = (1u << 8) | (1u << 19);
    return (ia32cap[2] & need) == need;
#else
    return false;
#endif
}

BN_ULONG bn_mul_add_words(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept
{
    // An empty or negative length stops here, so the processor-specific kernel is entered only
    // with num > 0.
    if (num <= 0)
        return 0;
#if BN_BYTES == 8 && (defined(__x86_64__) || defined(_M_X64))
    if (bn_use_adx())
        return bn_mul_add_words_adx(rp, ap, num, w);
#endif
    return mul_add_words_portable(rp, ap, num, w);
}

// Overwrites rp instead of adding to it. The returned carry is the product's word number num,
// which the caller has to store or add on. Each ap word is read before its rp word is written, so
// rp may equal ap.
BN_ULONG bn_mul_words(BN_ULONG *rp, const BN_ULONG *ap, int num, BN_ULONG w) noexcept
{
    BN_ULONG c = 0;
    if (num <= 0)
        return 0;
    while (num >= 4) {
        mul(rp[0], ap[0], w, c);
        mul(rp[1], ap[1], w, c);
        mul(rp[2], ap[2], w, c);
        mul(rp[3], ap[3], w, c);
        ap += 4;
        rp += 4;
        num -= 4;
    }
    while (num-- > 0) {
        mul(*rp, *ap, w, c);
        ap++;
        rp++;
    }
    return c;
}

// Produces the diagonal squares only, a[i]^2 at words 2i and 2i+1; the cross products are not
// included. r needs 2n words and must not be a, since r[1] is written before a[1] is read.
void bn_sqr_words(BN_ULONG *r, const BN_ULONG *a, int n) noexcept
{
    for (int i = 0; i < n; i++) {
        BN_ULLONG t = static_cast<BN_ULLONG>(a[i]) * a[i];
        r[2 * i] = static_cast<BN_ULONG>(t);
        r[2 * i + 1] = static_cast<BN_ULONG>(t >> BN_BITS2);
    }
}

BN_ULONG bn_div_words(BN_ULONG h, BN_ULONG l, BN_ULONG d) noexcept
{
    /* Callers guarantee h < d, so the quotient fits in a word. */
    if (d == 0)
        return BN_MASK2;
#if defined(__GNUC__) && defined(__x86_64__) && BN_BYTES == 8
    BN_ULONG q, r;
    // The instruction divides the pair h:l by d and raises a divide error when the quotient does
    // not fit in a word, so h < d is a hard requirement here.
    __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(l), "d"(h), "rm"(d) : "cc");
    return q;
#elif defined(__GNUC__) && defined(__i386__) && BN_BYTES == 4
    BN_ULONG q, r;
    __asm__("divl %4" : "=a"(q), "=d"(r) : "a"(l), "d"(h), "rm"(d) : "cc");
    return q;
#else
    BN_ULLONG n = (static_cast<BN_ULLONG>(h) << BN_BITS2) | l;
    return static_cast<BN_ULONG>(n / d);
#endif
}

BN_ULONG bn_add_words(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b, int n) noexcept
{
    BN_ULONG c = 0;
    for (int i = 0; i < n; i++) {
        BN_ULONG t = a[i] + c;
        // At most one of the two carry tests can fire: if a[i] + c wraps, t is 0 and adding b[i]
        // cannot wrap again. So c stays 0 or 1.
        c = (t < c);
        BN_ULONG l = t + b[i];
        c += (l < t);
        r[i] = l;
    }
    return c;
}

BN_ULONG bn_sub_words(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b, int n) noexcept
{
    BN_ULONG c = 0;
    for (int i = 0; i < n; i++) {
        // Both words are loaded before r[i] is stored, so r may be a or b.
        BN_ULONG t1 = a[i], t2 = b[i];
        r[i] = t1 - t2 - c;
        /* Borrow when t1 < t2, or t1 == t2 with an incoming borrow; by masks. */
        c = (ct::lt<BN_ULONG>(t1, t2) | (ct::eq<BN_ULONG>(t1, t2) & (BN_ULONG(0) - c))) & 1;
    }
    return c;
}

void bn_mul_comba_big(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b) noexcept
{
    comba_mul<BN_COMBA_BIG>(r, a, b);
}

void bn_mul_comba_small(BN_ULONG *r, const BN_ULONG *a, const BN_ULONG *b) noexcept
{
    comba_mul<BN_COMBA_SMALL>(r, a, b);
}

void bn_sqr_comba_big(BN_ULONG *r, const BN_ULONG *a) noexcept
{
    comba_sqr<BN_COMBA_BIG>(r, a);
}

void bn_sqr_comba_small(BN_ULONG *r, const BN_ULONG *a) noexcept
{
    comba_sqr<BN_COMBA_SMALL>(r, a);
}

int bn_cmp_words(const BN_ULONG *a, const BN_ULONG *b, int n) noexcept
{
    for (int i = n - 1; i >= 0; i--) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : -1;
    }
    return 0;
}

void bn_from_mont_words(BN_ULONG *r, BN_ULONG *t, const BN_ULONG *np, BN_ULONG n0, int num) noexcept
{
    BN_ULONG carry = 0;
    for (int i = 0; i < num; i++) {
        // m is picked to make the low word of t[i] + m*np[0] zero, which needs n0 = -1/np[0]
        // modulo the word size. With 4-bit words, np[0] = 7 and n0 = 9: t[i] = 5 gives m = 45 mod
        // 16 = 13, and 5 + 13*7 = 96 = 6*16.
        BN_ULONG m = t[i] * n0;
        BN_ULONG c = bn_mul_add_words(t + i, np, num, m);
        BN_ULONG v = t[i + num] + c;
        BN_ULONG c1 = (v < c);
        // The carry left by the previous round has exactly the weight of this word, so it is added
        // here.
        v += carry;
        c1 += (v < carry);
        t[i + num] = v;
        carry = c1;
    }
    /* t[num..2num) + carry*R < 2N: subtract N and keep the difference unless it borrowed. */
    BN_ULONG borrow = bn_sub_words(r, t + num, np, num);
    // Borrow 1 with carry 0 keeps t. Borrow 1 with carry 1 cancel out, and 0 with 0 means t >= N;
    // in both cases the difference in r is the result.
    BN_ULONG keep_t = BN_ULONG(0) - ((borrow - carry) & 1); /* borrow without carry: t < N */
    ct::cond_copy<BN_ULONG>(keep_t, r, t + num, static_cast<size_t>(num));
}

int bn_mul_mont(BN_ULONG *rp, const BN_ULONG *ap, const BN_ULONG *bp, const BN_ULONG *np, const BN_ULONG *n0,
                int num) noexcept
{
    constexpr int max_words = 16384 / BN_BITS2;
    // A return of 0 leaves rp untouched and tells the caller to multiply another way. The upper
    // limit also bounds the stack buffer: 256 words of 64 bits give a t of 514 words.
    if (num < BN_MONT_KERNEL_MIN || num > max_words)
        return 0;
    BN_ULONG t[2 * max_words + 2];
    if (ap == bp)
        bn_sqr_normal(t, ap, num);
    else
        bn_mul_normal(t, ap, num, bp, num);
    // The whole product is already in t, so rp may be the same array as ap or bp.
    bn_from_mont_words(rp, t, np, n0[0], num);
    CRYPTO_cleanse(t, sizeof(BN_ULONG) * 2 * static_cast<size_t>(num));
    return 1;
}

}  // namespace corvane
