/*
 * Library contexts: the unit of isolation.  Each context holds 16 data
 * slots that their owners fill lazily, exactly once, through
 * crvn_lib_ctx_get_data.
 */
#include "internal/ex_data.h"
#include "internal/init.h"

// Resolves which library context a call means and hands out the per-context data kept in its
// slots. A null context stands for the calling thread's default if one is set, else for the global
// default, which is built once on first use. crvn_lib_ctx_get_data registers a slot as ex-data on
// first request, and slot_new and slot_free then create and destroy its value through the owner's
// method. Each slot has its own lock, held while its value is created, and the context lock guards
// the slot index table and the ex-data reads and writes. slot_index holds -1 until a slot is
// registered.
struct crvn_lib_ctx_st {
    CRYPTO_RWLOCK *lock;
    CRYPTO_EX_DATA data;
    crvn_ex_data_global global;
    int slot_index[CRVN_LIB_CTX_MAX_INDEXES];
    CRYPTO_RWLOCK *slot_lock[CRVN_LIB_CTX_MAX_INDEXES];
    CRYPTO_RWLOCK *once_lock;
};

namespace {

crvn_lib_ctx_st default_context_int;
CRYPTO_ONCE default_context_init = CRYPTO_ONCE_STATIC_INIT;
CRYPTO_THREAD_LOCAL default_context_thread_local;
bool default_context_inited = false;

// Also runs after a partly failed context_init, so it relies on locks that were not yet created
// being null. The pointers are reset to null afterwards.
void context_free_locks(CRVN_LIB_CTX *ctx)
{
    for (CRYPTO_RWLOCK *&l : ctx->slot_lock) {
        CRYPTO_THREAD_lock_free(l);
        l = nullptr;
    }
    CRYPTO_THREAD_lock_free(ctx->once_lock);
    ctx->once_lock = nullptr;
    CRYPTO_THREAD_lock_free(ctx->lock);
    ctx->lock = nullptr;
}

// Expects zeroed memory, from static storage or CRVN_zalloc, because the error path walks all slot
// locks, even those the loop never reached.
bool context_init(CRVN_LIB_CTX *ctx)
{
    ctx->lock = CRYPTO_THREAD_lock_new();
    if (ctx->lock == nullptr)
        return false;
    ctx->once_lock = CRYPTO_THREAD_lock_new();
    if (ctx->once_lock == nullptr)
        goto err;
    for (int i = 0; i < CRVN_LIB_CTX_MAX_INDEXES; i++) {
        ctx->slot_index[i] = -1;
        ctx->slot_lock[i] = CRYPTO_THREAD_lock_new();
        if (ctx->slot_lock[i] == nullptr)
            goto err;
    }
    if (!crvn_do_ex_data_init(ctx))
        goto err;
    if (!crvn_ex_data_new(ctx, CRYPTO_EX_INDEX_CRVN_LIB_CTX, nullptr, &ctx->data))
        goto err_ex;
    /* The property framework predefines its names here once it exists. */
    return true;
// The labels undo in reverse order: the ex-data registry only if it was set up, then the locks.
err_ex:
    crvn_crypto_cleanup_all_ex_data_int(ctx);
err:
    context_free_locks(ctx);
    return false;
}

void context_deinit(CRVN_LIB_CTX *ctx)
{
    // The order matters: thread handlers stop while the data still exists, slot values are freed
    // while their callbacks are still registered, and the locks go last.
    crvn_thread_stop_ctx(ctx);
    /* Frees every slot, in the order the slots were registered. */
    CRYPTO_free_ex_data(CRYPTO_EX_INDEX_CRVN_LIB_CTX, nullptr, &ctx->data);
    crvn_crypto_cleanup_all_ex_data_int(ctx);
    context_free_locks(ctx);
}

// Runs at most once per process. If it fails, default_context_inited stays false and there is no
// second attempt, so every later use of the global default fails too.
void default_context_do_init()
{
    if (!CRYPTO_THREAD_init_local(&default_context_thread_local, nullptr))
        return;
    if (!context_init(&default_context_int)) {
        CRYPTO_THREAD_cleanup_local(&default_context_thread_local);
        return;
    }
    default_context_inited = true;
}

/* The global default, or NULL when it could not be initialised.  A broken
 * default is never handed out: callers fail instead of using a context
 * whose locks do not exist. */
CRVN_LIB_CTX *global_default()
{
    // The run-once result only says that the function ran; the flag says whether it succeeded.
    // After crvn_lib_ctx_default_deinit the flag is false again and this returns null for good.
    if (!CRYPTO_THREAD_run_once(&default_context_init, default_context_do_init) || !default_context_inited)
        return nullptr;
    return &default_context_int;
}

CRVN_LIB_CTX *thread_default()
{
    // The thread-local key is created together with the global default, so it must not be read
    // before that has succeeded.
    if (global_default() == nullptr)
        return nullptr;
    return static_cast<CRVN_LIB_CTX *>(CRYPTO_THREAD_get_local(&default_context_thread_local));
}

CRVN_LIB_CTX *current_default()
{
    CRVN_LIB_CTX *ctx = thread_default();
    return ctx != nullptr ? ctx : global_default();
}

}  // namespace

