/* The KDF headers are plain C, and the shared library exports every call
 * they declare: the link of this table proves it. */
#include <corvane/core_dispatch_kdf.h>
#include <corvane/evp.h>
#include <corvane/evp_kdf.h>

typedef void (*any_fn)(void);

const any_fn crvn_abi_kdf_symbols[] = {
    (any_fn)EVP_KDF_fetch,          (any_fn)EVP_KDF_up_ref,            (any_fn)EVP_KDF_free,
    (any_fn)EVP_KDF_do_all_provided, (any_fn)EVP_KDF_is_a,             (any_fn)EVP_KDF_name,
    (any_fn)EVP_KDF_names_do_all,   (any_fn)EVP_KDF_number,            (any_fn)EVP_KDF_provider,
    (any_fn)EVP_KDF_get_params,     (any_fn)EVP_KDF_gettable_params,   (any_fn)EVP_KDF_gettable_ctx_params,
    (any_fn)EVP_KDF_settable_ctx_params, (any_fn)EVP_KDF_CTX_new,      (any_fn)EVP_KDF_CTX_dup,
    (any_fn)EVP_KDF_CTX_free,       (any_fn)EVP_KDF_CTX_kdf,           (any_fn)EVP_KDF_CTX_reset,
    (any_fn)EVP_KDF_CTX_get_kdf_size, (any_fn)EVP_KDF_derive,          (any_fn)EVP_KDF_CTX_get_params,
    (any_fn)EVP_KDF_CTX_set_params, (any_fn)EVP_KDF_CTX_gettable_params, (any_fn)EVP_KDF_CTX_settable_params,
    (any_fn)PKCS5_PBKDF2_HMAC,      (any_fn)PKCS5_PBKDF2_HMAC_SHA1,    (any_fn)EVP_PBE_scrypt,
};

/* Function ids are part of the provider interface. */
typedef char crvn_abi_kdf_ids_fixed[(CRVN_FUNC_KDF_NEWCTX == 1 && CRVN_FUNC_KDF_DERIVE == 5
                                     && CRVN_FUNC_KDF_SET_CTX_PARAMS == 11) ? 1 : -1];
