/* Reason texts of the operation layer. */
#include <corvane/evperr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

#define EVP_REASON(r, text) {ERR_PACK(ERR_LIB_EVP, 0, r), text}

const ERR_STRING_DATA evp_reasons[] = {
    EVP_REASON(EVP_R_DEFAULT_QUERY_PARSE_ERROR, "default query parse error"),
    EVP_REASON(EVP_R_INVALID_FIPS_MODE, "invalid fips mode"),
    EVP_REASON(EVP_R_UNKNOWN_OPTION, "unknown option"),
    EVP_REASON(EVP_R_SET_DEFAULT_PROPERTY_FAILURE, "set default property failure"),
    EVP_REASON(EVP_R_ERROR_LOADING_SECTION, "error loading section"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_EVP_strings(void)
{
    if (ERR_reason_error_string(evp_reasons[0].error) == nullptr)
        ERR_load_strings_const(evp_reasons);
    return 1;
}

extern "C" int ERR_load_EVP_strings(void) { return crvn_err_load_EVP_strings(); }
