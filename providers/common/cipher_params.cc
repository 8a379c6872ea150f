/* A nested cipher chosen through parameters. */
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

void prov_cipher_reset(PROV_CIPHER *pc)
{
    if (pc == nullptr)
        return;
    EVP_CIPHER_free(pc->alloc_cipher);
    pc->alloc_cipher = nullptr;
    pc->cipher = nullptr;
    pc->engine = nullptr;
}

int prov_cipher_copy(PROV_CIPHER *dst, const PROV_CIPHER *src)
{
    if (src->alloc_cipher != nullptr && !EVP_CIPHER_up_ref(src->alloc_cipher))
        return 0;
    dst->alloc_cipher = src->alloc_cipher;
    dst->cipher = src->cipher;
    dst->engine = src->engine;
    return 1;
}

const EVP_CIPHER *prov_cipher_cipher(const PROV_CIPHER *pc) { return pc != nullptr ? pc->cipher : nullptr; }

int prov_cipher_load_params(PROV_CIPHER *pc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    if (pc == nullptr || params == nullptr)
        return pc != nullptr && pc->cipher != nullptr;
    const char *propquery = nullptr, *engine = nullptr, *name = nullptr;
    if (!utf8_param(params, "properties", &propquery) || !utf8_param(params, "engine", &engine))
        return 0;
    /* Engines cannot be loaded here, so no engine id names one. */
    if (engine != nullptr)
        return 0;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "cipher");
    if (p == nullptr)
        return pc->cipher != nullptr;
    if (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || !CRVN_PARAM_get_utf8_string_ptr(p, &name))
        return 0;

    ERR_set_mark();
    EVP_CIPHER *fetched = EVP_CIPHER_fetch(libctx, name, propquery);
    const EVP_CIPHER *cipher = fetched;
    if (cipher == nullptr)
        cipher = EVP_get_cipherbyname(name);
    if (cipher != nullptr)
        ERR_pop_to_mark();
    else
        ERR_clear_last_mark();
    if (cipher == nullptr)
        return 0;
    EVP_CIPHER_free(pc->alloc_cipher);
    pc->alloc_cipher = fetched;
    pc->cipher = cipher;
    return 1;
}
