/* Reason texts of the providers' authenticated ciphers. */
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Packs the reason with the provider library's number, since the error tables are searched by the
// packed code and not by the bare reason.
#define PROV_REASON(r, text)                                                                                 \
    {                                                                                                        \
        ERR_PACK(ERR_LIB_PROV, 0, r), text                                                                   \
    }

// The zero entry ends the table; the loader is given no count, so new reasons go above it.
const ERR_STRING_DATA prov_aead_reasons[] = {
    PROV_REASON(PROV_R_INVALID_IV_LENGTH, "invalid iv length"),
    PROV_REASON(PROV_R_INVALID_TAG, "invalid tag"),
    PROV_REASON(PROV_R_INVALID_TAGLEN, "invalid taglen"),
    PROV_REASON(PROV_R_TAG_NOT_NEEDED, "tag not needed"),
    PROV_REASON(PROV_R_TAG_NOTSET, "tag notset"),
    PROV_REASON(PROV_R_INVALID_AAD, "invalid aad"),
    PROV_REASON(PROV_R_INVALID_DATA, "invalid data"),
    PROV_REASON(PROV_R_TOO_MANY_RECORDS, "too many records"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_PROV_aead_strings(void)
{
    // The first entry stands for the whole table: if its text is already known, nothing is loaded.
    // A code that another table also registers must not come first, or the rest of these texts
    // could be skipped.
    if (ERR_reason_error_string(prov_aead_reasons[0].error) == nullptr)
        ERR_load_strings_const(prov_aead_reasons);
    return 1;
}
