/* Reason texts of the providers' KDF implementations. */
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// The library number is fixed here, so the entries name only a reason. The same reason number
// under another library packs to a different code and would not find these texts.
#define PROV_REASON(r, text) {ERR_PACK(ERR_LIB_PROV, 0, r), text}

// Covers absent inputs, then malformed ones, then unsupported choices and general failures. Order
// matters only at the two ends: the first entry is what the loader tests for, and the zero entry
// stops the walk through the table. A reason added after the zero entry would never be registered.
const ERR_STRING_DATA prov_kdf_reasons[] = {
    PROV_REASON(PROV_R_MISSING_KEY, "missing key"),
    PROV_REASON(PROV_R_MISSING_PASS, "missing pass"),
    PROV_REASON(PROV_R_MISSING_SALT, "missing salt"),
    PROV_REASON(PROV_R_MISSING_SECRET, "missing secret"),
    PROV_REASON(PROV_R_MISSING_SEED, "missing seed"),
    PROV_REASON(PROV_R_MISSING_SESSION_ID, "missing session id"),
    PROV_REASON(PROV_R_MISSING_TYPE, "missing type"),
    PROV_REASON(PROV_R_MISSING_XCGHASH, "missing xcghash"),
    PROV_REASON(PROV_R_MISSING_CONSTANT, "missing constant"),
    PROV_REASON(PROV_R_MISSING_CEK_ALG, "missing cek alg"),
    PROV_REASON(PROV_R_MISSING_MAC, "missing mac"),
    PROV_REASON(PROV_R_INVALID_KEY_LEN, "invalid key len"),
    PROV_REASON(PROV_R_INVALID_ITERATION_COUNT, "invalid iteration count"),
    PROV_REASON(PROV_R_INVALID_MODE, "invalid mode"),
    PROV_REASON(PROV_R_INVALID_MAC, "invalid mac"),
    PROV_REASON(PROV_R_INVALID_SEED_LENGTH, "invalid seed length"),
    PROV_REASON(PROV_R_INVALID_DIGEST_SIZE, "invalid digest size"),
    PROV_REASON(PROV_R_INVALID_CONSTANT_LENGTH, "invalid constant length"),
    PROV_REASON(PROV_R_INVALID_UKM_LENGTH, "invalid ukm length"),
    PROV_REASON(PROV_R_INVALID_PUBINFO, "invalid pubinfo"),
    PROV_REASON(PROV_R_UNSUPPORTED_MAC_TYPE, "unsupported mac type"),
    PROV_REASON(PROV_R_UNSUPPORTED_CEK_ALG, "unsupported cek alg"),
    PROV_REASON(PROV_R_NOT_SUPPORTED, "not supported"),
    PROV_REASON(PROV_R_VALUE_ERROR, "value error"),
    PROV_REASON(PROV_R_WRONG_OUTPUT_BUFFER_SIZE, "wrong output buffer size"),
    PROV_REASON(PROV_R_BAD_LENGTH, "bad length"),
    PROV_REASON(PROV_R_UNABLE_TO_LOAD_SHA256, "unable to load sha256"),
    PROV_REASON(PROV_R_BAD_ENCODING, "bad encoding"),
    {0, nullptr},
};

}  // namespace

int crvn_err_load_PROV_kdf_strings(void)
{
    // PROV_R_MISSING_KEY is the probe. When it has no text yet, the whole table is registered;
    // when it has one, the table is taken as loaded. If another table supplied a text for that
    // reason first, the remaining entries here would be left out.
    if (ERR_reason_error_string(prov_kdf_reasons[0].error) == nullptr)
        ERR_load_strings_const(prov_kdf_reasons);
    return 1;
}
