/* SEED-SRC: bytes from the operating system's generator, gathered through a
 * secure entropy pool. */
#include <cstring>

#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/platform_rand.h"
#include "internal/rand_pool.h"
#include "internal/seed_src.h"

namespace corvane {

// Serves random bytes taken straight from the operating system. A generate request checks the
// lifecycle state, builds a pool sized to the request, has the pool filled from the system
// generator, copies it out and frees it. The one thing kept between requests is that state, which
// instantiate and uninstantiate set and which generate and reseed test first. The function table
// at the end offers the same calls to a child generator through an untyped context.
size_t rand_pool_acquire_entropy(rand_pool *pool)
{
    /* The system generator is taken to give full entropy: 8 bits a byte. */
    size_t bytes = rand_pool_bytes_needed(pool, 1);
    if (bytes > 0) {
        unsigned char *p = rand_pool_add_begin(pool, bytes);
        bool ok = p != nullptr && platform::os_random(p, bytes);
        // The add is closed even when the read failed, then with zero bytes and zero bits, so no
        // unfilled space counts as entropy. 32 bytes read are credited as 256 bits.
        if (!rand_pool_add_end(pool, ok ? bytes : 0, ok ? 8 * bytes : 0))
            return 0;
    }
    return rand_pool_entropy_available(pool);
}

namespace {

bool ready(const seed_src *s)
{
    if (s->state == kDrbgReady)
        return true;
    ERR_raise(ERR_LIB_PROV, s->state == kDrbgError ? PROV_R_IN_ERROR_STATE : PROV_R_NOT_INSTANTIATED);
    return false;
}

// Locking succeeds without a lock, since generate builds a pool of its own on each call and only
// reads the state.
int p_enable_locking(void *) { return 1; }
int p_lock(void *) { return 1; }
void p_unlock(void *) {}
int p_get_ctx_params(void *ctx, CRVN_PARAM params[])
{
    return seed_src_get_ctx_params(static_cast<seed_src *>(ctx), params);
}
int p_generate(void *ctx, unsigned char *out, size_t outlen, unsigned int strength, int pr,
               const unsigned char *adin, size_t adinlen)
{
    return seed_src_generate(static_cast<seed_src *>(ctx), out, outlen, strength, pr, adin, adinlen);
}

}  // namespace

seed_src *seed_src_new(void *parent)
{
    if (parent != nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT);
        return nullptr;
    }
    auto *s = static_cast<seed_src *>(CRVN_zalloc(sizeof(seed_src)));
    if (s == nullptr)
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
    return s;
}

void seed_src_free(seed_src *s) { CRVN_free(s); }

int seed_src_instantiate(seed_src *s, unsigned int, int, const unsigned char *, size_t)
{
    s->state = kDrbgReady;
    return 1;
}

int seed_src_uninstantiate(seed_src *s)
{
    s->state = kDrbgUninitialised;
    return 1;
}

int seed_src_generate(seed_src *s, unsigned char *out, size_t outlen, unsigned int strength, int,
                      const unsigned char *, size_t)
{
    if (!ready(s))
        return 0;
    // Both length bounds are outlen, because the copy below takes its size from the pool and out
    // has room for no more.
    rand_pool *pool = rand_pool_new(static_cast<int>(strength), true, outlen, outlen);
    if (pool == nullptr)
        return 0;
    bool ok = rand_pool_acquire_entropy(pool) != 0;
    if (ok)
        memcpy(out, rand_pool_buffer(pool), rand_pool_length(pool));
    else
        ERR_raise(ERR_LIB_PROV, PROV_R_ERROR_RETRIEVING_ENTROPY);
    rand_pool_free(pool);
    return ok ? 1 : 0;
}

// There is no internal state to refresh, as each generate draws anew, so only readiness is
// checked.
int seed_src_reseed(seed_src *s, int, const unsigned char *, size_t, const unsigned char *, size_t)
{
    return ready(s) ? 1 : 0;
}

int seed_src_get_ctx_params(seed_src *s, CRVN_PARAM params[])
{
    CRVN_PARAM *p = CRVN_PARAM_locate(params, "state");
    if (p != nullptr && CRVN_PARAM_set_int(p, s->state) == 0)
        return 0;
    p = CRVN_PARAM_locate(params, "strength");
    if (p != nullptr && CRVN_PARAM_set_uint(p, kSeedSrcStrength) == 0)
        return 0;
    p = CRVN_PARAM_locate(params, "max_request");
    if (p != nullptr && CRVN_PARAM_set_size_t(p, kSeedSrcMaxRequest) == 0)
        return 0;
    return 1;
}

// The last slot, for a nonce function, is null: this source has none to offer.
const drbg_parent_fns seed_src_parent_fns = {
    p_enable_locking, p_lock, p_unlock, p_get_ctx_params, p_generate, nullptr,
};

}  // namespace corvane
