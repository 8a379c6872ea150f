/* BN_CTX: a pool of temporaries handed out in frames. */
#include <cstring>

#include "internal/bn.h"
#include "internal/cryptlib.h"

using namespace corvane;

namespace {

// Lends out BIGNUM temporaries in stack order, so that callers need no allocation per number.
// BN_CTX_start saves the current count on a frame stack, BN_CTX_get takes the next number from a
// linked list of blocks, and BN_CTX_end pops the count and gives back what was taken since. Blocks
// stay allocated until BN_CTX_free, so later frames reuse them. After a failed start or get,
// further gets return null until the matching ends have run, so a caller can check just the last
// of several gets.
constexpr int BN_CTX_POOL_SIZE = 16;
constexpr unsigned BN_CTX_START_FRAMES = 32;

struct bn_pool_item {
    BIGNUM vals[BN_CTX_POOL_SIZE];
    bn_pool_item *prev, *next;
};

// current is the block of the last number lent; used counts numbers lent and size those allocated,
// a multiple of 16.
struct bn_pool {
    bn_pool_item *head, *current, *tail;
    unsigned used, size;
};

struct bn_stack {
    unsigned *indexes;
    unsigned depth, size;
};

void pool_init(bn_pool *p) noexcept
{
    p->head = p->current = p->tail = nullptr;
    p->used = p->size = 0;
}

void pool_finish(bn_pool *p) noexcept
{
    while (p->head != nullptr) {
        BIGNUM *bn = p->head->vals;
        for (int loop = 0; loop < BN_CTX_POOL_SIZE; loop++, bn++) {
            // A slot whose d is still null owns no words, so there is nothing to clear.
            if (bn->d != nullptr)
                BN_clear_free(bn);
        }
        p->current = p->head->next;
        CRVN_free(p->head);
        p->head = p->current;
    }
}

BIGNUM *pool_get(bn_pool *p, int flag) noexcept
{
    if (p->used == p->size) {
        auto *item = static_cast<bn_pool_item *>(CRVN_malloc(sizeof(bn_pool_item)));
        if (item == nullptr) {
            ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        for (auto &bn : item->vals) {
            bn_init(&bn);
            bn.flags = flag & BN_FLG_SECURE;
        }
        item->prev = p->tail;
        item->next = nullptr;
        if (p->head == nullptr)
            p->head = p->current = p->tail = item;
        else {
            p->tail->next = item;
            p->tail = item;
            p->current = item;
        }
        p->size += BN_CTX_POOL_SIZE;
        p->used++;
        return item->vals;
    }
    // Releasing the first number moves current to the head's null prev, so an empty pool restarts
    // from head.
    if (p->used == 0)
        p->current = p->head;
    else if ((p->used % BN_CTX_POOL_SIZE) == 0)
        p->current = p->current->next;
    return p->current->vals + ((p->used++) % BN_CTX_POOL_SIZE);
}

void pool_release(bn_pool *p, unsigned num) noexcept
{
    // offset is the slot of the last number lent. With used = 18 and num = 3 it goes 1, 0, 15, 14,
    // stepping back one block on the way.
    unsigned offset = (p->used - 1) % BN_CTX_POOL_SIZE;
    p->used -= num;
    while (num-- > 0) {
        if (offset == 0) {
            offset = BN_CTX_POOL_SIZE - 1;
            p->current = p->current->prev;
        } else
            offset--;
    }
}

void stack_finish(bn_stack *st) noexcept
{
    CRVN_free(st->indexes);
    st->indexes = nullptr;
}

bool stack_push(bn_stack *st, unsigned idx) noexcept
{
    if (st->depth == st->size) {
        // Capacity runs 32, 48, 72. The old array is freed only after the new one is filled, so a
        // failed allocation leaves the stack intact.
        unsigned newsize = st->size != 0 ? st->size * 3 / 2 : BN_CTX_START_FRAMES;
        auto *newitems = static_cast<unsigned *>(CRVN_malloc(sizeof(unsigned) * newsize));
        if (newitems == nullptr) {
            ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
            return false;
        }
        if (st->depth != 0)
            std::memcpy(newitems, st->indexes, sizeof(unsigned) * st->depth);
        CRVN_free(st->indexes);
        st->indexes = newitems;
        st->size = newsize;
    }
    st->indexes[st->depth++] = idx;
    return true;
}

unsigned stack_pop(bn_stack *st) noexcept
{
    return st->indexes[--st->depth];
}

}  // namespace

struct bignum_ctx {
    bn_pool pool;
    bn_stack stack;
    // Equals the pool's own count between calls; frames store this value.
    unsigned used;
    // Number of open frames that have no entry on the stack.
    int err_stack;
    int too_many;
    int flags;
    CRVN_LIB_CTX *libctx;
};

namespace corvane {

CRVN_LIB_CTX *bn_get_libctx(BN_CTX *ctx) noexcept
{
    return ctx == nullptr ? nullptr : ctx->libctx;
}

}  // namespace corvane

extern "C" {

BN_CTX *BN_CTX_new_ex(CRVN_LIB_CTX *libctx)
{
    /* The kernels are chosen by the capability vector the base stage fills. */
    if (!CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr))
        return nullptr;
    // Zeroed memory already gives an empty stack, clear error state and no flags.
    auto *ret = static_cast<BN_CTX *>(CRVN_zalloc(sizeof(BN_CTX)));
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_BN, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    pool_init(&ret->pool);
    ret->libctx = libctx;
    return ret;
}

BN_CTX *BN_CTX_new(void)
{
    return BN_CTX_new_ex(nullptr);
}

BN_CTX *BN_CTX_secure_new_ex(CRVN_LIB_CTX *libctx)
{
    BN_CTX *ret = BN_CTX_new_ex(libctx);
    if (ret != nullptr)
        ret->flags = BN_FLG_SECURE;
    return ret;
}

BN_CTX *BN_CTX_secure_new(void)
{
    return BN_CTX_secure_new_ex(nullptr);
}

void BN_CTX_free(BN_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    stack_finish(&ctx->stack);
    pool_finish(&ctx->pool);
    CRVN_free(ctx);
}

void BN_CTX_start(BN_CTX *ctx)
{
    // After a failure a frame is only counted, so its BN_CTX_end does not pop a live frame.
    if (ctx->err_stack != 0 || ctx->too_many != 0) {
        ctx->err_stack++;
    } else if (!stack_push(&ctx->stack, ctx->used)) {
        ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_TEMPORARY_VARIABLES);
        ctx->err_stack++;
    }
}

void BN_CTX_end(BN_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    if (ctx->err_stack != 0) {
        ctx->err_stack--;
        return;
    }
    unsigned fp = stack_pop(&ctx->stack);
    if (fp < ctx->used)
        pool_release(&ctx->pool, ctx->used - fp);
    ctx->used = fp;
    // The failed get belonged to this frame, so the enclosing one may borrow again.
    ctx->too_many = 0;
}

BIGNUM *BN_CTX_get(BN_CTX *ctx)
{
    if (ctx->err_stack != 0 || ctx->too_many != 0)
        return nullptr;
    BIGNUM *ret = pool_get(&ctx->pool, ctx->flags);
    if (ret == nullptr) {
        ctx->too_many = 1;
        ERR_raise(ERR_LIB_BN, BN_R_TOO_MANY_TEMPORARY_VARIABLES);
        return nullptr;
    }
    // Slots are reused, so the last borrower's value and constant-time mark must go.
    BN_zero(ret);
    ret->flags &= ~BN_FLG_CONSTTIME;
    ctx->used++;
    return ret;
}

}  // extern "C"
