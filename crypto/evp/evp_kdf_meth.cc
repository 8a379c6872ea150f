/* KDF method objects: building them from a provider's table, fetching,
 * reference counting and the read-only accessors. */
#include <new>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evperr.h>

#include "evp_kdf_local.h"
#include "internal/evp_fetch.h"
#include "internal/provider.h"

namespace {

// Turns a provider's function table into a counted KDF method and gives access to it.
// EVP_KDF_fetch and EVP_KDF_do_all_provided hand kdf_from_algorithm to the generic fetch code as
// the builder, with void pointer wrappers for counting and release. The builder allocates a zeroed
// method, copies the functions, checks the required ones and takes a provider reference.
// EVP_KDF_free undoes all of this when the last reference goes, and also serves the builder's
// failure paths.
template <typename Fn>
void take(Fn *&slot, const CRVN_DISPATCH *f)
{
    // The table keeps functions under one generic pointer type; Fn, deduced from the slot,
    // restores the real signature.
    if (slot == nullptr)
        slot = reinterpret_cast<Fn *>(f->function);
}

/* Copies the first occurrence of every known id. */
void take_functions(EVP_KDF *kdf, const CRVN_DISPATCH *fns)
{
    // An entry with id 0 ends the table, so a provider must supply it even when the table is
    // otherwise empty.
    for (; fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_KDF_NEWCTX: take(kdf->newctx, fns); break;
        case CRVN_FUNC_KDF_DUPCTX: take(kdf->dupctx, fns); break;
        case CRVN_FUNC_KDF_FREECTX: take(kdf->freectx, fns); break;
        case CRVN_FUNC_KDF_RESET: take(kdf->reset, fns); break;
        case CRVN_FUNC_KDF_DERIVE: take(kdf->derive, fns); break;
        case CRVN_FUNC_KDF_GETTABLE_PARAMS: take(kdf->gettable_params, fns); break;
        case CRVN_FUNC_KDF_GETTABLE_CTX_PARAMS: take(kdf->gettable_ctx_params, fns); break;
        case CRVN_FUNC_KDF_SETTABLE_CTX_PARAMS: take(kdf->settable_ctx_params, fns); break;
        case CRVN_FUNC_KDF_GET_PARAMS: take(kdf->get_params, fns); break;
        case CRVN_FUNC_KDF_GET_CTX_PARAMS: take(kdf->get_ctx_params, fns); break;
        case CRVN_FUNC_KDF_SET_CTX_PARAMS: take(kdf->set_ctx_params, fns); break;
        // Unknown ids are skipped, so extra functions in a table do not make it invalid.
        default: break;
        }
    }
}

EVP_KDF *kdf_new()
{
    // Zeroed memory matters: take() treats a null slot as free, and prov must read as null until a
    // reference is held.
    void *mem = CRVN_zalloc(sizeof(EVP_KDF));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    auto *kdf = static_cast<EVP_KDF *>(mem);
    // The memory is raw, so the counter is constructed in place; the initial 1 is the reference
    // handed to the caller.
    new (&kdf->refcnt) corvane::refcount(1);
    kdf->lock = CRYPTO_THREAD_lock_new();
    if (kdf->lock == nullptr) {
        // An object constructed in place needs its destructor called by hand before the memory is
        // freed.
        kdf->refcnt.~refcount();
        CRVN_free(kdf);
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    return kdf;
}

void *kdf_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov)
{
    EVP_KDF *kdf = kdf_new();
    if (kdf == nullptr)
        return nullptr;
    kdf->name_id = name_id;
    take_functions(kdf, fns);
    // Without these three a context could not be created, used or released; all other functions
    // are optional and their callers test for null.
    if (kdf->newctx == nullptr || kdf->freectx == nullptr || kdf->derive == nullptr) {
        EVP_KDF_free(kdf);
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_PROVIDER_FUNCTIONS);
        return nullptr;
    }
    // prov is stored only once its reference is held, so EVP_KDF_free on this path cannot drop a
    // reference that was never taken.
    if (prov != nullptr && !crvn_provider_up_ref(prov)) {
        EVP_KDF_free(kdf);
        return nullptr;
    }
    kdf->prov = prov;
    return kdf;
}

