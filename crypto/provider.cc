/* The public provider calls. */
#include "internal/evp_fetch.h"
#include "provider_local.h"

using namespace corvane::provider;

namespace {

/* Finds the provider or creates it as a module provider; two threads asking
 * for the same name at once get the same object. */
CRVN_PROVIDER *find_or_create(CRVN_LIB_CTX *ctx, const char *name)
{
    // The common case takes no store lock here. The last argument is 1 in the two calls below that
    // run with the lock held, and 0 in calls made without it.
    CRVN_PROVIDER *prov = crvn_provider_find(ctx, name, 0);
    if (prov != nullptr)
        return prov;
    store *st = get_store(ctx);
    if (st == nullptr)
        return nullptr;
    CRYPTO_THREAD_write_lock(st->lock);
    // The search is repeated because another thread may have created the provider after the first
    // one missed.
    prov = crvn_provider_find(ctx, name, 1);
    if (prov == nullptr)
        prov = crvn_provider_new(ctx, name, nullptr, 1);
    // Released before returning, so load activates the provider without holding this lock.
    CRYPTO_THREAD_unlock(st->lock);
    return prov;
}

// On success the caller holds one reference and one activation, which CRVN_PROVIDER_unload gives
// back together. If activation fails, the reference is dropped here and null is returned.
CRVN_PROVIDER *load(CRVN_LIB_CTX *ctx, const char *name)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    CRVN_PROVIDER *prov = find_or_create(ctx, name);
    if (prov == nullptr)
        return nullptr;
    if (!crvn_provider_activate(prov)) {
        crvn_provider_free(prov);
        return nullptr;
    }
    return prov;
}

}  // namespace

extern "C" {

CRVN_PROVIDER *CRVN_PROVIDER_load(CRVN_LIB_CTX *ctx, const char *name)
{
    /* An explicit load means the caller chooses the providers: the fallback
     * stays off even when this load fails. */
    if (!crvn_provider_disable_fallback_loading(ctx))
        return nullptr;
    return load(ctx, name);
}

// Does the same as CRVN_PROVIDER_load without the step that turns fallback loading off.
CRVN_PROVIDER *CRVN_PROVIDER_try_load(CRVN_LIB_CTX *ctx, const char *name) { return load(ctx, name); }

int CRVN_PROVIDER_unload(CRVN_PROVIDER *prov)
{
    if (prov == nullptr)
        return 0;
    // Deactivation comes first, while the reference released next still keeps prov alive.
    crvn_provider_deactivate(prov);
    crvn_provider_free(prov);
    return 1;
}

// Only searches: an unknown name gives 0 and creates no provider.
int CRVN_PROVIDER_available(CRVN_LIB_CTX *ctx, const char *name)
{
    CRVN_PROVIDER *prov = crvn_provider_find(ctx, name, 0);
    if (prov == nullptr)
        return 0;
    // The answer is read before the reference is dropped, because prov may not be used afterwards.
    int available = crvn_provider_available(prov);
    crvn_provider_free(prov);
    return available;
}

int CRVN_PROVIDER_do_all(CRVN_LIB_CTX *ctx, int (*cb)(CRVN_PROVIDER *provider, void *cbdata), void *cbdata)
{
    if (cb == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    return crvn_provider_doall_activated(ctx, cb, cbdata);
}

// Registers a provider under its init function without activating it; a later load finds it by
// name. find_or_create passes null in that place for a module provider.
int CRVN_PROVIDER_add_builtin(CRVN_LIB_CTX *ctx, const char *name, CRVN_provider_init_fn *init_fn)
{
    if (name == nullptr || init_fn == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    CRVN_PROVIDER *prov = crvn_provider_new(ctx, name, init_fn, 0);
    if (prov == nullptr)
        return 0;
    /* The store keeps its own reference. */
    crvn_provider_free(prov);
    return 1;
}

// The store owns its copy, so the caller may release path after the call. A null path clears the
// setting.
int CRVN_PROVIDER_set_default_search_path(CRVN_LIB_CTX *ctx, const char *path)
{
    char *copy = nullptr;
    // Copying before the lock is taken keeps allocation and its failure outside the locked
    // section, and the old path stays in place if it fails.
    if (path != nullptr && (copy = CRVN_strdup(path)) == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    store *st = get_store(ctx);
    if (st == nullptr) {
        CRVN_free(copy);
        return 0;
    }
    CRYPTO_THREAD_write_lock(st->lock);
    // Freed and replaced under one write lock, so a thread reading the path under that lock never
    // meets the freed string.
    CRVN_free(st->default_path);
    st->default_path = copy;
    CRYPTO_THREAD_unlock(st->lock);
    return 1;
}

// This call and the plain forwarding calls below check nothing themselves; a null prov is passed
// on as it is.
const char *CRVN_PROVIDER_name(const CRVN_PROVIDER *prov) { return crvn_provider_name(prov); }

void *CRVN_PROVIDER_get0_provider_ctx(const CRVN_PROVIDER *prov) { return crvn_provider_ctx(prov); }

const CRVN_PARAM *CRVN_PROVIDER_gettable_params(const CRVN_PROVIDER *prov)
{
    return crvn_provider_gettable_params(prov);
}

int CRVN_PROVIDER_get_params(const CRVN_PROVIDER *prov, CRVN_PARAM params[])
{
    return crvn_provider_get_params(prov, params);
}

int CRVN_PROVIDER_get_capabilities(const CRVN_PROVIDER *prov, const char *capability, CRVN_CALLBACK *cb,
                                   void *arg)
{
    return crvn_provider_get_capabilities(prov, capability, cb, arg);
}

int CRVN_PROVIDER_self_test(const CRVN_PROVIDER *prov)
{
    // A negative result counts as failure just like 0, and the caller gets it unchanged. With a
    // null prov there is no library context to flush, so that step is skipped.
    int ret = crvn_provider_self_test(prov);
    /* No method of a provider that failed its self test may come from a cache. */
    if (ret <= 0 && prov != nullptr)
        crvn_evp_method_store_flush(crvn_provider_libctx(prov), 1);
    return ret;
}

const CRVN_ALGORITHM *CRVN_PROVIDER_query_operation(const CRVN_PROVIDER *prov, int operation_id, int *no_cache)
{
    return crvn_provider_query_operation(prov, operation_id, no_cache);
}

}  // extern "C"
