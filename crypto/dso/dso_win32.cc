/*
 * The Windows method's name rules.  A bare name gets ".dll"; merging splits
 * both specifications into node (network host), device, directory and file
 * and fills the file name's missing parts from the directory's.
 */
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dso_local.h"

using namespace corvane::dso;

namespace {

// Applies Windows path rules to library names and puts them, with the shared platform_* functions,
// into a method table. The merger splits the file and directory names into parts, fills gaps in
// the file's parts from the directory's, and joins the result into one new string. Splitting
// accepts both kinds of slash, and a syntax error in either name ends the merge with null. The
// converter works separately and leaves alone any name that contains a slash, backslash or colon.
bool is_sep(char c) { return c == '/' || c == '\\'; }

// The views own nothing and point into the strings given to split, so those strings must stay
// alive until join has copied the parts. The predir part is written before dir and holds the
// directory's path when the file brings a relative one of its own.
struct file_parts {
    std::string_view node, device, predir, dir, file;
};

/* Splits path; a directory path keeps its last component in dir. */
bool split(std::string_view path, bool as_dir, file_parts *out)
{
    *out = {};
    size_t pos = 0;
    // Both leading separators must be the same character. "//host/share/x.dll" gives node "host",
    // dir "share/" and file "x.dll"; the separator after the host is dropped, and join_into writes
    // it back.
    if (path.size() >= 2 && is_sep(path[0]) && path[1] == path[0]) {
        size_t end = 2;
        while (end < path.size() && !is_sep(path[end]))
            end++;
        out->node = path.substr(2, end - 2);
        pos = end < path.size() ? end + 1 : end;
    } else {
        size_t colon = path.find(':');
        if (colon != std::string_view::npos) {
            // A device can only lead the path: "C:/a" is accepted, but "a/b:c" fails here and
            // "C:a:b" fails at the second colon below.
            for (size_t i = 0; i < colon; i++)
                if (is_sep(path[i])) {
                    ERR_raise(ERR_LIB_DSO, DSO_R_INCORRECT_FILE_SYNTAX);
                    return false;
                }
            out->device = path.substr(0, colon);
            pos = colon + 1;
        }
    }
    std::string_view rest = path.substr(pos);
    if (rest.find(':') != std::string_view::npos) {
        ERR_raise(ERR_LIB_DSO, DSO_R_INCORRECT_FILE_SYNTAX);
        return false;
    }
    size_t last = rest.find_last_of("/\\");
    if (as_dir) {
        out->dir = rest;
    } else if (last == std::string_view::npos) {
        out->file = rest;
    } else {
        // The separator stays with the directory, so "C:/a/b.dll" gives dir "/a/" and file
        // "b.dll". A leading separator in dir is what later marks the path as rooted.
        out->dir = rest.substr(0, last + 1);
        out->file = rest.substr(last + 1);
    }
    return true;
}

/* Writes a directory cut at every "/": each piece followed by "\".  Returns
 * the length written (or needed, with a NULL out). */
size_t put_dir(std::string_view dir, char *out)
{
    // Both "a/b" and "a/b/" come out as "a\b\", 4 characters, so a file name can follow directly.
    size_t n = 0;
    while (!dir.empty()) {
        size_t slash = dir.find('/');
        std::string_view piece = dir.substr(0, slash);
        if (out != nullptr) {
            std::memcpy(out + n, piece.data(), piece.size());
            out[n + piece.size()] = '\\';
        }
        n += piece.size() + 1;
        dir = slash == std::string_view::npos ? std::string_view{} : dir.substr(slash + 1);
    }
    return n;
}

size_t put(std::string_view s, char *out, size_t at)
{
    if (out != nullptr)
        std::memcpy(out + at, s.data(), s.size());
    return s.size();
}

size_t join_into(const file_parts &p, char *out)
{
    size_t n = 0;
    // A host standing alone gets no trailing separator.
    bool more = !p.predir.empty() || !p.dir.empty() || !p.file.empty();
    if (!p.node.empty()) {
        n += put("\\\\", out, n);
        n += put(p.node, out, n);
        if (more)
            n += put("\\", out, n);
    } else if (!p.device.empty()) {
        n += put(p.device, out, n);
        n += put(":", out, n);
    }
    n += put_dir(p.predir, out != nullptr ? out + n : nullptr);
    n += put_dir(p.dir, out != nullptr ? out + n : nullptr);
    n += put(p.file, out, n);
    return n;
}

char *join(const file_parts &p)
{
    if (p.node.empty() && p.device.empty() && p.predir.empty() && p.dir.empty() && p.file.empty()) {
        ERR_raise(ERR_LIB_DSO, DSO_R_EMPTY_FILE_STRUCTURE);
        return nullptr;
    }
    // The same function measures and then writes, so the length and the text cannot disagree; a
    // change to join_into serves both passes.
    size_t len = join_into(p, nullptr);
    auto *out = static_cast<char *>(CRVN_malloc(len + 1));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    join_into(p, out);
    out[len] = '\0';
    return out;
}

char *copy_of(const char *s)
{
    char *r = CRVN_strdup(s);
    if (r == nullptr)
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
    return r;
}

char *win32_merger(DSO *, const char *filespec, const char *dirspec)
{
    if (filespec == nullptr || dirspec == nullptr)
        return copy_of(filespec != nullptr ? filespec : dirspec);
    file_parts f, d;
    if (!split(filespec, false, &f) || !split(dirspec, true, &d))
        return nullptr;
    /* A network path's directory is rooted at its host. */
    bool rooted = !f.node.empty() || (!f.dir.empty() && is_sep(f.dir[0]));
    // Host and device are taken over as a pair, and only when the file names neither. File "x.dll"
    // with directory "C:/lib" becomes "C:\lib\x.dll", and "sub/x.dll" becomes "C:\lib\sub\x.dll"
    // by way of predir.
    if (f.node.empty() && f.device.empty()) {
        f.node = d.node;
        f.device = d.device;
    }
    if (f.dir.empty())
        f.dir = d.dir;
    else if (!rooted)
        f.predir = d.dir;
    if (f.file.empty())
        f.file = d.file;
    return join(f);
}

char *win32_name_converter(DSO *, const char *filename)
{
    // The sizeof counts the terminator too: "foo" takes 3 + 5 = 8 bytes as "foo.dll". A name
    // copied unchanged needs less, so one size serves both branches.
    size_t len = std::strlen(filename) + sizeof(".dll");
    auto *out = static_cast<char *>(CRVN_malloc(len));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NAME_TRANSLATION_FAILED);
        return nullptr;
    }
    if (std::strpbrk(filename, "/\\:") != nullptr)
        std::memcpy(out, filename, std::strlen(filename) + 1);
    else
        std::snprintf(out, len, "%s.dll", filename);
    return out;
}

const DSO_METHOD win32_method = {
    "Corvane 'win32' shared library method",
    platform_load,
    platform_unload,
    platform_bind,
    nullptr, /* control */
    win32_name_converter,
    win32_merger,
    nullptr, /* init */
    nullptr, /* finish */
    platform_pathbyaddr,
    platform_global_lookup,
};

}  // namespace

const DSO_METHOD *crvn_dso_win32_method(void) { return &win32_method; }
