/* Reason texts of the providers' cipher implementations. */
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/err_loaders.h"
#include "internal/cryptlib.h"

namespace {

// Expands to a braced initializer of packed code and text, so it is usable only as an element of
// an ERR_STRING_DATA array.
#define PROV_REASON(r, text) {ERR_PACK(ERR_LIB_PROV, 0, r), text}

// Keep the zero entry last, as it is the only mark of the table's end. The entry at the top
// doubles as the loader's probe, so reordering the table changes what the loader checks.
const ERR_STRING_DATA prov_cipher_reasons[] = {
    PROV_REASON(PROV_R_OUTPUT_BUFFER_TOO_SMALL, "output buffer too small"),
    PROV_REASON(PROV_R_CIPHER_OPERATION_FAILED, "cipher operation failed"),
    PROV_REASON(PROV_R_WRONG_FINAL_BLOCK_LENGTH, "wrong final block length"),
    PROV_REASON(PROV_R_BAD_DECRYPT, "bad decrypt"),
    PROV_REASON(PROV_R_INVALID_IVLEN, "invalid ivlen"),
    PROV_REASON(PROV_R_INVALID_KEYLEN, "invalid keylen"),
    PROV_REASON(PROV_R_INVALID_KEY_LENGTH, "invalid key length"),
    PROV_REASON(PROV_R_XTS_DATA_UNIT_IS_TOO_LARGE, "xts data unit is too large"),
    PROV_REASON(PROV_R_XTS_DUPLICATED_KEYS, "xts duplicated keys"),
    PROV_REASON(PROV_R_AES_KEY_SETUP_FAILED, "aes key setup failed"),
    PROV_REASON(PROV_R_ARIA_KEY_SETUP_FAILED, "aria key setup failed"),
    PROV_REASON(PROV_R_CAMELLIA_KEY_SETUP_FAILED, "camellia key setup failed"),
    PROV_REASON(PROV_R_FAILED_TO_GENERATE_KEY, "failed to generate key"),
    {0, nullptr},
};

}  // namespace

// Can be called repeatedly: once the first reason has a text, later calls skip the load. The
// result is 1 whether the table was loaded now or earlier, so it says nothing about which
// happened.
int crvn_err_load_PROV_cipher_strings(void)
{
    if (ERR_reason_error_string(prov_cipher_reasons[0].error) == nullptr)
        ERR_load_strings_const(prov_cipher_reasons);
    return 1;
}

