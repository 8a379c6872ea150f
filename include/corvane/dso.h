/*
 * Shared-library objects: a reference-counted handle on a loaded module that
 * turns a name into a file name, merges it with a directory, loads it and
 * binds its symbols.  The platform work is done by a method table.
 */
#ifndef CORVANE_DSO_H
#define CORVANE_DSO_H

#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct dso_st DSO;
typedef struct dso_meth_st DSO_METHOD;

/* What a bound symbol is returned as; cast it to the function's real type. */
typedef void (*DSO_FUNC_TYPE)(void);
/* Both return an allocated string that the caller frees, or NULL. */
typedef char *(*DSO_NAME_CONVERTER_FUNC)(DSO *dso, const char *filename);
typedef char *(*DSO_MERGER_FUNC)(DSO *dso, const char *filespec, const char *dirspec);

/* ---- flags ------------------------------------------------------------ */
/* Neither convert the name nor merge it with a directory. */
#define DSO_FLAG_KEEP_NAME 0x01
/* Conversion may add an extension but nothing else (no "lib" prefix). */
#define DSO_FLAG_EXT_ONLY 0x02
/* Freeing the object leaves the module loaded. */
#define DSO_FLAG_KEEP_LOADED 0x04

/* ---- control commands ------------------------------------------------- */
#define DSO_CTRL_GET_FLAGS 1
#define DSO_CTRL_SET_FLAGS 2
#define DSO_CTRL_OR_FLAGS 3

/* ---- reasons (library ERR_LIB_DSO) ------------------------------------ */
#define DSO_R_CTRL_FAILED 100
#define DSO_R_FILENAME_TOO_BIG 101
#define DSO_R_CLEANUP_FAILED 102
#define DSO_R_LOAD_FAILED 103
#define DSO_R_NULL_HANDLE 104
#define DSO_R_STACK_ERROR 105
#define DSO_R_SYM_FAILURE 106
#define DSO_R_UNLOAD_FAILED 107
#define DSO_R_UNSUPPORTED 108
#define DSO_R_NAME_TRANSLATION_FAILED 109
#define DSO_R_DSO_ALREADY_LOADED 110
#define DSO_R_NO_FILENAME 111
#define DSO_R_SET_FILENAME_FAILED 112
#define DSO_R_EMPTY_FILE_STRUCTURE 113
#define DSO_R_FAILURE 114
#define DSO_R_INCORRECT_FILE_SYNTAX 115

CRVN_EXPORT DSO *DSO_new(void);
CRVN_EXPORT int DSO_up_ref(DSO *dso);
CRVN_EXPORT int DSO_free(DSO *dso);
CRVN_EXPORT int DSO_flags(DSO *dso);
CRVN_EXPORT long DSO_ctrl(DSO *dso, int cmd, long larg, void *parg);

CRVN_EXPORT DSO *DSO_load(DSO *dso, const char *filename, const DSO_METHOD *meth, int flags);
CRVN_EXPORT DSO_FUNC_TYPE DSO_bind_func(DSO *dso, const char *symname);

CRVN_EXPORT const char *DSO_get_filename(DSO *dso);
CRVN_EXPORT int DSO_set_filename(DSO *dso, const char *filename);
CRVN_EXPORT char *DSO_convert_filename(DSO *dso, const char *filename);
CRVN_EXPORT char *DSO_merge(DSO *dso, const char *filespec, const char *dirspec);

/* The path of the module whose image holds addr (NULL: this library),
 * truncated to size - 1 characters.  Returns the full length + 1, 0 when no
 * module holds addr, -1 when the platform cannot tell. */
CRVN_EXPORT int DSO_pathbyaddr(void *addr, char *path, int size);
CRVN_EXPORT DSO *DSO_dsobyaddr(void *addr, int flags);
CRVN_EXPORT void *DSO_global_lookup(const char *name);

/* The method of the platform the library was built for. */
CRVN_EXPORT const DSO_METHOD *DSO_METHOD_corvane(void);

CRVN_EXPORT int ERR_load_DSO_strings(void);

CRVN_END_C

#endif
