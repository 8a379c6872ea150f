/* The NIST curve primes and their fast reductions: a value below p^2 is split
 * into 32-bit limbs, recombined by the published sum of shifted limb groups,
 * and brought into [0, p) by a few additions or subtractions of p. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

/* 32-bit limbs, least significant first, joined into words of either size. */
#if BN_BYTES == 8
#define W2(lo, hi) ((static_cast<BN_ULONG>(hi) << 32) | (lo))
// An odd limb count rounds up: the 7 limbs of P-224 take 4 words of 64 bits, the upper half of the
// last being zero.
#define NIST_WORDS(n32) (((n32) + 1) / 2)
#else
// This form expands to two array elements, so W2 is usable only inside an initialiser list.
#define W2(lo, hi) (lo), (hi)
#define NIST_WORDS(n32) (n32)
#endif

const BN_ULONG p192_w[] = {W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFE, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF)};
// P-224 has an odd number of limbs, so the last one stands alone instead of being paired by W2.
const BN_ULONG p224_w[] = {W2(0x00000001, 0x00000000), W2(0x00000000, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF),
#if BN_BYTES == 8
                           0xFFFFFFFFu
#else
                           0xFFFFFFFF
#endif
};
const BN_ULONG p256_w[] = {W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0x00000000), W2(0x00000000, 0x00000000),
                           W2(0x00000001, 0xFFFFFFFF)};
const BN_ULONG p384_w[] = {W2(0xFFFFFFFF, 0x00000000), W2(0x00000000, 0xFFFFFFFF), W2(0xFFFFFFFE, 0xFFFFFFFF),
                           W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF)};
const BN_ULONG p521_w[] = {W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF),
                           W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF),
                           W2(0xFFFFFFFF, 0xFFFFFFFF), W2(0xFFFFFFFF, 0xFFFFFFFF),
#if BN_BYTES == 8
                           0x1FF
#else
                           0x1FF
#endif
};

constexpr int count_of(int bytes) { return bytes / static_cast<int>(sizeof(BN_ULONG)); }

// The cast only fits the table to the non-const digit pointer of BIGNUM. The words are const
// objects, so nothing may write through it; top and dmax both equal the table length.
const BIGNUM p192 = {const_cast<BN_ULONG *>(p192_w), count_of(sizeof(p192_w)), count_of(sizeof(p192_w)), 0,
                     BN_FLG_STATIC_DATA};
const BIGNUM p224 = {const_cast<BN_ULONG *>(p224_w), count_of(sizeof(p224_w)), count_of(sizeof(p224_w)), 0,
                     BN_FLG_STATIC_DATA};
const BIGNUM p256 = {const_cast<BN_ULONG *>(p256_w), count_of(sizeof(p256_w)), count_of(sizeof(p256_w)), 0,
                     BN_FLG_STATIC_DATA};
const BIGNUM p384 = {const_cast<BN_ULONG *>(p384_w), count_of(sizeof(p384_w)), count_of(sizeof(p384_w)), 0,
                     BN_FLG_STATIC_DATA};
const BIGNUM p521 = {const_cast<BN_ULONG *>(p521_w), count_of(sizeof(p521_w)), count_of(sizeof(p521_w)), 0,
                     BN_FLG_STATIC_DATA};

constexpr int MAX_LIMBS = 34; /* 2 * 17 limbs of P-521 */

void to_limbs(const BIGNUM *a, uint32_t *limbs, int n) noexcept
{
    std::memset(limbs, 0, sizeof(uint32_t) * static_cast<size_t>(n));
    // The index guards drop words beyond n limbs. trivial_cases has already limited the value to
    // twice the bits of p, so only zero words can be dropped.
    for (int i = 0; i < a->top; i++) {
#if BN_BYTES == 8
        if (2 * i < n)
            limbs[2 * i] = static_cast<uint32_t>(a->d[i]);
        if (2 * i + 1 < n)
            limbs[2 * i + 1] = static_cast<uint32_t>(a->d[i] >> 32);
#else
        if (i < n)
            limbs[i] = a->d[i];
#endif
    }
}

