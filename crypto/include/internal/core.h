/*
 * Walking the providers' algorithm tables, and building methods from them
 * into a method store: the machinery behind every fetch.
 */
#ifndef CRVN_INTERNAL_CORE_H
#define CRVN_INTERNAL_CORE_H

#include <corvane/core_dispatch.h>
#include <corvane/provider.h>

#include "internal/cryptlib.h"
#include "internal/property.h"

/*
 * For the given provider, or every activated one when prov is NULL, and for
 * the given operation (0: every operation 1 to 22):
 *   pre(prov, id, data, &result): 0 stops everything; result 0 skips the id;
 *   fn(prov, algorithm, no_cache, data) for every entry of the provider's
 *   algorithm table;
 *   post(prov, id, no_cache, data, &result): 0 stops everything.
 * NULL pre or post always proceed.  Returns 0 when something stopped it or
 * the providers could not be iterated.
 */
typedef int crvn_algorithm_pre_fn(CRVN_PROVIDER *prov, int operation_id, void *data, int *result);
typedef void crvn_algorithm_fn(CRVN_PROVIDER *prov, const CRVN_ALGORITHM *algo, int no_cache, void *data);
typedef int crvn_algorithm_post_fn(CRVN_PROVIDER *prov, int operation_id, int no_cache, void *data, int *result);
int crvn_algorithm_do_all(CRVN_LIB_CTX *ctx, int operation_id, CRVN_PROVIDER *prov, crvn_algorithm_pre_fn *pre,
                          crvn_algorithm_fn *fn, crvn_algorithm_post_fn *post, void *data);

/* A method number: the name number above the operation id.  Name numbers
 * stop at CRVN_NAMEMAP_MAX_NUMBER, so the result is a positive int. */
#define CRVN_METHOD_NUMBER(name_number, operation_id) \
    ((int)(((unsigned int)(name_number) << 8) | ((unsigned int)(operation_id) & 0xFFu)))

/* What one kind of method (operation-layer, encoder, decoder, ...) brings
 * to the construction. */
typedef struct crvn_method_construct_method_st {
    /* Builds a method from one algorithm of prov; NULL when unusable. */
    void *(*construct)(const CRVN_ALGORITHM *algodef, int name_number, CRVN_PROVIDER *prov, void *data);
    int (*up_ref)(void *method);
    void (*destruct)(void *method);
} CRVN_METHOD_CONSTRUCT_METHOD;

/*
 * Finds the method for (operation_id, name or name_number, properties) in
 * store (the context's store for this kind of method), asking every
 * activated provider that was not yet asked for this operation to register
 * its algorithms first.  Returns the method with a reference, or NULL;
 * *construct_error is set when a construct call failed.  *name_number is
 * filled in when it was 0 and the name became known.
 */
void *crvn_method_construct(CRVN_LIB_CTX *ctx, CRVN_METHOD_STORE *store, int operation_id, const char *name,
                            int *name_number, const char *properties, const CRVN_METHOD_CONSTRUCT_METHOD *mcm,
                            void *mcm_data, int *construct_error);

#endif
