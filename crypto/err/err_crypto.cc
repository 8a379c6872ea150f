/* Reason texts of library 15, the common libcrvcore routines. */
#include "err_local.h"
#include "internal/err_loaders.h"
#include "internal/cryptlib.h"

namespace {

// Registers the reason texts of ERR_LIB_CRYPTO codes in the process-wide string table. The loader
// looks up the code of the first array entry and registers the whole array only when no text comes
// back, so a repeated call costs just a lookup. The public loader forwards to the internal one,
// which the error-strings stage also runs.
constexpr unsigned long crypto_code(int reason) { return ERR_PACK(ERR_LIB_CRYPTO, 0, reason); }

// The string table stores pointers to these entries rather than copies, so the array must outlive
// it. Registration stops at the first zero code, which makes the last entry mandatory.
const ERR_STRING_DATA crypto_reasons[] = {
    {crypto_code(CRYPTO_R_TOO_SMALL_BUFFER), "too small buffer"},
    {crypto_code(CRYPTO_R_ODD_NUMBER_OF_DIGITS), "odd number of digits"},
    {crypto_code(CRYPTO_R_ILLEGAL_HEX_DIGIT), "illegal hex digit"},
    {crypto_code(CRYPTO_R_HEX_STRING_TOO_SHORT), "hex string too short"},
    {crypto_code(CRYPTO_R_TOO_MANY_BYTES), "too many bytes"},
    {crypto_code(CRYPTO_R_STRING_TOO_LONG), "string too long"},
    {crypto_code(CRYPTO_R_SECURE_MALLOC_FAILURE), "secure malloc failure"},
    {crypto_code(CRYPTO_R_PROVIDER_ALREADY_EXISTS), "provider already exists"},
    {crypto_code(CRYPTO_R_PROVIDER_SECTION_ERROR), "provider section error"},
    {crypto_code(CRYPTO_R_BAD_ALGORITHM_NAME), "bad algorithm name"},
    {crypto_code(CRYPTO_R_CONFLICTING_NAMES), "conflicting names"},
    {0, nullptr},
};

}  // namespace

int crvn_err_load_CRYPTO_strings(void)
{
    // An array of const entries needs the const loader, because ERR_load_strings rewrites the
    // library bits of each code in place. That loader also makes sure the library names and common
    // reasons are registered first.
    if (ERR_reason_error_string(crypto_reasons[0].error) == nullptr)
        return ERR_load_strings_const(crypto_reasons);
    // Texts that are already known count as success, since the caller combines the results of its
    // loaders and a 0 here would fail the whole stage.
    return 1;
}

int ERR_load_CRYPTO_strings(void) { return crvn_err_load_CRYPTO_strings(); }
