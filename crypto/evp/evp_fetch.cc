/*
 * The generic fetch: a repeated fetch is one name lookup and one cache
 * lookup; a first fetch builds the methods from the providers.
 */
#include <corvane/evp.h>

#include "internal/core.h"
#include "internal/evp_fetch.h"
#include "internal/namemap.h"
#include "internal/provider.h"

namespace {

/*
 * Slot 0 holds the store together with the context's name map, so that a
 * fetch reaches both through one slot lookup.
 */
struct evp_store {
    // Owned by this struct and freed with it.
    CRVN_METHOD_STORE *store;
    // Borrowed from the context, so evp_store_free leaves it alone.
    CRVN_NAMEMAP *namemap;
};

void evp_store_free(void *vdata)
{
    auto *s = static_cast<evp_store *>(vdata);
    if (s == nullptr)
        return;
    crvn_method_store_free(s->store);
    CRVN_free(s);
}

void *evp_store_new(CRVN_LIB_CTX *ctx)
{
    auto *s = static_cast<evp_store *>(CRVN_zalloc(sizeof(evp_store)));
    if (s == nullptr)
        return nullptr;
    s->store = crvn_method_store_new(ctx);
    s->namemap = crvn_namemap_stored(ctx);
    // A fetch needs both halves, so creation fails as a whole if either is missing. The zeroed
    // allocation and the assignments above leave no field undefined for the free function.
    if (s->store == nullptr || s->namemap == nullptr) {
        evp_store_free(s);
        return nullptr;
    }
    return s;
}

const CRVN_LIB_CTX_METHOD evp_store_method = {evp_store_new, evp_store_free};

// The result can be null, and the callers check for it.
evp_store *evp_store_of(CRVN_LIB_CTX *ctx)
{
    return static_cast<evp_store *>(crvn_lib_ctx_get_data(ctx, CRVN_LIB_CTX_EVP_METHOD_STORE_INDEX, &evp_store_method));
}

// Carries the typed constructor through the void pointer that construct_evp_method receives. The
// instance sits on the stack of inner_fetch and is valid only during the construct call.
struct evp_callbacks {
    crvn_evp_new_method_fn *new_method;
};

void *construct_evp_method(const CRVN_ALGORITHM *algodef, int name_number, CRVN_PROVIDER *prov, void *data)
{
    return static_cast<evp_callbacks *>(data)->new_method(name_number, algodef->implementation, prov);
}

void *inner_fetch(CRVN_LIB_CTX *ctx, int operation_id, const char *name, int name_number, const char *properties,
                  crvn_evp_new_method_fn *new_method, crvn_evp_up_ref_method_fn *up_ref_method,
                  crvn_evp_free_method_fn *free_method)
{
    evp_store *es = evp_store_of(ctx);
    if (es == nullptr || new_method == nullptr || up_ref_method == nullptr || free_method == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_INVALID_ARGUMENT);
        return nullptr;
    }
    CRVN_METHOD_STORE *store = es->store;
    CRVN_NAMEMAP *nm = es->namemap;

    // Number 0 stands for a name not known yet. It is no error at this point: the cache is
    // skipped, and construction still gets the name itself.
    if (name_number == 0 && name != nullptr)
        name_number = crvn_namemap_name2num(nm, name);
    void *method = nullptr;
    // The key joins name number and operation, so one name used for two operations has separate
    // entries; the property string narrows the lookup further.
    if (name_number != 0
        && crvn_method_store_cache_get(store, CRVN_METHOD_NUMBER(name_number, operation_id), properties, &method))
        return method;

    evp_callbacks cbs{new_method};
    const CRVN_METHOD_CONSTRUCT_METHOD mcm{construct_evp_method, up_ref_method, free_method};
    int construct_error = 0;
    // The number goes in by address, and the value left there after the call forms the cache key
    // below.
    method = crvn_method_construct(ctx, store, operation_id, name, &name_number, properties, &mcm, &cbs,
                                   &construct_error);
    // A failed cache insert is ignored, because the method is usable anyway and a later fetch can
    // build it again.
    if (method != nullptr) {
        (void)crvn_method_store_cache_set(store, CRVN_METHOD_NUMBER(name_number, operation_id), properties, method,
                                          up_ref_method, free_method);
        return method;
    }

    // A fetch by number arrives without a name; this lookup serves the error text only.
    if (name == nullptr)
        name = crvn_namemap_num2name(nm, name_number, 0);
    // The flag separates a construction that reported an error from one that simply found no
    // matching method.
    ERR_raise_data(ERR_LIB_EVP, construct_error ? ERR_R_FETCH_FAILED : ERR_R_UNSUPPORTED,
                   "%s, Algorithm (%s : %d), Properties (%s)", crvn_lib_ctx_get_descriptor(ctx),
                   name != nullptr ? name : "<null>", name_number, properties != nullptr ? properties : "<null>");
    return nullptr;
}

}  // namespace

