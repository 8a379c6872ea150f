/* Montgomery contexts and multiplication. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace corvane {

namespace {

/* ret = r / R mod N; r holds at most 2*num words and is used as scratch. */
int from_montgomery_word(BIGNUM *ret, BIGNUM *r, const BN_MONT_CTX *mont) noexcept
{
    const BIGNUM *n = &mont->N;
    const int nl = n->top;
    // An empty modulus gives an empty result and counts as success.
    if (nl == 0) {
        ret->top = 0;
        return 1;
    }
    const int max = 2 * nl;
    if (r->top > max)
        return 0;
    if (bn_wexpand(r, max) == nullptr || bn_wexpand(ret, nl) == nullptr)
        return 0;
    // The reduction below works on all 2*nl words, so the words above r->top must be zero; a short
    // product would otherwise mix in leftover data.
    std::memset(&r->d[r->top], 0, sizeof(BN_ULONG) * static_cast<size_t>(max - r->top));
    r->top = max;
    ret->neg = r->neg;
    bn_from_mont_words(ret->d, r->d, n->d, mont->n0[0], nl);
    // The length stays nl even when high words are zero. The extern "C" wrappers strip those with
    // bn_correct_top, while callers of the fixed_top functions see the full width.
    ret->top = nl;
    return 1;
}

}  // namespace

// Computes a*b/R mod N. The direct kernel is tried first; when the widths do not match or
// bn_mul_mont returns 0, the full product is formed in a temporary and reduced by
// from_montgomery_word.
int bn_mod_mul_montgomery_fixed_top(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_MONT_CTX *mont,
                                    BN_CTX *ctx) noexcept
{
    const int num = mont->N.top;
    if (num > 1 && a->top == num && b->top == num) {
        if (bn_wexpand(r, num) == nullptr)
            return 0;
        if (bn_mul_mont(r->d, a->d, b->d, mont->N.d, mont->n0, num)) {
            r->neg = a->neg ^ b->neg;
            r->top = num;
            return 1;
        }
    }
    // from_montgomery_word takes at most 2*num words, so a wider product is refused before any
    // temporary is taken.
    if (a->top + b->top > 2 * num)
        return 0;
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *tmp = BN_CTX_get(ctx);
    if (tmp == nullptr)
        goto err;
    if (a == b) {
        if (!bn_sqr_fixed_top(tmp, a, ctx))
            goto err;
    } else if (!bn_mul_fixed_top(tmp, a, b, ctx)) {
        goto err;
    }
    if (!from_montgomery_word(r, tmp, mont))
        goto err;
    ret = 1;
err:
    // tmp holds the unreduced product, so its whole allocation up to dmax is wiped before
    // BN_CTX_end ends its use.
    if (tmp != nullptr && tmp->d != nullptr)
        CRYPTO_cleanse(tmp->d, sizeof(BN_ULONG) * static_cast<size_t>(tmp->dmax));
    BN_CTX_end(ctx);
    return ret;
}

int bn_from_mont_fixed_top(BIGNUM *ret, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx) noexcept
{
    int retn = 0;
    BN_CTX_start(ctx);
    BIGNUM *t = BN_CTX_get(ctx);
    // from_montgomery_word uses its input as scratch, so it gets a copy and a stays intact.
    if (t != nullptr && BN_copy(t, a) != nullptr)
        retn = from_montgomery_word(ret, t, mont);
    if (t != nullptr && t->d != nullptr)
        CRYPTO_cleanse(t->d, sizeof(BN_ULONG) * static_cast<size_t>(t->dmax));
    BN_CTX_end(ctx);
    return retn;
}

int bn_to_mont_fixed_top(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx) noexcept
{
    // Multiplying by RR = R^2 and dividing by R leaves a*R mod N. RR is padded to the width of N,
    // so a full-width a can take the direct kernel.
    return bn_mod_mul_montgomery_fixed_top(r, a, &mont->RR, mont, ctx);
}

}  // namespace corvane

using namespace corvane;

