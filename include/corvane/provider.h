/*
 * Providers: named bundles of algorithm implementations reached through
 * dispatch tables.  Each library context has its own store of them; a
 * provider is usable once activated, and "default" is activated on its own
 * the first time a context that activated nothing looks for algorithms.
 */
#ifndef CORVANE_PROVIDER_H
#define CORVANE_PROVIDER_H

#include <corvane/core.h>
#include <corvane/core_dispatch.h>
#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct crvn_provider_st CRVN_PROVIDER;

/* Switches the store's fallback off (even when loading then fails), then
 * finds or creates the provider and activates it.  The result holds a
 * reference and an activation that CRVN_PROVIDER_unload gives back. */
CRVN_EXPORT CRVN_PROVIDER *CRVN_PROVIDER_load(CRVN_LIB_CTX *ctx, const char *name);
/* The same, leaving the fallback alone unless the activation succeeds. */
CRVN_EXPORT CRVN_PROVIDER *CRVN_PROVIDER_try_load(CRVN_LIB_CTX *ctx, const char *name);
CRVN_EXPORT int CRVN_PROVIDER_unload(CRVN_PROVIDER *prov);
CRVN_EXPORT int CRVN_PROVIDER_available(CRVN_LIB_CTX *ctx, const char *name);
/* Calls cb for every activated provider in name order until cb returns 0. */
CRVN_EXPORT int CRVN_PROVIDER_do_all(CRVN_LIB_CTX *ctx, int (*cb)(CRVN_PROVIDER *provider, void *cbdata),
                                     void *cbdata);

CRVN_EXPORT int CRVN_PROVIDER_add_builtin(CRVN_LIB_CTX *ctx, const char *name, CRVN_provider_init_fn *init_fn);
CRVN_EXPORT int CRVN_PROVIDER_set_default_search_path(CRVN_LIB_CTX *ctx, const char *path);

CRVN_EXPORT const char *CRVN_PROVIDER_name(const CRVN_PROVIDER *prov);
CRVN_EXPORT void *CRVN_PROVIDER_get0_provider_ctx(const CRVN_PROVIDER *prov);
CRVN_EXPORT const CRVN_PARAM *CRVN_PROVIDER_gettable_params(const CRVN_PROVIDER *prov);
CRVN_EXPORT int CRVN_PROVIDER_get_params(const CRVN_PROVIDER *prov, CRVN_PARAM params[]);
CRVN_EXPORT int CRVN_PROVIDER_get_capabilities(const CRVN_PROVIDER *prov, const char *capability,
                                               CRVN_CALLBACK *cb, void *arg);
CRVN_EXPORT int CRVN_PROVIDER_self_test(const CRVN_PROVIDER *prov);
CRVN_EXPORT const CRVN_ALGORITHM *CRVN_PROVIDER_query_operation(const CRVN_PROVIDER *prov, int operation_id,
                                                               int *no_cache);

CRVN_END_C

#endif
