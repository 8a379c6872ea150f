/*
 * Supplies naming constants for modules and paths, plus process-level helpers for the environment,
 * module pinning, stderr output and aborting.
 */
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "internal/platform.h"

namespace corvane::platform {

const char *const module_extension = ".so";
const char *const dir_separator = "/";
const char *const list_separator = ":";

long getenv_copy(const char *name, char *buf, size_t len) noexcept
{
    const char *v = getenv(name);
    if (v == nullptr)
        return -1;
    size_t n = strlen(v);
    // The full length is returned even when it does not fit, so a result of len or more asks for a
    // retry with one byte beyond it. A 5-byte value with len 5 leaves an empty string and returns
    // 5.
    if (n < len) {
        memcpy(buf, v, n + 1);
    } else if (len > 0) {
        buf[0] = '\0';
    }
    return static_cast<long>(n);
}

bool pin_module_of(const void *addr) noexcept
{
    Dl_info info;
    if (dladdr(addr, &info) == 0 || info.dli_fname == nullptr)
        return false;
    /* The main program has no file name of its own to reopen; it never unloads. */
    void *h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    // RTLD_NOLOAD finds only an object already resident, so the second attempt drops it.
    if (h == nullptr)
        h = dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE);
    if (h == nullptr)
        return dlopen(nullptr, RTLD_NOW) != nullptr;
    return true;
}

void write_stderr(const char *text) noexcept
{
    size_t n = strlen(text);
    while (n > 0) {
        ssize_t w = write(2, text, n);
        if (w <= 0)
            break;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

void abort_process(int exit_code) noexcept
{
    raise(SIGABRT);
    // Reached when SIGABRT is ignored, or when its handler returns.
    _exit(exit_code);
}

}  // namespace corvane::platform
