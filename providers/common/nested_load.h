/*
 * Loading a nested method (a digest or a cipher) named by parameters: the
 * shared body of prov_digest_load_params and prov_cipher_load_params.  A
 * traits type names the parameter and the method family's calls.
 */
#ifndef CRVN_PROVIDERS_COMMON_NESTED_LOAD_H
#define CRVN_PROVIDERS_COMMON_NESTED_LOAD_H

#include <corvane/err.h>
#include <corvane/params.h>

namespace corvane::prov {

/* NULL *out when the parameter is absent; false when it is not a string. */
inline bool utf8_param(const CRVN_PARAM params[], const char *key, const char **out)
{
    *out = nullptr;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    if (p == nullptr)
        return true;
    return p->data_type == CRVN_PARAM_TYPE_UTF8_STRING && CRVN_PARAM_get_utf8_string_ptr(p, out) != 0;
}

/*
 * `method` is the method in use and `owned` the reference held when it was
 * fetched.  Reads "properties" and "engine", then fetches the method the
 * traits' parameter names, falling back to the legacy name table; the
 * fetch's errors are dropped when the fallback finds it.
 */
template <typename Traits, typename Method>
int load_nested(const Method *&method, Method *&owned, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    if (params == nullptr)
        return method != nullptr;
    const char *propquery = nullptr, *engine = nullptr, *name = nullptr;
    if (!utf8_param(params, "properties", &propquery) || !utf8_param(params, "engine", &engine))
        return 0;
    /* Engines cannot be loaded here, so no engine id names one. */
    if (engine != nullptr)
        return 0;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, Traits::key);
    if (p == nullptr)
        return method != nullptr;
    if (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || !CRVN_PARAM_get_utf8_string_ptr(p, &name))
        return 0;

    ERR_set_mark();
    Method *fetched = Traits::fetch(libctx, name, propquery);
    const Method *found = fetched != nullptr ? fetched : Traits::by_name(name);
    if (found == nullptr) {
        ERR_clear_last_mark();
        return 0;
    }
    ERR_pop_to_mark();
    Traits::free(owned);
    owned = fetched;
    method = found;
    return 1;
}

template <typename Traits, typename Method>
int copy_nested(const Method *&dst, Method *&dst_owned, const Method *src, Method *src_owned)
{
    if (src_owned != nullptr && !Traits::up_ref(src_owned))
        return 0;
    dst_owned = src_owned;
    dst = src;
    return 1;
}

}  // namespace corvane::prov

#endif
