/* TEST-RAND: replays the bytes it is given; for tests only. */
#include <corvane/params.h>

#include "internal/test_rand.h"
#include "prov/rands.h"

using namespace corvane;

namespace {

// Adapts the internal test_rand object to the provider's generator interface. The context handed
// out is the test_rand itself, with no wrapper around it, so as_test is a plain cast and
// tr_freectx releases the whole context. Parameters carry the test entropy and nonce in, and the
// calls for generating, reseeding and nonces pass their arguments straight through, leaving checks
// and state to test_rand.
test_rand *as_test(void *vctx) { return static_cast<test_rand *>(vctx); }

// The provider context and the parent's dispatch table are dropped; the parent itself goes to
// test_rand_new, which decides whether to take it.
void *tr_newctx(void *, void *parent, const CRVN_DISPATCH *) { return test_rand_new(parent); }
void tr_freectx(void *vctx) { test_rand_free(as_test(vctx)); }

int tr_instantiate(void *vctx, unsigned int strength, int pr, const unsigned char *pstr, size_t pstr_len)
{
    return test_rand_instantiate(as_test(vctx), strength, pr, pstr, pstr_len);
}

int tr_uninstantiate(void *vctx) { return test_rand_uninstantiate(as_test(vctx)); }

int tr_generate(void *vctx, unsigned char *out, size_t outlen, unsigned int strength, int pr,
                const unsigned char *addin, size_t addin_len)
{
    return test_rand_generate(as_test(vctx), out, outlen, strength, pr, addin, addin_len);
}

int tr_reseed(void *vctx, int pr, const unsigned char *ent, size_t ent_len, const unsigned char *addin,
              size_t addin_len)
{
    return test_rand_reseed(as_test(vctx), pr, ent, ent_len, addin, addin_len);
}

// Returns a size rather than the 1 or 0 of the neighbouring calls, so treat the result as a length
// between the caller's limits and not as a flag.
size_t tr_nonce(void *vctx, unsigned char *out, unsigned int strength, size_t min_len, size_t max_len)
{
    return test_rand_nonce(as_test(vctx), out, strength, min_len, max_len);
}

// Locking is forwarded to the object, unlike in the seed source, where these calls do nothing.
int tr_enable_locking(void *vctx) { return test_rand_enable_locking(as_test(vctx)); }
int tr_lock(void *vctx) { return test_rand_lock(as_test(vctx)); }
void tr_unlock(void *vctx) { test_rand_unlock(as_test(vctx)); }

int tr_get_ctx_params(void *vctx, CRVN_PARAM params[]) { return test_rand_get_ctx_params(as_test(vctx), params); }

int tr_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    return test_rand_set_ctx_params(as_test(vctx), params);
}

// The test entropy and nonce are not offered for reading back; they appear in tr_settable alone.
const CRVN_PARAM tr_gettable[] = {
    CRVN_PARAM_int(CRVN_RAND_PARAM_STATE, nullptr),
    CRVN_PARAM_uint(CRVN_RAND_PARAM_STRENGTH, nullptr),
    CRVN_PARAM_size_t(CRVN_RAND_PARAM_MAX_REQUEST, nullptr),
    CRVN_PARAM_END,
};

// Keep in step with what test_rand_set_ctx_params reads. The state is not listed, as it changes
// through the instantiate and uninstantiate calls.
const CRVN_PARAM tr_settable[] = {
    CRVN_PARAM_uint(CRVN_RAND_PARAM_STRENGTH, nullptr),
    CRVN_PARAM_octet_string(CRVN_RAND_PARAM_TEST_ENTROPY, nullptr, 0),
    CRVN_PARAM_octet_string(CRVN_RAND_PARAM_TEST_NONCE, nullptr, 0),
    CRVN_PARAM_size_t(CRVN_RAND_PARAM_MAX_REQUEST, nullptr),
    CRVN_PARAM_END,
};

const CRVN_PARAM *tr_gettable_ctx_params(void *) { return tr_gettable; }
const CRVN_PARAM *tr_settable_ctx_params(void *) { return tr_settable; }

}  // namespace

// A DRBG that has this generator as parent picks up its generate, nonce, locking and get-parameter
// entries through parent_functions. The table is not one of the three that drbg_prov_new
// recognises, so the parent is not taken for a drbg.
const CRVN_DISPATCH crvn_test_rand_functions[] = {
    CRVN_RAND_FN(CRVN_FUNC_RAND_NEWCTX, rand_newctx, tr_newctx),
    CRVN_RAND_FN(CRVN_FUNC_RAND_FREECTX, rand_freectx, tr_freectx),
    CRVN_RAND_FN(CRVN_FUNC_RAND_INSTANTIATE, rand_instantiate, tr_instantiate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_UNINSTANTIATE, rand_uninstantiate, tr_uninstantiate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GENERATE, rand_generate, tr_generate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_RESEED, rand_reseed, tr_reseed),
    CRVN_RAND_FN(CRVN_FUNC_RAND_NONCE, rand_nonce, tr_nonce),
    CRVN_RAND_FN(CRVN_FUNC_RAND_ENABLE_LOCKING, rand_enable_locking, tr_enable_locking),
    CRVN_RAND_FN(CRVN_FUNC_RAND_LOCK, rand_lock, tr_lock),
    CRVN_RAND_FN(CRVN_FUNC_RAND_UNLOCK, rand_unlock, tr_unlock),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS, rand_gettable_ctx_params, tr_gettable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS, rand_settable_ctx_params, tr_settable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GET_CTX_PARAMS, rand_get_ctx_params, tr_get_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_SET_CTX_PARAMS, rand_set_ctx_params, tr_set_ctx_params),
    {0, nullptr},
};
