/*
 * Answers questions about files and reads environment variables for callers that hold UTF-8
 * strings. Path lookups widen the name and try the wide run-time call first, then hand the
 * original bytes to the narrow call if that fails. file_create_private opens through file_open and
 * so accepts the same names.
 */
#include <windows.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

#include "internal/platform_file.h"
#include "internal/platform_fileinfo.h"

namespace corvane::platform {

namespace {

/* A new wide copy of a UTF-8 name; NULL when it is not UTF-8. */
wchar_t *widen_utf8(const char *s) noexcept
{
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, nullptr, 0);
    if (n <= 0)
        return nullptr;
    auto *w = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * static_cast<size_t>(n)));
    if (w != nullptr && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s, -1, w, n) != n) {
        std::free(w);
        w = nullptr;
    }
    return w;
}

bool stat_path(const char *path, struct _stat64 *st) noexcept
{
    wchar_t *w = widen_utf8(path);
    // A name that is not UTF-8, a lack of memory and a failed wide lookup all leave r at -1, which
    // leads to the narrow lookup below.
    int r = w != nullptr ? _wstat64(w, st) : -1;
    std::free(w);
    return r == 0 || _stat64(path, st) == 0;
}

}  // namespace

file_kind file_kind_of(const char *path) noexcept
{
    struct _stat64 st;
    // A lookup that fails for another reason, such as denied access, also counts as missing.
    // Directories and devices are reported as other.
    if (!stat_path(path, &st))
        return file_kind::missing;
    return (st.st_mode & _S_IFMT) == _S_IFREG ? file_kind::regular : file_kind::other;
}

bool stream_info(std::FILE *f, bool *regular, uint64_t *size) noexcept
{
    struct _stat64 st;
    if (_fstat64(_fileno(f), &st) != 0)
        return false;
    *regular = (st.st_mode & _S_IFMT) == _S_IFREG;
    *size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

std::FILE *file_create_private(const char *path) noexcept
{
    std::FILE *f = file_open(path, "wb");
    if (f == nullptr)
        return nullptr;
    /* Windows has no group or other permission bits: the file is simply
     * kept readable and writable. */
    wchar_t *w = widen_utf8(path);
    if (w != nullptr)
        (void)_wchmod(w, _S_IREAD | _S_IWRITE);
    else
        (void)_chmod(path, _S_IREAD | _S_IWRITE);
    std::free(w);
    return f;
}

bool file_is_private(const char *path) noexcept { return file_kind_of(path) == file_kind::regular; }

// Returns the length in bytes without the terminator, -1 when the variable is not set or its name
// has 128 bytes or more, and -2 when the value cannot be fetched, converted or fitted into buf.
long getenv_utf8(const char *name, char *buf, size_t size) noexcept
{
    wchar_t wname[128];
    size_t n = std::strlen(name);
    if (n >= 128)
        return -1;
    for (size_t i = 0; i <= n; i++)
        wname[i] = static_cast<unsigned char>(name[i]);
    DWORD need = GetEnvironmentVariableW(wname, nullptr, 0);
    if (need == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? -1 : -2;
    auto *w = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * need));
    if (w == nullptr)
        return -2;
    // need counts the terminator and a successful got does not, so got must be the smaller. A
    // value that grew between the two calls fails this test.
    DWORD got = GetEnvironmentVariableW(wname, w, need);
    long result = -2;
    if (got > 0 && got < need) {
        // len counts the terminator: a value of 5 bytes gives 6, needs a size of at least 6 and
        // returns 5.
        int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, nullptr, 0, nullptr, nullptr);
        if (len > 0 && static_cast<size_t>(len) <= size
            && WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, buf, len, nullptr, nullptr) == len)
            result = len - 1;
    }
    std::free(w);
    return result;
}

}  // namespace corvane::platform
