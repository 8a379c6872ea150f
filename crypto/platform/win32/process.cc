/*
 * Gathers process-wide services: reading the environment, pinning a module, writing to standard
 * error and ending the process.
 */
#include <windows.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "internal/platform.h"

namespace corvane::platform {

const char *const module_extension = ".dll";
const char *const dir_separator = "\\";
const char *const list_separator = ";";

long getenv_copy(const char *name, char *buf, size_t len) noexcept
{
    /* Read as wide characters so that values outside the code page survive;
     * only ASCII is handed back, anything else becomes '?'. */
    wchar_t wname[128];
    size_t n = strlen(name);
    // wname holds 128 characters with the terminator, so names of up to 127 bytes fit; a longer
    // one counts as not set.
    if (n >= 128)
        return -1;
    for (size_t i = 0; i <= n; i++)
        wname[i] = static_cast<unsigned char>(name[i]);
    wchar_t wbuf[1024];
    DWORD got = GetEnvironmentVariableW(wname, wbuf, 1024);
    if (got == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : 0;
    if (got >= 1024)
        return static_cast<long>(got);
    // got leaves out the terminator, so a value of 5 characters needs a len of at least 6. A
    // shorter buffer gets an empty string.
    if (got < len) {
        for (DWORD i = 0; i < got; i++)
            buf[i] = wbuf[i] < 0x80 ? static_cast<char>(wbuf[i]) : '?';
        buf[got] = '\0';
    } else if (len > 0) {
        buf[0] = '\0';
    }
    return static_cast<long>(got);
}

// Takes an address inside the module, not its name. The pin keeps the module loaded until the
// process ends, whatever later FreeLibrary calls do.
bool pin_module_of(const void *addr) noexcept
{
    HMODULE h = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              static_cast<LPCWSTR>(addr), &h)
           != 0;
}

void write_stderr(const char *text) noexcept
{
    HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
    DWORD n = static_cast<DWORD>(strlen(text)), w = 0;
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        WriteFile(h, text, n, &w, nullptr);
}

void abort_process(int exit_code) noexcept
{
    // By default this already ends the process; exit_code matters only when a SIGABRT handler
    // returns.
    raise(SIGABRT);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
    ExitProcess(static_cast<UINT>(exit_code));
}

}  // namespace corvane::platform
