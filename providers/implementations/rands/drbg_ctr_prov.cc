/* CTR-DRBG (NIST SP 800-90A 10.2) over AES, with or without the derivation
 * function. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "prov/rands.h"

using namespace corvane;

namespace {

// Publishes the CTR-DRBG as a provider generator by adding its two own parameters, the
// derivation-function switch and the cipher, to the functions shared by the DRBGs. ctr_newctx
// binds drbg_ctr_mechanism to a new drbg, and the parameter functions deal with their own entries
// first, then pass the same array on to the common code.
void *ctr_newctx(void *provctx, void *parent, const CRVN_DISPATCH *parent_calls)
{
    return prov_rand::drbg_prov_new(provctx, parent, parent_calls, &drbg_ctr_mechanism);
}

// A cipher request made before a cipher is set leaves that parameter untouched and still succeeds.
int ctr_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    auto *d = static_cast<drbg *>(vctx);
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_DRBG_PARAM_USE_DF);
    if (p != nullptr && !CRVN_PARAM_set_int(p, drbg_ctr_use_df(d)))
        return 0;
    p = CRVN_PARAM_locate(params, CRVN_DRBG_PARAM_CIPHER);
    if (p != nullptr && drbg_ctr_cipher(d) != nullptr && !CRVN_PARAM_set_utf8_string(p, drbg_ctr_cipher(d)->name))
        return 0;
    return drbg_get_ctx_params(d, params);
}

/* The derivation-function switch goes first: it decides the limits the
 * cipher then sets. */
int ctr_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    auto *d = static_cast<drbg *>(vctx);
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_DRBG_PARAM_USE_DF);
    int use_df = 0;
    const char *name = nullptr;
    const CRVN_PARAM *c = CRVN_PARAM_locate_const(params, CRVN_DRBG_PARAM_CIPHER);
    // Both values are read before either is applied, so a wrongly typed entry changes nothing.
    if ((p != nullptr && !CRVN_PARAM_get_int(p, &use_df))
        || (c != nullptr && !CRVN_PARAM_get_utf8_string_ptr(c, &name))) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    const drbg_block_cipher *cipher = nullptr;
    // The name is resolved ahead of drbg_ctr_set_use_df, so an unknown cipher fails while the
    // switch still has its old value.
    if (c != nullptr && (cipher = drbg_ctr_aes_cipher(name)) == nullptr)
        return 0;
    if (p != nullptr && !drbg_ctr_set_use_df(d, use_df))
        return 0;
    // cipher stays null when params names none, so a call with just the switch skips this step.
    if (cipher != nullptr && !drbg_ctr_set_cipher(d, cipher))
        return 0;
    return drbg_set_ctx_params(d, params);
}

const CRVN_PARAM ctr_gettable[] = {
    CRVN_DRBG_COMMON_GETTABLE,
    CRVN_PARAM_int(CRVN_DRBG_PARAM_USE_DF, nullptr),
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_CIPHER, nullptr, 0),
    CRVN_PARAM_END,
};

// Keep in step with ctr_set_ctx_params, which looks up the last two entries itself and leaves the
// common ones to drbg_set_ctx_params.
const CRVN_PARAM ctr_settable[] = {
    CRVN_DRBG_COMMON_SETTABLE,
    CRVN_PARAM_int(CRVN_DRBG_PARAM_USE_DF, nullptr),
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_CIPHER, nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM *ctr_gettable_ctx_params(void *) { return ctr_gettable; }
const CRVN_PARAM *ctr_settable_ctx_params(void *) { return ctr_settable; }

}  // namespace

// drbg_prov_new compares a parent's table with this address to recognise a drbg, so a copy of the
// table would not be recognised.
const CRVN_DISPATCH crvn_drbg_ctr_functions[] = {
    CRVN_RAND_FN(CRVN_FUNC_RAND_NEWCTX, rand_newctx, ctr_newctx),
    CRVN_DRBG_COMMON_FUNCTIONS,
    CRVN_RAND_FN(CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS, rand_gettable_ctx_params, ctr_gettable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS, rand_settable_ctx_params, ctr_settable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GET_CTX_PARAMS, rand_get_ctx_params, ctr_get_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SET_CTX_PARAMS, rand_set_ctx_params, ctr_set_ctx_params),
    {0, nullptr},
};
