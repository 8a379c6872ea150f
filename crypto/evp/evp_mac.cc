/* MAC methods: construction from a provider's dispatch table, fetching and
 * reference counting. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "internal/evp_fetch.h"
#include "internal/evp_mac_local.h"
#include "internal/provider.h"

namespace {

// Builds counted MAC methods from provider tables and answers questions about them.
// crvn_evp_mac_from_algorithm is the builder passed to the generic fetch and walk code: it
// allocates through mac_new, fills the slots through load_functions and then takes a provider
// reference. The count is a plain integer changed through CRYPTO_atomic_add with the method's own
// lock, so the lock must exist before the first reference is counted or dropped. EVP_MAC_free
// releases provider, lock and memory once the count reaches 0.
EVP_MAC *mac_new()
{
    // The slots must start as null, because store_once fills only null slots and load_functions
    // later tests for them.
    auto *m = static_cast<EVP_MAC *>(CRVN_zalloc(sizeof(EVP_MAC)));
    // No error is raised for either failure in this function; crvn_evp_mac_from_algorithm raises
    // one for both.
    if (m == nullptr)
        return nullptr;
    m->lock = CRYPTO_THREAD_lock_new();
    if (m->lock == nullptr) {
        // EVP_MAC_free cannot be used here, since it needs the lock to lower the count.
        CRVN_free(m);
        return nullptr;
    }
    m->refcount = 1;
    return m;
}

template <typename Fn>
void store_once(Fn *&slot, const CRVN_DISPATCH *d)
{
    // The slot's type supplies the signature for the cast from the table's generic function
    // pointer.
    if (slot == nullptr)
        slot = reinterpret_cast<Fn *>(d->function);
}

/* Fills the function slots (the first entry of an id wins) and reports
 * whether the set can run: both context functions and all three of init,
 * update and final. */
bool load_functions(EVP_MAC *m, const CRVN_DISPATCH *fns)
{
    // The walk stops at the entry with id 0; ids without a case are passed over.
    for (; fns->function_id != 0; fns++) {
        switch (fns->function_id) {
        case CRVN_FUNC_MAC_NEWCTX: store_once(m->newctx, fns); break;
        case CRVN_FUNC_MAC_DUPCTX: store_once(m->dupctx, fns); break;
        case CRVN_FUNC_MAC_FREECTX: store_once(m->freectx, fns); break;
        case CRVN_FUNC_MAC_INIT: store_once(m->init, fns); break;
        case CRVN_FUNC_MAC_UPDATE: store_once(m->update, fns); break;
        case CRVN_FUNC_MAC_FINAL: store_once(m->final, fns); break;
        case CRVN_FUNC_MAC_GET_PARAMS: store_once(m->get_params, fns); break;
        case CRVN_FUNC_MAC_GET_CTX_PARAMS: store_once(m->get_ctx_params, fns); break;
        case CRVN_FUNC_MAC_SET_CTX_PARAMS: store_once(m->set_ctx_params, fns); break;
        case CRVN_FUNC_MAC_GETTABLE_PARAMS: store_once(m->gettable_params, fns); break;
        case CRVN_FUNC_MAC_GETTABLE_CTX_PARAMS: store_once(m->gettable_ctx_params, fns); break;
        case CRVN_FUNC_MAC_SETTABLE_CTX_PARAMS: store_once(m->settable_ctx_params, fns); break;
        default: break;
        }
    }
    // dupctx and the parameter functions may stay null, so code that calls them has to test first.
    return m->newctx != nullptr && m->freectx != nullptr && m->init != nullptr && m->update != nullptr
           && m->final != nullptr;
}

// Wrappers with the void pointer signatures that the generic fetch code expects.
int up_ref_method(void *m) { return EVP_MAC_up_ref(static_cast<EVP_MAC *>(m)); }
void free_method(void *m) { EVP_MAC_free(static_cast<EVP_MAC *>(m)); }

}  // namespace

void *crvn_evp_mac_from_algorithm(int name_id, const CRVN_DISPATCH *fns, CRVN_PROVIDER *prov)
{
    EVP_MAC *m = mac_new();
    if (m == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    m->name_id = name_id;
    // The null test comes first because load_functions reads the first entry at once.
    if (fns == nullptr || !load_functions(m, fns)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_PROVIDER_FUNCTIONS);
        EVP_MAC_free(m);
        return nullptr;
    }
    // m->prov is still null if this fails, so EVP_MAC_free skips the provider and gives back no
    // reference that was not obtained.
    if (prov != nullptr && !crvn_provider_up_ref(prov)) {
        EVP_MAC_free(m);
        return nullptr;
    }
    m->prov = prov;
    return m;
}