extern "C" {

int BN_mod_mul_montgomery(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_MONT_CTX *mont, BN_CTX *ctx)
{
    int ret = bn_mod_mul_montgomery_fixed_top(r, a, b, mont, ctx);
    bn_correct_top(r);
    return ret;
}

int BN_from_montgomery(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx)
{
    int ret = bn_from_mont_fixed_top(r, a, mont, ctx);
    bn_correct_top(r);
    return ret;
}

int BN_to_montgomery(BIGNUM *r, const BIGNUM *a, BN_MONT_CTX *mont, BN_CTX *ctx)
{
    int ret = bn_to_mont_fixed_top(r, a, mont, ctx);
    bn_correct_top(r);
    return ret;
}

BN_MONT_CTX *BN_MONT_CTX_new(void)
{
    if (!CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr))
        return nullptr;
    auto *ret = static_cast<BN_MONT_CTX *>(CRVN_zalloc(sizeof(BN_MONT_CTX)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    bn_init(&ret->RR);
    bn_init(&ret->N);
    bn_init(&ret->Ni);
    // BN_MONT_CTX_free releases the structure itself only when this flag is set.
    ret->flags = BN_FLG_MALLOCED;
    return ret;
}

void BN_MONT_CTX_free(BN_MONT_CTX *mont)
{
    if (mont == nullptr)
        return;
    BN_clear_free(&mont->RR);
    BN_clear_free(&mont->N);
    BN_clear_free(&mont->Ni);
    if ((mont->flags & BN_FLG_MALLOCED) != 0)
        CRVN_free(mont);
}

int BN_MONT_CTX_set(BN_MONT_CTX *mont, const BIGNUM *mod, BN_CTX *ctx)
{
    // A zero modulus fails without raising an error, unlike an even one.
    if (BN_is_zero(mod))
        return 0;
    if (!BN_is_odd(mod)) {
        /* -N^-1 mod 2^64 exists only for odd N. */
        ERR_raise(ERR_LIB_BN, BN_R_NO_INVERSE);
        return 0;
    }
    int ret = 0;
    BN_CTX_start(ctx);
    BIGNUM *rr = BN_CTX_get(ctx);
    if (rr == nullptr)
        goto err;
    if (BN_copy(&mont->N, mod) == nullptr)
        goto err;
    if ((BN_get_flags(mod, BN_FLG_CONSTTIME)) != 0)
        BN_set_flags(&mont->N, BN_FLG_CONSTTIME);
    // The sign is dropped, so a negative modulus acts as its absolute value.
    mont->N.neg = 0;
    mont->ri = BN_num_bits(&mont->N);
    // R is a power of two on a word boundary: with 64-bit words a 521-bit N gives (521 + 63) / 64
    // * 64 = 576, so R = 2^576.
    mont->ri = (mont->ri + BN_BITS2 - 1) / BN_BITS2 * BN_BITS2;
    {
        /* Newton's iteration doubles the correct low bits: 3, 6, 12, 24, 48, 96. */
        uint64_t n_low = mod->d[0];
#if BN_BYTES == 4
        if (mod->top > 1)
            n_low |= static_cast<uint64_t>(mod->d[1]) << 32;
#endif
        // An odd n satisfies n*n = 1 mod 8, so n itself is the 3-bit start. For n = 7 the error 1
        // - 49 = -48 squares in one step: inv = 7 * (2 - 49) = -329 and 7 * -329 = 1 - 2304,
        // correct to 8 bits.
        uint64_t inv = n_low;
        for (int i = 0; i < 5; i++)
            inv *= 2 - n_low * inv;
        uint64_t n0 = 0 - inv;
#if BN_BYTES == 8
        mont->n0[0] = n0;
        mont->n0[1] = 0;
#else
        mont->n0[0] = static_cast<BN_ULONG>(n0);
        mont->n0[1] = static_cast<BN_ULONG>(n0 >> 32);
#endif
    }
    /* RR = R^2 mod N, padded to the length of N. */
    BN_zero(&mont->RR);
    if (!BN_set_bit(&mont->RR, mont->ri * 2))
        goto err;
    if (!BN_mod(&mont->RR, &mont->RR, &mont->N, ctx))
        goto err;
    {
        // bn_mod_mul_montgomery_fixed_top takes its direct kernel only when both lengths equal
        // N.top, so a shorter remainder gets zero words on top.
        int ntop = mont->N.top;
        if (bn_wexpand(&mont->RR, ntop) == nullptr)
            goto err;
        for (int i = mont->RR.top; i < ntop; i++)
            mont->RR.d[i] = 0;
        mont->RR.top = ntop;
    }
    ret = 1;
err:
    BN_CTX_end(ctx);
    return ret;
}

BN_MONT_CTX *BN_MONT_CTX_copy(BN_MONT_CTX *to, BN_MONT_CTX *from)
{
    if (to == from)
        return to;
    if (BN_copy(&to->RR, &from->RR) == nullptr)
        return nullptr;
    if (BN_copy(&to->N, &from->N) == nullptr)
        return nullptr;
    if (BN_copy(&to->Ni, &from->Ni) == nullptr)
        return nullptr;
    // flags is left alone because it tells how the target itself was allocated.
    to->ri = from->ri;
    to->n0[0] = from->n0[0];
    to->n0[1] = from->n0[1];
    return to;
}

BN_MONT_CTX *BN_MONT_CTX_set_locked(BN_MONT_CTX **pmont, CRYPTO_RWLOCK *lock, const BIGNUM *mod, BN_CTX *ctx)
{
    if (!CRYPTO_THREAD_read_lock(lock))
        return nullptr;
    BN_MONT_CTX *ret = *pmont;
    CRYPTO_THREAD_unlock(lock);
    // An existing context is returned without looking at mod, so one slot must always be used with
    // the same modulus.
    if (ret != nullptr)
        return ret;

    /* Built outside the lock; the loser of a race discards its copy. */
    ret = BN_MONT_CTX_new();
    if (ret == nullptr)
        return nullptr;
    if (!BN_MONT_CTX_set(ret, mod, ctx)) {
        BN_MONT_CTX_free(ret);
        return nullptr;
    }
    if (!CRYPTO_THREAD_write_lock(lock)) {
        BN_MONT_CTX_free(ret);
        return nullptr;
    }
    // Another thread may have filled the slot since the read lock was dropped. Either way the slot
    // owns the context that is returned, and the caller must not free it.
    if (*pmont != nullptr) {
        BN_MONT_CTX_free(ret);
        ret = *pmont;
    } else {
        *pmont = ret;
    }
    CRYPTO_THREAD_unlock(lock);
    return ret;
}

}  // extern "C"
