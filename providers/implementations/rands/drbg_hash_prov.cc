/* HASH-DRBG (10.1.1) and HMAC-DRBG (10.1.2) over the built-in digests. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/hash_core.h"
#include "prov/rands.h"

using namespace corvane;

namespace {

/* The mechanism's setter and getter of its digest. */
struct digest_binding {
    // Returns 0 when the digest is refused, which ends set_digest_params before the common
    // parameters are applied.
    int (*set)(drbg *d, const hash_core *md);
    // May give null while no digest is set; get_digest_params checks for that before reading the
    // name.
    const hash_core *(*get)(const drbg *d);
};

// These two constants are what lets one pair of parameter functions serve both mechanisms. Each
// must go with the mechanism its newctx passes, since the setter and getter work on that
// mechanism's drbg.
constexpr digest_binding kHash = {drbg_hash_set_digest, drbg_hash_digest};
constexpr digest_binding kHmac = {drbg_hmac_set_digest, drbg_hmac_digest};

// Fills in the digest name if one is asked for and set, then lets the common code answer the rest
// from the same array. With no digest set, the entry is left as it was and the call goes on.
int get_digest_params(const digest_binding &b, drbg *d, CRVN_PARAM params[])
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_DRBG_PARAM_DIGEST);
    if (p != nullptr && b.get(d) != nullptr && !CRVN_PARAM_set_utf8_string(p, b.get(d)->name))
        return 0;
    return drbg_get_ctx_params(d, params);
}

// Null params succeed without touching d. The digest is applied before the common parameters, so a
// failure in drbg_set_ctx_params comes after the new digest is already in place.
int set_digest_params(const digest_binding &b, drbg *d, const CRVN_PARAM params[])
{
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_DRBG_PARAM_DIGEST);
    if (p != nullptr) {
        const char *name = nullptr;
        if (!CRVN_PARAM_get_utf8_string_ptr(p, &name)) {
            ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
            return 0;
        }
        // The name is looked up first and the setter sees just a digest that was found, so an
        // unknown name leaves the current one in force.
        const hash_core *md = drbg_digest_by_name(name);
        if (md == nullptr || !b.set(d, md))
            return 0;
    }
    return drbg_set_ctx_params(d, params);
}

// The mechanism is fixed here for the life of the context, and hash_get_ctx_params and
// hash_set_ctx_params rely on it by using kHash.
void *hash_newctx(void *provctx, void *parent, const CRVN_DISPATCH *parent_calls)
{
    return prov_rand::drbg_prov_new(provctx, parent, parent_calls, &drbg_hash_mechanism);
}

int hash_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    return get_digest_params(kHash, static_cast<drbg *>(vctx), params);
}

int hash_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    return set_digest_params(kHash, static_cast<drbg *>(vctx), params);
}

void *hmac_newctx(void *provctx, void *parent, const CRVN_DISPATCH *parent_calls)
{
    return prov_rand::drbg_prov_new(provctx, parent, parent_calls, &drbg_hmac_mechanism);
}

int hmac_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    // The MAC name is a constant, so it can be reported before a digest has been chosen.
    CRVN_PARAM *p = CRVN_PARAM_locate(params, CRVN_DRBG_PARAM_MAC);
    if (p != nullptr && !CRVN_PARAM_set_utf8_string(p, "HMAC"))
        return 0;
    return get_digest_params(kHmac, static_cast<drbg *>(vctx), params);
}

/* HMAC is the only MAC this mechanism is defined over. */
int hmac_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    // Checked ahead of the digest, so a call with another MAC fails before its digest is applied.
    // An accepted name is not stored, because there is nothing to choose.
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_DRBG_PARAM_MAC);
    if (p != nullptr) {
        const char *name = nullptr;
        if (!CRVN_PARAM_get_utf8_string_ptr(p, &name)) {
            ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_INVALID_ARGUMENT);
            return 0;
        }
        // The comparison ignores ASCII case: "hmac" passes, while "HMAC2" is refused with the name
        // in the error data.
        if (!prov_rand::name_equal(name, "HMAC")) {
            ERR_raise_data(ERR_LIB_PROV, ERR_R_UNSUPPORTED, "mac=%s", name);
            return 0;
        }
    }
    return set_digest_params(kHmac, static_cast<drbg *>(vctx), params);
}

const CRVN_PARAM hash_gettable[] = {
    CRVN_DRBG_COMMON_GETTABLE,
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_DIGEST, nullptr, 0),
    CRVN_PARAM_END,
};
// Has no MAC entry, unlike hmac_settable, because set_digest_params looks up just the digest
// before the common parameters.
const CRVN_PARAM hash_settable[] = {
    CRVN_DRBG_COMMON_SETTABLE,
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_DIGEST, nullptr, 0),
    CRVN_PARAM_END,
};
const CRVN_PARAM hmac_gettable[] = {
    CRVN_DRBG_COMMON_GETTABLE,
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_MAC, nullptr, 0),
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_DIGEST, nullptr, 0),
    CRVN_PARAM_END,
};
// The MAC entry is read by hmac_set_ctx_params and the digest entry by set_digest_params; a new
// entry needs a reader in one of them or in the common code.
const CRVN_PARAM hmac_settable[] = {
    CRVN_DRBG_COMMON_SETTABLE,
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_MAC, nullptr, 0),
    CRVN_PARAM_utf8_string(CRVN_DRBG_PARAM_DIGEST, nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM *hash_gettable_ctx_params(void *) { return hash_gettable; }
const CRVN_PARAM *hash_settable_ctx_params(void *) { return hash_settable; }
const CRVN_PARAM *hmac_gettable_ctx_params(void *) { return hmac_gettable; }
const CRVN_PARAM *hmac_settable_ctx_params(void *) { return hmac_settable; }

}  // namespace

// drbg_prov_new knows a HASH-DRBG parent by the address of this table, so its contexts must be
// drbg objects, as hash_newctx makes them.
const CRVN_DISPATCH crvn_drbg_hash_functions[] = {
    CRVN_RAND_FN(CRVN_FUNC_RAND_NEWCTX, rand_newctx, hash_newctx),
    CRVN_DRBG_COMMON_FUNCTIONS,
    CRVN_RAND_FN(CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS, rand_gettable_ctx_params, hash_gettable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS, rand_settable_ctx_params, hash_settable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GET_CTX_PARAMS, rand_get_ctx_params, hash_get_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SET_CTX_PARAMS, rand_set_ctx_params, hash_set_ctx_params),
    {0, nullptr},
};

// Differs from the HASH table in its constructor and parameter functions; the entries from
// CRVN_DRBG_COMMON_FUNCTIONS are the same. Its address also marks a parent as a drbg.
const CRVN_DISPATCH crvn_drbg_hmac_functions[] = {
    CRVN_RAND_FN(CRVN_FUNC_RAND_NEWCTX, rand_newctx, hmac_newctx),
    CRVN_DRBG_COMMON_FUNCTIONS,
    CRVN_RAND_FN(CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS, rand_gettable_ctx_params, hmac_gettable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS, rand_settable_ctx_params, hmac_settable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GET_CTX_PARAMS, rand_get_ctx_params, hmac_get_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SET_CTX_PARAMS, rand_set_ctx_params, hmac_set_ctx_params),
    {0, nullptr},
};
