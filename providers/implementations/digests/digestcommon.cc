/* The algorithm constants every built-in digest reports. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "digestcommon.h"
#include <corvane/proverr.h>

namespace corvane::prov {

// Answers a digest's fixed properties from the values its frame passes in. The first function
// writes just the entries present in the caller's array, so an absent key is no error, and it
// stops at the first write that fails, leaving earlier entries filled. The second lists the same
// three keys with their types, so the two must change together.
int digest_default_get_params(CRVN_PARAM params[], size_t blksz, size_t size, unsigned long flags)
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_DIGEST_PARAM_BLOCK_SIZE);
    if (p != nullptr && !CRVN_PARAM_set_size_t(p, blksz)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    p = CRVN_PARAM_locate(params, CRVN_DIGEST_PARAM_SIZE);
    if (p != nullptr && !CRVN_PARAM_set_size_t(p, size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    p = CRVN_PARAM_locate(params, CRVN_DIGEST_PARAM_FLAGS);
    if (p != nullptr && !CRVN_PARAM_set_ulong(p, flags)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

const CRVN_PARAM *digest_default_gettable_params(void *)
{
    // The null data pointers are deliberate: an entry describes a key and its type and holds no
    // value.
    static const CRVN_PARAM known[] = {
        CRVN_PARAM_size_t(CRVN_DIGEST_PARAM_BLOCK_SIZE, nullptr),
        CRVN_PARAM_size_t(CRVN_DIGEST_PARAM_SIZE, nullptr),
        CRVN_PARAM_ulong(CRVN_DIGEST_PARAM_FLAGS, nullptr),
        CRVN_PARAM_END,
    };
    return known;
}

}  // namespace corvane::prov
