/* Reason texts of the providers' MAC implementations. */
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Builds one table element; the packed code is the lookup key and the text is what that lookup
// returns.
#define PROV_REASON(r, text) {ERR_PACK(ERR_LIB_PROV, 0, r), text}

// Terminated by the zero entry, which must stay last.
const ERR_STRING_DATA prov_mac_reasons[] = {
    PROV_REASON(PROV_R_INVALID_CUSTOM_LENGTH, "invalid custom length"),
    PROV_REASON(PROV_R_CIPHER_NOT_GCM_MODE, "cipher not gcm mode"),
    PROV_REASON(PROV_R_INVALID_SALT_LENGTH, "invalid salt length"),
    PROV_REASON(PROV_R_INVALID_DIGEST, "invalid digest"),
    PROV_REASON(PROV_R_INVALID_CIPHER, "invalid cipher"),
    PROV_REASON(PROV_R_INVALID_OUTPUT_LENGTH, "invalid output length"),
    PROV_REASON(PROV_R_NO_KEY_SET, "no key set"),
    PROV_REASON(PROV_R_INVALID_TLS_RECORD, "invalid tls record"),
    PROV_REASON(PROV_R_MISSING_MESSAGE_DIGEST, "missing message digest"),
    PROV_REASON(PROV_R_MISSING_IV, "missing iv"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_PROV_mac_strings(void)
{
    // Asks for the text of the first entry, PROV_R_INVALID_CUSTOM_LENGTH, to see whether the table
    // is in place, which keeps repeated calls from registering it again. Put a reason there that
    // no other table registers.
    if (ERR_reason_error_string(prov_mac_reasons[0].error) == nullptr)
        ERR_load_strings_const(prov_mac_reasons);
    return 1;
}
