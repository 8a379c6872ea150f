/* Reason texts of the operation layer's MAC calls. */
#include <corvane/evperr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

const ERR_STRING_DATA evp_mac_reasons[] = {
    {ERR_PACK(ERR_LIB_EVP, 0, EVP_R_NO_KEY_SET), "no key set"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_EVP_mac_strings(void)
{
    if (ERR_reason_error_string(evp_mac_reasons[0].error) == nullptr)
        ERR_load_strings_const(evp_mac_reasons);
    return 1;
}
