/* The provider object and the per-context provider store. */
#ifndef CRVN_PROVIDER_LOCAL_H
#define CRVN_PROVIDER_LOCAL_H

#include <atomic>

#include <corvane/dso.h>
#include <corvane/stack.h>

#include "internal/provider.h"
#include "internal/refcount.h"

namespace corvane::provider {

enum : unsigned int {
    FLAG_INITIALISED = 0x01,
    FLAG_ACTIVATED = 0x02,
    FLAG_FALLBACK = 0x04,
    FLAG_ACTIVATED_BY_FALLBACK = 0x08,
};

struct store;

/* One configuration setting handed to the provider through core_get_params. */
struct parameter {
    char *name;
    char *value;
};

}  // namespace corvane::provider

struct crvn_provider_st {
    /* Changed only under the store lock; read without it where a stale
     * answer is harmless. */
    std::atomic<unsigned int> flags{0};
    corvane::refcount references{1};
    std::atomic<int> activations{0};

    char *name;
    char *module_path;            /* from configuration, or NULL */
    DSO *module;                  /* the loaded module, or NULL */
    CRVN_provider_init_fn *init_function;
    bool init_from_module;        /* init_function points into module */
    CORVANE_STACK *parameters;    /* of corvane::provider::parameter */
    CRYPTO_RWLOCK *lock;          /* guards module_path and parameters */

    CRVN_LIB_CTX *libctx;         /* the store's context, not owned */
    corvane::provider::store *store;

    int error_lib;                /* 0 until the first initialisation */
    ERR_STRING_DATA *error_strings;

    CRVN_FUNC_provider_teardown_fn *teardown;
    CRVN_FUNC_provider_gettable_params_fn *gettable_params;
    CRVN_FUNC_provider_get_params_fn *get_params;
    CRVN_FUNC_provider_get_capabilities_fn *get_capabilities;
    CRVN_FUNC_provider_self_test_fn *self_test;
    CRVN_FUNC_provider_query_operation_fn *query_operation;

    unsigned char *operation_bits;
    size_t operation_bits_sz;
    CRYPTO_RWLOCK *opbits_lock;

    void *provctx;
};

namespace corvane::provider {

/*
 * The context's store (data slot 1).  Its lock is recursive and guards the
 * list, the search path, the fallback switch and every provider's flags,
 * activation count and initialisation: one lock, so that no order between
 * locks can be got wrong by a provider whose init calls back into the store.
 */
struct store {
    CORVANE_STACK *providers; /* sorted by name, byte-wise */
    CRYPTO_RWLOCK *lock;
    char *default_path;
    bool use_fallbacks;
};

/* The store of ctx, created on first use; NULL (with an error) if it
 * cannot be had. */
store *get_store(CRVN_LIB_CTX *ctx);

/* A provider object not yet in any store, with one reference. */
CRVN_PROVIDER *object_new(const char *name, CRVN_provider_init_fn *init_function);
/* Inserts prov into the store's sorted list; the caller holds the lock.
 * The store keeps the reference prov was created with. */
bool store_insert(store *st, CRVN_PROVIDER *prov);
/* The provider named name, without a new reference; the caller holds the
 * lock. */
CRVN_PROVIDER *store_lookup(store *st, const char *name);

/* Initialises prov once; the caller holds the store lock. */
bool initialise(CRVN_PROVIDER *prov);
/* Undoes the part of initialisation that the provider's init made. */
void uninitialise(CRVN_PROVIDER *prov);
/* Activates every fallback provider if the store still uses fallbacks. */
void fallback_step(store *st);

}  // namespace corvane::provider

#endif
