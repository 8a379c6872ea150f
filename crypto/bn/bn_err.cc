/* Reason texts of the big-number library. */
#include "internal/err_loaders.h"
#include "internal/bn.h"
#include "internal/cryptlib.h"

namespace {

// Pairs the packed reason codes of the big-number library with their texts and registers them with
// the error system. The loader first asks whether the table's first code already has a text and
// loads the table only if it has none, so repeated calls do not register it again. Both entry
// points return 1.
#define BN_REASON(r, text) {ERR_PACK(ERR_LIB_BN, 0, r), text}

// The zero entry ends the table, so new reasons go before it. The first entry must stay a real
// reason, because the loader probes it.
const ERR_STRING_DATA bn_reasons[] = {
    BN_REASON(BN_R_ARG2_LT_ARG3, "arg2 lt arg3"),
    BN_REASON(BN_R_BAD_RECIPROCAL, "bad reciprocal"),
    BN_REASON(BN_R_BIGNUM_TOO_LONG, "bignum too long"),
    BN_REASON(BN_R_BITS_TOO_SMALL, "bits too small"),
    BN_REASON(BN_R_CALLED_WITH_EVEN_MODULUS, "called with even modulus"),
    BN_REASON(BN_R_DIV_BY_ZERO, "div by zero"),
    BN_REASON(BN_R_ENCODING_ERROR, "encoding error"),
    BN_REASON(BN_R_EXPAND_ON_STATIC_BIGNUM_DATA, "expand on static bignum data"),
    BN_REASON(BN_R_INPUT_NOT_REDUCED, "input not reduced"),
    BN_REASON(BN_R_INVALID_LENGTH, "invalid length"),
    BN_REASON(BN_R_INVALID_RANGE, "invalid range"),
    BN_REASON(BN_R_INVALID_SHIFT, "invalid shift"),
    BN_REASON(BN_R_NOT_A_SQUARE, "not a square"),
    BN_REASON(BN_R_NOT_INITIALIZED, "not initialized"),
    BN_REASON(BN_R_NO_INVERSE, "no inverse"),
    BN_REASON(BN_R_NO_SOLUTION, "no solution"),
    BN_REASON(BN_R_NO_SUITABLE_DIGEST, "no suitable digest"),
    BN_REASON(BN_R_PRIVATE_KEY_TOO_LARGE, "private key too large"),
    BN_REASON(BN_R_P_IS_NOT_PRIME, "p is not prime"),
    BN_REASON(BN_R_TOO_MANY_ITERATIONS, "too many iterations"),
    BN_REASON(BN_R_TOO_MANY_TEMPORARY_VARIABLES, "too many temporary variables"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_BN_strings(void)
{
    // One lookup stands for the whole table, since its entries are registered together.
    if (ERR_reason_error_string(bn_reasons[0].error) == nullptr)
        ERR_load_strings_const(bn_reasons);
    return 1;
}

extern "C" int ERR_load_BN_strings(void)
{
    return crvn_err_load_BN_strings();
}
