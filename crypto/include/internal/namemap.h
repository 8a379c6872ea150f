/*
 * The name map: algorithm names and aliases to numbers, one per library
 * context (slot 4).  Names compare without regard to ASCII case.
 */
#ifndef CRVN_INTERNAL_NAMEMAP_H
#define CRVN_INTERNAL_NAMEMAP_H

#include <cstddef>

#include "internal/cryptlib.h"

typedef struct crvn_namemap_st CRVN_NAMEMAP;

/* Numbers are handed out from 1.  A method number (a positive int) keeps 8
 * bits for the operation, so no name number goes beyond this. */
#define CRVN_NAMEMAP_MAX_NUMBER 0x7FFFFF

/* The context's map (NULL ctx: the current default). */
CRVN_NAMEMAP *crvn_namemap_stored(CRVN_LIB_CTX *ctx);
/* A map of one's own, for temporary use. */
CRVN_NAMEMAP *crvn_namemap_new(void);
void crvn_namemap_free(CRVN_NAMEMAP *nm);
int crvn_namemap_empty(CRVN_NAMEMAP *nm);

/* 0 when the name is unknown.  A NULL map means the default context's. */
int crvn_namemap_name2num(const CRVN_NAMEMAP *nm, const char *name);
int crvn_namemap_name2num_n(const CRVN_NAMEMAP *nm, const char *name, size_t name_len);
/* The idx-th name of number in the table's order, or NULL. */
const char *crvn_namemap_num2name(const CRVN_NAMEMAP *nm, int number, size_t idx);
/* Calls fn for every name of number under the read lock; 0 when the map
 * is missing or number has no name. */
int crvn_namemap_doall_names(const CRVN_NAMEMAP *nm, int number, void (*fn)(const char *name, void *data),
                             void *data);

/* Adds name with number (a new number when 0), or returns the number the
 * name already has.  0 on failure. */
int crvn_namemap_add_name(CRVN_NAMEMAP *nm, int number, const char *name);
int crvn_namemap_add_name_n(CRVN_NAMEMAP *nm, int number, const char *name, size_t name_len);
/* Adds every name of the separator-delimited list as aliases of one
 * number (a new one when number is 0 and none of the names is known).
 * Every name is checked before any is added.  0 on failure. */
int crvn_namemap_add_names(CRVN_NAMEMAP *nm, int number, const char *names, const char separator);

#endif
