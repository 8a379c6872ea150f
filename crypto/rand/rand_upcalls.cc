/* The core's seed material for generators without a parent: entropy from
 * the system generator through a secure pool, and nonces made of process
 * data and the caller's salt. */
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"
#include "internal/platform_proc.h"
#include "internal/rand_pool.h"

namespace corvane {

namespace {

size_t system_entropy(CRVN_LIB_CTX *, unsigned char **pout, int entropy, size_t min_len, size_t max_len)
{
    rand_pool *pool = rand_pool_new(entropy, true, min_len, max_len);
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    size_t n = 0;
    if (rand_pool_acquire_entropy(pool) > 0) {
        n = rand_pool_length(pool);
        *pout = rand_pool_detach(pool);
    }
    rand_pool_free(pool);
    return n;
}

void system_entropy_cleanup(CRVN_LIB_CTX *, unsigned char *buf, size_t len)
{
    CRVN_secure_clear_free(buf, len);
}

size_t system_nonce(CRVN_LIB_CTX *, unsigned char **pout, size_t min_len, size_t max_len, const void *salt,
                    size_t salt_len)
{
    rand_pool *pool = rand_pool_new(0, false, min_len, max_len);
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    unsigned char data[platform::kNonceDataSize];
    platform::nonce_data(data);
    size_t n = 0;
    if (rand_pool_add(pool, data, sizeof(data), 0)
        && rand_pool_add(pool, static_cast<const unsigned char *>(salt), salt_len, 0)) {
        n = rand_pool_length(pool);
        *pout = rand_pool_detach(pool);
    }
    rand_pool_free(pool);
    return n;
}

void system_nonce_cleanup(CRVN_LIB_CTX *, unsigned char *buf, size_t len) { CRVN_clear_free(buf, len); }

}  // namespace

const drbg_core_fns drbg_core_system = {system_entropy, system_entropy_cleanup, system_nonce,
                                        system_nonce_cleanup};

}  // namespace corvane
