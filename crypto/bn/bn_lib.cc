/* BIGNUM records: creation, growth, copying, flags, bits and comparison. */
#include <cstdio>
#include <cstring>

#include "internal/bn.h"
#include "internal/constant_time.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

const BN_ULONG one_word[1] = {1};
// The static-data flag keeps free_words from releasing this array and alloc_words from replacing
// it. The const_cast is there only because the record's pointer type is non-const; the word must
// not be written.
const BIGNUM const_one = {const_cast<BN_ULONG *>(one_word), 1, 1, 0, BN_FLG_STATIC_DATA};

// Indexed in the order mult, high, low, mont; BN_set_params caps what it stores at 31.
int bn_params[4];

// Releases the words but leaves a->d pointing at them, so the caller must replace the pointer or
// drop the record. The secure flag outranks clear, because such words came from the secure
// allocator and must go back to it.
void free_words(BIGNUM *a, bool clear) noexcept
{
    if (a->d == nullptr || (a->flags & BN_FLG_STATIC_DATA) != 0)
        return;
    size_t len = static_cast<size_t>(a->dmax) * sizeof(BN_ULONG);
    if ((a->flags & BN_FLG_SECURE) != 0)
        CRVN_secure_clear_free(a->d, len);
    else if (clear)
        CRVN_clear_free(a->d, len);
    else
        CRVN_free(a->d);
}

// Returns a new zeroed array holding b's used words and leaves b itself unchanged, so a failure
// costs the caller nothing. Zeroing gives the words above top a defined value, which matters to
// the scans that run up to dmax.
BN_ULONG *alloc_words(const BIGNUM *b, int words) noexcept
{
    if (words > BN_MAX_WORDS) {
        ERR_raise(ERR_LIB_BN, BN_R_BIGNUM_TOO_LONG);
        return nullptr;
    }
    if ((b->flags & BN_FLG_STATIC_DATA) != 0) {
        ERR_raise(ERR_LIB_BN, BN_R_EXPAND_ON_STATIC_BIGNUM_DATA);
        return nullptr;
    }
    size_t len = static_cast<size_t>(words) * sizeof(BN_ULONG);
    auto *a = static_cast<BN_ULONG *>((b->flags & BN_FLG_SECURE) != 0 ? CRVN_secure_zalloc(len) : CRVN_zalloc(len));
    if (a == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    if (b->top > 0)
        std::memcpy(a, b->d, static_cast<size_t>(b->top) * sizeof(BN_ULONG));
    return a;
}

}  // namespace

