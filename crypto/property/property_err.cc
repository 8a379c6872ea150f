/* Reason texts of the property-query library. */
#include <corvane/properr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Lets errors raised with ERR_LIB_PROP be reported in words. Each table row pairs a packed library
// and reason code with its text, and the loader, reachable under a C++ and a C name, registers the
// table on demand.
#define PROP_REASON(r, text) {ERR_PACK(ERR_LIB_PROP, 0, r), text}

// The zero row has to stay last: the loader passes no length, so only this row marks the end.
const ERR_STRING_DATA prop_reasons[] = {
    PROP_REASON(PROP_R_NAME_TOO_LONG, "name too long"),
    PROP_REASON(PROP_R_NOT_AN_IDENTIFIER, "not an identifier"),
    PROP_REASON(PROP_R_NO_MATCHING_STRING_DELIMITER, "no matching string delimiter"),
    PROP_REASON(PROP_R_STRING_TOO_LONG, "string too long"),
    PROP_REASON(PROP_R_NOT_AN_HEXADECIMAL_DIGIT, "not an hexadecimal digit"),
    PROP_REASON(PROP_R_NOT_AN_OCTAL_DIGIT, "not an octal digit"),
    PROP_REASON(PROP_R_NOT_A_DECIMAL_DIGIT, "not a decimal digit"),
    PROP_REASON(PROP_R_NOT_AN_ASCII_CHARACTER, "not an ascii character"),
    PROP_REASON(PROP_R_PARSE_FAILED, "parse failed"),
    PROP_REASON(PROP_R_TRAILING_CHARACTERS, "trailing characters"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_PROP_strings(void)
{
    // The first entry stands for the whole table: once it resolves, a repeated call registers
    // nothing.
    if (ERR_reason_error_string(prop_reasons[0].error) == nullptr)
        ERR_load_strings_const(prop_reasons);
    return 1;
}

extern "C" int ERR_load_PROP_strings(void) { return crvn_err_load_PROP_strings(); }
