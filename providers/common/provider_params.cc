/* The parameters every built-in provider answers. */
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "prov/provider_ctx.h"

namespace {

// Describes types only, hence the null data and zero sizes. Keep it in step with
// prov_builtin_get_params: a name listed here but not handled there would be advertised and then
// left unset.
const CRVN_PARAM builtin_param_types[] = {
    CRVN_PARAM_DEFN("name", CRVN_PARAM_TYPE_UTF8_PTR, nullptr, 0),
    CRVN_PARAM_DEFN("version", CRVN_PARAM_TYPE_UTF8_PTR, nullptr, 0),
    CRVN_PARAM_DEFN("buildinfo", CRVN_PARAM_TYPE_UTF8_PTR, nullptr, 0),
    CRVN_PARAM_DEFN("status", CRVN_PARAM_TYPE_INT, nullptr, 0),
    CRVN_PARAM_END,
};

}  // namespace

const CRVN_PARAM *prov_builtin_gettable_params(void) { return builtin_param_types; }

// Fills in just those parameters the caller asked for; names it does not know are left untouched
// and cause no failure. The strings are handed out by pointer, so name must outlive the caller's
// use of it. A setter that fails ends the call with 0, though earlier parameters may already be
// set.
int prov_builtin_get_params(const char *name, CRVN_PARAM params[])
{
    CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate(params, "name")) != nullptr && !CRVN_PARAM_set_utf8_ptr(p, name))
        return 0;
    if ((p = CRVN_PARAM_locate(params, "version")) != nullptr
        && !CRVN_PARAM_set_utf8_ptr(p, Corvane_version(CORVANE_VERSION_STRING)))
        return 0;
    if ((p = CRVN_PARAM_locate(params, "buildinfo")) != nullptr
        && !CRVN_PARAM_set_utf8_ptr(p, Corvane_version(CORVANE_FULL_VERSION_STRING)))
        return 0;
    /* Always running: nothing in this library takes a provider down. */
    if ((p = CRVN_PARAM_locate(params, "status")) != nullptr && !CRVN_PARAM_set_int(p, 1))
        return 0;
    return 1;
}
