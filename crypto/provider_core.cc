/* Provider objects: creation, references, settings, accessors and the
 * operation bits. */
#include <cstring>
#include <new>

#include "internal/dso.h"
#include "provider_local.h"

using namespace corvane::provider;

namespace {

// Runs a provider object's life by reference count and passes calls on to the functions the
// provider supplied. object_new returns an object with one reference, crvn_provider_up_ref adds
// more, and the crvn_provider_free call that takes the count to zero runs uninitialise if needed
// and then object_release. The module path and parameters are changed under prov->lock, the
// operation bits under their own opbits_lock. The accessors and forwarding calls accept a null
// provider and answer null or 0.
void parameter_free(void *p)
{
    auto *param = static_cast<parameter *>(p);
    CRVN_free(param->name);
    CRVN_free(param->value);
    CRVN_free(param);
}

// Frees the object without calling the provider's teardown, so an initialised provider must go
// through uninitialise first. object_new also uses it on a half-built object, where some of these
// fields are still null.
void object_release(CRVN_PROVIDER *prov)
{
    DSO_free(prov->module);
    CRVN_free(prov->name);
    CRVN_free(prov->module_path);
    CORVANE_sk_pop_free(prov->parameters, parameter_free);
    CRYPTO_THREAD_lock_free(prov->lock);
    CRYPTO_THREAD_lock_free(prov->opbits_lock);
    CRVN_free(prov->operation_bits);
    // The object was built by placement new in CRVN_zalloc memory, so the destructor is called by
    // hand and the memory goes back through CRVN_free; delete would not match.
    prov->~crvn_provider_st();
    CRVN_free(prov);
}

}  // namespace