int kdf_up_ref(void *kdf) { return EVP_KDF_up_ref(static_cast<EVP_KDF *>(kdf)); }
void kdf_free(void *kdf) { EVP_KDF_free(static_cast<EVP_KDF *>(kdf)); }

// Carries the caller's typed callback and its argument through the single void pointer that the
// generic walk passes on.
struct do_all_arg {
    void (*fn)(EVP_KDF *kdf, void *arg);
    void *arg;
};

void do_all_one(void *method, void *arg)
{
    auto *a = static_cast<do_all_arg *>(arg);
    a->fn(static_cast<EVP_KDF *>(method), a->arg);
}

}  // namespace

EVP_KDF *EVP_KDF_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties)
{
    return static_cast<EVP_KDF *>(crvn_evp_generic_fetch(libctx, CRVN_OPERATION_KDF, algorithm, properties,
                                                         kdf_from_algorithm, kdf_up_ref, kdf_free));
}

int EVP_KDF_up_ref(EVP_KDF *kdf)
{
    if (kdf == nullptr)
        return 0;
    kdf->refcnt.up();
    return 1;
}

void EVP_KDF_free(EVP_KDF *kdf)
{
    // With two references the count falls to 1 and the method stays; the next call brings it to 0
    // and frees it.
    if (kdf == nullptr || kdf->refcnt.down() > 0)
        return;
    // The provider reference is dropped only here, so the provider's function pointers stay usable
    // for as long as the method is held.
    crvn_provider_free(kdf->prov);
    CRYPTO_THREAD_lock_free(kdf->lock);
    kdf->refcnt.~refcount();
    CRVN_free(kdf);
}

void EVP_KDF_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_KDF *kdf, void *arg), void *arg)
{
    if (fn == nullptr)
        return;
    // The pair lives on this stack frame, so do_all_one may use it only during the walk.
    do_all_arg a{fn, arg};
    crvn_evp_generic_do_all(libctx, CRVN_OPERATION_KDF, do_all_one, &a, kdf_from_algorithm, kdf_free);
}

int EVP_KDF_is_a(const EVP_KDF *kdf, const char *name)
{
    if (kdf == nullptr || name == nullptr)
        return 0;
    return crvn_evp_is_a(kdf->prov, kdf->name_id, nullptr, name);
}

const char *EVP_KDF_name(const EVP_KDF *kdf)
{
    return kdf != nullptr ? crvn_evp_first_name(kdf->prov, kdf->name_id) : nullptr;
}

int EVP_KDF_names_do_all(const EVP_KDF *kdf, void (*fn)(const char *name, void *data), void *data)
{
    if (kdf == nullptr || fn == nullptr)
        return 0;
    return crvn_evp_names_do_all(kdf->prov, kdf->name_id, fn, data);
}

int EVP_KDF_number(const EVP_KDF *kdf) { return kdf != nullptr ? kdf->name_id : 0; }
const CRVN_PROVIDER *EVP_KDF_provider(const EVP_KDF *kdf) { return kdf != nullptr ? kdf->prov : nullptr; }

int EVP_KDF_get_params(EVP_KDF *kdf, CRVN_PARAM params[])
{
    if (kdf != nullptr && kdf->get_params != nullptr)
        return kdf->get_params(params);
    // No method or no getter is reported as success with params unchanged; EVP_MD_get_params
    // returns 0 in the same cases.
    return 1;
}

const CRVN_PARAM *EVP_KDF_gettable_params(const EVP_KDF *kdf)
{
    if (kdf == nullptr || kdf->gettable_params == nullptr)
        return nullptr;
    // The description depends on the provider, not on a KDF context, so it can be asked for before
    // a context exists.
    return kdf->gettable_params(crvn_provider_ctx(kdf->prov));
}

const CRVN_PARAM *EVP_KDF_gettable_ctx_params(const EVP_KDF *kdf)
{
    if (kdf == nullptr || kdf->gettable_ctx_params == nullptr)
        return nullptr;
    return kdf->gettable_ctx_params(crvn_provider_ctx(kdf->prov));
}

const CRVN_PARAM *EVP_KDF_settable_ctx_params(const EVP_KDF *kdf)
{
    if (kdf == nullptr || kdf->settable_ctx_params == nullptr)
        return nullptr;
    return kdf->settable_ctx_params(crvn_provider_ctx(kdf->prov));
}
