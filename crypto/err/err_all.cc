/* The error-strings stage of initialisation: the error library's own texts
 * first, then every other library's reason table. */
#include <cstddef>

#include "err_local.h"
#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

using namespace corvane::err;

namespace {

using loader_fn = int (*)(void);

/* One entry per library with a reason table; a family adds its loader here. */
constexpr loader_fn library_loaders[] = {
    crvn_err_load_CRYPTO_strings,
    crvn_err_load_BN_strings,
    crvn_err_load_OBJ_strings,
    crvn_err_load_BIO_strings,
    crvn_err_load_ASN1_strings,
    crvn_err_load_PROP_strings,
    crvn_err_load_EVP_strings,
    crvn_err_load_DSO_strings,
    crvn_err_load_PROV_param_strings,
    crvn_err_load_PROV_cipher_strings,
    crvn_err_load_PROV_mac_strings,
    crvn_err_load_EVP_mac_strings,
    crvn_err_load_PROV_kdf_strings,
    crvn_err_load_EVP_kdf_strings,
    crvn_err_load_RAND_strings,
};

}  // namespace

int crvn_err_load_ERR_strings(void)
{
    return strings_register_unless_known({lib_names, common_reasons}) ? 1 : 0;
}

int ERR_load_ERR_strings(void) { return crvn_err_load_ERR_strings(); }

namespace {
thread_local bool loading_here = false;
}  // namespace

bool corvane::err::loading_strings_on_this_thread() { return loading_here; }

int crvn_err_load_crypto_strings_int(void)
{
    loading_here = true;
    int ok = crvn_err_load_ERR_strings();
    for (loader_fn load : library_loaders)
        ok &= load() != 0 ? 1 : 0;
    loading_here = false;
    return ok;
}

/* The KDF library has no reason table of its own. */
int ERR_load_KDF_strings(void) { return 1; }