namespace corvane::provider {

CRVN_PROVIDER *object_new(const char *name, CRVN_provider_init_fn *init_function)
{
    void *mem = CRVN_zalloc(sizeof(CRVN_PROVIDER));
    if (mem == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // The empty braces zero every field that has no default of its own, which lets object_release
    // run before the rest is filled in. The reference count starts at 1.
    auto *prov = new (mem) crvn_provider_st{};
    prov->name = CRVN_strdup(name);
    prov->lock = CRYPTO_THREAD_lock_new();
    prov->opbits_lock = CRYPTO_THREAD_lock_new();
    prov->parameters = CORVANE_sk_new_null();
    if (prov->name == nullptr || prov->lock == nullptr || prov->opbits_lock == nullptr
        || prov->parameters == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        object_release(prov);
        return nullptr;
    }
    // A null init_function is allowed: initialise then loads a module and looks for the entry
    // point there. The store and libctx fields stay null until the caller sets them, and
    // activation fails without a store.
    prov->init_function = init_function;
    return prov;
}

}  // namespace corvane::provider

int crvn_provider_up_ref(CRVN_PROVIDER *prov)
{
    if (prov == nullptr)
        return 0;
    // The caller must already hold a reference, so the new count is at least 2. A result of 1
    // means the count had already dropped to zero and the object was on its way out.
    if (prov->references.up() <= 1)
        CORVANE_die("refcount error", __FILE__, __LINE__);
    return 1;
}

void crvn_provider_free(CRVN_PROVIDER *prov)
{
    if (prov == nullptr)
        return;
    // The decision rests on the value down() returns, not on a second read, so when two holders
    // let go together only one of them goes on to destroy the object.
    int left = prov->references.down();
    if (left > 0)
        return;
    if (left < 0)
        CORVANE_die("refcount error", __FILE__, __LINE__);
    // This must come before object_release: the teardown function may lie in the module that gets
    // unloaded there, and the registered error strings point at prov->name.
    if ((prov->flags.load() & FLAG_INITIALISED) != 0)
        uninitialise(prov);
    object_release(prov);
}

// A null module_path clears the setting, after which load_module derives the file name from the
// provider's name. The path is read only when a module is loaded, so a later change does not
// affect one already in place.
int crvn_provider_set_module_path(CRVN_PROVIDER *prov, const char *module_path)
{
    if (prov == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    char *copy = nullptr;
    // The copy is made before the lock is taken and before the old path is freed, so running out
    // of memory leaves the old setting intact.
    if (module_path != nullptr && (copy = CRVN_strdup(module_path)) == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    CRYPTO_THREAD_write_lock(prov->lock);
    CRVN_free(prov->module_path);
    prov->module_path = copy;
    CRYPTO_THREAD_unlock(prov->lock);
    return 1;
}

// Appends copies of both strings, so the caller keeps its own. Names are not compared with those
// already present: adding one twice leaves two entries.
int crvn_provider_add_parameter(CRVN_PROVIDER *prov, const char *name, const char *value)
{
    if (prov == nullptr || name == nullptr || value == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    auto *param = static_cast<parameter *>(CRVN_zalloc(sizeof(parameter)));
    // The zeroed allocation matters here: if copying the name fails, value is still null when
    // parameter_free gets the entry.
    if (param == nullptr || (param->name = CRVN_strdup(name)) == nullptr
        || (param->value = CRVN_strdup(value)) == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        if (param != nullptr)
            parameter_free(param);
        return 0;
    }
    CRYPTO_THREAD_write_lock(prov->lock);
    int ok = CORVANE_sk_push(prov->parameters, param) > 0;
    CRYPTO_THREAD_unlock(prov->lock);
    // After a failed push the list does not own the entry, so it is freed here.
    if (!ok) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        parameter_free(param);
        return 0;
    }
    return 1;
}

/* ---- accessors ---------------------------------------------------------- */

const char *crvn_provider_name(const CRVN_PROVIDER *prov) { return prov != nullptr ? prov->name : nullptr; }

// The string belongs to the provider and is freed by the next crvn_provider_set_module_path, so it
// must not be kept across that call.
const char *crvn_provider_module_path(const CRVN_PROVIDER *prov)
{
    return prov != nullptr ? prov->module_path : nullptr;
}

const char *crvn_provider_module_name(const CRVN_PROVIDER *prov)
{
    return prov != nullptr ? crvn_dso_get_loaded_filename(prov->module) : nullptr;
}

void *crvn_provider_ctx(const CRVN_PROVIDER *prov) { return prov != nullptr ? prov->provctx : nullptr; }

CRVN_LIB_CTX *crvn_provider_libctx(const CRVN_PROVIDER *prov) { return prov != nullptr ? prov->libctx : nullptr; }

// Besides a null provider, 0 means that no library number has been assigned, either because
// initialise has not run or because it found no usable number.
int crvn_provider_error_library(const CRVN_PROVIDER *prov) { return prov != nullptr ? prov->error_lib : 0; }

int crvn_provider_is_activated(const CRVN_PROVIDER *prov)
{
    return prov != nullptr && (prov->flags.load() & FLAG_ACTIVATED) != 0 ? 1 : 0;
}

int crvn_provider_activation_count(const CRVN_PROVIDER *prov)
{
    return prov != nullptr ? prov->activations.load() : 0;
}

int crvn_provider_reference_count(const CRVN_PROVIDER *prov)
{
    return prov != nullptr ? prov->references.get() : 0;
}

/* ---- the provider's own functions --------------------------------------- */

const CRVN_PARAM *crvn_provider_gettable_params(const CRVN_PROVIDER *prov)
{
    return prov != nullptr && prov->gettable_params != nullptr ? prov->gettable_params(prov->provctx) : nullptr;
}

int crvn_provider_get_params(const CRVN_PROVIDER *prov, CRVN_PARAM params[])
{
    return prov != nullptr && prov->get_params != nullptr ? prov->get_params(prov->provctx, params) : 0;
}

int crvn_provider_get_capabilities(const CRVN_PROVIDER *prov, const char *capability, CRVN_CALLBACK *cb,
                                   void *arg)
{
    if (prov == nullptr)
        return 0;
    // A provider without this function has nothing to report, which counts as success: the result
    // is 1 and cb is not called. crvn_provider_get_params differs and returns 0 in that case.
    return prov->get_capabilities != nullptr ? prov->get_capabilities(prov->provctx, capability, cb, arg) : 1;
}

int crvn_provider_self_test(const CRVN_PROVIDER *prov)
{
    if (prov == nullptr)
        return 0;
    // Having no self test counts as passing.
    return prov->self_test != nullptr ? prov->self_test(prov->provctx) : 1;
}

const CRVN_ALGORITHM *crvn_provider_query_operation(const CRVN_PROVIDER *prov, int operation_id, int *no_cache)
{
    if (prov == nullptr || prov->query_operation == nullptr)
        return nullptr;
    // Callers may pass a null no_cache; the provider still gets a valid place to write its answer.
    int ignored = 0;
    return prov->query_operation(prov->provctx, operation_id, no_cache != nullptr ? no_cache : &ignored);
}

void crvn_provider_unquery_operation(const CRVN_PROVIDER *, int, const CRVN_ALGORITHM *) {}

/* ---- operation bits ----------------------------------------------------- */

int crvn_provider_set_operation_bit(CRVN_PROVIDER *prov, size_t bitnum)
{
    if (prov == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Bit 10, for example, lies in byte 1 under mask 1 << 2, which is 4.
    size_t byte = bitnum / 8;
    unsigned char bit = static_cast<unsigned char>(1u << (bitnum % 8));
    CRYPTO_THREAD_write_lock(prov->opbits_lock);
    // The array grows just far enough to hold the wanted byte: setting bit 10 in an empty array
    // makes it 2 bytes long.
    if (prov->operation_bits_sz <= byte) {
        auto *grown = static_cast<unsigned char *>(CRVN_realloc(prov->operation_bits, byte + 1));
        // The old array and its size are still in place here, so the bits set earlier survive the
        // failure.
        if (grown == nullptr) {
            CRYPTO_THREAD_unlock(prov->opbits_lock);
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        // Reallocation leaves the added bytes undefined; without clearing them, bits nobody set
        // could test as 1.
        std::memset(grown + prov->operation_bits_sz, 0, byte + 1 - prov->operation_bits_sz);
        prov->operation_bits = grown;
        prov->operation_bits_sz = byte + 1;
    }
    prov->operation_bits[byte] |= bit;
    CRYPTO_THREAD_unlock(prov->opbits_lock);
    return 1;
}

int crvn_provider_test_operation_bit(CRVN_PROVIDER *prov, size_t bitnum, int *result)
{
    if (prov == nullptr || result == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    size_t byte = bitnum / 8;
    unsigned char bit = static_cast<unsigned char>(1u << (bitnum % 8));
    // A bit beyond the end of the array was not set and reads as 0, with no error. The return
    // value only tells whether the arguments were usable; the answer is in *result.
    CRYPTO_THREAD_read_lock(prov->opbits_lock);
    *result = byte < prov->operation_bits_sz && (prov->operation_bits[byte] & bit) != 0 ? 1 : 0;
    CRYPTO_THREAD_unlock(prov->opbits_lock);
    return 1;
}
