/*
 * Build-or-set: key management exports a value either into a builder (to
 * make a new array) or into a caller's array (answering a get request).
 */
#include <climits>

#include <corvane/err.h>

#include "internal/params.h"

// Sends one value to one of two places: a non-null bld gets it as a new entry and p is ignored,
// otherwise the record named key is located in the array p and filled by the setter for that type.
// The four functions share this shape and differ only in the value type and in a length check
// before the byte-string push. The result is that of the push or the setter.
int crvn_param_build_set_int(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, int num)
{
    if (bld != nullptr)
        return CRVN_PARAM_BLD_push_int(bld, key, num);
    p = CRVN_PARAM_locate(p, key);
    // A key the caller did not ask for counts as success, and so does a null p, because
    // CRVN_PARAM_locate returns null for both.
    return p == nullptr || CRVN_PARAM_set_int(p, num);
}

int crvn_param_build_set_long(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, long num)
{
    if (bld != nullptr)
        return CRVN_PARAM_BLD_push_long(bld, key, num);
    p = CRVN_PARAM_locate(p, key);
    return p == nullptr || CRVN_PARAM_set_long(p, num);
}

int crvn_param_build_set_utf8_string(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key, const char *buf)
{
    if (bld != nullptr)
        return CRVN_PARAM_BLD_push_utf8_string(bld, key, buf, 0);
    p = CRVN_PARAM_locate(p, key);
    return p == nullptr || CRVN_PARAM_set_utf8_string(p, buf);
}

int crvn_param_build_set_octet_string(CRVN_PARAM_BLD *bld, CRVN_PARAM *p, const char *key,
                                      const unsigned char *data, size_t data_len)
{
    if (bld != nullptr) {
        // The builder push is handed its length as an int, so a larger size_t must be refused
        // before the cast below could change it.
        if (data_len > static_cast<size_t>(INT_MAX)) {
            ERR_raise(ERR_LIB_CRYPTO, CRYPTO_R_TOO_MANY_BYTES);
            return 0;
        }
        return CRVN_PARAM_BLD_push_octet_string(bld, key, data, static_cast<int>(data_len));
    }
    p = CRVN_PARAM_locate(p, key);
    return p == nullptr || CRVN_PARAM_set_octet_string(p, data, data_len);
}
