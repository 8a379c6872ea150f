/*
 * The POSIX method's name rules: a bare name becomes "lib<name>.so", or
 * "<name>.so" when only an extension may be added; a relative file name is
 * joined to the directory with "/".
 */
#include <cstdio>
#include <cstring>

#include "dso_local.h"

using namespace corvane::dso;

namespace {

// Builds library file names for dlfcn platforms and puts those rules, together with the shared
// platform_* functions, into one method table. DSO_convert_filename and DSO_merge reach the two
// name functions through that table unless the object carries its own callback. Each returns a new
// CRVN_malloc buffer that the caller frees, or null with an error raised.
char *dlfcn_name_converter(DSO *dso, const char *filename)
{
    bool bare = std::strchr(filename, '/') == nullptr;
    const char *prefix = bare && (DSO_flags(dso) & DSO_FLAG_EXT_ONLY) == 0 ? "lib" : "";
    const char *ext = bare ? ".so" : "";
    // The final 1 is for the terminator: "foo" without DSO_FLAG_EXT_ONLY takes 3 + 3 + 3 + 1 = 10
    // bytes as "libfoo.so".
    size_t len = std::strlen(prefix) + std::strlen(filename) + std::strlen(ext) + 1;
    auto *out = static_cast<char *>(CRVN_malloc(len));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NAME_TRANSLATION_FAILED);
        return nullptr;
    }
    std::snprintf(out, len, "%s%s%s", prefix, filename, ext);
    return out;
}

char *dlfcn_merger(DSO *, const char *filespec, const char *dirspec)
{
    // An empty directory has to count as keep, because dirspec[dlen - 1] below would otherwise
    // read before the string.
    bool keep = filespec[0] == '/' || dirspec == nullptr || dirspec[0] == '\0';
    size_t dlen = keep ? 0 : std::strlen(dirspec);
    bool slash = !keep && dirspec[dlen - 1] != '/';
    size_t len = dlen + (slash ? 1 : 0) + std::strlen(filespec) + 1;
    auto *out = static_cast<char *>(CRVN_malloc(len));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    std::snprintf(out, len, "%.*s%s%s", static_cast<int>(dlen), keep ? "" : dirspec, slash ? "/" : "", filespec);
    return out;
}

const DSO_METHOD dlfcn_method = {
    "Corvane 'dlfcn' shared library method",
    platform_load,
    platform_unload,
    platform_bind,
    nullptr, /* control */
    dlfcn_name_converter,
    dlfcn_merger,
    nullptr, /* init */
    nullptr, /* finish */
    platform_pathbyaddr,
    platform_global_lookup,
};

}  // namespace

const DSO_METHOD *crvn_dso_dlfcn_method(void) { return &dlfcn_method; }
