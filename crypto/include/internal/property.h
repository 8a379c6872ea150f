/*
 * Property definitions and queries: the parsed form, the per-context
 * interning of names and values, the definition cache, merging, matching
 * and the context's global query.
 */
#ifndef CRVN_INTERNAL_PROPERTY_H
#define CRVN_INTERNAL_PROPERTY_H

#include <cstddef>
#include <cstdint>

#include "internal/cryptlib.h"

/* Interned numbers every context gives its predefined names and values. */
#define CRVN_PROPERTY_NAME_PROVIDER 1
#define CRVN_PROPERTY_NAME_VERSION 2
#define CRVN_PROPERTY_NAME_FIPS 3
#define CRVN_PROPERTY_NAME_OUTPUT 4
#define CRVN_PROPERTY_NAME_INPUT 5
#define CRVN_PROPERTY_NAME_STRUCTURE 6
#define CRVN_PROPERTY_TRUE 1  /* "yes" */
#define CRVN_PROPERTY_FALSE 2 /* "no" */

enum crvn_property_type : int {
    CRVN_PROPERTY_TYPE_STRING = 0,
    CRVN_PROPERTY_TYPE_NUMBER = 1,
    CRVN_PROPERTY_TYPE_VALUE_UNDEFINED = 2,
};

enum crvn_property_oper : int {
    CRVN_PROPERTY_OPER_EQ = 0,
    CRVN_PROPERTY_OPER_NE = 1,
    CRVN_PROPERTY_OVERRIDE = 2,
};

typedef struct crvn_prop_clause_st {
    int name_idx;
    crvn_property_type type;
    crvn_property_oper oper;
    unsigned int optional : 1;
    int64_t value; /* the number, or the interned value's number */
} CRVN_PROP_CLAUSE;

/* One allocation; immutable once built, so it may be shared. */
typedef struct crvn_prop_list_st {
    int num_properties;
    int has_optional;
    CRVN_PROP_CLAUSE properties[1]; /* num_properties entries, sorted by name_idx */
} CRVN_PROP_LIST;

/* ---- interning (slot 3) ------------------------------------------------ */
/* The number of name (or value) s; with create, a new one is handed out for
 * an unknown string.  0 when unknown (or on allocation failure). */
int crvn_propname_intern(CRVN_LIB_CTX *ctx, const char *s, int create);
int crvn_propvalue_intern(CRVN_LIB_CTX *ctx, const char *s, int create);

/* ---- parsing ------------------------------------------------------------ */
CRVN_PROP_LIST *crvn_parse_property(CRVN_LIB_CTX *ctx, const char *defn);
/* Only looks names and values up: an unknown one gets number 0. */
CRVN_PROP_LIST *crvn_parse_query(CRVN_LIB_CTX *ctx, const char *query);
/* With create_values, values (and dotted names) are interned as a
 * definition would, so that a query kept for later fetches matches the
 * definitions of providers that register afterwards. */
CRVN_PROP_LIST *crvn_parse_query_ex(CRVN_LIB_CTX *ctx, const char *query, int create_values);
void crvn_property_free(CRVN_PROP_LIST *list);

/* ---- matching ----------------------------------------------------------- */
/* Union of a and b; where both name the same property, a's clause is kept. */
CRVN_PROP_LIST *crvn_propq_merge(const CRVN_PROP_LIST *a, const CRVN_PROP_LIST *b);
/* The number of clauses of query that definition satisfies, -1 when a
 * mandatory one fails. */
int crvn_propq_score(const CRVN_PROP_LIST *query, const CRVN_PROP_LIST *definition);
int crvn_propq_has_optional(const CRVN_PROP_LIST *list);
int crvn_propq_is_enabled(CRVN_LIB_CTX *ctx, const char *name, const CRVN_PROP_LIST *list);

/* ---- definition cache (slot 2) ------------------------------------------ */
const CRVN_PROP_LIST *crvn_propdef_cache_get(CRVN_LIB_CTX *ctx, const char *defn);
/* Stores list (owned from now on) for defn, freeing a list stored before;
 * a NULL list removes the entry.  Lists handed out by get must not be in
 * use when they are replaced. */
int crvn_propdef_cache_set(CRVN_LIB_CTX *ctx, const char *defn, CRVN_PROP_LIST *list);
/* The cached list of defn (NULL counts as ""), parsed and cached on the
 * first request.  Never replaces an entry, so the list stays valid for the
 * context's lifetime.  NULL when defn does not parse. */
const CRVN_PROP_LIST *crvn_propdef_cache_fetch(CRVN_LIB_CTX *ctx, const char *defn);

/* ---- the global query (slot 14) ---------------------------------------- */
/*
 * Runs fn(global list or NULL, arg) with the context's global query held
 * steady, and returns its result.  fails_with is returned when the slot
 * cannot be had.
 */
int crvn_global_properties_with(CRVN_LIB_CTX *ctx, int loadconfig, int (*fn)(const CRVN_PROP_LIST *, void *),
                                void *arg, int fails_with);
/* Installs list (owned from now on; NULL clears) as the global query. */
int crvn_global_properties_set(CRVN_LIB_CTX *ctx, int loadconfig, CRVN_PROP_LIST *list);

/* ---- the method store ---------------------------------------------------- */
/*
 * Implementations registered per method number, each with its parsed
 * property definition, and a per-number cache of query results.  Methods
 * are untyped; the store reaches them only through the up-reference and
 * free functions registered with them.
 */
typedef struct crvn_method_store_st CRVN_METHOD_STORE;
typedef struct crvn_provider_st CRVN_PROVIDER;

/* Cached query results across all numbers at which a flush is due. */
#define CRVN_METHOD_STORE_CACHE_LIMIT 500

CRVN_METHOD_STORE *crvn_method_store_new(CRVN_LIB_CTX *ctx);
void crvn_method_store_free(CRVN_METHOD_STORE *store);
/* Registers method (taking a reference) for method number nid.  0 when the
 * definition does not parse or the provider already registered the same
 * definition for nid. */
int crvn_method_store_add(CRVN_METHOD_STORE *store, const CRVN_PROVIDER *prov, int nid, const char *properties,
                          void *method, int (*method_up_ref)(void *), void (*method_destruct)(void *));
/* Selects an implementation by the query merged with the context's global
 * query and returns it with a reference.  0 when none matches. */
int crvn_method_store_fetch(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void **method);
int crvn_method_store_cache_get(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void **method);
/* A NULL method removes the entry for prop_query; a NULL prop_query caches
 * nothing. */
int crvn_method_store_cache_set(CRVN_METHOD_STORE *store, int nid, const char *prop_query, void *method,
                                int (*method_up_ref)(void *), void (*method_destruct)(void *));
/* Drops every cached result; with all, every implementation as well. */
void crvn_method_store_flush_cache(CRVN_METHOD_STORE *store, int all);
/* Serialises the constructions that fill the store, so that none selects
 * from a store another one is still filling.  Taken with the provider
 * store's lock already held, never the other way round. */
void crvn_method_store_construction_lock(CRVN_METHOD_STORE *store);
void crvn_method_store_construction_unlock(CRVN_METHOD_STORE *store);
/* The number of cached results and whether a flush is due, for tests. */
size_t crvn_method_store_cache_count(CRVN_METHOD_STORE *store);
int crvn_method_store_cache_flush_due(CRVN_METHOD_STORE *store);

#endif
