/* Internal services of the provider objects and the per-context store. */
#ifndef CRVN_INTERNAL_PROVIDER_H
#define CRVN_INTERNAL_PROVIDER_H

#include <cstddef>

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

#include "internal/cryptlib.h"

/* ---- the built-in providers -------------------------------------------- */
struct crvn_builtin_provider {
    const char *name;
    CRVN_provider_init_fn *init;
    int is_fallback;
};
/* Every new store is filled from this table; it ends with a NULL name. */
extern const crvn_builtin_provider crvn_builtin_providers[];

CRVN_provider_init_fn crvn_default_provider_init;
CRVN_provider_init_fn crvn_base_provider_init;
CRVN_provider_init_fn crvn_null_provider_init;

/* ---- provider objects --------------------------------------------------- */
/* Looks a provider up by name and returns it with a reference, or NULL.
 * Unless noconfig, the configuration stage runs first. */
CRVN_PROVIDER *crvn_provider_find(CRVN_LIB_CTX *libctx, const char *name, int noconfig);
/* Creates a provider in the context's store (not activated) and returns it
 * with a reference of the caller's; init_function NULL means a module. */
CRVN_PROVIDER *crvn_provider_new(CRVN_LIB_CTX *libctx, const char *name, CRVN_provider_init_fn *init_function,
                                 int noconfig);
int crvn_provider_up_ref(CRVN_PROVIDER *prov);
/* Drops a reference; the last one tears the provider down. */
void crvn_provider_free(CRVN_PROVIDER *prov);

/* Settings taken before the first activation, normally from configuration. */
int crvn_provider_set_module_path(CRVN_PROVIDER *prov, const char *module_path);
int crvn_provider_add_parameter(CRVN_PROVIDER *prov, const char *name, const char *value);

/* Activation initialises the provider the first time (at most one thread
 * does) and switches the store's fallback off. */
int crvn_provider_activate(CRVN_PROVIDER *prov);
int crvn_provider_deactivate(CRVN_PROVIDER *prov);
/* Runs the store's fallback step and tells whether prov is activated. */
int crvn_provider_available(CRVN_PROVIDER *prov);
int crvn_provider_disable_fallback_loading(CRVN_LIB_CTX *libctx);

/* Calls cb for every activated provider in name order, after the fallback
 * step, with the store lock held (cb may re-enter the store).  Stops at the
 * first 0 from cb and returns it; returns 0 also when the store cannot be
 * had; 1 otherwise. */
int crvn_provider_doall_activated(CRVN_LIB_CTX *libctx, int (*cb)(CRVN_PROVIDER *provider, void *cbdata),
                                  void *cbdata);

/* ---- accessors ---------------------------------------------------------- */
const char *crvn_provider_name(const CRVN_PROVIDER *prov);
const char *crvn_provider_module_path(const CRVN_PROVIDER *prov);
/* The file name of the loaded module, or NULL for a built-in provider. */
const char *crvn_provider_module_name(const CRVN_PROVIDER *prov);
void *crvn_provider_ctx(const CRVN_PROVIDER *prov);
CRVN_LIB_CTX *crvn_provider_libctx(const CRVN_PROVIDER *prov);
/* The error library the provider's reasons are raised under; 0 before the
 * first initialisation. */
int crvn_provider_error_library(const CRVN_PROVIDER *prov);
int crvn_provider_is_activated(const CRVN_PROVIDER *prov);
int crvn_provider_activation_count(const CRVN_PROVIDER *prov);
int crvn_provider_reference_count(const CRVN_PROVIDER *prov);

/* ---- the provider's own functions --------------------------------------- */
const CRVN_PARAM *crvn_provider_gettable_params(const CRVN_PROVIDER *prov);
int crvn_provider_get_params(const CRVN_PROVIDER *prov, CRVN_PARAM params[]);
int crvn_provider_get_capabilities(const CRVN_PROVIDER *prov, const char *capability, CRVN_CALLBACK *cb,
                                   void *arg);
int crvn_provider_self_test(const CRVN_PROVIDER *prov);
const CRVN_ALGORITHM *crvn_provider_query_operation(const CRVN_PROVIDER *prov, int operation_id, int *no_cache);
/* Hands an algorithm table back after use.  The dispatch table has no
 * release function, so tables stay the provider's and nothing is done. */
void crvn_provider_unquery_operation(const CRVN_PROVIDER *prov, int operation_id, const CRVN_ALGORITHM *algs);

/* ---- which operations were already queried ------------------------------ */
int crvn_provider_set_operation_bit(CRVN_PROVIDER *prov, size_t bitnum);
int crvn_provider_test_operation_bit(CRVN_PROVIDER *prov, size_t bitnum, int *result);

/* ---- the core's side ---------------------------------------------------- */
/* The table of upcalls handed to every provider's init. */
const CRVN_DISPATCH *crvn_core_dispatch(void);
CRVN_PROVIDER *crvn_provider_from_handle(const CRVN_CORE_HANDLE *handle);

#endif
