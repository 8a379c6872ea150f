/* The settable list of the SSL 3 master-secret step. */
#include "ssl3_ms.h"

namespace corvane::prov {

const CRVN_PARAM *ssl3_ms_settable_ctx_params(void *)
{
    static const CRVN_PARAM known[] = {
        CRVN_PARAM_octet_string(CRVN_DIGEST_PARAM_SSL3_MS, nullptr, 0),
        CRVN_PARAM_END,
    };
    return known;
}

}  // namespace corvane::prov
