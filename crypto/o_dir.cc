/*
 * Checks arguments and passes directory walks to the platform layer: a null *ctx starts a walk, a
 * set one continues it, and CORVANE_DIR_end closes it and nulls *ctx.
 */
#include <cerrno>

#include <corvane/dir.h>

#include "internal/platform_file.h"

extern "C" {

const char *CORVANE_DIR_read(CORVANE_DIR_CTX **ctx, const char *directory)
{
    if (ctx == nullptr || directory == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // Keeps a stale errno from being read as this call's error.
    errno = 0;
    if (*ctx != nullptr)
        return corvane::platform::dir_next(*ctx);
    if (*directory == '\0') {
        errno = ENOENT;
        return nullptr;
    }
    return corvane::platform::dir_first(ctx, directory);
}

int CORVANE_DIR_end(CORVANE_DIR_CTX **ctx)
{
    if (ctx == nullptr || *ctx == nullptr) {
        errno = EINVAL;
        return 0;
    }
    corvane::platform::dir_close(*ctx);
    *ctx = nullptr;
    return 1;
}

}  // extern "C"