CRVN_METHOD_STORE *crvn_evp_method_store(CRVN_LIB_CTX *ctx)
{
    evp_store *es = evp_store_of(ctx);
    return es != nullptr ? es->store : nullptr;
}

int crvn_evp_method_store_flush(CRVN_LIB_CTX *ctx, int all)
{
    CRVN_METHOD_STORE *store = crvn_evp_method_store(ctx);
    if (store == nullptr)
        return 0;
    crvn_method_store_flush_cache(store, all);
    return 1;
}

void *crvn_evp_generic_fetch(CRVN_LIB_CTX *ctx, int operation_id, const char *name, const char *properties,
                             crvn_evp_new_method_fn *new_method, crvn_evp_up_ref_method_fn *up_ref_method,
                             crvn_evp_free_method_fn *free_method)
{
    // Passing 0 makes inner_fetch look the number up from the name.
    return inner_fetch(ctx, operation_id, name, 0, properties, new_method, up_ref_method, free_method);
}

void *crvn_evp_generic_fetch_by_number(CRVN_LIB_CTX *ctx, int operation_id, int name_number, const char *properties,
                                       crvn_evp_new_method_fn *new_method, crvn_evp_up_ref_method_fn *up_ref_method,
                                       crvn_evp_free_method_fn *free_method)
{
    // With a null name the given number is used as it stands.
    return inner_fetch(ctx, operation_id, nullptr, name_number, properties, new_method, up_ref_method,
                       free_method);
}

namespace {

struct do_all_data {
    CRVN_NAMEMAP *namemap;
    void (*user_fn)(void *method, void *arg);
    void *arg;
    crvn_evp_new_method_fn *new_method;
    crvn_evp_free_method_fn *free_method;
};

void do_one(CRVN_PROVIDER *prov, const CRVN_ALGORITHM *algo, int, void *arg)
{
    auto *d = static_cast<do_all_data *>(arg);
    // The names in the colon-separated list share the number returned here. If registration or
    // construction fails, this algorithm is skipped without telling user_fn.
    int name_number = crvn_namemap_add_names(d->namemap, 0, algo->algorithm_names, ':');
    if (name_number == 0)
        return;
    void *method = d->new_method(name_number, algo->implementation, prov);
    if (method == nullptr)
        return;
    // The callback only borrows the method, which is released right after it returns; to keep it,
    // the callback must take its own reference.
    d->user_fn(method, d->arg);
    d->free_method(method);
}

}  // namespace

void crvn_evp_generic_do_all(CRVN_LIB_CTX *ctx, int operation_id, void (*user_fn)(void *method, void *arg), void *arg,
                             crvn_evp_new_method_fn *new_method, crvn_evp_free_method_fn *free_method)
{
    CRVN_NAMEMAP *nm = crvn_namemap_stored(ctx);
    if (nm == nullptr || user_fn == nullptr || new_method == nullptr || free_method == nullptr)
        return;
    // Lives on the stack, so do_one may use it only while the walk below runs.
    do_all_data d{nm, user_fn, arg, new_method, free_method};
    crvn_algorithm_do_all(ctx, operation_id, nullptr, nullptr, do_one, nullptr, &d);
}

namespace {

CRVN_NAMEMAP *namemap_of(CRVN_PROVIDER *prov)
{
    // A method without a provider has no context to ask, so the map is looked up with a null one.
    return crvn_namemap_stored(prov != nullptr ? crvn_provider_libctx(prov) : nullptr);
}

}  // namespace

int crvn_evp_is_a(CRVN_PROVIDER *prov, int number, const char *legacy_name, const char *name)
{
    CRVN_NAMEMAP *nm = namemap_of(prov);
    if (nm == nullptr || name == nullptr)
        return 0;
    // Without a provider the number passed in is ignored and derived from the legacy name.
    if (prov == nullptr)
        number = crvn_namemap_name2num(nm, legacy_name);
    // Comparing numbers rather than strings lets aliases match: two names registered under number
    // 7 are the same algorithm. The zero test matters because two unknown names would otherwise
    // both give 0 and compare equal.
    return number != 0 && crvn_namemap_name2num(nm, name) == number;
}

const char *crvn_evp_first_name(CRVN_PROVIDER *prov, int number)
{
    // Index 0 selects the first name held for the number, the same choice inner_fetch makes for
    // its error text.
    return crvn_namemap_num2name(namemap_of(prov), number, 0);
}

int crvn_evp_names_do_all(CRVN_PROVIDER *prov, int number, void (*fn)(const char *name, void *data), void *data)
{
    return crvn_namemap_doall_names(namemap_of(prov), number, fn, data);
}