extern "C" {

EVP_MAC *EVP_MAC_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties)
{
    return static_cast<EVP_MAC *>(crvn_evp_generic_fetch(libctx, CRVN_OPERATION_MAC, algorithm, properties,
                                                         crvn_evp_mac_from_algorithm, up_ref_method, free_method));
}

int EVP_MAC_up_ref(EVP_MAC *mac)
{
    int ref = 0;
    // The call needs somewhere to write the new count, but only its success matters here; a null
    // method gives 0.
    return mac != nullptr && CRYPTO_atomic_add(&mac->refcount, 1, &ref, mac->lock);
}

void EVP_MAC_free(EVP_MAC *mac)
{
    int ref = 0;
    // The result of the add is tested before ref, because ref holds the new count only if the add
    // succeeded. Going from 2 to 1 returns here; going from 1 to 0 continues with the release.
    if (mac == nullptr || !CRYPTO_atomic_add(&mac->refcount, -1, &ref, mac->lock) || ref > 0)
        return;
    if (mac->prov != nullptr)
        crvn_provider_free(mac->prov);
    // The lock guards the count, so it can go only after the last change to the count.
    CRYPTO_THREAD_lock_free(mac->lock);
    CRVN_free(mac);
}

void EVP_MAC_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_MAC *mac, void *arg), void *arg)
{
    crvn_evp_generic_do_all(libctx, CRVN_OPERATION_MAC, reinterpret_cast<void (*)(void *, void *)>(fn), arg,
                            crvn_evp_mac_from_algorithm, free_method);
}

int EVP_MAC_is_a(const EVP_MAC *mac, const char *name)
{
    return mac != nullptr && name != nullptr && crvn_evp_is_a(mac->prov, mac->name_id, nullptr, name);
}

const char *EVP_MAC_name(const EVP_MAC *mac)
{
    // A method may be built without a provider; it then has a number but reports no name, and
    // EVP_MAC_names_do_all returns 0 for it.
    return mac == nullptr || mac->prov == nullptr ? nullptr : crvn_evp_first_name(mac->prov, mac->name_id);
}

int EVP_MAC_names_do_all(const EVP_MAC *mac, void (*fn)(const char *name, void *data), void *data)
{
    if (mac == nullptr || mac->prov == nullptr || fn == nullptr)
        return 0;
    return crvn_evp_names_do_all(mac->prov, mac->name_id, fn, data);
}

int EVP_MAC_number(const EVP_MAC *mac) { return mac == nullptr ? 0 : mac->name_id; }
const CRVN_PROVIDER *EVP_MAC_provider(const EVP_MAC *mac) { return mac == nullptr ? nullptr : mac->prov; }

int EVP_MAC_get_params(EVP_MAC *mac, CRVN_PARAM params[])
{
    if (mac == nullptr)
        return 0;
    // A null method is a failure, but a method without a getter reports success and leaves params
    // as they were.
    return mac->get_params == nullptr ? 1 : mac->get_params(params);
}

const CRVN_PARAM *EVP_MAC_gettable_params(const EVP_MAC *mac)
{
    if (mac == nullptr || mac->gettable_params == nullptr)
        return nullptr;
    // The provider's context is passed, not a MAC context, so the list describes the algorithm in
    // general.
    return mac->gettable_params(crvn_provider_ctx(mac->prov));
}

const CRVN_PARAM *EVP_MAC_gettable_ctx_params(const EVP_MAC *mac)
{
    if (mac == nullptr || mac->gettable_ctx_params == nullptr)
        return nullptr;
    return mac->gettable_ctx_params(crvn_provider_ctx(mac->prov));
}

const CRVN_PARAM *EVP_MAC_settable_ctx_params(const EVP_MAC *mac)
{
    if (mac == nullptr || mac->settable_ctx_params == nullptr)
        return nullptr;
    // A null result means that the method offers no description; set_ctx_params is a separate slot
    // and may still be filled.
    return mac->settable_ctx_params(crvn_provider_ctx(mac->prov));
}

}  // extern "C"
