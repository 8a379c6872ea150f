/* The per-context provider store: creation, lookup, the fallback step and
 * iteration over the activated providers. */
#include <cstring>

#include "provider_local.h"

namespace corvane::provider {

namespace {

// Keeps a context's providers in a list sorted by name and guarded by the store lock. store_new
// fills it with the built-in providers, get_store fetches it through the context's data slot, and
// lookups and insertions share the binary search in lower_bound. Fallback providers are activated
// late, by fallback_step, which crvn_provider_doall_activated runs before it collects the active
// ones. store_free gives up the store's reference to each provider, so those held elsewhere live
// on.
void store_free(void *data)
{
    auto *st = static_cast<store *>(data);
    if (st == nullptr)
        return;
    for (int i = 0, n = CORVANE_sk_num(st->providers); i < n; i++) {
        auto *prov = static_cast<CRVN_PROVIDER *>(CORVANE_sk_value(st->providers, i));
        /* Providers someone still holds outlive the store; they must not
         * reach back into it. */
        prov->store = nullptr;
        // Drops the reference the provider was created with. If others remain, the object survives
        // without a store, and crvn_provider_activate will refuse it.
        crvn_provider_free(prov);
    }
    CORVANE_sk_free(st->providers);
    CRVN_free(st->default_path);
    CRYPTO_THREAD_lock_free(st->lock);
    CRVN_free(st);
}

void *store_new(CRVN_LIB_CTX *ctx)
{
    auto *st = static_cast<store *>(CRVN_zalloc(sizeof(store)));
    // The steps stop at the first failure, and the zeroed allocation leaves the later fields null
    // for store_free.
    if (st == nullptr || (st->providers = CORVANE_sk_new_null()) == nullptr
        || (st->lock = CRYPTO_THREAD_lock_new()) == nullptr) {
        store_free(st);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
        return nullptr;
    }
    st->use_fallbacks = true;
    // The table ends at the entry with a null name. Providers are only registered here; none is
    // initialised until something activates it.
    for (const crvn_builtin_provider *p = crvn_builtin_providers; p->name != nullptr; p++) {
        CRVN_PROVIDER *prov = object_new(p->name, p->init);
        if (prov == nullptr) {
            store_free(st);
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
            return nullptr;
        }
        prov->store = st;
        prov->libctx = ctx;
        if (p->is_fallback)
            prov->flags |= FLAG_FALLBACK;
        if (!store_insert(st, prov)) {
            // The provider never reached the list, so store_free would not find it; its single
            // reference has to be dropped separately.
            crvn_provider_free(prov);
            store_free(st);
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
            return nullptr;
        }
    }
    return st;
}

const CRVN_LIB_CTX_METHOD store_method = {store_new, store_free};

// Does no range check: i must be below CORVANE_sk_num, as the callers ensure.
CRVN_PROVIDER *at(const store *st, int i) { return static_cast<CRVN_PROVIDER *>(CORVANE_sk_value(st->providers, i)); }

/* The first index whose provider's name is not below name. */
int lower_bound(const store *st, const char *name)
{
    // With base, default and null in the list, a search for "legacy" tries index 1, moves lo to 2,
    // finds that null is not below it and returns 2. If every name is below, the result is the
    // list's length, which is the right place to append.
    int lo = 0, hi = CORVANE_sk_num(st->providers);
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (std::strcmp(at(st, mid)->name, name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

/* Activates prov on behalf of the fallback step; the store lock is held. */
bool activate_as_fallback(CRVN_PROVIDER *prov)
{
    // The count goes up before initialise and comes down again on failure, as in
    // crvn_provider_activate. The flags are cleared only at zero, since an earlier activation may
    // still be in force.
    prov->activations++;
    if (initialise(prov)) {
        prov->flags |= FLAG_ACTIVATED | FLAG_ACTIVATED_BY_FALLBACK;
        return true;
    }
    if (--prov->activations == 0)
        prov->flags &= ~(FLAG_ACTIVATED | FLAG_ACTIVATED_BY_FALLBACK);
    return false;
}

}  // namespace

store *get_store(CRVN_LIB_CTX *ctx)
{
    auto *st = static_cast<store *>(crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_PROVIDER_STORE_INDEX, &store_method));
    if (st == nullptr)
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
    return st;
}

bool store_insert(store *st, CRVN_PROVIDER *prov)
{
    // Inserting at the lower bound keeps the order that the binary search depends on. Duplicates
    // are not rejected here; crvn_provider_new looks the name up first.
    return CORVANE_sk_insert(st->providers, prov, lower_bound(st, prov->name)) > 0;
}

CRVN_PROVIDER *store_lookup(store *st, const char *name)
{
    int i = lower_bound(st, name);
    // lower_bound gives a position even when the name is absent, so the entry must be compared,
    // and the range test must come first because the position may be one past the end.
    if (i < CORVANE_sk_num(st->providers) && std::strcmp(at(st, i)->name, name) == 0)
        return at(st, i);
    return nullptr;
}

void fallback_step(store *st)
{
    // The write lock is held through the whole step: a second thread waits here and, once a
    // fallback has come up, finds the switch already off.
    CRYPTO_THREAD_write_lock(st->lock);
    if (st->use_fallbacks) {
        int activated = 0;
        for (int i = 0, n = CORVANE_sk_num(st->providers); i < n; i++) {
            CRVN_PROVIDER *prov = at(st, i);
            if ((prov->flags.load() & FLAG_FALLBACK) != 0 && activate_as_fallback(prov))
                activated++;
        }
        /* A fallback that failed to initialise is tried again next time. */
        if (activated > 0)
            st->use_fallbacks = false;
    }
    CRYPTO_THREAD_unlock(st->lock);
}

}  // namespace corvane::provider

using namespace corvane::provider;

// Returns the provider with a new reference that the caller must release with crvn_provider_free.
// An unknown name gives null without raising an error.
CRVN_PROVIDER *crvn_provider_find(CRVN_LIB_CTX *libctx, const char *name, int noconfig)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    // Configuration is loaded before the store lock is taken, so that what it sets up is in place
    // for the lookup. A nonzero noconfig skips it.
    if (!noconfig)
        CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr);
    store *st = get_store(libctx);
    if (st == nullptr)
        return nullptr;
    CRYPTO_THREAD_read_lock(st->lock);
    CRVN_PROVIDER *prov = store_lookup(st, name);
    // The caller's reference is taken while the lock is still held, before the pointer leaves the
    // store's protection.
    if (prov != nullptr)
        crvn_provider_up_ref(prov);
    CRYPTO_THREAD_unlock(st->lock);
    return prov;
}