namespace corvane {

void bn_init(BIGNUM *a) noexcept
{
    std::memset(a, 0, sizeof(*a));
}

BIGNUM *bn_expand2(BIGNUM *b, int words) noexcept
{
    if (words <= b->dmax)
        return b;
    BN_ULONG *a = alloc_words(b, words);
    if (a == nullptr)
        return nullptr;
    // The old words are released only after the new array exists, and are cleared because they may
    // hold a secret value. Any other record sharing them through BN_with_flags is left dangling.
    free_words(b, true);
    b->d = a;
    b->dmax = words;
    return b;
}

BIGNUM *bn_expand(BIGNUM *a, int bits) noexcept
{
    // Keeps the rounding below from overflowing int. With 64-bit words, 64 bits need (64 + 63) /
    // 64 = 1 word and 65 bits need 2.
    if (bits > INT32_MAX - BN_BITS2 + 1 || bits > 0x7fffffe0)
        return nullptr;
    int words = (bits + BN_BITS2 - 1) / BN_BITS2;
    return words <= a->dmax ? a : bn_expand2(a, words);
}

void bn_correct_top(BIGNUM *a) noexcept
{
    int tmp_top = a->top;
    while (tmp_top > 0 && a->d[tmp_top - 1] == 0)
        tmp_top--;
    a->top = tmp_top;
    // Zero is held as top 0 with no sign, so a negative zero cannot remain.
    if (a->top == 0)
        a->neg = 0;
}

void bn_correct_top_consttime(BIGNUM *a) noexcept
{
    /* The count of words up to the highest non-zero one, found by masks. */
    BN_ULONG atop = 0;
    BN_ULONG seen = 0;
    // Visits all dmax words, whatever the value, so the time depends on the capacity alone. Going
    // down from the top, the first non-zero word below the old top sets atop, and seen masks out
    // the rest: words {5, 0, 0} with top 3 give atop = 1.
    for (int j = a->dmax - 1; j >= 0; j--) {
        BN_ULONG in_use = ct::lt<BN_ULONG>(static_cast<BN_ULONG>(j), static_cast<BN_ULONG>(a->top));
        BN_ULONG nz = ~ct::is_zero<BN_ULONG>(a->d[j]) & in_use & ~seen;
        atop |= nz & static_cast<BN_ULONG>(j + 1);
        seen |= nz;
    }
    a->top = static_cast<int>(atop);
    a->neg = static_cast<int>(static_cast<BN_ULONG>(a->neg) & ~ct::is_zero<BN_ULONG>(atop) & 1);
}

int bn_num_bits_consttime(const BIGNUM *a) noexcept
{
    BN_ULONG ret = 0, past_i = 0;
    for (int j = 0; j < a->dmax; j++) {
        // Words below the top one add BN_BITS2 each, and the top one adds its own length. With
        // 64-bit words, top 2 and d[1] = 5, the sum is 64 + 3 = 67. For top 0 the mask matches no
        // word, and the total is masked to zero at the end.
        BN_ULONG mask = ct::eq<BN_ULONG>(static_cast<BN_ULONG>(j), static_cast<BN_ULONG>(a->top - 1));
        past_i |= mask;
        ret += BN_BITS2 & ~past_i;
        ret += static_cast<BN_ULONG>(BN_num_bits_word(a->d[j])) & mask;
    }
    /* A zero record (top 0) has no bits. */
    BN_ULONG zero = ct::is_zero<BN_ULONG>(static_cast<BN_ULONG>(a->top));
    return static_cast<int>(ret & ~zero);
}

// Fills all of out, padding with zero words above the value. Returns 0 without writing when top
// exceeds size, rather than truncating; the sign is not passed on.
int bn_copy_words(BN_ULONG *out, const BIGNUM *in, int size) noexcept
{
    if (in->top > size)
        return 0;
    std::memset(out, 0, sizeof(*out) * static_cast<size_t>(size));
    if (in->d != nullptr && in->top > 0)
        std::memcpy(out, in->d, sizeof(*out) * static_cast<size_t>(in->top));
    return 1;
}

int bn_set_words(BIGNUM *a, const BN_ULONG *words, int num_words) noexcept
{
    if (bn_wexpand(a, num_words) == nullptr)
        return 0;
    std::memcpy(a->d, words, sizeof(BN_ULONG) * static_cast<size_t>(num_words));
    a->top = num_words;
    // Leading zero words in the input are trimmed here. The sign a already had survives unless the
    // value is zero.
    bn_correct_top(a);
    return 1;
}

// Borrows the caller's array without copying, so the array must outlive the record. The old a->d
// is overwritten and not released, so a should own no words at this point.
void bn_set_static_words(BIGNUM *a, const BN_ULONG *words, int size) noexcept
{
    a->d = const_cast<BN_ULONG *>(words);
    a->dmax = a->top = size;
    a->neg = 0;
    a->flags |= BN_FLG_STATIC_DATA;
    bn_correct_top(a);
}

// Reads the words rather than trusting top, so it also recognises a zero that a fixed-length
// routine left with leading zero words.
int bn_is_zero_consttime(const BIGNUM *a) noexcept
{
    BN_ULONG acc = 0;
    for (int i = 0; i < a->top; i++)
        acc |= a->d[i];
    return static_cast<int>(ct::is_zero<BN_ULONG>(acc) & 1);
}

}  // namespace corvane