// May still return null, when no context was given and the global default could not be set up.
CRVN_LIB_CTX *crvn_lib_ctx_get_concrete(CRVN_LIB_CTX *ctx) { return ctx != nullptr ? ctx : current_default(); }

int crvn_lib_ctx_is_default(CRVN_LIB_CTX *ctx) { return ctx == nullptr || ctx == current_default(); }

int crvn_lib_ctx_is_global_default(CRVN_LIB_CTX *ctx)
{
    // A null ctx resolves to the thread's default first, so the answer is 0 for it in a thread
    // that has installed its own context.
    CRVN_LIB_CTX *g = global_default();
    return g != nullptr && crvn_lib_ctx_get_concrete(ctx) == g;
}

const char *crvn_lib_ctx_get_descriptor(CRVN_LIB_CTX *ctx)
{
    // Tested first, because in a thread without its own default the global context also passes the
    // next test.
    if (crvn_lib_ctx_is_global_default(ctx))
        return "Global default library context";
    if (crvn_lib_ctx_is_default(ctx))
        return "Thread-local default library context";
    return "Non-default library context";
}

crvn_ex_data_global *crvn_lib_ctx_get_ex_data_global(CRVN_LIB_CTX *ctx)
{
    ctx = crvn_lib_ctx_get_concrete(ctx);
    return ctx != nullptr ? &ctx->global : nullptr;
}

CRYPTO_RWLOCK *crvn_lib_ctx_once_lock(CRVN_LIB_CTX *ctx)
{
    ctx = crvn_lib_ctx_get_concrete(ctx);
    return ctx != nullptr ? ctx->once_lock : nullptr;
}

namespace {

/* Ex-data callbacks of a slot; argp carries the owner's method. */
void slot_new(void *, void *, CRYPTO_EX_DATA *ad, int index, long, void *argp)
{
    auto *meth = static_cast<const CRVN_LIB_CTX_METHOD *>(argp);
    CRVN_LIB_CTX *ctx = crvn_lib_ctx_get_concrete(ad->ctx);
    // new_func runs while the caller holds this slot's lock but not ctx->lock, which is taken only
    // to store the result. It must not ask for its own slot, since the first creation holds that
    // lock for writing.
    void *ptr = meth->new_func(ctx);
    if (ptr != nullptr) {
        CRYPTO_THREAD_write_lock(ctx->lock);
        if (!CRYPTO_set_ex_data(ad, index, ptr)) {
            CRYPTO_THREAD_unlock(ctx->lock);
            // The value could not be stored, so nothing else would ever free it.
            meth->free_func(ptr);
            return;
        }
        CRYPTO_THREAD_unlock(ctx->lock);
    }
}

void slot_free(void *, void *ptr, CRYPTO_EX_DATA *, int, long, void *argp)
{
    if (ptr != nullptr)
        static_cast<const CRVN_LIB_CTX_METHOD *>(argp)->free_func(ptr);
}

// Takes ctx->lock itself, so the caller must not hold it for writing.
void *read_slot(CRVN_LIB_CTX *ctx, int index)
{
    CRYPTO_THREAD_read_lock(ctx->lock);
    void *data = CRYPTO_get_ex_data(&ctx->data, ctx->slot_index[index]);
    CRYPTO_THREAD_unlock(ctx->lock);
    return data;
}

}  // namespace

