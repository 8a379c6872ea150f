/* SEED-SRC: the top of a generator chain, filled from the operating system
 * through the core's entropy function. */
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/seed_src.h"
#include "prov/rands.h"
#include "prov/seeding.h"

using namespace corvane;

namespace {

// Offers operating-system entropy as a generator that DRBGs can use as their parent. The context
// pairs a seed_src, which tracks the state and answers most calls, with the provider context that
// seed_generate needs to reach the core's entropy function. The caller must instantiate it before
// generating, since seed_generate checks the state kept in src.
struct prov_seed {
    // Owned: made in seed_newctx and released in seed_freectx.
    seed_src *src;
    // Borrowed from the caller; seed_freectx does not release it.
    void *provctx;
};

prov_seed *as_seed(void *vctx) { return static_cast<prov_seed *>(vctx); }

void *seed_newctx(void *provctx, void *parent, const CRVN_DISPATCH *)
{
    // Whether a parent is acceptable is left to seed_src_new; the parent's dispatch table is
    // ignored.
    seed_src *src = seed_src_new(parent);
    if (src == nullptr)
        return nullptr;
    auto *s = static_cast<prov_seed *>(CRVN_zalloc(sizeof(prov_seed)));
    if (s == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        // src has no owner yet at this point, so it would leak if not released here.
        seed_src_free(src);
        return nullptr;
    }
    s->src = src;
    s->provctx = provctx;
    return s;
}

void seed_freectx(void *vctx)
{
    if (vctx == nullptr)
        return;
    // src goes first, because its pointer lives in the block freed next.
    seed_src_free(as_seed(vctx)->src);
    CRVN_free(vctx);
}

int seed_instantiate(void *vctx, unsigned int strength, int pr, const unsigned char *pstr, size_t pstr_len)
{
    return seed_src_instantiate(as_seed(vctx)->src, strength, pr, pstr, pstr_len);
}

int seed_uninstantiate(void *vctx) { return seed_src_uninstantiate(as_seed(vctx)->src); }

// Fetches the bytes itself instead of forwarding to the seed_src code. The prediction resistance
// flag and the additional input are accepted and ignored.
int seed_generate(void *vctx, unsigned char *out, size_t outlen, unsigned int strength, int, const unsigned char *,
                  size_t)
{
    prov_seed *s = as_seed(vctx);
    // Comes before the length test, so even a request for 0 bytes fails while the source is not
    // ready.
    if (s->src->state != kDrbgReady) {
        ERR_raise(ERR_LIB_PROV, s->src->state == kDrbgError ? PROV_R_IN_ERROR_STATE : PROV_R_NOT_INSTANTIATED);
        return 0;
    }
    if (outlen == 0)
        return 1;
    // A failure is reported, but the state is not changed here, so a later call may try again.
    if (!prov_seeding_entropy(s->provctx, out, outlen, static_cast<int>(strength))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_RETRIEVING_ENTROPY);
        return 0;
    }
    return 1;
}

int seed_reseed(void *vctx, int pr, const unsigned char *ent, size_t ent_len, const unsigned char *addin,
                size_t addin_len)
{
    return seed_src_reseed(as_seed(vctx)->src, pr, ent, ent_len, addin, addin_len);
}

/* The seed source keeps no state worth guarding. */
int seed_enable_locking(void *) { return 1; }
// Reports success without taking a lock, so a caller that locks around its requests can go on as
// usual.
int seed_lock(void *) { return 1; }
void seed_unlock(void *) {}

int seed_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    return seed_src_get_ctx_params(as_seed(vctx)->src, params);
}

const CRVN_PARAM seed_gettable[] = {
    CRVN_PARAM_int(CRVN_RAND_PARAM_STATE, nullptr),
    CRVN_PARAM_uint(CRVN_RAND_PARAM_STRENGTH, nullptr),
    CRVN_PARAM_size_t(CRVN_RAND_PARAM_MAX_REQUEST, nullptr),
    CRVN_PARAM_END,
};

const CRVN_PARAM *seed_gettable_ctx_params(void *) { return seed_gettable; }

}  // namespace

// Has no nonce entry, so a DRBG with this source as parent finds the nonce slot empty after
// parent_functions. There is no entry for setting parameters either.
const CRVN_DISPATCH crvn_seed_src_functions[] = {
    CRVN_RAND_FN(CRVN_FUNC_RAND_NEWCTX, rand_newctx, seed_newctx),
    CRVN_RAND_FN(CRVN_FUNC_RAND_FREECTX, rand_freectx, seed_freectx),
    CRVN_RAND_FN(CRVN_FUNC_RAND_INSTANTIATE, rand_instantiate, seed_instantiate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_UNINSTANTIATE, rand_uninstantiate, seed_uninstantiate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GENERATE, rand_generate, seed_generate),
    CRVN_RAND_FN(CRVN_FUNC_RAND_RESEED, rand_reseed, seed_reseed),
    CRVN_RAND_FN(CRVN_FUNC_RAND_ENABLE_LOCKING, rand_enable_locking, seed_enable_locking),
    CRVN_RAND_FN(CRVN_FUNC_RAND_LOCK, rand_lock, seed_lock),
    CRVN_RAND_FN(CRVN_FUNC_RAND_UNLOCK, rand_unlock, seed_unlock),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS, rand_gettable_ctx_params, seed_gettable_ctx_params),
    CRVN_RAND_FN(CRVN_FUNC_RAND_GET_CTX_PARAMS, rand_get_ctx_params, seed_get_ctx_params),
    {0, nullptr},
};
