/* Bringing a provider up: finding and loading its module, calling its init,
 * taking its functions and registering its reason texts; and activation. */
#include <cstring>

#include <corvane/dso.h>

#include "internal/buildinf.h"
#include "internal/dso.h"
#include "internal/platform.h"
#include "provider_local.h"

namespace corvane::provider {

namespace {

constexpr const char *kEntryPoint = "CRVN_provider_init";

/* The module directory: the store's search path, else CORVANE_MODULES,
 * else the compiled-in one.  NULL only when memory runs out. */
char *module_directory(store *st)
{
    CRYPTO_THREAD_read_lock(st->lock);
    bool have_path = st->default_path != nullptr;
    char *dir = have_path ? CRVN_strdup(st->default_path) : nullptr;
    CRYPTO_THREAD_unlock(st->lock);
    if (have_path)
        return dir;
    long len = platform::getenv_copy("CORVANE_MODULES", nullptr, 0);
    if (len >= 0) {
        auto *env = static_cast<char *>(CRVN_zalloc(static_cast<size_t>(len) + 1));
        if (env == nullptr)
            return nullptr;
        /* A value the platform cannot hand over whole is not used. */
        if (platform::getenv_copy("CORVANE_MODULES", env, static_cast<size_t>(len) + 1) == len
            && std::strlen(env) == static_cast<size_t>(len))
            return env;
        CRVN_free(env);
    }
    return CRVN_strdup(CRVN_BUILDINF_MODULES_DIR);
}

/* Loads the provider's module into prov->module; on failure it stays NULL
 * and the loader's errors are on the queue. */
void load_module(CRVN_PROVIDER *prov)
{
    DSO *dso = DSO_new();
    if (dso == nullptr)
        return;
    char *dir = module_directory(prov->store);
    if (dir == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        DSO_free(dso);
        return;
    }
    DSO_ctrl(dso, DSO_CTRL_SET_FLAGS, DSO_FLAG_EXT_ONLY, nullptr);
    CRYPTO_THREAD_read_lock(prov->lock);
    char *path = prov->module_path != nullptr ? CRVN_strdup(prov->module_path) : nullptr;
    bool configured = prov->module_path != nullptr;
    CRYPTO_THREAD_unlock(prov->lock);

    char *merged = nullptr;
    if (configured) {
        if (path != nullptr)
            merged = DSO_merge(dso, path, dir);
        else
            ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
    } else {
        char *file = DSO_convert_filename(dso, prov->name);
        if (file != nullptr) {
            merged = DSO_merge(dso, file, dir);
            /* The name is converted already: loading must not add the
             * extension a second time when the directory added nothing. */
            DSO_ctrl(dso, DSO_CTRL_OR_FLAGS, DSO_FLAG_KEEP_NAME, nullptr);
        }
        CRVN_free(file);
    }
    if (merged == nullptr || DSO_load(dso, merged, nullptr, 0) == nullptr) {
        DSO_free(dso);
        dso = nullptr;
    }
    CRVN_free(merged);
    CRVN_free(path);
    CRVN_free(dir);
    prov->module = dso;
}

void unload_module(CRVN_PROVIDER *prov)
{
    if (prov->init_from_module) {
        prov->init_function = nullptr;
        prov->init_from_module = false;
    }
    DSO_free(prov->module);
    prov->module = nullptr;
}

void take_functions(CRVN_PROVIDER *prov, const CRVN_DISPATCH *table,
                    CRVN_FUNC_provider_get_reason_strings_fn **reasons)
{
    for (const CRVN_DISPATCH *d = table; d != nullptr && d->function_id != 0; d++) {
        switch (d->function_id) {
        case CRVN_FUNC_PROVIDER_TEARDOWN:
            prov->teardown = CRVN_FUNC_provider_teardown(d);
            break;
        case CRVN_FUNC_PROVIDER_GETTABLE_PARAMS:
            prov->gettable_params = CRVN_FUNC_provider_gettable_params(d);
            break;
        case CRVN_FUNC_PROVIDER_GET_PARAMS:
            prov->get_params = CRVN_FUNC_provider_get_params(d);
            break;
        case CRVN_FUNC_PROVIDER_QUERY_OPERATION:
            prov->query_operation = CRVN_FUNC_provider_query_operation(d);
            break;
        case CRVN_FUNC_PROVIDER_GET_REASON_STRINGS:
            *reasons = CRVN_FUNC_provider_get_reason_strings(d);
            break;
        case CRVN_FUNC_PROVIDER_GET_CAPABILITIES:
            prov->get_capabilities = CRVN_FUNC_provider_get_capabilities(d);
            break;
        case CRVN_FUNC_PROVIDER_SELF_TEST:
            prov->self_test = CRVN_FUNC_provider_self_test(d);
            break;
        default:
            break;
        }
    }
}

void forget_functions(CRVN_PROVIDER *prov)
{
    prov->teardown = nullptr;
    prov->gettable_params = nullptr;
    prov->get_params = nullptr;
    prov->query_operation = nullptr;
    prov->get_capabilities = nullptr;
    prov->self_test = nullptr;
    prov->provctx = nullptr;
}

/* A library number the packed codes can carry, or 0.  The numbers are a
 * process-wide resource that runs out; one past the last would wrap onto
 * the library's own families and replace their texts. */
int usable_library_number()
{
    int lib = ERR_get_next_error_library();
    return lib > 0 && lib <= ERR_LIB_MASK ? lib : 0;
}

/* Registers the provider's name and reason texts under its library number.
 * False when a reason is out of range or memory runs out. */
bool register_reasons(CRVN_PROVIDER *prov, const CRVN_REASON_STRING *reasons)
{
    size_t n = 0;
    for (const CRVN_REASON_STRING *r = reasons; r != nullptr && r->reason != 0; r++, n++)
        if (r->reason < 0 || (static_cast<unsigned int>(r->reason) & 0x7F800000u) != 0)
            return false;
    if (prov->error_lib == 0)
        return true;
    auto *table = static_cast<ERR_STRING_DATA *>(CRVN_zalloc(sizeof(ERR_STRING_DATA) * (n + 2)));
    if (table == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    table[0] = {ERR_PACK(prov->error_lib, 0, 0), prov->name};
    for (size_t i = 0; i < n; i++)
        table[i + 1] = {ERR_PACK(prov->error_lib, 0, reasons[i].reason), reasons[i].text};
    if (!ERR_load_strings(prov->error_lib, table)) {
        CRVN_free(table);
        return false;
    }
    prov->error_strings = table;
    return true;
}

}  // namespace

bool initialise(CRVN_PROVIDER *prov)
{
    if ((prov->flags.load() & FLAG_INITIALISED) != 0)
        return true;
    if (prov->error_lib == 0)
        prov->error_lib = usable_library_number();

    if (prov->init_function == nullptr && prov->module == nullptr)
        load_module(prov);
    if (prov->module != nullptr && prov->init_function == nullptr) {
        prov->init_function = reinterpret_cast<CRVN_provider_init_fn *>(DSO_bind_func(prov->module, kEntryPoint));
        prov->init_from_module = prov->init_function != nullptr;
    }

    const CRVN_DISPATCH *table = nullptr;
    void *provctx = nullptr;
    if (prov->init_function == nullptr
        || !prov->init_function(reinterpret_cast<const CRVN_CORE_HANDLE *>(prov), crvn_core_dispatch(), &table,
                                &provctx)) {
        ERR_raise_data(ERR_LIB_CRYPTO, ERR_R_INIT_FAIL, "name=%s", prov->name);
        unload_module(prov);
        return false;
    }
    prov->provctx = provctx;
    CRVN_FUNC_provider_get_reason_strings_fn *reasons = nullptr;
    take_functions(prov, table, &reasons);

    if (!register_reasons(prov, reasons != nullptr ? reasons(provctx) : nullptr)) {
        /* The provider's init succeeded: what it made is released again. */
        crvn_init_thread_deregister(prov);
        if (prov->teardown != nullptr)
            prov->teardown(provctx);
        forget_functions(prov);
        unload_module(prov);
        return false;
    }
    prov->flags |= FLAG_INITIALISED;
    return true;
}

void uninitialise(CRVN_PROVIDER *prov)
{
    crvn_init_thread_deregister(prov);
    if (prov->teardown != nullptr)
        prov->teardown(prov->provctx);
    if (prov->error_strings != nullptr) {
        ERR_unload_strings(prov->error_lib, prov->error_strings);
        CRVN_free(prov->error_strings);
        prov->error_strings = nullptr;
    }
    forget_functions(prov);
    CRVN_free(prov->operation_bits);
    prov->operation_bits = nullptr;
    prov->operation_bits_sz = 0;
    prov->flags &= ~FLAG_INITIALISED;
}

}  // namespace corvane::provider

using namespace corvane::provider;

int crvn_provider_activate(CRVN_PROVIDER *prov)
{
    if (prov == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    store *st = prov->store;
    if (st == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
        return 0;
    }
    /* Initialisation runs under the store lock, so that two threads
     * activating the same provider call its init once. */
    CRYPTO_THREAD_write_lock(st->lock);
    prov->activations++;
    if (!initialise(prov)) {
        if (--prov->activations == 0)
            prov->flags &= ~(FLAG_ACTIVATED | FLAG_ACTIVATED_BY_FALLBACK);
        CRYPTO_THREAD_unlock(st->lock);
        return 0;
    }
    prov->flags |= FLAG_ACTIVATED;
    st->use_fallbacks = false;
    CRYPTO_THREAD_unlock(st->lock);
    return 1;
}

int crvn_provider_deactivate(CRVN_PROVIDER *prov)
{
    if (prov == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    store *st = prov->store;
    if (st != nullptr)
        CRYPTO_THREAD_write_lock(st->lock);
    int ok = prov->activations.load() > 0;
    if (ok && --prov->activations == 0)
        prov->flags &= ~(FLAG_ACTIVATED | FLAG_ACTIVATED_BY_FALLBACK);
    if (st != nullptr)
        CRYPTO_THREAD_unlock(st->lock);
    return ok ? 1 : 0;
}

int crvn_provider_available(CRVN_PROVIDER *prov)
{
    if (prov == nullptr || prov->store == nullptr)
        return 0;
    fallback_step(prov->store);
    return crvn_provider_is_activated(prov);
}
