/* Internal services of the shared-library layer. */
#ifndef CRVN_INTERNAL_DSO_H
#define CRVN_INTERNAL_DSO_H

#include <corvane/dso.h>

/* The operations of a method, in this order. */
struct dso_meth_st {
    const char *name;
    int (*dso_load)(DSO *dso);
    int (*dso_unload)(DSO *dso);
    DSO_FUNC_TYPE (*dso_bind_func)(DSO *dso, const char *symname);
    long (*dso_ctrl)(DSO *dso, int cmd, long larg, void *parg);
    DSO_NAME_CONVERTER_FUNC dso_name_converter;
    DSO_MERGER_FUNC dso_merger;
    int (*init)(DSO *dso);
    int (*finish)(DSO *dso);
    int (*pathbyaddr)(void *addr, char *path, int size);
    void *(*globallookup)(const char *symname);
};

/* Both methods are built on every target: their name rules are plain text
 * work, and only the platform's own one is the default. */
const DSO_METHOD *crvn_dso_win32_method(void);
const DSO_METHOD *crvn_dso_dlfcn_method(void);

/* DSO_new with a method other than the default one. */
DSO *crvn_dso_new_method(const DSO_METHOD *meth);
/* The converted name that was actually loaded, or NULL before a load. */
const char *crvn_dso_get_loaded_filename(const DSO *dso);
/* Per-object overrides of the method's converter and merger (NULL: none). */
void crvn_dso_set_name_converter(DSO *dso, DSO_NAME_CONVERTER_FUNC fn);
void crvn_dso_set_merger(DSO *dso, DSO_MERGER_FUNC fn);

#endif
