/* The shared-library object: creation, references, flags and loading. */
#include <new>

#include "dso_local.h"

namespace {

// Manages the life of a shared-library object: creation around a method table, reference counting,
// flags, loading and symbol lookup. Platform work goes through the pointers in meth; a null init,
// finish or unload is skipped, while a null load, bind or control is reported as unsupported.
// DSO_load stores the file name in the object before calling the method's load, which reads it
// from there. At the last reference DSO_free unloads, runs finish and releases the memory, in that
// order.
const DSO_METHOD *default_method() { return DSO_METHOD_corvane(); }

// Releases memory only; unloading and finish belong to DSO_free and must come first. It also takes
// half-built objects from crvn_dso_new_method, whose handles or lock may be null.
void dso_release(DSO *dso)
{
    CORVANE_sk_free(dso->handles);
    CRVN_free(dso->filename);
    CRVN_free(dso->loaded_filename);
    CRYPTO_THREAD_lock_free(dso->lock);
    // The object was built by placement new in CRVN_zalloc memory, so the destructor is called by
    // hand before the memory is returned; delete would not match that allocation.
    dso->~dso_st();
    CRVN_free(dso);
}

}  // namespace

DSO *crvn_dso_new_method(const DSO_METHOD *meth)
{
    void *mem = CRVN_zalloc(sizeof(DSO));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    DSO *dso = new (mem) dso_st{};
    dso->meth = meth != nullptr ? meth : default_method();
    dso->handles = CORVANE_sk_new_null();
    dso->lock = CRYPTO_THREAD_lock_new();
    if (dso->handles == nullptr || dso->lock == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_MALLOC_FAILURE);
        dso_release(dso);
        return nullptr;
    }
    // When init fails the object is released directly, so finish does not run for an object that
    // was never initialised.
    if (dso->meth->init != nullptr && !dso->meth->init(dso)) {
        dso_release(dso);
        return nullptr;
    }
    return dso;
}

const char *crvn_dso_get_loaded_filename(const DSO *dso)
{
    return dso != nullptr ? dso->loaded_filename : nullptr;
}

void crvn_dso_set_name_converter(DSO *dso, DSO_NAME_CONVERTER_FUNC fn)
{
    if (dso != nullptr)
        dso->name_converter = fn;
}

void crvn_dso_set_merger(DSO *dso, DSO_MERGER_FUNC fn)
{
    if (dso != nullptr)
        dso->merger = fn;
}

extern "C" {

DSO *DSO_new(void) { return crvn_dso_new_method(nullptr); }

int DSO_up_ref(DSO *dso)
{
    if (dso == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // The caller must already hold a reference, so the count after the increment is at least 2;
    // anything lower means the object was already dead.
    if (dso->references.up() <= 1)
        CORVANE_die("refcount error", __FILE__, __LINE__);
    return 1;
}

int DSO_free(DSO *dso)
{
    if (dso == nullptr)
        return 1;
    int left = dso->references.down();
    if (left > 0)
        return 1;
    if (left < 0)
        CORVANE_die("refcount error", __FILE__, __LINE__);
    // With DSO_FLAG_KEEP_LOADED the object goes away but its module is left loaded.
    if ((dso->flags & DSO_FLAG_KEEP_LOADED) == 0) {
        if (dso->meth->dso_unload != nullptr && !dso->meth->dso_unload(dso)) {
            ERR_raise(ERR_LIB_DSO, DSO_R_UNLOAD_FAILED);
            return 0;
        }
    }
    if (dso->meth->finish != nullptr && !dso->meth->finish(dso)) {
        ERR_raise(ERR_LIB_DSO, DSO_R_CLEANUP_FAILED);
        return 0;
    }
    dso_release(dso);
    return 1;
}

int DSO_flags(DSO *dso)
{
    if (dso == nullptr)
        return 0;
    CRYPTO_THREAD_read_lock(dso->lock);
    int flags = dso->flags;
    CRYPTO_THREAD_unlock(dso->lock);
    return flags;
}

long DSO_ctrl(DSO *dso, int cmd, long larg, void *parg)
{
    if (dso == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return -1;
    }
    switch (cmd) {
    case DSO_CTRL_GET_FLAGS:
        return DSO_flags(dso);
    case DSO_CTRL_SET_FLAGS:
    case DSO_CTRL_OR_FLAGS:
        CRYPTO_THREAD_write_lock(dso->lock);
        // Set replaces every flag and OR only adds: with flags at 1 and larg at 2, set leaves 2
        // and OR leaves 3.
        dso->flags = cmd == DSO_CTRL_SET_FLAGS ? static_cast<int>(larg) : dso->flags | static_cast<int>(larg);
        CRYPTO_THREAD_unlock(dso->lock);
        return 0;
    default:
        break;
    }
    if (dso->meth->dso_ctrl == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
        return -1;
    }
    return dso->meth->dso_ctrl(dso, cmd, larg, parg);
}

DSO *DSO_load(DSO *dso, const char *filename, const DSO_METHOD *meth, int flags)
{
    DSO *ret = dso;
    bool allocated = false;
    if (ret == nullptr) {
        ret = crvn_dso_new_method(meth);
        if (ret == nullptr)
            return nullptr;
        allocated = true;
        // The flags must be in place before the load, because name conversion reads them. With an
        // object passed in, both flags and meth are ignored.
        ret->flags = flags;
    }
    // Only an object created by this call is freed on failure; one passed in still belongs to the
    // caller.
    auto fail = [&]() -> DSO * {
        if (allocated)
            DSO_free(ret);
        return nullptr;
    };
    if (ret->filename != nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_DSO_ALREADY_LOADED);
        return fail();
    }
    if (filename == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_NO_FILENAME);
        return fail();
    }
    if (!DSO_set_filename(ret, filename)) {
        ERR_raise(ERR_LIB_DSO, DSO_R_SET_FILENAME_FAILED);
        return fail();
    }
    if (ret->meth->dso_load == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
        return fail();
    }
    if (!ret->meth->dso_load(ret)) {
        ERR_raise(ERR_LIB_DSO, DSO_R_LOAD_FAILED);
        return fail();
    }
    return ret;
}

DSO_FUNC_TYPE DSO_bind_func(DSO *dso, const char *symname)
{
    if (dso == nullptr || symname == nullptr) {
        ERR_raise(ERR_LIB_DSO, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    if (dso->meth->dso_bind_func == nullptr) {
        ERR_raise(ERR_LIB_DSO, DSO_R_UNSUPPORTED);
        return nullptr;
    }
    DSO_FUNC_TYPE fn = dso->meth->dso_bind_func(dso, symname);
    if (fn == nullptr)
        ERR_raise(ERR_LIB_DSO, DSO_R_SYM_FAILURE);
    return fn;
}

const DSO_METHOD *DSO_METHOD_corvane(void)
{
#if defined(_WIN32)
    return crvn_dso_win32_method();
#else
    return crvn_dso_dlfcn_method();
#endif
}

}  // extern "C"
