/* Texts of the CRYPTO reasons raised by the parameter records and the builder. */
#include <corvane/err.h>

#include "internal/params.h"

namespace {

// Registers the reason texts for the errors that parameter code raises. Each table entry packs the
// library number with a reason code, and the loader hands the whole table over once, using its
// first entry to tell whether that has been done.
#define CRYPTO_REASON(r) ERR_PACK(ERR_LIB_CRYPTO, 0, (r))

// The zero entry marks the end of the table, which is passed without a count, so new reasons go
// above it.
const ERR_STRING_DATA param_reasons[] = {
    {CRYPTO_REASON(CRYPTO_R_SECURE_MALLOC_FAILURE), "secure malloc failure"},
    {CRYPTO_REASON(CRYPTO_R_TOO_MANY_BYTES), "too many bytes"},
    {CRYPTO_REASON(CRYPTO_R_ILLEGAL_HEX_DIGIT), "illegal hex digit"},
    {CRYPTO_REASON(CRYPTO_R_ODD_NUMBER_OF_DIGITS), "odd number of digits"},
    {CRYPTO_REASON(CRYPTO_R_STRING_TOO_LONG), "string too long"},
    {CRYPTO_REASON(CRYPTO_R_TOO_SMALL_BUFFER), "too small buffer"},
    {0, nullptr},
};

#undef CRYPTO_REASON

}  // namespace

int crvn_err_load_CRYPTO_param_strings(void)
{
    // A text already known for the first entry means the table was loaded earlier, so repeated
    // calls do nothing more and still return 1.
    if (ERR_reason_error_string(param_reasons[0].error) == nullptr)
        ERR_load_strings_const(param_reasons);
    return 1;
}
