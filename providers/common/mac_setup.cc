/* The MAC context of a MAC-based KDF, set up from parameters. */
#include <corvane/core_dispatch_mac.h>
#include <corvane/err.h>
#include <corvane/params.h>

#include "prov/provider_util.h"

namespace {

/* arg when given; otherwise the string parameter key (NULL when absent).
 * false for a parameter that is not a UTF-8 string. */
bool pick(const char *arg, const CRVN_PARAM params[], const char *key, const char **out)
{
    *out = arg;
    // An explicit argument wins without the parameters being looked at: with arg "HMAC" and a
    // parameter saying "CMAC", *out is "HMAC", and even a parameter of the wrong type goes
    // unnoticed.
    if (arg != nullptr || params == nullptr)
        return true;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    if (p == nullptr)
        return true;
    return p->data_type == CRVN_PARAM_TYPE_UTF8_STRING && CRVN_PARAM_get_utf8_string_ptr(p, out) != 0;
}

// Forwards only the settings that are present. The array has room for all four plus the end
// marker; with just a digest and properties, n reaches 2 and the marker lands in slot 2. With
// none, the setter is not called and the result is true.
bool pass_settings(EVP_MAC_CTX *macctx, const char *cipher, const char *digest, const char *engine,
                   const char *properties)
{
    CRVN_PARAM mac_params[5];
    size_t n = 0;
    /* The strings are only read by the setter. */
    if (digest != nullptr)
        mac_params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0);
    if (cipher != nullptr)
        mac_params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_CIPHER, const_cast<char *>(cipher), 0);
    if (engine != nullptr)
        mac_params[n++] = CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_ENGINE, const_cast<char *>(engine), 0);
    if (properties != nullptr)
        mac_params[n++]
            = CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_PROPERTIES, const_cast<char *>(properties), 0);
    mac_params[n] = CRVN_PARAM_construct_end();
    return n == 0 || EVP_MAC_CTX_set_params(macctx, mac_params) != 0;
}

}  // namespace

// Resolves each setting, replaces *macctx when a MAC is named, then passes the settings on.
// Failure while reading parameters leaves *macctx as it was; any later failure leaves it null,
// with the old context already freed.
int prov_mac_ctx_setup(EVP_MAC_CTX **macctx, const CRVN_PARAM params[], const char *macname,
                       const char *ciphername, const char *mdname, const char *properties, CRVN_LIB_CTX *libctx)
{
    if (macctx == nullptr)
        return 0;
    const char *engine = nullptr;
    // The properties must be settled before the fetch below, which uses them. Each pick writes
    // back into the variable it was given, so a null argument takes the parameter's value. The
    // engine has no argument and comes from the parameters alone.
    if (!pick(macname, params, CRVN_ALG_PARAM_MAC, &macname)
        || !pick(properties, params, CRVN_MAC_PARAM_PROPERTIES, &properties)
        || !pick(ciphername, params, CRVN_MAC_PARAM_CIPHER, &ciphername)
        || !pick(mdname, params, CRVN_MAC_PARAM_DIGEST, &mdname)
        || !pick(nullptr, params, CRVN_MAC_PARAM_ENGINE, &engine))
        return 0;

    if (macname != nullptr) {
        EVP_MAC *mac = EVP_MAC_fetch(libctx, macname, properties);
        // The old context goes even when the fetch failed, so the caller is never left with a
        // context for a MAC other than the one named.
        EVP_MAC_CTX_free(*macctx);
        *macctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
        /* The context keeps its own reference. */
        EVP_MAC_free(mac);
        if (*macctx == nullptr)
            return 0;
    }
    // No MAC named and no context yet counts as success, and the other settings are dropped.
    // Callers must therefore still check *macctx for null after a return of 1.
    if (*macctx == nullptr)
        return 1;
    if (pass_settings(*macctx, ciphername, mdname, engine, properties))
        return 1;
    EVP_MAC_CTX_free(*macctx);
    *macctx = nullptr;
    return 0;
}
