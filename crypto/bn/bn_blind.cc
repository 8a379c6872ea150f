/* Blinding factors: n is multiplied by A before a private operation and the
 * result by Ai = A^-1 after it; A and Ai are squared between uses and
 * recreated every 32 uses. */
#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

// Hides the operand of a private operation behind a random factor. BN_BLINDING_create_param draws
// r and keeps A = r^e and Ai = r^-1; convert multiplies n by A, and after an operation that undoes
// the power e, invert removes the remaining r with Ai. Later converts first refresh the pair
// through BN_BLINDING_update. The pair and the counter are shared state, and convert, update and
// invert do not take the lock themselves, so threads sharing an object must hold it through
// BN_BLINDING_lock.
struct bn_blinding_st {
    BIGNUM *A;
    BIGNUM *Ai;
    BIGNUM *e;
    BIGNUM *mod;
    CRYPTO_THREAD_ID tid;
    int counter;
    unsigned long flags;
    BN_MONT_CTX *m_ctx;
    int (*bn_mod_exp)(BIGNUM *r, const BIGNUM *a, const BIGNUM *p, const BIGNUM *m, BN_CTX *ctx,
                      BN_MONT_CTX *m_ctx);
    CRYPTO_RWLOCK *lock;
};

namespace {

constexpr int BN_BLINDING_COUNTER = 32;

// With a Montgomery context A and Ai are kept in Montgomery form, and the product of two such
// values stays in that form, so squaring needs no conversion.
int mod_mul(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, BN_BLINDING *bl, BN_CTX *ctx) noexcept
{
    if (bl->m_ctx != nullptr)
        return bn_mod_mul_montgomery_fixed_top(r, a, b, bl->m_ctx, ctx);
    return BN_mod_mul(r, a, b, bl->mod, ctx);
}

}  // namespace

