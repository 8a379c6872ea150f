/*
 * Registers reason texts for the string conversion errors. A lookup of the first entry tells
 * whether the table is already loaded, so later calls skip the load; the zero entry ends the
 * table.
 */
#include <corvane/err.h>
#include <corvane/strutil.h>

#include "internal/strutil_err.h"

namespace {

const ERR_STRING_DATA strutil_reasons[] = {
    {ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_ILLEGAL_HEX_DIGIT), "illegal hex digit"},
    {ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_ODD_NUMBER_OF_DIGITS), "odd number of digits"},
    {ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_TOO_SMALL_BUFFER), "too small buffer"},
    {ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_HEX_STRING_TOO_SHORT), "hex string too short"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_strutil_strings(void)
{
    if (ERR_reason_error_string(strutil_reasons[0].error) == nullptr)
        ERR_load_strings_const(strutil_reasons);
    return 1;
}
