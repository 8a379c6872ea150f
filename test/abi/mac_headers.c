/* The MAC headers are plain C, and the shared library exports every call
 * they declare: the link of this table proves it. */
#include <corvane/core_dispatch_mac.h>
#include <corvane/evp.h>
#include <corvane/evp_mac.h>

typedef void (*any_fn)(void);

const any_fn crvn_abi_mac_symbols[] = {
    (any_fn)EVP_MAC_fetch,          (any_fn)EVP_MAC_up_ref,           (any_fn)EVP_MAC_free,
    (any_fn)EVP_MAC_do_all_provided, (any_fn)EVP_MAC_is_a,            (any_fn)EVP_MAC_name,
    (any_fn)EVP_MAC_names_do_all,   (any_fn)EVP_MAC_number,           (any_fn)EVP_MAC_provider,
    (any_fn)EVP_MAC_get_params,     (any_fn)EVP_MAC_gettable_params,  (any_fn)EVP_MAC_gettable_ctx_params,
    (any_fn)EVP_MAC_settable_ctx_params, (any_fn)EVP_MAC_CTX_new,     (any_fn)EVP_MAC_CTX_dup,
    (any_fn)EVP_MAC_CTX_free,       (any_fn)EVP_MAC_CTX_mac,          (any_fn)EVP_MAC_CTX_get_params,
    (any_fn)EVP_MAC_CTX_set_params, (any_fn)EVP_MAC_CTX_get_mac_size, (any_fn)EVP_MAC_init,
    (any_fn)EVP_MAC_update,         (any_fn)EVP_MAC_final,
};

/* Function ids are part of the provider interface. */
typedef char crvn_abi_mac_ids_fixed[(CRVN_FUNC_MAC_NEWCTX == 1 && CRVN_FUNC_MAC_FINAL == 6
                                     && CRVN_FUNC_MAC_SETTABLE_CTX_PARAMS == 12) ? 1 : -1];
