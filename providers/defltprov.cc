/*
 * The "default" provider: the fallback of every store, publishing every
 * algorithm implementation of the library.  Its tables grow as the
 * implementations are added; an operation with none answers NULL.
 */
#include <corvane/core_dispatch.h>

#include "internal/cryptlib.h"
#include "internal/provider.h"
#include "prov/defltprov_ciphers.h"
#include "prov/defltprov_digests.h"
#include "prov/macs.h"
#include "prov/kdfs.h"
#include "prov/defltprov_rands.h"
#include "prov/provider_ctx.h"
#include "prov/seeding.h"

namespace {

/* Capability names compare without regard to ASCII case, whatever the
 * locale says. */
bool ascii_iequal(const char *a, const char *b)
{
    // Takes unsigned char so that bytes above 127 stay positive and fall outside the range. 'T'
    // (84) becomes 't' (116); anything but A to Z passes through unchanged.
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // Equal only if both strings ended together. For "TLS-GROUP" and "tls-groups" the loop stops
    // at the end of the first, and '\0' against 's' gives false.
    return *a == *b;
}

const CRVN_PARAM *deflt_gettable_params(void *) { return prov_builtin_gettable_params(); }

int deflt_get_params(void *, CRVN_PARAM params[])
{
    return prov_builtin_get_params("Corvane Default Provider", params);
}

// Ignores the provider context, since the tables are the same for every instance. Clearing
// *no_cache tells the core that it may keep the answer.
const CRVN_ALGORITHM *deflt_query(void *, int operation_id, int *no_cache)
{
    *no_cache = 0;
    if (operation_id == CRVN_OPERATION_DIGEST)
        return crvn_deflt_digests();
    if (operation_id == CRVN_OPERATION_CIPHER)
        return crvn_deflt_ciphers();
    if (operation_id == CRVN_OPERATION_MAC)
        return crvn_deflt_macs();
    if (operation_id == CRVN_OPERATION_KDF)
        return crvn_deflt_kdfs();
    if (operation_id == CRVN_OPERATION_RAND)
        return crvn_deflt_rands();
    return nullptr;
}

// An unknown capability, a null name or a null callback gives 0 without the callback being run.
int deflt_get_capabilities(void *, const char *capability, CRVN_CALLBACK *cb, void *arg)
{
    if (capability != nullptr && cb != nullptr && ascii_iequal(capability, "TLS-GROUP"))
        return prov_tls_group_capability(cb, arg);
    return 0;
}

// Frees the context that crvn_default_provider_init handed out through provctx, along with its
// core BIO method.
void deflt_teardown(void *provctx) { prov_ctx_free(static_cast<PROVIDER_CONTEXT *>(provctx)); }

// Naming Fn explicitly at each use makes the compiler check the function against the signature its
// id stands for, before the cast erases the type.
template <typename Fn>
CRVN_DISPATCH fn(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

// The entry with id 0 marks the end and must stay last.
const CRVN_DISPATCH deflt_dispatch_table[] = {
    fn<CRVN_FUNC_provider_teardown_fn>(CRVN_FUNC_PROVIDER_TEARDOWN, deflt_teardown),
    fn<CRVN_FUNC_provider_gettable_params_fn>(CRVN_FUNC_PROVIDER_GETTABLE_PARAMS, deflt_gettable_params),
    fn<CRVN_FUNC_provider_get_params_fn>(CRVN_FUNC_PROVIDER_GET_PARAMS, deflt_get_params),
    fn<CRVN_FUNC_provider_query_operation_fn>(CRVN_FUNC_PROVIDER_QUERY_OPERATION, deflt_query),
    fn<CRVN_FUNC_provider_get_capabilities_fn>(CRVN_FUNC_PROVIDER_GET_CAPABILITIES, deflt_get_capabilities),
    {0, nullptr},
};

}  // namespace

// On failure returns 0 with *out and *provctx unwritten. On success the caller owns *provctx and
// releases it through the table's teardown entry.
int crvn_default_provider_init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in,
                               const CRVN_DISPATCH **out, void **provctx)
{
    // Runs first and is not undone if the context cannot be made: the callbacks recorded here are
    // process-wide and remain in their slots.
    prov_seeding_from_dispatch(in);
    PROVIDER_CONTEXT *ctx = prov_builtin_ctx_new(handle, in);
    if (ctx == nullptr)
        return 0;
    *out = deflt_dispatch_table;
    *provctx = ctx;
    return 1;
}
