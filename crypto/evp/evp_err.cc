/* Reason texts of the operation layer. */
#include <corvane/evperr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Library and reason are packed into the one code under which the text is registered; the middle
// field stays zero, so it plays no part in telling entries apart.
#define EVP_REASON(r, text) {ERR_PACK(ERR_LIB_EVP, 0, r), text}

// The zero code with a null text closes the table, so it can be passed without a count; new
// entries belong before it. Static storage keeps the entries and their texts valid after the load
// call returns.
const ERR_STRING_DATA evp_reasons[] = {
    EVP_REASON(EVP_R_DEFAULT_QUERY_PARSE_ERROR, "default query parse error"),
    EVP_REASON(EVP_R_INVALID_FIPS_MODE, "invalid fips mode"),
    EVP_REASON(EVP_R_UNKNOWN_OPTION, "unknown option"),
    EVP_REASON(EVP_R_SET_DEFAULT_PROPERTY_FAILURE, "set default property failure"),
    EVP_REASON(EVP_R_ERROR_LOADING_SECTION, "error loading section"),
    EVP_REASON(EVP_R_MESSAGE_DIGEST_IS_NULL, "message digest is null"),
    EVP_REASON(EVP_R_NO_DIGEST_SET, "no digest set"),
    EVP_REASON(EVP_R_UPDATE_ERROR, "update error"),
    EVP_REASON(EVP_R_FINAL_ERROR, "final error"),
    EVP_REASON(EVP_R_NOT_XOF_OR_INVALID_LENGTH, "not XOF or invalid length"),
    EVP_REASON(EVP_R_INITIALIZATION_ERROR, "initialization error"),
    EVP_REASON(EVP_R_INPUT_NOT_INITIALIZED, "input not initialized"),
    EVP_REASON(EVP_R_NOT_ABLE_TO_COPY_CTX, "not able to copy ctx"),
    EVP_REASON(EVP_R_CTRL_NOT_IMPLEMENTED, "ctrl not implemented"),
    EVP_REASON(EVP_R_CANNOT_GET_PARAMETERS, "cannot get parameters"),
    EVP_REASON(EVP_R_CACHE_CONSTANTS_FAILED, "cache constants failed"),
    /* cipher operations */
    EVP_REASON(EVP_R_WRONG_FINAL_BLOCK_LENGTH, "wrong final block length"),
    EVP_REASON(EVP_R_INVALID_KEY_LENGTH, "invalid key length"),
    EVP_REASON(EVP_R_NO_CIPHER_SET, "no cipher set"),
    EVP_REASON(EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED, "ctrl operation not implemented"),
    EVP_REASON(EVP_R_DATA_NOT_MULTIPLE_OF_BLOCK_LENGTH, "data not multiple of block length"),
    EVP_REASON(EVP_R_INVALID_OPERATION, "invalid operation"),
    EVP_REASON(EVP_R_PARTIALLY_OVERLAPPING, "partially overlapping buffers"),
    EVP_REASON(EVP_R_INVALID_PROVIDER_FUNCTIONS, "invalid provider functions"),
    EVP_REASON(EVP_R_CANNOT_SET_PARAMETERS, "cannot set parameters"),
    EVP_REASON(EVP_R_BAD_DECRYPT, "bad decrypt"),
    EVP_REASON(EVP_R_UNSUPPORTED_CIPHER, "unsupported cipher"),
    EVP_REASON(EVP_R_CIPHER_PARAMETER_ERROR, "cipher parameter error"),
    EVP_REASON(EVP_R_WRAP_MODE_NOT_ALLOWED, "wrap mode not allowed"),
    EVP_REASON(EVP_R_OUTPUT_WOULD_OVERFLOW, "output would overflow"),
    EVP_REASON(EVP_R_INVALID_BLOCK_SIZE, "invalid block size"),
    EVP_REASON(EVP_R_INVALID_IV_LENGTH, "invalid iv length"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_EVP_strings(void)
{
    // The first entry stands for the whole table: if its code already has a text, the table is
    // taken as loaded and a repeated call registers nothing. The check follows whichever reason is
    // placed first, so reordering the table needs no change here.
    if (ERR_reason_error_string(evp_reasons[0].error) == nullptr)
        ERR_load_strings_const(evp_reasons);
    // Both paths return 1, so a caller cannot tell a first load from a repeated one.
    return 1;
}

// C linkage keeps the name unmangled for C callers; the load check above applies to this entry
// point too.
extern "C" int ERR_load_EVP_strings(void) { return crvn_err_load_EVP_strings(); }