/* r = sum(coef * limb groups) given as per-limb signed accumulators, then into [0, p). */
int finish(BIGNUM *r, int64_t *acc, int n, const BIGNUM *p) noexcept
{
    // Turns signed sums into plain limbs from the bottom up. With acc[0] = -1 the limb becomes
    // 0xFFFFFFFF and the carry (-1 - 0xFFFFFFFF) >> 32 = -1, which is taken from the next limb.
    int64_t carry = 0;
    uint32_t limbs[MAX_LIMBS];
    for (int i = 0; i < n; i++) {
        int64_t v = acc[i] + carry;
        limbs[i] = static_cast<uint32_t>(v);
        carry = (v - static_cast<int64_t>(limbs[i])) >> 32; /* arithmetic: v - low is a multiple of 2^32 */
    }
    // The input was already unpacked into limbs by the caller, so r may be the same number as the
    // value being reduced.
    if (bn_wexpand(r, NIST_WORDS(n) + 1) == nullptr)
        return 0;
    // The words must start at zero because two limbs are OR-ed into each 64-bit word.
    std::memset(r->d, 0, sizeof(BN_ULONG) * static_cast<size_t>(NIST_WORDS(n) + 1));
    for (int i = 0; i < n; i++) {
#if BN_BYTES == 8
        r->d[i / 2] |= static_cast<BN_ULONG>(limbs[i]) << (32 * (i % 2));
#else
        r->d[i] = limbs[i];
#endif
    }
    r->top = NIST_WORDS(n);
    r->neg = 0;
    bn_correct_top(r);
    /* The carry out of the top limb is a small signed multiple of 2^(32n). */
    if (carry != 0) {
        BIGNUM *t = BN_new();
        if (t == nullptr)
            return 0;
        int ok = BN_set_word(t, static_cast<BN_ULONG>(carry < 0 ? -carry : carry)) && BN_lshift(t, t, 32 * n) &&
                 (carry < 0 ? BN_sub(r, r, t) : BN_add(r, r, t));
        BN_free(t);
        if (!ok)
            return 0;
    }
    // The sums have small coefficients, so few passes are needed. For P-256 the added groups weigh
    // 1 + 2 + 2 + 1 + 1 = 7 and the subtracted ones 4, which keeps the value between about -4 and
    // 7 times 2^256.
    while (BN_is_negative(r)) {
        if (!BN_add(r, r, p))
            return 0;
    }
    // BN_ucmp compares magnitudes only, so the loop that removes a negative sign has to run first.
    while (BN_ucmp(r, p) >= 0) {
        if (!BN_usub(r, r, p))
            return 0;
    }
    return 1;
}

/* Values at or above p^2, negative ones, and the rest go to the general reduction or a copy. */
int trivial_cases(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, BN_CTX *ctx, int *handled) noexcept
{
    *handled = 1;
    // The limit is on bit length: P-256 admits up to 512 bits, exactly the 16 limbs its reduction
    // unpacks. When *handled stays 1 the return value is final, whether success or failure.
    int bits = BN_num_bits(p);
    if (BN_is_negative(a) || BN_num_bits(a) > 2 * bits)
        return BN_nnmod(r, a, p, ctx);
    if (BN_ucmp(a, p) < 0)
        return BN_copy(r, a) != nullptr;
    *handled = 0;
    return 1;
}

/* Adds limb A[src] (or 0 for src < 0) times coef into acc, for each target limb. */
void add_group(int64_t *acc, const uint32_t *A, const int *src, int n, int coef) noexcept
{
    // acc and src are both indexed from the least significant limb, so a source limb may feed
    // several targets.
    for (int i = 0; i < n; i++) {
        if (src[i] >= 0)
            acc[i] += coef * static_cast<int64_t>(A[src[i]]);
    }
}

/* Groups written most significant limb first, as the reductions are published. */
template <int N>
void add_msf(int64_t *acc, const uint32_t *A, const int (&msf)[N], int coef) noexcept
{
    // The reversal puts the last listed entry at limb 0. N comes from the array, so acc must have
    // at least as many elements as the group has entries.
    int src[N];
    for (int i = 0; i < N; i++)
        src[i] = msf[N - 1 - i];
    add_group(acc, A, src, N, coef);
}

}  // namespace