extern "C" {

BIGNUM *BN_new(void)
{
    auto *ret = static_cast<BIGNUM *>(CRVN_zalloc(sizeof(BIGNUM)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // The zeroed record already represents the value 0 with no words; the array is allocated on
    // first growth. The flag records that the struct itself is on the heap, so BN_free releases it
    // too.
    ret->flags = BN_FLG_MALLOCED;
    return ret;
}

BIGNUM *BN_secure_new(void)
{
    BIGNUM *ret = BN_new();
    // Set before any words exist, so the first allocation already uses the secure heap.
    if (ret != nullptr)
        ret->flags |= BN_FLG_SECURE;
    return ret;
}

void BN_free(BIGNUM *a)
{
    if (a == nullptr)
        return;
    // Ordinary words are released without being wiped; BN_clear_free is the one for secret values.
    free_words(a, false);
    if ((a->flags & BN_FLG_MALLOCED) != 0)
        CRVN_free(a);
}

void BN_clear_free(BIGNUM *a)
{
    if (a == nullptr)
        return;
    if (a->d != nullptr && (a->flags & BN_FLG_STATIC_DATA) == 0)
        CRYPTO_cleanse(a->d, static_cast<size_t>(a->dmax) * sizeof(BN_ULONG));
    free_words(a, true);
    // The flag has to be read before the record is wiped. A record that is not on the heap keeps
    // its fields, including the stale word pointer.
    if ((a->flags & BN_FLG_MALLOCED) != 0) {
        CRYPTO_cleanse(a, sizeof(*a));
        CRVN_free(a);
    }
}

void BN_clear(BIGNUM *a)
{
    if (a == nullptr)
        return;
    // Wipes the full capacity, not just the used words, since longer earlier values may remain
    // above top. The array stays attached for reuse.
    if (a->d != nullptr)
        CRYPTO_cleanse(a->d, sizeof(*a->d) * static_cast<size_t>(a->dmax));
    a->neg = 0;
    a->top = 0;
}

BIGNUM *BN_copy(BIGNUM *a, const BIGNUM *b)
{
    if (a == b)
        return a;
    /* A constant-time source keeps its full (possibly fixed) length. */
    int bn_words = (b->flags & BN_FLG_CONSTTIME) != 0 ? b->dmax : b->top;
    if (bn_wexpand(a, bn_words) == nullptr)
        return nullptr;
    if (b->top > 0)
        std::memcpy(a->d, b->d, sizeof(b->d[0]) * static_cast<size_t>(bn_words));
    a->neg = b->neg;
    a->top = b->top;
    // The flag is only ever added, so a target already marked constant-time stays marked after
    // copying from an ordinary source.
    a->flags |= b->flags & BN_FLG_CONSTTIME;
    return a;
}

BIGNUM *BN_dup(const BIGNUM *a)
{
    if (a == nullptr)
        return nullptr;
    // The copy uses the same kind of heap as the source, so duplicating a secure value does not
    // move it to ordinary memory.
    BIGNUM *t = (a->flags & BN_FLG_SECURE) != 0 ? BN_secure_new() : BN_new();
    if (t == nullptr)
        return nullptr;
    if (BN_copy(t, a) == nullptr) {
        BN_free(t);
        return nullptr;
    }
    return t;
}

void BN_swap(BIGNUM *a, BIGNUM *b)
{
    BIGNUM t = *a;
    int flags_a = a->flags, flags_b = b->flags;
    a->d = b->d;
    a->top = b->top;
    a->dmax = b->dmax;
    a->neg = b->neg;
    b->d = t.d;
    b->top = t.top;
    b->dmax = t.dmax;
    b->neg = t.neg;
    /* Ownership of the record stays; ownership traits of the words move with them. */
    constexpr int word_flags = BN_FLG_STATIC_DATA | BN_FLG_CONSTTIME | BN_FLG_SECURE;
    // The malloced bit describes the struct and not its words. If it moved, BN_free could release
    // a record that never came from the heap, or leak one that did.
    a->flags = (flags_a & BN_FLG_MALLOCED) | (flags_b & word_flags);
    b->flags = (flags_b & BN_FLG_MALLOCED) | (flags_a & word_flags);
}

void BN_consttime_swap(BN_ULONG condition, BIGNUM *a, BIGNUM *b, int nwords)
{
    // Returns with nothing swapped when either array is shorter than nwords, so both must be
    // widened first. The tops are swapped regardless of nwords, which therefore has to cover both
    // values.
    if (a == b || nwords <= 0 || a->dmax < nwords || b->dmax < nwords)
        return;
    BN_ULONG mask = ~ct::is_zero<BN_ULONG>(condition);
    mask = ct::value_barrier<BN_ULONG>(mask);
    // With a zero mask t is 0 and nothing changes. With a full mask, tops 3 and 5 give t = 6, and
    // 3^6 = 5 while 5^6 = 3.
    int t = (a->top ^ b->top) & static_cast<int>(mask);
    a->top ^= t;
    b->top ^= t;
    t = (a->neg ^ b->neg) & static_cast<int>(mask);
    a->neg ^= t;
    b->neg ^= t;
    // Only the constant-time flag moves. The arrays stay with their records and just the contents
    // change places, so the static and secure flags must stay too.
    t = ((a->flags ^ b->flags) & BN_FLG_CONSTTIME) & static_cast<int>(mask);
    a->flags ^= t;
    b->flags ^= t;
    ct::cond_swap<BN_ULONG>(mask, a->d, b->d, static_cast<size_t>(nwords));
}

int BN_set_word(BIGNUM *a, BN_ULONG w)
{
    if (bn_expand(a, static_cast<int>(sizeof(BN_ULONG) * 8)) == nullptr)
        return 0;
    a->neg = 0;
    a->d[0] = w;
    a->top = w != 0 ? 1 : 0;
    return 1;
}

BN_ULONG BN_get_word(const BIGNUM *a)
{
    // BN_MASK2 means too large for a word, but a one-word value of all ones returns the same. The
    // sign is ignored.
    if (a->top > 1)
        return BN_MASK2;
    if (a->top == 1)
        return a->d[0];
    return 0;
}

void BN_zero_ex(BIGNUM *a)
{
    a->neg = 0;
    a->top = 0;
}

// Returns one shared constant, which callers must neither modify nor free.
const BIGNUM *BN_value_one(void)
{
    return &const_one;
}

void BN_set_negative(BIGNUM *a, int b)
{
    a->neg = (b != 0 && a->top > 0) ? 1 : 0;
}

int BN_is_negative(const BIGNUM *a) { return a->neg != 0; }
int BN_is_zero(const BIGNUM *a) { return a->top == 0; }
int BN_abs_is_word(const BIGNUM *a, BN_ULONG w)
{
    return (a->top == 1 && a->d[0] == w) || (w == 0 && a->top == 0);
}
int BN_is_one(const BIGNUM *a) { return BN_abs_is_word(a, 1) && !a->neg; }
int BN_is_word(const BIGNUM *a, BN_ULONG w) { return BN_abs_is_word(a, w) && (w == 0 || !a->neg); }
int BN_is_odd(const BIGNUM *a) { return a->top > 0 && (a->d[0] & 1) != 0; }

int BN_set_bit(BIGNUM *a, int n)
{
    if (n < 0)
        return 0;
    int i = n / BN_BITS2;
    int j = n % BN_BITS2;
    if (a->top <= i) {
        if (bn_wexpand(a, i + 1) == nullptr)
            return 0;
        // Words above top may hold leftovers of an earlier, longer value, so they are zeroed
        // before becoming part of the number. With 64-bit words, n = 70 needs i = 1, j = 6.
        for (int k = a->top; k < i + 1; k++)
            a->d[k] = 0;
        a->top = i + 1;
    }
    a->d[i] |= static_cast<BN_ULONG>(1) << j;
    return 1;
}

int BN_clear_bit(BIGNUM *a, int n)
{
    if (n < 0)
        return 0;
    int i = n / BN_BITS2;
    int j = n % BN_BITS2;
    if (a->top <= i)
        return 0;
    a->d[i] &= ~(static_cast<BN_ULONG>(1) << j);
    // Clearing the highest set bit can leave the top word zero, hence the trim.
    bn_correct_top(a);
    return 1;
}

int BN_is_bit_set(const BIGNUM *a, int n)
{
    if (n < 0)
        return 0;
    int i = n / BN_BITS2;
    int j = n % BN_BITS2;
    if (a->top <= i)
        return 0;
    return static_cast<int>((a->d[i] >> j) & 1);
}

int BN_mask_bits(BIGNUM *a, int n)
{
    if (n < 0)
        return 0;
    int w = n / BN_BITS2;
    int b = n % BN_BITS2;
    // Returns 0 and changes nothing when the value has no word at index w. With 64-bit words, n =
    // 70 gives w = 1, b = 6, so a longer value keeps word 0 and the low 6 bits of word 1.
    if (w >= a->top)
        return 0;
    if (b == 0) {
        a->top = w;
    } else {
        a->top = w + 1;
        a->d[w] &= ~(BN_MASK2 << b);
    }
    bn_correct_top(a);
    return 1;
}

int BN_num_bits_word(BN_ULONG l)
{
    /* Binary search by masks: no branch on the value. */
    BN_ULONG x, mask;
    int bits = (l != 0);
#if BN_BYTES == 8
    x = l >> 32;
    // x is below half the word range, so 0 - x has its top bit set exactly when x is non-zero; the
    // next line spreads that bit into a full mask. For l = 0x500, the step by 8 adds 8 and leaves
    // 5, the step by 2 adds 2 and leaves 1, giving 1 + 8 + 2 = 11.
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 32 & static_cast<int>(mask);
    l ^= (x ^ l) & mask;
#endif
    x = l >> 16;
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 16 & static_cast<int>(mask);
    l ^= (x ^ l) & mask;

    x = l >> 8;
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 8 & static_cast<int>(mask);
    l ^= (x ^ l) & mask;

    x = l >> 4;
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 4 & static_cast<int>(mask);
    l ^= (x ^ l) & mask;

    x = l >> 2;
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 2 & static_cast<int>(mask);
    l ^= (x ^ l) & mask;

    x = l >> 1;
    mask = (BN_ULONG(0) - x) & BN_MASK2;
    mask = (BN_ULONG(0) - (mask >> (BN_BITS2 - 1)));
    bits += 1 & static_cast<int>(mask);
    return bits;
}

int BN_num_bits(const BIGNUM *a)
{
    if ((a->flags & BN_FLG_CONSTTIME) != 0)
        return bn_num_bits_consttime(a);
    if (a->top == 0)
        return 0;
    return (a->top - 1) * BN_BITS2 + BN_num_bits_word(a->d[a->top - 1]);
}

int BN_ucmp(const BIGNUM *a, const BIGNUM *b)
{
    // Comparing lengths first is right only if both tops are trimmed; a leading zero word would
    // make a smaller value look larger.
    int i = a->top - b->top;
    if (i != 0)
        return i > 0 ? 1 : -1;
    return bn_cmp_words(a->d, b->d, a->top);
}

int BN_cmp(const BIGNUM *a, const BIGNUM *b)
{
    // A null pointer sorts after any number, and two nulls are equal.
    if (a == nullptr || b == nullptr) {
        if (a != nullptr)
            return -1;
        if (b != nullptr)
            return 1;
        return 0;
    }
    if (a->neg != b->neg)
        return a->neg ? -1 : 1;
    int r = BN_ucmp(a, b);
    // Among negative numbers the larger magnitude is the smaller value, so the result is reversed.
    return a->neg ? -r : r;
}

int BN_get_flags(const BIGNUM *b, int n) { return b->flags & n; }
void BN_set_flags(BIGNUM *b, int n) { b->flags |= n; }

void BN_with_flags(BIGNUM *dest, const BIGNUM *b, int flags)
{
    dest->d = b->d;
    dest->top = b->top;
    dest->dmax = b->dmax;
    dest->neg = b->neg;
    // dest now shares b's words, and the static flag stops it from freeing or growing them. b must
    // keep its array for as long as dest is used, and dest should own no words beforehand.
    dest->flags = (dest->flags & BN_FLG_MALLOCED) | (b->flags & ~BN_FLG_MALLOCED) | BN_FLG_STATIC_DATA | flags;
}

int BN_security_bits(int L, int N)
{
    int secbits, bits;
    if (L >= 15360)
        secbits = 256;
    else if (L >= 7680)
        secbits = 192;
    else if (L >= 3072)
        secbits = 128;
    else if (L >= 2048)
        secbits = 112;
    else if (L >= 1024)
        secbits = 80;
    else
        return 0;
    // N = -1 means there is no second size to consider. Otherwise the weaker of the two wins: L =
    // 3072 with N = 160 gives min(128, 80) = 80.
    if (N == -1)
        return secbits;
    bits = N / 2;
    if (bits < 80)
        return 0;
    return bits >= secbits ? secbits : bits;
}

const char *BN_options(void)
{
    static char data[16];
    static CRYPTO_ONCE once = CRYPTO_ONCE_STATIC_INIT;
    struct fill {
        static void run() { std::snprintf(data, sizeof(data), "bn(%zu,%zu)", sizeof(BN_ULLONG) * 8, sizeof(BN_ULONG) * 8); }
    };
    // The text is formatted once, under the once-guard, so threads share a finished buffer; if the
    // guard fails, an empty string is returned.
    if (!CRYPTO_THREAD_run_once(&once, fill::run))
        return "";
    return data;
}

void BN_set_params(int mult, int high, int low, int mont)
{
    const int in[4] = {mult, high, low, mont};
    for (int i = 0; i < 4; i++) {
        // A negative argument leaves that entry as it was, so one setting can be changed alone.
        if (in[i] >= 0)
            bn_params[i] = in[i] > 31 ? 31 : in[i];
    }
}

int BN_get_params(int which)
{
    if (which < 0 || which > 3)
        return 0;
    return bn_params[which];
}

}  // extern "C"
