/* The core's functions that every provider receives at initialisation. */
#include <cstring>

#include <corvane/self_test.h>
#include <corvane/bio.h>
#include <corvane/params.h>

#include "internal/rand_seeding.h"
#include "provider_local.h"

using namespace corvane::provider;

namespace {

// Gives each provider its way back into the core: a table of numbered function pointers, where a
// provider finds an upcall by its id. The upcalls that act for a particular provider take the
// opaque handle, which crvn_provider_from_handle turns back into the provider object. Allocation,
// BIO, self-test and entropy entries point straight at library functions, while the static
// functions here adapt the rest. An error is reported in pieces, through separate upcalls for the
// new record, its source position, and its reason and text.
const CRVN_PARAM core_param_types[] = {
    CRVN_PARAM_utf8_ptr("corvane-version", nullptr, 0),
    CRVN_PARAM_utf8_ptr("provider-name", nullptr, 0),
    CRVN_PARAM_utf8_ptr("module-filename", nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM *core_gettable_params(void) { return core_param_types; }

// Fills in only the entries that the caller's array asks for, by name. A name that nothing here
// knows is left untouched and is no failure; 0 comes back only for a null provider or array.
int core_get_params(const CRVN_CORE_HANDLE *handle, CRVN_PARAM params[])
{
    CRVN_PROVIDER *prov = crvn_provider_from_handle(handle);
    if (prov == nullptr || params == nullptr)
        return 0;
    CRVN_PARAM *p;
    // This type code selects the plain number, "3.0.0", without the pre-release suffix.
    if ((p = CRVN_PARAM_locate(params, "corvane-version")) != nullptr)
        CRVN_PARAM_set_utf8_ptr(p, Corvane_version(CORVANE_VERSION_STRING));
    if ((p = CRVN_PARAM_locate(params, "provider-name")) != nullptr)
        CRVN_PARAM_set_utf8_ptr(p, prov->name);
    const char *module = crvn_provider_module_name(prov);
    // Without a module name the caller's entry stays as it was, so a caller should preset it to
    // tell the two cases apart.
    if (module != nullptr && (p = CRVN_PARAM_locate(params, "module-filename")) != nullptr)
        CRVN_PARAM_set_utf8_ptr(p, module);
    /* The values stay the provider's; they live as long as it does. */
    CRYPTO_THREAD_read_lock(prov->lock);
    // The provider's own parameters come last, so one that shares a name with a built-in entry
    // replaces the value set above, and among duplicates the last wins. The read lock keeps the
    // list steady during the walk.
    for (int i = 0, n = CORVANE_sk_num(prov->parameters); i < n; i++) {
        auto *param = static_cast<const parameter *>(CORVANE_sk_value(prov->parameters, i));
        if ((p = CRVN_PARAM_locate(params, param->name)) != nullptr)
            CRVN_PARAM_set_utf8_ptr(p, param->value);
    }
    CRYPTO_THREAD_unlock(prov->lock);
    return 1;
}

// Registers handler under this provider. prov->provctx is read during this call, so a context
// assigned to the provider later is not the one passed on here.
int core_thread_start(const CRVN_CORE_HANDLE *handle, void (*handler)(void *provctx))
{
    CRVN_PROVIDER *prov = crvn_provider_from_handle(handle);
    if (prov == nullptr || handler == nullptr)
        return 0;
    return crvn_init_thread_start(prov, prov->provctx, handler);
}

CRVN_LIB_CTX *core_get_libctx(const CRVN_CORE_HANDLE *handle)
{
    return crvn_provider_libctx(crvn_provider_from_handle(handle));
}

void core_new_error(void) { ERR_new(); }

// The handle is unused, but the signature must match the function type that CORE_ENTRY names.
void core_set_error_debug(const CRVN_CORE_HANDLE *, const char *file, int line, const char *func)
{
    ERR_set_debug(file, line, func);
}

void core_vset_error(const CRVN_CORE_HANDLE *handle, uint32_t reason, const char *fmt, va_list args)
{
    // The system flag is tested first, because a flagged value would otherwise fall into one of
    // the two branches below and be filed under the wrong library.
    if ((reason & ERR_SYSTEM_FLAG) != 0) {
        ERR_vset_error(ERR_LIB_SYS, static_cast<int>(reason & ERR_SYSTEM_MASK), fmt, args);
    } else if (reason <= ERR_REASON_MASK) {
        /* A provider without a usable library number still reports its
         * reason, under no library. */
        int lib = crvn_provider_error_library(crvn_provider_from_handle(handle));
        ERR_vset_error(lib != 0 ? lib : ERR_LIB_NONE, static_cast<int>(reason), fmt, args);
    } else {
        // A value too large for a bare reason is taken as a packed code that carries its own
        // library number, so the provider's number is not used.
        ERR_vset_error(ERR_GET_LIB(reason), ERR_GET_REASON(reason), fmt, args);
    }
}

// The mark upcalls take no handle, so a mark is not tied to the provider that set it.
int core_set_error_mark(void) { return ERR_set_mark(); }
int core_clear_last_error_mark(void) { return ERR_clear_last_mark(); }
int core_pop_error_to_mark(void) { return ERR_pop_to_mark(); }

/* The explicit type makes an upcall whose signature differs from the one
 * providers cast it to a compile-time error. */
template <typename Expected>
CRVN_DISPATCH entry(int id, Expected *fn)
{
    // The table holds one generic pointer type; a provider must cast an entry back to its exact
    // type before calling it, since a call through another type is undefined.
    return {id, reinterpret_cast<void (*)(void)>(fn)};
}
// The name argument selects the function type and fn the implementation, which may be named
// differently, as with BIO_new_membuf and BIO_new_mem_buf. Nothing ties id to name, so choose them
// together.
#define CORE_ENTRY(id, name, fn) entry<CRVN_FUNC_##name##_fn>(id, fn)

// The zero id ends the list, so new entries go above it.
const CRVN_DISPATCH core_dispatch[] = {
    CORE_ENTRY(CRVN_FUNC_CORE_GETTABLE_PARAMS, core_gettable_params, core_gettable_params),
    CORE_ENTRY(CRVN_FUNC_CORE_GET_PARAMS, core_get_params, core_get_params),
    CORE_ENTRY(CRVN_FUNC_CORE_THREAD_START, core_thread_start, core_thread_start),
    CORE_ENTRY(CRVN_FUNC_CORE_GET_LIBCTX, core_get_libctx, core_get_libctx),
    CORE_ENTRY(CRVN_FUNC_CORE_NEW_ERROR, core_new_error, core_new_error),
    CORE_ENTRY(CRVN_FUNC_CORE_SET_ERROR_DEBUG, core_set_error_debug, core_set_error_debug),
    CORE_ENTRY(CRVN_FUNC_CORE_VSET_ERROR, core_vset_error, core_vset_error),
    CORE_ENTRY(CRVN_FUNC_CORE_SET_ERROR_MARK, core_set_error_mark, core_set_error_mark),
    CORE_ENTRY(CRVN_FUNC_CORE_CLEAR_LAST_ERROR_MARK, core_clear_last_error_mark, core_clear_last_error_mark),
    CORE_ENTRY(CRVN_FUNC_CORE_POP_ERROR_TO_MARK, core_pop_error_to_mark, core_pop_error_to_mark),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_MALLOC, CRYPTO_malloc, CRYPTO_malloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_ZALLOC, CRYPTO_zalloc, CRYPTO_zalloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_FREE, CRYPTO_free, CRYPTO_free),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_CLEAR_FREE, CRYPTO_clear_free, CRYPTO_clear_free),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_REALLOC, CRYPTO_realloc, CRYPTO_realloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_CLEAR_REALLOC, CRYPTO_clear_realloc, CRYPTO_clear_realloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_SECURE_MALLOC, CRYPTO_secure_malloc, CRYPTO_secure_malloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_SECURE_ZALLOC, CRYPTO_secure_zalloc, CRYPTO_secure_zalloc),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_SECURE_FREE, CRYPTO_secure_free, CRYPTO_secure_free),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_SECURE_CLEAR_FREE, CRYPTO_secure_clear_free, CRYPTO_secure_clear_free),
    CORE_ENTRY(CRVN_FUNC_CRYPTO_SECURE_ALLOCATED, CRYPTO_secure_allocated, CRYPTO_secure_allocated),
    CORE_ENTRY(CRVN_FUNC_CORVANE_CLEANSE, CORVANE_cleanse, CRYPTO_cleanse),
    CORE_ENTRY(CRVN_FUNC_BIO_NEW_FILE, BIO_new_file, BIO_new_file),
    CORE_ENTRY(CRVN_FUNC_BIO_NEW_MEMBUF, BIO_new_membuf, BIO_new_mem_buf),
    CORE_ENTRY(CRVN_FUNC_BIO_READ_EX, BIO_read_ex, BIO_read_ex),
    CORE_ENTRY(CRVN_FUNC_BIO_WRITE_EX, BIO_write_ex, BIO_write_ex),
    CORE_ENTRY(CRVN_FUNC_BIO_FREE, BIO_free, BIO_free),
    CORE_ENTRY(CRVN_FUNC_BIO_VPRINTF, BIO_vprintf, BIO_vprintf),
    CORE_ENTRY(CRVN_FUNC_BIO_VSNPRINTF, BIO_vsnprintf, BIO_vsnprintf),
    CORE_ENTRY(CRVN_FUNC_BIO_PUTS, BIO_puts, BIO_puts),
    CORE_ENTRY(CRVN_FUNC_BIO_GETS, BIO_gets, BIO_gets),
    CORE_ENTRY(CRVN_FUNC_BIO_CTRL, BIO_ctrl, BIO_ctrl),
    CORE_ENTRY(CRVN_FUNC_SELF_TEST_CB, self_test_cb, CRVN_SELF_TEST_get_callback),
    CORE_ENTRY(CRVN_FUNC_GET_ENTROPY, get_entropy, crvn_rand_get_entropy),
    CORE_ENTRY(CRVN_FUNC_CLEANUP_ENTROPY, cleanup_entropy, crvn_rand_cleanup_entropy),
    CORE_ENTRY(CRVN_FUNC_GET_NONCE, get_nonce, crvn_rand_get_nonce),
    CORE_ENTRY(CRVN_FUNC_CLEANUP_NONCE, cleanup_nonce, crvn_rand_cleanup_nonce),
    {0, nullptr},
};

}  // namespace

const CRVN_DISPATCH *crvn_core_dispatch(void) { return core_dispatch; }

// The handle is the provider's address under another type, so this is a cast without any check. A
// null handle stays null, which the null tests in the upcalls above rely on.
CRVN_PROVIDER *crvn_provider_from_handle(const CRVN_CORE_HANDLE *handle)
{
    return reinterpret_cast<CRVN_PROVIDER *>(const_cast<CRVN_CORE_HANDLE *>(handle));
}
