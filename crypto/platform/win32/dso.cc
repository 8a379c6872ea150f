#include <windows.h>
#include <tlhelp32.h>
#include <string.h>

#include "internal/platform_dso.h"

namespace corvane::platform {

namespace {

/* UTF-8 to UTF-16; false for text that is not valid UTF-8 or too long. */
bool widen(const char *in, wchar_t *out, int out_len)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, in, -1, out, out_len) > 0;
}

/* The module snapshot functions are looked up at run time: not every
 * Windows release carries them in KERNEL32. */
using snapshot_fn = HANDLE(WINAPI *)(DWORD, DWORD);
using module_walk_fn = BOOL(WINAPI *)(HANDLE, MODULEENTRY32W *);

struct snapshot_api {
    snapshot_fn create;
    module_walk_fn first;
    module_walk_fn next;
};

/* Through the generic function type: FARPROC has a signature of its own. */
template <typename Fn>
Fn proc(HMODULE module, const char *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool find_snapshot_api(snapshot_api *api)
{
    HMODULE k32 = GetModuleHandleA("KERNEL32.DLL");
    if (k32 == nullptr)
        return false;
    api->create = proc<snapshot_fn>(k32, "CreateToolhelp32Snapshot");
    api->first = proc<module_walk_fn>(k32, "Module32FirstW");
    api->next = proc<module_walk_fn>(k32, "Module32NextW");
    return api->create != nullptr && api->first != nullptr && api->next != nullptr;
}

/* Calls visit for every module of the process until it returns true.
 * Returns -1 when the process cannot be enumerated, 1 when visit stopped
 * the walk, 0 otherwise. */
template <typename Visit>
int walk_modules(Visit visit)
{
    snapshot_api api;
    if (!find_snapshot_api(&api))
        return -1;
    HANDLE snap = api.create(TH32CS_SNAPMODULE, GetCurrentProcessId());
    if (snap == INVALID_HANDLE_VALUE)
        return -1;
    MODULEENTRY32W me;
    me.dwSize = sizeof(me);
    int found = 0;
    for (BOOL more = api.first(snap, &me); more; more = api.next(snap, &me)) {
        if (visit(me)) {
            found = 1;
            break;
        }
    }
    CloseHandle(snap);
    return found;
}

}  // namespace

void *module_load(const char *filename) noexcept
{
    DWORD old_mode = 0;
    bool quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode) != 0;
    wchar_t wide[MAX_PATH * 2];
    HMODULE h = widen(filename, wide, MAX_PATH * 2) ? LoadLibraryW(wide) : LoadLibraryA(filename);
    if (quiet)
        SetThreadErrorMode(old_mode, nullptr);
    return reinterpret_cast<void *>(h);
}

bool module_unload(void *handle) noexcept { return FreeLibrary(static_cast<HMODULE>(handle)) != 0; }

module_fn module_symbol(void *handle, const char *symbol) noexcept
{
    return proc<module_fn>(static_cast<HMODULE>(handle), symbol);
}

int module_path_of(const void *addr, char *path, int size) noexcept
{
    auto *p = static_cast<const BYTE *>(addr);
    char utf8[MAX_PATH * 3 + 1];
    int len = 0;
    int r = walk_modules([&](const MODULEENTRY32W &me) {
        if (p < me.modBaseAddr || p >= me.modBaseAddr + me.modBaseSize)
            return false;
        len = WideCharToMultiByte(CP_UTF8, 0, me.szExePath, -1, utf8, sizeof(utf8), nullptr, nullptr);
        return true;
    });
    if (r <= 0)
        return r;
    if (len <= 0)
        return -1;
    int full = len - 1; /* without the terminator */
    if (size > 0) {
        int n = full < size - 1 ? full : size - 1;
        memcpy(path, utf8, static_cast<size_t>(n));
        path[n] = '\0';
    }
    return full + 1;
}

void *module_global_lookup(const char *symbol) noexcept
{
    void *found = nullptr;
    walk_modules([&](const MODULEENTRY32W &me) {
        found = reinterpret_cast<void *>(GetProcAddress(me.hModule, symbol));
        return found != nullptr;
    });
    return found;
}

}  // namespace corvane::platform