extern "C" {

// Copies A, Ai and mod, so the caller keeps its own. A and Ai may be null when create_param is to
// fill them; mod is required.
BN_BLINDING *BN_BLINDING_new(const BIGNUM *A, const BIGNUM *Ai, BIGNUM *mod)
{
    auto *ret = static_cast<BN_BLINDING *>(CRVN_zalloc(sizeof(BN_BLINDING)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ret->lock = CRYPTO_THREAD_lock_new();
    if (ret->lock == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        CRVN_free(ret);
        return nullptr;
    }
    BN_BLINDING_set_current_thread(ret);
    if (A != nullptr && (ret->A = BN_dup(A)) == nullptr)
        goto err;
    if (Ai != nullptr && (ret->Ai = BN_dup(Ai)) == nullptr)
        goto err;
    if ((ret->mod = BN_dup(mod)) == nullptr)
        goto err;
    // The later inversions and exponentiations use this copy, so the constant-time request is
    // carried over to it.
    if (BN_get_flags(mod, BN_FLG_CONSTTIME) != 0)
        BN_set_flags(ret->mod, BN_FLG_CONSTTIME);
    /* The first convert brings the counter to 0 without an update. */
    ret->counter = -1;
    return ret;
err:
    BN_BLINDING_free(ret);
    return nullptr;
}

// m_ctx is not released: the object only borrows it, and it must outlive the blinding.
void BN_BLINDING_free(BN_BLINDING *r)
{
    if (r == nullptr)
        return;
    BN_free(r->A);
    BN_free(r->Ai);
    BN_free(r->e);
    BN_free(r->mod);
    CRYPTO_THREAD_lock_free(r->lock);
    CRVN_free(r);
}

// Moves to the next factor pair, either by a fresh draw or by squaring. Squaring keeps the pair
// matched, because (r^e)^2 = (r^2)^e and (r^-1)^2 = (r^2)^-1.
int BN_BLINDING_update(BN_BLINDING *b, BN_CTX *ctx)
{
    if (b->A == nullptr || b->Ai == nullptr) {
        ERR_raise(ERR_LIB_BN, BN_R_NOT_INITIALIZED);
        return 0;
    }
    if (b->counter == -1)
        b->counter = 0;
    // A drawn pair serves converts at counts 0 to 31; the step to 32 draws a new one. Without e,
    // or with BN_BLINDING_NO_RECREATE, that step squares like the others unless
    // BN_BLINDING_NO_UPDATE is set.
    if (++b->counter == BN_BLINDING_COUNTER && b->e != nullptr && (b->flags & BN_BLINDING_NO_RECREATE) == 0) {
        // The null arguments make create_param keep the stored exponent, exponentiation function
        // and Montgomery context.
        if (BN_BLINDING_create_param(b, nullptr, nullptr, ctx, nullptr, nullptr) == nullptr)
            return 0;
    } else if ((b->flags & BN_BLINDING_NO_UPDATE) == 0) {
        if (!mod_mul(b->A, b->A, b->A, b, ctx) || !mod_mul(b->Ai, b->Ai, b->Ai, b, ctx))
            return 0;
    }
    if (b->counter == BN_BLINDING_COUNTER)
        b->counter = 0;
    return 1;
}

int BN_BLINDING_convert(BIGNUM *n, BN_BLINDING *b, BN_CTX *ctx)
{
    return BN_BLINDING_convert_ex(n, nullptr, b, ctx);
}

int BN_BLINDING_convert_ex(BIGNUM *n, BIGNUM *r, BN_BLINDING *b, BN_CTX *ctx)
{
    if (b->A == nullptr || b->Ai == nullptr) {
        ERR_raise(ERR_LIB_BN, BN_R_NOT_INITIALIZED);
        return 0;
    }
    if (b->counter == -1)
        b->counter = 0; /* a fresh factor is used as it is */
    else if (!BN_BLINDING_update(b, ctx))
        return 0;
    // The next convert changes b->Ai, so a caller that releases the lock before inverting needs
    // this copy of the matching factor. It is taken after the update for the same reason.
    if (r != nullptr && BN_copy(r, b->Ai) == nullptr)
        return 0;
    // One factor is plain and the other in Montgomery form, so the reduction cancels the extra
    // factor and the product is an ordinary value.
    if (b->m_ctx != nullptr) {
        if (!bn_mod_mul_montgomery_fixed_top(n, n, b->A, b->m_ctx, ctx))
            return 0;
        bn_correct_top(n);
        return 1;
    }
    return BN_mod_mul(n, n, b->A, b->mod, ctx);
}

int BN_BLINDING_invert(BIGNUM *n, BN_BLINDING *b, BN_CTX *ctx)
{
    return BN_BLINDING_invert_ex(n, nullptr, b, ctx);
}

int BN_BLINDING_invert_ex(BIGNUM *n, const BIGNUM *r, BN_BLINDING *b, BN_CTX *ctx)
{
    // A null r means the current b->Ai, which is right only if no other convert has run since n
    // was blinded.
    if (r == nullptr && (r = b->Ai) == nullptr) {
        ERR_raise(ERR_LIB_BN, BN_R_NOT_INITIALIZED);
        return 0;
    }
    if (b->m_ctx != nullptr) {
        /* Extend n to r's length so the multiplication's length does not depend on n. */
        if (n->dmax >= r->top) {
            int rtop = r->top, ntop = n->top;
            for (int i = 0; i < rtop; i++) {
                // The sign bit of i - ntop becomes a full mask without a branch. With ntop = 3, i
                // = 2 gives -1 and keeps the word, while i = 3 gives 0 and clears it.
                BN_ULONG mask = BN_ULONG(0) - static_cast<BN_ULONG>(static_cast<unsigned>(i - ntop) >> (8 * sizeof(i) - 1));
                n->d[i] &= mask;
            }
            n->top = rtop;
        }
        if (!bn_mod_mul_montgomery_fixed_top(n, n, r, b->m_ctx, ctx))
            return 0;
        // Only the finished result is trimmed to its true length.
        bn_correct_top(n);
        return 1;
    }
    return BN_mod_mul(n, n, r, b->mod, ctx);
}

int BN_BLINDING_is_current_thread(BN_BLINDING *b)
{
    return CRYPTO_THREAD_compare_id(CRYPTO_THREAD_get_current_id(), b->tid);
}

void BN_BLINDING_set_current_thread(BN_BLINDING *b)
{
    b->tid = CRYPTO_THREAD_get_current_id();
}

int BN_BLINDING_lock(BN_BLINDING *b)
{
    return CRYPTO_THREAD_write_lock(b->lock);
}

int BN_BLINDING_unlock(BN_BLINDING *b)
{
    return CRYPTO_THREAD_unlock(b->lock);
}

unsigned long BN_BLINDING_get_flags(const BN_BLINDING *b)
{
    return b->flags;
}

// Replaces the whole flag word, so a caller adding one flag has to include those already set.
void BN_BLINDING_set_flags(BN_BLINDING *b, unsigned long flags)
{
    b->flags = flags;
}

// Fills b, or a new object when b is null, with a random factor pair. m is used only for a new
// object; an existing one keeps its modulus.
BN_BLINDING *BN_BLINDING_create_param(BN_BLINDING *b, const BIGNUM *e, BIGNUM *m, BN_CTX *ctx,
                                      int (*bn_mod_exp)(BIGNUM *r, const BIGNUM *a, const BIGNUM *p,
                                                        const BIGNUM *m, BN_CTX *ctx, BN_MONT_CTX *m_ctx),
                                      BN_MONT_CTX *m_ctx)
{
    BN_BLINDING *ret = b;
    if (ret == nullptr && (ret = BN_BLINDING_new(nullptr, nullptr, m)) == nullptr)
        return nullptr;
    if (ret->A == nullptr && (ret->A = BN_new()) == nullptr)
        goto err;
    if (ret->Ai == nullptr && (ret->Ai = BN_new()) == nullptr)
        goto err;
    if (e != nullptr) {
        BN_free(ret->e);
        if ((ret->e = BN_dup(e)) == nullptr)
            goto err;
    }
    // A needs the exponent, so the first call has to supply e; later calls may reuse the stored
    // one.
    if (ret->e == nullptr) {
        ERR_raise(ERR_LIB_BN, BN_R_NOT_INITIALIZED);
        goto err;
    }
    if (bn_mod_exp != nullptr)
        ret->bn_mod_exp = bn_mod_exp;
    if (m_ctx != nullptr)
        ret->m_ctx = m_ctx;
    {
        // Permits 32 redraws; the 33rd factor without an inverse ends in an error.
        int retry_counter = 32;
        for (;;) {
            if (!BN_priv_rand_range_ex(ret->A, ret->mod, 0, ctx))
                goto err;
            // The mark lets an expected "no inverse" error be dropped from the queue, so a
            // successful retry leaves no trace of it.
            ERR_set_mark();
            if (BN_mod_inverse(ret->Ai, ret->A, ret->mod, ctx) != nullptr) {
                ERR_pop_to_mark();
                break;
            }
            /* A factor without an inverse (it shares a factor with mod) is redrawn. */
            unsigned long error = ERR_peek_last_error();
            if (ERR_GET_LIB(error) == ERR_LIB_BN && ERR_GET_REASON(error) == BN_R_NO_INVERSE) {
                if (retry_counter-- == 0) {
                    ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_ITERATIONS);
                    ERR_clear_last_mark();
                    goto err;
                }
                ERR_pop_to_mark();
            } else {
                // Any other failure removes just the mark, so its error stays queued for the
                // caller.
                ERR_clear_last_mark();
                goto err;
            }
        }
    }
    // The inverse has already been taken from the raw factor, so only A is raised to e. Swapping
    // the two steps would make Ai the inverse of r^e instead of r.
    if (ret->bn_mod_exp != nullptr && ret->m_ctx != nullptr) {
        if (!ret->bn_mod_exp(ret->A, ret->A, ret->e, ret->mod, ctx, ret->m_ctx))
            goto err;
    } else if (!BN_mod_exp(ret->A, ret->A, ret->e, ret->mod, ctx)) {
        goto err;
    }
    if (ret->m_ctx != nullptr) {
        // Comes last, since the inversion and exponentiation above work on plain values.
        if (!bn_to_mont_fixed_top(ret->Ai, ret->Ai, ret->m_ctx, ctx) ||
            !bn_to_mont_fixed_top(ret->A, ret->A, ret->m_ctx, ctx))
            goto err;
    }
    return ret;
err:
    // An object passed in still belongs to the caller, so only one created here is freed.
    if (b == nullptr)
        BN_BLINDING_free(ret);
    return nullptr;
}

}  // extern "C"
