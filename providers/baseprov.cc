/*
 * The "base" provider: only key encoders, key decoders and the file store
 * loader.  Until those implementations exist it publishes no algorithms.
 */
#include <corvane/core_dispatch.h>

#include "internal/cryptlib.h"
#include "internal/provider.h"
#include "prov/provider_ctx.h"

namespace {

// Builds a provider whose entry point creates a context and hands back a dispatch table, through
// which the core later asks for parameters, queries algorithms and finally tears the context down.
// Apart from the provider name, the parameter answers come from helpers shared with other built-in
// providers.
const CRVN_PARAM *base_gettable_params(void *) { return prov_builtin_gettable_params(); }

int base_get_params(void *, CRVN_PARAM params[]) { return prov_builtin_get_params("Corvane Base Provider", params); }

const CRVN_ALGORITHM *base_query(void *, int, int *no_cache)
{
    *no_cache = 0;
    // A null list means no algorithms for whatever operation was asked about.
    return nullptr;
}

void base_teardown(void *provctx) { prov_ctx_free(static_cast<PROVIDER_CONTEXT *>(provctx)); }

template <typename Fn>
CRVN_DISPATCH fn(int id, Fn *f)
{
    // The core must cast each entry back to the type its id implies before calling it.
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

const CRVN_DISPATCH base_dispatch_table[] = {
    fn<CRVN_FUNC_provider_teardown_fn>(CRVN_FUNC_PROVIDER_TEARDOWN, base_teardown),
    fn<CRVN_FUNC_provider_gettable_params_fn>(CRVN_FUNC_PROVIDER_GETTABLE_PARAMS, base_gettable_params),
    fn<CRVN_FUNC_provider_get_params_fn>(CRVN_FUNC_PROVIDER_GET_PARAMS, base_get_params),
    fn<CRVN_FUNC_provider_query_operation_fn>(CRVN_FUNC_PROVIDER_QUERY_OPERATION, base_query),
    {0, nullptr},
};

}  // namespace

int crvn_base_provider_init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in, const CRVN_DISPATCH **out,
                            void **provctx)
{
    // The outputs are written only on success; the context then lives until base_teardown frees
    // it.
    PROVIDER_CONTEXT *ctx = prov_builtin_ctx_new(handle, in);
    if (ctx == nullptr)
        return 0;
    *out = base_dispatch_table;
    *provctx = ctx;
    return 1;
}
