/*
 * Files and directories through the platform layer.  Names are UTF-8; each
 * backend converts them to what its system takes.  Failures are reported
 * through errno only (EINVAL, ENOENT, ENOMEM), never on the error queue.
 */
#ifndef CRVN_INTERNAL_PLATFORM_FILE_H
#define CRVN_INTERNAL_PLATFORM_FILE_H

#include <cstdio>

/* The directory listing context of <corvane/dir.h>; each backend defines it. */
struct corvane_dir_ctx_st;

namespace corvane::platform {

/* Opens a file named in UTF-8, falling back to the narrow name where the
 * system needs it. */
std::FILE *file_open(const char *path, const char *mode) noexcept;

/* Allocates *ctx and starts listing the non-empty directory `dir`; returns
 * the first entry's name.  On failure *ctx stays NULL. */
const char *dir_first(corvane_dir_ctx_st **ctx, const char *dir) noexcept;
/* The next entry's name, NULL at the end. */
const char *dir_next(corvane_dir_ctx_st *ctx) noexcept;
void dir_close(corvane_dir_ctx_st *ctx) noexcept;

}  // namespace corvane::platform

#endif
