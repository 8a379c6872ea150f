/* Reason texts of the operation layer's key-derivation routines. */
#include <corvane/evperr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Registers the texts for the key-derivation reason codes, each packed with the EVP library number
// into one error code.
#define EVP_REASON(r, text) {ERR_PACK(ERR_LIB_EVP, 0, r), text}

const ERR_STRING_DATA evp_kdf_reasons[] = {
    EVP_REASON(EVP_R_MEMORY_LIMIT_EXCEEDED, "memory limit exceeded"),
    EVP_REASON(EVP_R_PBKDF2_ERROR, "pbkdf2 error"),
    EVP_REASON(EVP_R_PARAMETER_TOO_LARGE, "parameter too large"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_EVP_kdf_strings(void)
{
    // The first entry stands for the whole table: if its text is already known, nothing is loaded
    // again.
    if (ERR_reason_error_string(evp_kdf_reasons[0].error) == nullptr)
        ERR_load_strings_const(evp_kdf_reasons);
    return 1;
}
