/*
 * What the built-in MACs share: the dispatch table built from an
 * implementation's static functions, and the parameter readers that raise
 * the provider's reasons.  Every context starts with the provider context,
 * which gives the library context for nested fetches.
 */
#ifndef CRVN_PROV_MACCOMMON_H
#define CRVN_PROV_MACCOMMON_H

#include <cstddef>

#include <corvane/core_dispatch_mac.h>
#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "prov/provider_ctx.h"

namespace corvane::prov {

template <typename Fn>
CRVN_DISPATCH mac_entry(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

/* Impl provides newctx, dupctx, freectx, init, update, final,
 * get_ctx_params, set_ctx_params, gettable_ctx_params and
 * settable_ctx_params as static members. */
template <typename Impl>
inline const CRVN_DISPATCH mac_functions[] = {
    mac_entry<CRVN_FUNC_mac_newctx_fn>(CRVN_FUNC_MAC_NEWCTX, Impl::newctx),
    mac_entry<CRVN_FUNC_mac_dupctx_fn>(CRVN_FUNC_MAC_DUPCTX, Impl::dupctx),
    mac_entry<CRVN_FUNC_mac_freectx_fn>(CRVN_FUNC_MAC_FREECTX, Impl::freectx),
    mac_entry<CRVN_FUNC_mac_init_fn>(CRVN_FUNC_MAC_INIT, Impl::init),
    mac_entry<CRVN_FUNC_mac_update_fn>(CRVN_FUNC_MAC_UPDATE, Impl::update),
    mac_entry<CRVN_FUNC_mac_final_fn>(CRVN_FUNC_MAC_FINAL, Impl::final),
    mac_entry<CRVN_FUNC_mac_get_ctx_params_fn>(CRVN_FUNC_MAC_GET_CTX_PARAMS, Impl::get_ctx_params),
    mac_entry<CRVN_FUNC_mac_set_ctx_params_fn>(CRVN_FUNC_MAC_SET_CTX_PARAMS, Impl::set_ctx_params),
    mac_entry<CRVN_FUNC_mac_gettable_ctx_params_fn>(CRVN_FUNC_MAC_GETTABLE_CTX_PARAMS, Impl::gettable_ctx_params),
    mac_entry<CRVN_FUNC_mac_settable_ctx_params_fn>(CRVN_FUNC_MAC_SETTABLE_CTX_PARAMS, Impl::settable_ctx_params),
    {0, nullptr},
};

inline CRVN_LIB_CTX *mac_libctx(void *provctx)
{
    return provctx != nullptr ? prov_ctx_get0_libctx(static_cast<PROVIDER_CONTEXT *>(provctx)) : nullptr;
}

/* Readers of an optional parameter: true with *found false when it is
 * absent, false (FAILED_TO_GET_PARAMETER raised) when it has the wrong
 * type.  The mac_read_* forms take the record already located. */
inline bool mac_read_octets(const CRVN_PARAM *p, const unsigned char **data, size_t *len, bool *found)
{
    *found = p != nullptr;
    if (p == nullptr)
        return true;
    const void *v = nullptr;
    /* An empty string may come without a buffer. */
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_STRING && p->data == nullptr && p->data_size == 0) {
        *data = nullptr;
        *len = 0;
        return true;
    }
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || !CRVN_PARAM_get_octet_string_ptr(p, &v, len)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    *data = static_cast<const unsigned char *>(v);
    return true;
}

inline bool mac_read_size(const CRVN_PARAM *p, size_t *val, bool *found)
{
    *found = p != nullptr;
    if (p != nullptr && !CRVN_PARAM_get_size_t(p, val)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    return true;
}

inline bool mac_read_int(const CRVN_PARAM *p, int *val, bool *found)
{
    *found = p != nullptr;
    if (p != nullptr && !CRVN_PARAM_get_int(p, val)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    return true;
}

inline bool mac_get_octets(const CRVN_PARAM params[], const char *key, const unsigned char **data, size_t *len,
                           bool *found)
{
    return mac_read_octets(CRVN_PARAM_locate_const(params, key), data, len, found);
}

inline bool mac_get_size(const CRVN_PARAM params[], const char *key, size_t *val, bool *found)
{
    return mac_read_size(CRVN_PARAM_locate_const(params, key), val, found);
}

inline bool mac_get_int(const CRVN_PARAM params[], const char *key, int *val, bool *found)
{
    return mac_read_int(CRVN_PARAM_locate_const(params, key), val, found);
}

/* Answers "size" where it is asked for. */
inline int mac_get_size_param(CRVN_PARAM params[], size_t size)
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_MAC_PARAM_SIZE);
    if (p != nullptr && !CRVN_PARAM_set_size_t(p, size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

inline const CRVN_PARAM *mac_size_gettable(void *)
{
    static const CRVN_PARAM known[] = {CRVN_PARAM_size_t(CRVN_MAC_PARAM_SIZE, nullptr), CRVN_PARAM_END};
    return known;
}

/* The caller's buffer must hold the whole MAC. */
inline bool mac_check_output(unsigned char *out, size_t outsize, size_t need)
{
    if (out == nullptr || outsize < need) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return false;
    }
    return true;
}

}  // namespace corvane::prov

#endif
