/* The shared-library and provider headers are plain C, and the shared
 * library exports what they declare: the link of this table proves it. */
#include <corvane/core_dispatch.h>
#include <corvane/dso.h>
#include <corvane/provider.h>

typedef void (*any_fn)(void);

const any_fn crvn_abi_provider_symbols[] = {
    (any_fn)DSO_new, (any_fn)DSO_up_ref, (any_fn)DSO_free, (any_fn)DSO_flags, (any_fn)DSO_ctrl,
    (any_fn)DSO_load, (any_fn)DSO_bind_func, (any_fn)DSO_get_filename, (any_fn)DSO_set_filename,
    (any_fn)DSO_convert_filename, (any_fn)DSO_merge, (any_fn)DSO_pathbyaddr, (any_fn)DSO_dsobyaddr,
    (any_fn)DSO_global_lookup, (any_fn)DSO_METHOD_corvane, (any_fn)ERR_load_DSO_strings,
    (any_fn)CRVN_PROVIDER_load, (any_fn)CRVN_PROVIDER_try_load, (any_fn)CRVN_PROVIDER_unload,
    (any_fn)CRVN_PROVIDER_available, (any_fn)CRVN_PROVIDER_do_all, (any_fn)CRVN_PROVIDER_add_builtin,
    (any_fn)CRVN_PROVIDER_set_default_search_path, (any_fn)CRVN_PROVIDER_name,
    (any_fn)CRVN_PROVIDER_get0_provider_ctx, (any_fn)CRVN_PROVIDER_gettable_params,
    (any_fn)CRVN_PROVIDER_get_params, (any_fn)CRVN_PROVIDER_get_capabilities, (any_fn)CRVN_PROVIDER_self_test,
    (any_fn)CRVN_PROVIDER_query_operation,
};
