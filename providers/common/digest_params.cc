/* A nested digest chosen through parameters. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "prov/provider_util.h"

namespace {

/* NULL *out when the parameter is absent; false when it is not a string. */
bool utf8_param(const CRVN_PARAM params[], const char *key, const char **out)
{
    *out = nullptr;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    if (p == nullptr)
        return true;
    return p->data_type == CRVN_PARAM_TYPE_UTF8_STRING && CRVN_PARAM_get_utf8_string_ptr(p, out) != 0;
}

}  // namespace

void prov_digest_reset(PROV_DIGEST *pd)
{
    if (pd == nullptr)
        return;
    EVP_MD_free(pd->alloc_md);
    pd->alloc_md = nullptr;
    pd->md = nullptr;
    pd->engine = nullptr;
}

int prov_digest_copy(PROV_DIGEST *dst, const PROV_DIGEST *src)
{
    if (src->alloc_md != nullptr && !EVP_MD_up_ref(src->alloc_md))
        return 0;
    dst->alloc_md = src->alloc_md;
    dst->md = src->md;
    dst->engine = src->engine;
    return 1;
}

const EVP_MD *prov_digest_md(const PROV_DIGEST *pd) { return pd != nullptr ? pd->md : nullptr; }

int prov_digest_load_params(PROV_DIGEST *pd, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    if (pd == nullptr || params == nullptr)
        return pd != nullptr && pd->md != nullptr;
    const char *propquery = nullptr, *engine = nullptr, *name = nullptr;
    if (!utf8_param(params, "properties", &propquery) || !utf8_param(params, "engine", &engine))
        return 0;
    /* Engines cannot be loaded here, so no engine id names one. */
    if (engine != nullptr)
        return 0;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "digest");
    if (p == nullptr)
        return pd->md != nullptr;
    if (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || !CRVN_PARAM_get_utf8_string_ptr(p, &name))
        return 0;

    ERR_set_mark();
    EVP_MD *fetched = EVP_MD_fetch(libctx, name, propquery);
    const EVP_MD *md = fetched;
    if (md == nullptr)
        md = EVP_get_digestbyname(name);
    if (md != nullptr)
        ERR_pop_to_mark();
    else
        ERR_clear_last_mark();
    if (md == nullptr)
        return 0;
    EVP_MD_free(pd->alloc_md);
    pd->alloc_md = fetched;
    pd->md = md;
    return 1;
}
