/* Reason texts of the parameter failures the built-in providers raise. */
#include <corvane/err.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"
#include <corvane/proverr.h>

namespace {

// Entries are packed by hand with the provider library's number, and the zero entry closes the
// list.
const ERR_STRING_DATA prov_param_reasons[] = {
    {ERR_PACK(ERR_LIB_PROV, 0, PROV_R_FAILED_TO_GET_PARAMETER), "failed to get parameter"},
    {ERR_PACK(ERR_LIB_PROV, 0, PROV_R_FAILED_TO_SET_PARAMETER), "failed to set parameter"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_PROV_param_strings(void)
{
    // Loads both texts only if the first is still unknown, so calling again is harmless.
    if (ERR_reason_error_string(prov_param_reasons[0].error) == nullptr)
        ERR_load_strings_const(prov_param_reasons);
    return 1;
}
