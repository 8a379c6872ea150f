/*
 * Method construction: the context's store is consulted first; only when it
 * has nothing are the providers asked, and each provider only once per
 * operation (unless it declines caching).
 */
#include <cstring>

#include "internal/core.h"
#include "internal/namemap.h"
#include "internal/provider.h"

namespace {

struct construct_data {
    CRVN_METHOD_STORE *store; /* the context's */
    CRVN_METHOD_STORE *tmp;   /* this construction's own */
    CRVN_NAMEMAP *namemap;
    int operation_id;
    const CRVN_METHOD_CONSTRUCT_METHOD *mcm;
    void *mcm_data;
    bool construct_error;
};

/* Providers whose algorithms for the operation are already in the store
 * are not asked again. */
int skip_queried(CRVN_PROVIDER *prov, int operation_id, void *, int *result)
{
    int queried = 0;
    if (!crvn_provider_test_operation_bit(prov, static_cast<size_t>(operation_id), &queried))
        return 0;
    *result = !queried;
    return 1;
}

void register_algorithm(CRVN_PROVIDER *prov, const CRVN_ALGORITHM *algo, int no_cache, void *arg)
{
    auto *d = static_cast<construct_data *>(arg);
    /* A name that conflicts with another algorithm's leaves this one
     * unusable (the error stays queued); the others are still registered. */
    int name_number = crvn_namemap_add_names(d->namemap, 0, algo->algorithm_names, ':');
    if (name_number == 0)
        return;
    void *method = d->mcm->construct(algo, name_number, prov, d->mcm_data);
    if (method == nullptr) {
        d->construct_error = true;
        return;
    }
    const int nid = CRVN_METHOD_NUMBER(name_number, d->operation_id);
    const char *defn = algo->property_definition;
    /* A definition that does not parse keeps the implementation out of both
     * stores; the parser's error stays queued. */
    if (!no_cache)
        (void)crvn_method_store_add(d->store, prov, nid, defn, method, d->mcm->up_ref, d->mcm->destruct);
    (void)crvn_method_store_add(d->tmp, prov, nid, defn, method, d->mcm->up_ref, d->mcm->destruct);
    d->mcm->destruct(method);
}

int mark_queried(CRVN_PROVIDER *prov, int operation_id, int no_cache, void *, int *result)
{
    *result = 1;
    if (no_cache)
        return 1;
    return crvn_provider_set_operation_bit(prov, static_cast<size_t>(operation_id));
}

/* The number of the name up to its first ":", or 0. */
int name_number_of(CRVN_NAMEMAP *nm, const char *name)
{
    if (name == nullptr)
        return 0;
    const char *colon = std::strchr(name, ':');
    size_t len = colon != nullptr ? static_cast<size_t>(colon - name) : std::strlen(name);
    return crvn_namemap_name2num_n(nm, name, len);
}

struct construction {
    CRVN_LIB_CTX *ctx;
    CRVN_METHOD_STORE *store;
    CRVN_NAMEMAP *namemap;
    int operation_id;
    const char *name;
    int *name_number;
    const char *properties;
    const CRVN_METHOD_CONSTRUCT_METHOD *mcm;
    void *mcm_data;
    bool ran;
    bool construct_error;
    void *method;
};

/* The three steps: the store, else the providers not yet asked, then the
 * methods just built, else the store again. */
void construct_steps(construction *c)
{
    if (*c->name_number == 0)
        *c->name_number = name_number_of(c->namemap, c->name);
    if (*c->name_number != 0
        && crvn_method_store_fetch(c->store, CRVN_METHOD_NUMBER(*c->name_number, c->operation_id), c->properties,
                                   &c->method))
        return;

    construct_data d{c->store, crvn_method_store_new(c->ctx), c->namemap, c->operation_id, c->mcm, c->mcm_data, false};
    if (d.tmp == nullptr)
        return;
    crvn_algorithm_do_all(c->ctx, c->operation_id, nullptr, skip_queried, register_algorithm, mark_queried, &d);
    c->construct_error = d.construct_error;

    if (*c->name_number == 0)
        *c->name_number = name_number_of(c->namemap, c->name);
    if (*c->name_number != 0) {
        const int nid = CRVN_METHOD_NUMBER(*c->name_number, c->operation_id);
        if (!crvn_method_store_fetch(d.tmp, nid, c->properties, &c->method))
            (void)crvn_method_store_fetch(c->store, nid, c->properties, &c->method);
    }
    crvn_method_store_free(d.tmp);
}

/*
 * Run once, from inside the iteration of the activated providers: the
 * provider store's lock is held, and the store's construction lock is taken
 * under it, so every construction sees the method store either before or
 * after another one, never half filled.  Returns 0 to end the iteration.
 */
int construct_locked(CRVN_PROVIDER *, void *arg)
{
    auto *c = static_cast<construction *>(arg);
    if (c->ran)
        return 0;
    c->ran = true;
    crvn_method_store_construction_lock(c->store);
    construct_steps(c);
    crvn_method_store_construction_unlock(c->store);
    return 0;
}

}  // namespace

void *crvn_method_construct(CRVN_LIB_CTX *ctx, CRVN_METHOD_STORE *store, int operation_id, const char *name,
                            int *name_number, const char *properties, const CRVN_METHOD_CONSTRUCT_METHOD *mcm,
                            void *mcm_data, int *construct_error)
{
    *construct_error = 0;
    CRVN_NAMEMAP *nm = crvn_namemap_stored(ctx);
    if (nm == nullptr || store == nullptr || mcm == nullptr)
        return nullptr;
    construction c{ctx, store, nm, operation_id, name, name_number, properties, mcm, mcm_data, false, false, nullptr};
    (void)crvn_provider_doall_activated(ctx, construct_locked, &c);
    /* With no provider activated there is nothing to ask, only the store. */
    if (!c.ran)
        construct_steps(&c);
    *construct_error = c.construct_error ? 1 : 0;
    return c.method;
}
