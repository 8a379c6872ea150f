/*
 * Opens files and lists directories through the wide Windows calls, taking names as UTF-8 and
 * falling back to other readings when they are not. A listing starts with dir_first, which
 * allocates the context and returns the first entry, goes on with dir_next until that returns
 * null, and ends with dir_close, which frees the context. The returned names lie in the context's
 * own buffer, so the next dir_next overwrites them and dir_close ends their life.
 */
#include <windows.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "internal/platform_file.h"

struct corvane_dir_ctx_st {
    HANDLE handle;
    WIN32_FIND_DATAW data;
    char name[256]; /* the current entry in UTF-8 */
};

namespace corvane::platform {
namespace {

// The caller may try another reading of the name after invalid, while no_memory ends the attempt.
enum class widen_result { ok, invalid, no_memory };

/*
 * Converts the terminated string s from code page cp into a new buffer with
 * room for `extra` more characters, refusing invalid sequences; a system
 * that cannot check them converts without the check.
 */
widen_result widen(UINT cp, const char *s, size_t extra, wchar_t **out) noexcept
{
    DWORD flags = MB_ERR_INVALID_CHARS;
    int n = MultiByteToWideChar(cp, flags, s, -1, nullptr, 0);
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = MultiByteToWideChar(cp, flags, s, -1, nullptr, 0);
    }
    if (n <= 0)
        return widen_result::invalid;
    // The length of -1 made n count the terminator, so extra is room beyond it: "ab" with an extra
    // of 2 gets 5 characters.
    auto *w = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * (static_cast<size_t>(n) + extra)));
    if (w == nullptr)
        return widen_result::no_memory;
    if (MultiByteToWideChar(cp, flags, s, -1, w, n) != n) {
        std::free(w);
        return widen_result::invalid;
    }
    *out = w;
    return widen_result::ok;
}

/* Each byte as one wide character: the last resort for a name that no code
 * page accepts. */
wchar_t *widen_bytes(const char *s, size_t extra) noexcept
{
    size_t n = std::strlen(s);
    auto *w = static_cast<wchar_t *>(std::malloc(sizeof(wchar_t) * (n + 1 + extra)));
    if (w == nullptr)
        return nullptr;
    // The bound is inclusive so that the terminator is copied too. The unsigned cast keeps bytes
    // from 0x80 up from being sign-extended.
    for (size_t i = 0; i <= n; i++)
        w[i] = static_cast<unsigned char>(s[i]);
    return w;
}

/* Appends the wildcard that lists everything in the directory. */
void append_wildcard(wchar_t *w) noexcept
{
    size_t n = std::wcslen(w);
    wchar_t last = n > 0 ? w[n - 1] : L'\0';
    if (last == L'*')
        return;
    if (last != L'/' && last != L'\\')
        w[n++] = L'\\';
    w[n++] = L'*';
    w[n] = L'\0';
}

const char *entry_name(corvane_dir_ctx_st *ctx) noexcept
{
    const wchar_t *wname = ctx->data.cFileName;
    int len = static_cast<int>(wcsnlen(wname, sizeof(ctx->name) - 1));
    int n = WideCharToMultiByte(CP_UTF8, 0, wname, len, ctx->name, static_cast<int>(sizeof(ctx->name) - 1),
                                nullptr, nullptr);
    // 255 characters can need more than 255 bytes in UTF-8, and then the conversion fails. The low
    // byte of each character is kept instead, which always fits.
    if (n <= 0 && len > 0) {
        for (int i = 0; i < len; i++)
            ctx->name[i] = static_cast<char>(wname[i] & 0xFF);
        n = len;
    }
    ctx->name[n > 0 ? n : 0] = '\0';
    return ctx->name;
}

}  // namespace

std::FILE *file_open(const char *path, const char *mode) noexcept
{
    wchar_t *wpath = nullptr;
    switch (widen(CP_UTF8, path, 0, &wpath)) {
    case widen_result::invalid:
        /* Not UTF-8: a name in the ANSI code page. */
        return std::fopen(path, mode);
    case widen_result::no_memory:
        errno = ENOMEM;
        return nullptr;
    case widen_result::ok:
        break;
    }
    // Eight characters include the terminator, so a mode of more than seven is refused with
    // EINVAL.
    wchar_t wmode[8];
    if (MultiByteToWideChar(CP_UTF8, 0, mode, static_cast<int>(std::strlen(mode) + 1), wmode, 8) <= 0) {
        std::free(wpath);
        errno = EINVAL;
        return nullptr;
    }
    std::FILE *f = _wfopen(wpath, wmode);
    /* Some file systems only know the narrow name. */
    if (f == nullptr && (errno == ENOENT || errno == EBADF))
        f = std::fopen(path, mode);
    std::free(wpath);
    return f;
}

const char *dir_first(corvane_dir_ctx_st **ctx, const char *dir) noexcept
{
    auto *c = static_cast<corvane_dir_ctx_st *>(std::calloc(1, sizeof(corvane_dir_ctx_st)));
    if (c == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    constexpr size_t wildcard_room = 2;
    wchar_t *pattern = nullptr;
    // The name is read as UTF-8 first, then in the ANSI code page, then byte by byte. Only an
    // invalid result moves on to the next reading; lack of memory ends the call.
    widen_result r = widen(CP_UTF8, dir, wildcard_room, &pattern);
    if (r == widen_result::invalid)
        r = widen(CP_ACP, dir, wildcard_room, &pattern);
    if (r == widen_result::invalid) {
        pattern = widen_bytes(dir, wildcard_room);
        r = pattern != nullptr ? widen_result::ok : widen_result::no_memory;
    }
    if (r == widen_result::no_memory) {
        std::free(c);
        errno = ENOMEM;
        return nullptr;
    }
    append_wildcard(pattern);
    c->handle = FindFirstFileW(pattern, &c->data);
    std::free(pattern);
    if (c->handle == INVALID_HANDLE_VALUE) {
        std::free(c);
        errno = EINVAL;
        return nullptr;
    }
    *ctx = c;
    errno = 0;
    return entry_name(c);
}

const char *dir_next(corvane_dir_ctx_st *ctx) noexcept
{
    // The end of the listing and a failed read both come back as null. GetLastError tells them
    // apart, with ERROR_NO_MORE_FILES for the end.
    if (!FindNextFileW(ctx->handle, &ctx->data))
        return nullptr;
    return entry_name(ctx);
}

void dir_close(corvane_dir_ctx_st *ctx) noexcept
{
    FindClose(ctx->handle);
    std::free(ctx);
}

}  // namespace corvane::platform
