/*
 * Opens files and walks directories with a heap-allocated context that dir_first creates, dir_next
 * advances and dir_close frees. Each step overwrites the name buffer in the context, so a returned
 * name lasts only until the next call.
 */
#include <dirent.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/platform_file.h"

/* Names on this system are bytes; UTF-8 passes through unchanged. */
struct corvane_dir_ctx_st {
    DIR *dir;
    struct dirent *entry;
    char name[256];
};

namespace corvane::platform {
namespace {

const char *take_entry(corvane_dir_ctx_st *ctx) noexcept
{
    ctx->entry = readdir(ctx->dir);
    if (ctx->entry == nullptr)
        return nullptr;
    std::size_t n = std::strlen(ctx->entry->d_name);
    // Names of 256 bytes or more are cut to 255 to leave room for the terminator.
    if (n >= sizeof(ctx->name))
        n = sizeof(ctx->name) - 1;
    std::memcpy(ctx->name, ctx->entry->d_name, n);
    ctx->name[n] = '\0';
    return ctx->name;
}

}  // namespace

std::FILE *file_open(const char *path, const char *mode) noexcept
{
    return std::fopen(path, mode);
}

const char *dir_first(corvane_dir_ctx_st **ctx, const char *dir) noexcept
{
    auto *c = static_cast<corvane_dir_ctx_st *>(std::calloc(1, sizeof(corvane_dir_ctx_st)));
    if (c == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    c->dir = opendir(dir);
    if (c->dir == nullptr) {
        std::free(c);
        errno = EINVAL;
        return nullptr;
    }
    *ctx = c;
    // readdir returns null both at the end and on error, but sets errno only on error. The context
    // is already handed over, so dir_close is owed even if this returns null.
    errno = 0;
    return take_entry(c);
}

const char *dir_next(corvane_dir_ctx_st *ctx) noexcept
{
    return take_entry(ctx);
}

void dir_close(corvane_dir_ctx_st *ctx) noexcept
{
    closedir(ctx->dir);
    std::free(ctx);
}

}  // namespace corvane::platform
