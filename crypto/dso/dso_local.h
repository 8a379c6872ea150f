/* The shared-library object as the methods see it. */
#ifndef CRVN_DSO_LOCAL_H
#define CRVN_DSO_LOCAL_H

#include <corvane/stack.h>

#include "internal/cryptlib.h"
#include "internal/dso.h"
#include "internal/refcount.h"

struct dso_st {
    const DSO_METHOD *meth;
    CORVANE_STACK *handles; /* loaded module handles; the last is current */
    corvane::refcount references{1};
    int flags;
    DSO_NAME_CONVERTER_FUNC name_converter;
    DSO_MERGER_FUNC merger;
    char *filename;        /* the name given to load */
    char *loaded_filename; /* the converted name actually loaded */
    CRYPTO_RWLOCK *lock;   /* guards flags */
};

namespace corvane::dso {

/* Load, unload and bind over the platform layer, shared by both methods;
 * they differ only in their names and their name rules. */
int platform_load(DSO *dso);
int platform_unload(DSO *dso);
DSO_FUNC_TYPE platform_bind(DSO *dso, const char *symname);
int platform_pathbyaddr(void *addr, char *path, int size);
void *platform_global_lookup(const char *name);

}  // namespace corvane::dso

#endif