// Registers a new provider without activating it. With a null init_function, its module is loaded
// on first activation. The caller gets a reference of its own and must release it.
CRVN_PROVIDER *crvn_provider_new(CRVN_LIB_CTX *libctx, const char *name, CRVN_provider_init_fn *init_function,
                                 int noconfig)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if (!noconfig)
        CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr);
    store *st = get_store(libctx);
    if (st == nullptr)
        return nullptr;
    /* Lookup and insertion under one hold of the lock: two threads creating
     * the same name cannot both succeed. */
    CRYPTO_THREAD_write_lock(st->lock);
    if (store_lookup(st, name) != nullptr) {
        CRYPTO_THREAD_unlock(st->lock);
        ERR_raise_data(ERR_LIB_CRYPTO, CRYPTO_R_PROVIDER_ALREADY_EXISTS, "name=%s", name);
        return nullptr;
    }
    CRVN_PROVIDER *prov = object_new(name, init_function);
    if (prov == nullptr) {
        CRYPTO_THREAD_unlock(st->lock);
        return nullptr;
    }
    prov->store = st;
    prov->libctx = crvn_lib_ctx_get_concrete(libctx);
    /* The second reference is the caller's; the first stays with the store. */
    crvn_provider_up_ref(prov);
    if (!store_insert(st, prov)) {
        CRYPTO_THREAD_unlock(st->lock);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        // No list took the provider, so both references are dropped here: the count goes from 2 to
        // 1 to 0, and the second call destroys the object.
        crvn_provider_free(prov);
        crvn_provider_free(prov);
        return nullptr;
    }
    CRYPTO_THREAD_unlock(st->lock);
    return prov;
}

// Affects only later fallback steps; providers already activated as fallbacks stay active. A
// successful crvn_provider_activate turns the same switch off.
int crvn_provider_disable_fallback_loading(CRVN_LIB_CTX *libctx)
{
    store *st = get_store(libctx);
    if (st == nullptr)
        return 0;
    CRYPTO_THREAD_write_lock(st->lock);
    st->use_fallbacks = false;
    CRYPTO_THREAD_unlock(st->lock);
    return 1;
}

// Calls cb for each activated provider in name order until one call returns 0. The result is that
// of the last call, or 1 if no provider was active. The provider passed to cb carries no new
// reference, so a callback that keeps it must take one.
int crvn_provider_doall_activated(CRVN_LIB_CTX *libctx, int (*cb)(CRVN_PROVIDER *provider, void *cbdata),
                                  void *cbdata)
{
    CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr);
    store *st = get_store(libctx);
    if (st == nullptr)
        return 0;
    // This takes the write lock, so it has to run before the read lock below is held.
    fallback_step(st);

    CRYPTO_THREAD_read_lock(st->lock);
    /* Callbacks may add providers to this store, which moves the list's
     * entries; they walk a copy taken first.  Providers never leave a store
     * while it lives, so the copied pointers stay valid. */
    int n = CORVANE_sk_num(st->providers);
    // Up to 16 providers fit on the stack; a 17th makes the copy go to the heap. The size is based
    // on all providers, not just active ones, so the copy cannot overflow.
    CRVN_PROVIDER *local[16];
    CRVN_PROVIDER **snapshot = local;
    if (n > 16 && (snapshot = static_cast<CRVN_PROVIDER **>(CRVN_malloc(sizeof(*snapshot) * n))) == nullptr) {
        CRYPTO_THREAD_unlock(st->lock);
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    int count = 0;
    // The flags are read once, before any callback runs, so a callback that activates or
    // deactivates a provider does not change which ones are visited.
    for (int i = 0; i < n; i++)
        if ((at(st, i)->flags.load() & FLAG_ACTIVATED) != 0)
            snapshot[count++] = at(st, i);
    int ret = 1;
    // The callbacks run with the store lock still held; they can call back into the store from
    // this thread because the lock is recursive.
    for (int i = 0; i < count && ret != 0; i++)
        ret = cb(snapshot[i], cbdata);
    CRYPTO_THREAD_unlock(st->lock);
    if (snapshot != local)
        CRVN_free(snapshot);
    return ret;
}
