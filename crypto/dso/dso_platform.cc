/* Loading, unloading and binding over the platform layer. */
#include "dso_local.h"
#include "internal/platform_dso.h"

namespace plat = corvane::platform;

namespace corvane::dso {

// Does the loading, unloading and symbol lookup for both method tables on top of the platform
// module calls. A load pushes the module handle on the object's stack, bind uses the top handle
// and unload pops it. The DSO_ functions further down take no object and go through the default
// method instead, to find the file that holds an address or to look up a global name.
// DSO_dsobyaddr ties both parts together by finding a path and loading it into a new object.
int platform_load(DSO *dso)
{
    char *name = DSO_convert_filename(dso, nullptr);
    if (name == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NO_FILENAME);
        return 0;
    }
    void *handle = plat::module_load(name);
    if (handle == nullptr) {
        ERR_raise_data(ERR_LIB_DSO, DSO_R_LOAD_FAILED, "filename(%s)", name);
        CRVN_free(name);
        return 0;
    }
    // A handle that is not on the stack could not be unloaded later, so a failed push unloads the
    // module at once.
    if (CORVANE_sk_push(dso->handles, handle) <= 0) {
        ERR_raise(ERR_LIB_DSO, DSO_R_STACK_ERROR);
        plat::module_unload(handle);
        CRVN_free(name);
        return 0;
    }
    CRVN_free(dso->loaded_filename);
    // The object takes ownership of name here, which is why only the failure paths free it.
    dso->loaded_filename = name;
    return 1;
}

int platform_unload(DSO *dso)
{
    // An empty stack counts as success, so DSO_free can still release an object whose load failed
    // or never ran.
    if (CORVANE_sk_num(dso->handles) < 1)
        return 1;
    void *handle = CORVANE_sk_pop(dso->handles);
    if (!plat::module_unload(handle)) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNLOAD_FAILED);
        /* Kept, so that a later attempt can still release it. */
        CORVANE_sk_push(dso->handles, handle);
        return 0;
    }
    return 1;
}

DSO_FUNC_TYPE platform_bind(DSO *dso, const char *symname)
{
    // With two handles on the stack n is 2 and index 1, the latest load, is searched; earlier
    // modules are not tried.
    int n = CORVANE_sk_num(dso->handles);
    void *handle = n > 0 ? CORVANE_sk_value(dso->handles, n - 1) : nullptr;
    if (handle == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NULL_HANDLE);
        return nullptr;
    }
    plat::module_fn fn = plat::module_symbol(handle, symname);
    if (fn == nullptr) {
        ERR_raise_data(ERR_LIB_DSO, DSO_R_SYM_FAILURE, "symname(%s)", symname);
        return nullptr;
    }
    return fn;
}

int platform_pathbyaddr(void *addr, char *path, int size)
{
    /* NULL asks about this library itself. */
    const void *where = addr != nullptr ? addr : reinterpret_cast<const void *>(&platform_pathbyaddr);
    int r = plat::module_path_of(where, path, size);
    if (r < 0)
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
    return r;
}

void *platform_global_lookup(const char *name) { return plat::module_global_lookup(name); }

}  // namespace corvane::dso

using namespace corvane::dso;

extern "C" {

int DSO_pathbyaddr(void *addr, char *path, int size)
{
    const DSO_METHOD *meth = DSO_METHOD_corvane();
    if (meth->pathbyaddr == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
        return -1;
    }
    // A null path is accepted only when size is not positive, which is how DSO_dsobyaddr asks for
    // the length.
    if (size > 0 && path == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    return meth->pathbyaddr(addr, path, size);
}

DSO *DSO_dsobyaddr(void *addr, int flags)
{
    // This first call only measures. The buffer is exactly len bytes, so the reported length has
    // to include the terminator.
    int len = DSO_pathbyaddr(addr, nullptr, 0);
    if (len <= 0)
        return nullptr;
    auto *path = static_cast<char *>(CRVN_malloc(static_cast<size_t>(len)));
    if (path == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    DSO *dso = nullptr;
    /* The module list may change between the calls; a path that no longer
     * fits is not loaded truncated. */
    if (DSO_pathbyaddr(addr, path, len) == len)
        dso = DSO_load(nullptr, path, nullptr, flags);
    CRVN_free(path);
    return dso;
}

void *DSO_global_lookup(const char *name)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    const DSO_METHOD *meth = DSO_METHOD_corvane();
    if (meth->globallookup == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
        return nullptr;
    }
    return meth->globallookup(name);
}

}  // extern "C"