extern "C" {

const BIGNUM *BN_get0_nist_prime_192(void) { return &p192; }
const BIGNUM *BN_get0_nist_prime_224(void) { return &p224; }
const BIGNUM *BN_get0_nist_prime_256(void) { return &p256; }
const BIGNUM *BN_get0_nist_prime_384(void) { return &p384; }
const BIGNUM *BN_get0_nist_prime_521(void) { return &p521; }

// The modulus argument is ignored in this function and its siblings, since each is tied to its own
// prime; it is there to give them one common signature.
int BN_nist_mod_192(BIGNUM *r, const BIGNUM *a, const BIGNUM *, BN_CTX *ctx)
{
    int handled;
    int ret = trivial_cases(r, a, &p192, ctx, &handled);
    if (handled)
        return ret;
    uint32_t A[12];
    to_limbs(a, A, 12);
    int64_t acc[6] = {0};
    /* T + S1 + S2 + S3 with 64-bit chunks c0..c5: (c2,c1,c0) + (0,c3,c3) + (c4,c4,0) + (c5,c5,c5). */
    const int T[] = {5, 4, 3, 2, 1, 0};
    // Follows from 2^192 = 2^64 + 1 (mod p). Limb 6, of weight 2^192, therefore appears at target
    // limbs 0 and 2 of this row.
    const int S1[] = {-1, -1, 7, 6, 7, 6};
    const int S2[] = {9, 8, 9, 8, -1, -1};
    const int S3[] = {11, 10, 11, 10, 11, 10};
    add_msf(acc, A, T, 1);
    add_msf(acc, A, S1, 1);
    add_msf(acc, A, S2, 1);
    add_msf(acc, A, S3, 1);
    return finish(r, acc, 6, &p192);
}

int BN_nist_mod_224(BIGNUM *r, const BIGNUM *a, const BIGNUM *, BN_CTX *ctx)
{
    int handled;
    int ret = trivial_cases(r, a, &p224, ctx, &handled);
    if (handled)
        return ret;
    uint32_t A[14];
    to_limbs(a, A, 14);
    int64_t acc[7] = {0};
    const int T[] = {6, 5, 4, 3, 2, 1, 0};
    // Follows from 2^224 = 2^96 - 1 (mod p). Limb 7 is added at target limb 3 here and subtracted
    // at limb 0 through D1; limbs 11 to 13 wrap a second time, which S2 and D2 account for.
    const int S1[] = {10, 9, 8, 7, -1, -1, -1};
    const int S2[] = {-1, 13, 12, 11, -1, -1, -1};
    const int D1[] = {13, 12, 11, 10, 9, 8, 7};
    const int D2[] = {-1, -1, -1, -1, 13, 12, 11};
    add_msf(acc, A, T, 1);
    add_msf(acc, A, S1, 1);
    add_msf(acc, A, S2, 1);
    add_msf(acc, A, D1, -1);
    add_msf(acc, A, D2, -1);
    return finish(r, acc, 7, &p224);
}

int BN_nist_mod_256(BIGNUM *r, const BIGNUM *a, const BIGNUM *, BN_CTX *ctx)
{
    int handled;
    int ret = trivial_cases(r, a, &p256, ctx, &handled);
    if (handled)
        return ret;
    uint32_t A[16];
    to_limbs(a, A, 16);
    int64_t acc[8] = {0};
    // T is the low half, which needs no reduction. The other rows replace the high limbs using
    // 2^256 = 2^224 - 2^192 - 2^96 + 1 (mod p): limb 8 is added at targets 0 (S3) and 7 (S4) and
    // subtracted at 6 (D1) and 3 (D3).
    const int T[] = {7, 6, 5, 4, 3, 2, 1, 0};
    const int S1[] = {15, 14, 13, 12, 11, -1, -1, -1};
    const int S2[] = {-1, 15, 14, 13, 12, -1, -1, -1};
    const int S3[] = {15, 14, -1, -1, -1, 10, 9, 8};
    const int S4[] = {8, 13, 15, 14, 13, 11, 10, 9};
    const int D1[] = {10, 8, -1, -1, -1, 13, 12, 11};
    const int D2[] = {11, 9, -1, -1, 15, 14, 13, 12};
    const int D3[] = {12, -1, 10, 9, 8, 15, 14, 13};
    const int D4[] = {13, -1, 11, 10, 9, -1, 15, 14};
    add_msf(acc, A, T, 1);
    // S1 and S2 count twice, which the coefficient expresses without listing the rows again.
    add_msf(acc, A, S1, 2);
    add_msf(acc, A, S2, 2);
    add_msf(acc, A, S3, 1);
    add_msf(acc, A, S4, 1);
    add_msf(acc, A, D1, -1);
    add_msf(acc, A, D2, -1);
    add_msf(acc, A, D3, -1);
    add_msf(acc, A, D4, -1);
    return finish(r, acc, 8, &p256);
}

int BN_nist_mod_384(BIGNUM *r, const BIGNUM *a, const BIGNUM *, BN_CTX *ctx)
{
    int handled;
    int ret = trivial_cases(r, a, &p384, ctx, &handled);
    if (handled)
        return ret;
    uint32_t A[24];
    to_limbs(a, A, 24);
    int64_t acc[12] = {0};
    const int T[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Follows from 2^384 = 2^128 + 2^96 - 2^32 + 1 (mod p). Limb 12 is added at targets 0 (S2), 3
    // (S3) and 4 (S4) and subtracted at 1 (D1); the upper limbs, which wrap more than once, fill
    // the sparse rows.
    const int S1[] = {-1, -1, -1, -1, -1, 23, 22, 21, -1, -1, -1, -1};
    const int S2[] = {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12};
    const int S3[] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 23, 22, 21};
    const int S4[] = {19, 18, 17, 16, 15, 14, 13, 12, 20, -1, 23, -1};
    const int S5[] = {-1, -1, -1, -1, 23, 22, 21, 20, -1, -1, -1, -1};
    const int S6[] = {-1, -1, -1, -1, -1, -1, 23, 22, 21, -1, -1, 20};
    const int D1[] = {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 23};
    const int D2[] = {-1, -1, -1, -1, -1, -1, -1, 23, 22, 21, 20, -1};
    const int D3[] = {-1, -1, -1, -1, -1, -1, -1, 23, 23, -1, -1, -1};
    add_msf(acc, A, T, 1);
    add_msf(acc, A, S1, 2);
    add_msf(acc, A, S2, 1);
    add_msf(acc, A, S3, 1);
    add_msf(acc, A, S4, 1);
    add_msf(acc, A, S5, 1);
    add_msf(acc, A, S6, 1);
    add_msf(acc, A, D1, -1);
    add_msf(acc, A, D2, -1);
    add_msf(acc, A, D3, -1);
    return finish(r, acc, 12, &p384);
}

int BN_nist_mod_521(BIGNUM *r, const BIGNUM *a, const BIGNUM *, BN_CTX *ctx)
{
    int handled;
    int ret = trivial_cases(r, a, &p521, ctx, &handled);
    if (handled)
        return ret;
    /* 2^521 = 1 (mod p): the low 521 bits plus the rest. */
    BN_CTX_start(ctx);
    BIGNUM *hi = BN_CTX_get(ctx), *lo = BN_CTX_get(ctx);
    ret = 0;
    // For a = 2^521 + 5 the shift gives hi = 1, the mask leaves lo = 5, and the sum is 6. Only a
    // negative result of BN_mask_bits counts as failure. Both parts are separate numbers, so r may
    // be a itself.
    if (lo != nullptr && BN_rshift(hi, a, 521) && BN_copy(lo, a) != nullptr && BN_mask_bits(lo, 521) >= 0 &&
        BN_add(r, lo, hi)) {
        ret = 1;
        if (BN_ucmp(r, &p521) >= 0)
            ret = BN_usub(r, r, &p521);
    }
    BN_CTX_end(ctx);
    return ret;
}

// Matches by value, not by pointer, so a caller's own copy of a prime is recognised. The sign is
// ignored by BN_ucmp, and a null result means there is no fast reduction for p.
BN_nist_mod_fn BN_nist_mod_func(const BIGNUM *p)
{
    if (BN_ucmp(p, &p192) == 0)
        return BN_nist_mod_192;
    if (BN_ucmp(p, &p224) == 0)
        return BN_nist_mod_224;
    if (BN_ucmp(p, &p256) == 0)
        return BN_nist_mod_256;
    if (BN_ucmp(p, &p384) == 0)
        return BN_nist_mod_384;
    if (BN_ucmp(p, &p521) == 0)
        return BN_nist_mod_521;
    return nullptr;
}

}  // extern "C"
