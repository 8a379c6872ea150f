/* The operation layer's generic fetch, shared by every method type. */
#ifndef CRVN_INTERNAL_EVP_FETCH_H
#define CRVN_INTERNAL_EVP_FETCH_H

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

#include "internal/cryptlib.h"
#include "internal/property.h"

/* The three callbacks an operation supplies. */
typedef void *crvn_evp_new_method_fn(int name_number, const CRVN_DISPATCH *implementation, CRVN_PROVIDER *prov);
typedef int crvn_evp_up_ref_method_fn(void *method);
typedef void crvn_evp_free_method_fn(void *method);

/*
 * The method of operation_id for name and properties, with a reference, or
 * NULL with EVP "unsupported" (nothing matched) or EVP "fetch failed" (a
 * method could not be built) raised.
 */
void *crvn_evp_generic_fetch(CRVN_LIB_CTX *ctx, int operation_id, const char *name, const char *properties,
                             crvn_evp_new_method_fn *new_method, crvn_evp_up_ref_method_fn *up_ref_method,
                             crvn_evp_free_method_fn *free_method);
void *crvn_evp_generic_fetch_by_number(CRVN_LIB_CTX *ctx, int operation_id, int name_number, const char *properties,
                                       crvn_evp_new_method_fn *new_method, crvn_evp_up_ref_method_fn *up_ref_method,
                                       crvn_evp_free_method_fn *free_method);
/* Builds every activated provider's methods of operation_id in turn and
 * hands each to user_fn; none is kept in a store. */
void crvn_evp_generic_do_all(CRVN_LIB_CTX *ctx, int operation_id, void (*user_fn)(void *method, void *arg), void *arg,
                             crvn_evp_new_method_fn *new_method, crvn_evp_free_method_fn *free_method);

/* Whether name has number in prov's context; without a provider, the
 * number of legacy_name in the default context is used. */
int crvn_evp_is_a(CRVN_PROVIDER *prov, int number, const char *legacy_name, const char *name);
const char *crvn_evp_first_name(CRVN_PROVIDER *prov, int number);
int crvn_evp_names_do_all(CRVN_PROVIDER *prov, int number, void (*fn)(const char *name, void *data), void *data);

/* The context's operation-layer method store (slot 0). */
CRVN_METHOD_STORE *crvn_evp_method_store(CRVN_LIB_CTX *ctx);
/* Empties its query caches; with all, drops every implementation too (a
 * provider failed its self-test).  0 when the store cannot be had. */
int crvn_evp_method_store_flush(CRVN_LIB_CTX *ctx, int all);

/* The global query setters, with or without loading the configuration
 * first (the configuration's own module must not load it again). */
int crvn_evp_set_default_properties_int(CRVN_LIB_CTX *ctx, const char *propq, int loadconfig);
int crvn_evp_default_properties_enable_fips_int(CRVN_LIB_CTX *ctx, int enable, int loadconfig);

/* One {name, value} entry of a configuration section. */
typedef struct crvn_conf_pair_st {
    const char *name;
    const char *value;
} CRVN_CONF_PAIR;

/*
 * The "alg_section" configuration module: value is the module's value as
 * configured (the section's name); entries the section's entries, or NULL
 * when no such section exists.  1 on success.
 */
int crvn_evp_alg_section_load(CRVN_LIB_CTX *ctx, const char *module_name, const char *value,
                              const CRVN_CONF_PAIR *entries, size_t num_entries);

#endif
