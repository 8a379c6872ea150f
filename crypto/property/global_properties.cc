/*
 * The context's global property query (slot 14).  Fetches read it while
 * another thread may replace it, so it is read and replaced under a lock of
 * its own and a replaced list is freed only once nobody reads it.
 */
#include "internal/property.h"

namespace {

struct global_properties {
    CRVN_PROP_LIST *list;
    CRYPTO_RWLOCK *lock;
};

void global_properties_free(void *vdata)
{
    auto *g = static_cast<global_properties *>(vdata);
    if (g == nullptr)
        return;
    crvn_property_free(g->list);
    CRYPTO_THREAD_lock_free(g->lock);
    CRVN_free(g);
}

void *global_properties_new(CRVN_LIB_CTX *)
{
    auto *g = static_cast<global_properties *>(CRVN_zalloc(sizeof(global_properties)));
    if (g == nullptr)
        return nullptr;
    g->lock = CRYPTO_THREAD_lock_new();
    if (g->lock == nullptr) {
        CRVN_free(g);
        return nullptr;
    }
    return g;
}

const CRVN_LIB_CTX_METHOD global_properties_method = {global_properties_new, global_properties_free};

global_properties *globals_of(CRVN_LIB_CTX *ctx, int loadconfig)
{
    if (loadconfig && !CORVANE_init_crypto(CORVANE_INIT_CONFIG, nullptr))
        return nullptr;
    return static_cast<global_properties *>(
        crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_GLOBAL_PROPERTIES, &global_properties_method));
}

}  // namespace

int crvn_global_properties_with(CRVN_LIB_CTX *ctx, int loadconfig, int (*fn)(const CRVN_PROP_LIST *, void *),
                                void *arg, int fails_with)
{
    global_properties *g = globals_of(ctx, loadconfig);
    if (g == nullptr)
        return fails_with;
    CRYPTO_THREAD_read_lock(g->lock);
    int r = fn(g->list, arg);
    CRYPTO_THREAD_unlock(g->lock);
    return r;
}

int crvn_global_properties_set(CRVN_LIB_CTX *ctx, int loadconfig, CRVN_PROP_LIST *list)
{
    global_properties *g = globals_of(ctx, loadconfig);
    if (g == nullptr)
        return 0;
    CRYPTO_THREAD_write_lock(g->lock);
    CRVN_PROP_LIST *old = g->list;
    g->list = list;
    CRYPTO_THREAD_unlock(g->lock);
    crvn_property_free(old);
    return 1;
}
