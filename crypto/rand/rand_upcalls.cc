/* The core's seed material for generators without a parent: entropy from
 * the system generator through a secure pool, and nonces made of process
 * data and the caller's salt. */
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"
#include "internal/platform_proc.h"
#include "internal/rand_pool.h"
#include "internal/rand_seeding.h"

namespace corvane {

namespace {

// Returns the length and hands over the buffer, or returns 0 and leaves *pout alone. The buffer
// comes from the secure heap and must go back through system_entropy_cleanup.
size_t system_entropy(const drbg *, unsigned char **pout, int entropy, size_t min_len, size_t max_len)
{
    rand_pool *pool = rand_pool_new(entropy, true, min_len, max_len);
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    size_t n = 0;
    // Success means that the full request was met, not merely that some bytes arrived. Detaching
    // first lets rand_pool_free below drop the pool without the buffer.
    if (rand_pool_acquire_entropy(pool) > 0) {
        n = rand_pool_length(pool);
        *pout = rand_pool_detach(pool);
    }
    rand_pool_free(pool);
    return n;
}

void system_entropy_cleanup(const drbg *, unsigned char *buf, size_t len)
{
    CRVN_secure_clear_free(buf, len);
}

size_t system_nonce(const drbg *, unsigned char **pout, size_t min_len, size_t max_len, const void *salt,
                    size_t salt_len)
{
    // No entropy is requested and the normal heap is used, which is why system_nonce_cleanup calls
    // CRVN_clear_free and not the secure variant.
    rand_pool *pool = rand_pool_new(0, false, min_len, max_len);
    if (pool == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    unsigned char data[platform::kNonceDataSize];
    platform::nonce_data(data);
    size_t n = 0;
    // Both parts are added with an entropy of 0. A null salt is fine if salt_len is 0. If the
    // parts together exceed max_len, the call fails with 0 instead of cutting the nonce short.
    if (rand_pool_add(pool, data, sizeof(data), 0)
        && rand_pool_add(pool, static_cast<const unsigned char *>(salt), salt_len, 0)) {
        n = rand_pool_length(pool);
        *pout = rand_pool_detach(pool);
    }
    rand_pool_free(pool);
    return n;
}

void system_nonce_cleanup(const drbg *, unsigned char *buf, size_t len) { CRVN_clear_free(buf, len); }

}  // namespace

// Each get function is followed by the cleanup that matches its heap; the pairs must not be mixed.
const drbg_core_fns drbg_core_system = {system_entropy, system_entropy_cleanup, system_nonce,
                                        system_nonce_cleanup};

}  // namespace corvane

/* The same services as the core hands them to providers. */
size_t crvn_rand_get_entropy(const CRVN_CORE_HANDLE *, unsigned char **pout, int entropy, size_t min_len,
                             size_t max_len)
{
    // The output is cleared before the call because system_entropy writes it only on success, so a
    // failed caller sees nullptr.
    if (pout == nullptr)
        return 0;
    *pout = nullptr;
    // The null generator is harmless here, as the functions in this table ignore that argument.
    return corvane::drbg_core_system.get_entropy(nullptr, pout, entropy, min_len, max_len);
}

// Accepts only buffers from crvn_rand_get_entropy, with the length it returned; nonces have their
// own cleanup.
void crvn_rand_cleanup_entropy(const CRVN_CORE_HANDLE *, unsigned char *buf, size_t len)
{
    corvane::drbg_core_system.cleanup_entropy(nullptr, buf, len);
}

size_t crvn_rand_get_nonce(const CRVN_CORE_HANDLE *, unsigned char **pout, size_t min_len, size_t max_len,
                           const void *salt, size_t salt_len)
{
    if (pout == nullptr)
        return 0;
    *pout = nullptr;
    return corvane::drbg_core_system.get_nonce(nullptr, pout, min_len, max_len, salt, salt_len);
}

void crvn_rand_cleanup_nonce(const CRVN_CORE_HANDLE *, unsigned char *buf, size_t len)
{
    corvane::drbg_core_system.cleanup_nonce(nullptr, buf, len);
}
