/* The "null" provider: publishes nothing, so a context that loads only it
 * has no algorithms at all. */
#include <corvane/core_dispatch.h>

#include "internal/cryptlib.h"
#include "internal/provider.h"
#include "prov/provider_ctx.h"

namespace {

const CRVN_PARAM *null_gettable_params(void *) { return prov_builtin_gettable_params(); }

int null_get_params(void *, CRVN_PARAM params[]) { return prov_builtin_get_params("Corvane Null Provider", params); }

const CRVN_ALGORITHM *null_query(void *, int, int *no_cache)
{
    *no_cache = 0;
    return nullptr;
}

template <typename Fn>
CRVN_DISPATCH fn(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

const CRVN_DISPATCH null_dispatch_table[] = {
    fn<CRVN_FUNC_provider_gettable_params_fn>(CRVN_FUNC_PROVIDER_GETTABLE_PARAMS, null_gettable_params),
    fn<CRVN_FUNC_provider_get_params_fn>(CRVN_FUNC_PROVIDER_GET_PARAMS, null_get_params),
    fn<CRVN_FUNC_provider_query_operation_fn>(CRVN_FUNC_PROVIDER_QUERY_OPERATION, null_query),
    {0, nullptr},
};

}  // namespace

int crvn_null_provider_init(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *, const CRVN_DISPATCH **out,
                            void **provctx)
{
    *out = null_dispatch_table;
    /* The handle itself serves as the context: there is nothing to keep. */
    *provctx = const_cast<CRVN_CORE_HANDLE *>(handle);
    return 1;
}