// Returns the slot's value, creating it on first use, or null on failure. Only the method given
// when the slot is registered counts; later ones are ignored. It is kept as the callback argument,
// so it must live as long as the context.
void *crvn_lib_ctx_get_data(CRVN_LIB_CTX *ctx, int index, const CRVN_LIB_CTX_METHOD *meth)
{
    ctx = crvn_lib_ctx_get_concrete(ctx);
    if (ctx == nullptr || index < 0 || index >= CRVN_LIB_CTX_MAX_INDEXES)
        return nullptr;

    CRYPTO_THREAD_read_lock(ctx->lock);
    int slot = ctx->slot_index[index];
    CRYPTO_THREAD_unlock(ctx->lock);

    if (slot != -1) {
        // The index is published before the value exists. Waiting here lets a thread that is still
        // creating the value finish first.
        CRYPTO_THREAD_read_lock(ctx->slot_lock[index]);
        void *data = read_slot(ctx, index);
        /* A creation that failed (out of memory, say) is tried again rather
         * than leaving the slot empty for the life of the context. */
        if (data == nullptr && CRYPTO_alloc_ex_data(CRYPTO_EX_INDEX_CRVN_LIB_CTX, nullptr, &ctx->data, slot))
            data = read_slot(ctx, index);
        CRYPTO_THREAD_unlock(ctx->slot_lock[index]);
        return data;
    }

    /* Slot lock first, then the context lock: never the other way round. */
    CRYPTO_THREAD_write_lock(ctx->slot_lock[index]);
    CRYPTO_THREAD_write_lock(ctx->lock);
    void *data = nullptr;
    // Another thread may have registered the slot between the unlocked check above and taking
    // these locks.
    if (ctx->slot_index[index] != -1) {
        CRYPTO_THREAD_unlock(ctx->lock);
        data = read_slot(ctx, index);
        CRYPTO_THREAD_unlock(ctx->slot_lock[index]);
        return data;
    }
    int idx = crvn_ex_data_new_index(ctx, CRYPTO_EX_INDEX_CRVN_LIB_CTX, 0, const_cast<CRVN_LIB_CTX_METHOD *>(meth),
                                     slot_new, nullptr, slot_free);
    if (idx < 0) {
        CRYPTO_THREAD_unlock(ctx->lock);
        CRYPTO_THREAD_unlock(ctx->slot_lock[index]);
        return nullptr;
    }
    ctx->slot_index[index] = idx;
    // Must be released before the allocation, because slot_new takes this lock for writing.
    CRYPTO_THREAD_unlock(ctx->lock);
    if (CRYPTO_alloc_ex_data(CRYPTO_EX_INDEX_CRVN_LIB_CTX, nullptr, &ctx->data, idx))
        data = read_slot(ctx, index);
    CRYPTO_THREAD_unlock(ctx->slot_lock[index]);
    return data;
}

void crvn_lib_ctx_default_deinit(void)
{
    if (!default_context_inited)
        return;
    context_deinit(&default_context_int);
    CRYPTO_THREAD_cleanup_local(&default_context_thread_local);
    default_context_inited = false;
}

extern "C" {

CRVN_LIB_CTX *CRVN_LIB_CTX_new(void)
{
    if (!CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr))
        return nullptr;
    auto *ctx = static_cast<CRVN_LIB_CTX *>(CRVN_zalloc(sizeof(CRVN_LIB_CTX)));
    if (ctx == nullptr)
        return nullptr;
    if (!context_init(ctx)) {
        CRVN_free(ctx);
        return nullptr;
    }
    return ctx;
}

// The explicit comparison with default_context_int is needed when the calling thread has its own
// default: the global one is then no longer the current default, yet must still not be freed.
void CRVN_LIB_CTX_free(CRVN_LIB_CTX *ctx)
{
    /* The global default lives until cleanup, and a context a thread is
     * using as its default must outlive that use. */
    if (ctx == nullptr || crvn_lib_ctx_is_default(ctx) || ctx == &default_context_int)
        return;
    context_deinit(ctx);
    CRVN_free(ctx);
}

CRVN_LIB_CTX *CRVN_LIB_CTX_set0_default(CRVN_LIB_CTX *ctx)
{
    // Also makes sure the thread-local key exists before it is set below.
    CRVN_LIB_CTX *prev = current_default();
    if (prev == nullptr)
        return nullptr;
    CRVN_LIB_CTX *g = global_default();
    // The global default is stored as null, so the thread falls back to it. The returned previous
    // context can therefore be passed back in to restore it, even when it was the global one.
    if (ctx == g)
        ctx = nullptr;
    if (!CRYPTO_THREAD_set_local(&default_context_thread_local, ctx))
        return nullptr;
    return prev;
}

}  // extern "C"
