/* Directory listing with UTF-8 names. */
#ifndef CORVANE_DIR_H
#define CORVANE_DIR_H

#include <corvane/export.h>

CRVN_BEGIN_C

typedef struct corvane_dir_ctx_st CORVANE_DIR_CTX;

/*
 * Start with *ctx NULL; each call returns the next entry's name ("." and
 * ".." included), valid until the next call, or NULL at the end or on error
 * (errno tells which).  CORVANE_DIR_end releases the context; it returns 0
 * when there is none.
 */
CRVN_EXPORT const char *CORVANE_DIR_read(CORVANE_DIR_CTX **ctx, const char *directory);
CRVN_EXPORT int CORVANE_DIR_end(CORVANE_DIR_CTX **ctx);

CRVN_END_C

#endif
