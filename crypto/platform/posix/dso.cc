/*
 * Loads, queries and unloads shared objects through the dl* calls, passing the dlopen handle
 * around as a plain void pointer.
 */
#include <dlfcn.h>
#include <limits.h>
#include <string.h>

#include "internal/platform_dso.h"

namespace corvane::platform {

void *module_load(const char *filename) noexcept
{
    /* Symbols stay private to the module: two providers may export the
     * same entry point name. */
    return dlopen(filename, RTLD_NOW | RTLD_LOCAL);
}

bool module_unload(void *handle) noexcept { return dlclose(handle) == 0; }

module_fn module_symbol(void *handle, const char *symbol) noexcept
{
    dlerror();
    void *sym = dlsym(handle, symbol);
    if (sym == nullptr)
        return nullptr;
    module_fn fn;
    // The pointer is copied byte by byte because C++ does not promise a cast from object to
    // function pointer; equal sizes make the copy exact.
    static_assert(sizeof(fn) == sizeof(sym));
    memcpy(&fn, &sym, sizeof(fn));
    return fn;
}

// Returns the full length plus the terminator whatever size is, so size 0 measures first. A
// 10-character path with size 4 stores 3 characters and a NUL and returns 11.
int module_path_of(const void *addr, char *path, int size) noexcept
{
    Dl_info info;
    if (dladdr(addr, &info) == 0 || info.dli_fname == nullptr)
        return 0;
    size_t len = strlen(info.dli_fname);
    if (len >= static_cast<size_t>(INT_MAX))
        return -1;
    if (size > 0) {
        size_t n = len < static_cast<size_t>(size) - 1 ? len : static_cast<size_t>(size) - 1;
        memcpy(path, info.dli_fname, n);
        path[n] = '\0';
    }
    return static_cast<int>(len) + 1;
}

void *module_global_lookup(const char *symbol) noexcept { return dlsym(RTLD_DEFAULT, symbol); }

}  // namespace corvane::platform
