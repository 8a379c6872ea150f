/* Where a DRBG's seed material comes from: its parent, taken under the
 * parent's lock, or the core's entropy and nonce services. */
#include <atomic>
#include <cstring>
#include <new>

#include <corvane/params.h>
#include <corvane/proverr.h>

#include "drbg_local.h"
#include "internal/cryptlib.h"

namespace corvane::drbg_detail {

namespace {

// Obtains and releases the entropy and nonce buffers a DRBG is seeded with. If the generator has a
// parent, the bytes come from the parent's functions, called between lock_parent and
// unlock_parent; otherwise the core's callbacks supply them. Each buffer goes back through the
// matching put function, which picks the release by the same test of parent, so parent must not
// change in between. A parent without a lock function counts as locked.
bool lock_parent(drbg *d)
{
    if (d->parent_fns.lock != nullptr && d->parent_fns.lock(d->parent) == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_PARENT_LOCKING_NOT_ENABLED);
        return false;
    }
    return true;
}

void unlock_parent(drbg *d)
{
    if (d->parent_fns.unlock != nullptr)
        d->parent_fns.unlock(d->parent);
}

/* The library context's nonce counter, so that two generators at the same
 * address (one freed, the next allocated there) never share a salt. */
struct nonce_counter {
    std::atomic<unsigned int> value{0};
};

void *nonce_counter_new(CRVN_LIB_CTX *)
{
    // The atomic is built in place in library memory, so nonce_counter_free has to run its
    // destructor by hand before freeing.
    void *p = CRVN_zalloc(sizeof(nonce_counter));
    return p == nullptr ? nullptr : new (p) nonce_counter;
}

void nonce_counter_free(void *p)
{
    if (p != nullptr)
        static_cast<nonce_counter *>(p)->~nonce_counter();
    CRVN_free(p);
}

const CRVN_LIB_CTX_METHOD nonce_counter_method = {nonce_counter_new, nonce_counter_free};

/* The salt: this generator's address and the next count, zero-padded. */
struct nonce_salt {
    const drbg *self;
    unsigned int count;
};

size_t entropy_from_parent(drbg *d, unsigned char **pout, int entropy, size_t min_len, size_t max_len,
                           int prediction_resistance)
{
    unsigned int strength = 0;
    if (!parent_strength(d, &strength))
        return 0;
    // A child may not claim more strength than its parent has: a 256-bit child under a 128-bit
    // parent is refused.
    if (strength < d->strength) {
        ERR_raise(ERR_LIB_PROV, PROV_R_PARENT_STRENGTH_TOO_WEAK);
        return 0;
    }
    if (d->parent_fns.generate == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_PARENT_CANNOT_GENERATE_RANDOM_NUMBERS);
        return 0;
    }
    // Bits rounded up to bytes, then held to the range: 256 bits give 32 bytes, which a min_len of
    // 48 raises to 48. The upper bound is applied last and wins.
    size_t n = (static_cast<size_t>(entropy) + 7) / 8;
    if (n < min_len)
        n = min_len;
    if (n > max_len)
        n = max_len;
    if (n == 0)
        return 0;
    auto *buf = static_cast<unsigned char *>(CRVN_secure_malloc(n));
    if (buf == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    if (!lock_parent(d)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_LOCK_PARENT);
        CRVN_secure_clear_free(buf, n);
        return 0;
    }
    /* Siblings drawing from one parent each pass their own address, so no
     * two of them can be handed the same bytes. */
    const drbg *self = d;
    // The additional input is the bytes of the pointer itself, not the object it points to.
    int ok = d->parent_fns.generate(d->parent, buf, n, d->strength, prediction_resistance,
                                    reinterpret_cast<const unsigned char *>(&self), sizeof(self));
    unlock_parent(d);
    if (ok == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_GENERATE_ERROR);
        CRVN_secure_clear_free(buf, n);
        return 0;
    }
    *pout = buf;
    return n;
}

}  // namespace

bool parent_strength(drbg *d, unsigned int *strength)
{
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_uint("strength", strength), CRVN_PARAM_construct_end()};
    if (!lock_parent(d)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_LOCK_PARENT);
        return false;
    }
    // A parent may report success without knowing the key, so the record must also have been
    // modified; otherwise strength would still be whatever the caller put there.
    bool ok = d->parent_fns.get_ctx_params != nullptr && d->parent_fns.get_ctx_params(d->parent, params) != 0
              && CRVN_PARAM_modified(params) != 0;
    unlock_parent(d);
    if (!ok)
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_GET_PARENT_STRENGTH);
    return ok;
}

unsigned int parent_reseed_count(drbg *d)
{
    // A parent that is a DRBG frame is read directly, with no lock and no parameter call.
    if (d->parent_frame != nullptr)
        return std::atomic_ref<unsigned int>(const_cast<drbg *>(d->parent_frame)->reseed_counter)
            .load(std::memory_order_acquire);
    unsigned int count = 0;
    CRVN_PARAM params[2] = {CRVN_PARAM_construct_uint("reseed_counter", &count), CRVN_PARAM_construct_end()};
    if (!lock_parent(d)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_LOCK_PARENT);
        /* A value that cannot match, so that the next generate reseeds. */
        unsigned int c = d->reseed_counter - 2;
        // With reseed_counter at 5 this gives 3; at 2 the difference is 0, the value a failed
        // query returns below, and 0xFFFFFFFF takes its place.
        return c == 0 ? 0xFFFFFFFFu : c;
    }
    if (d->parent_fns.get_ctx_params == nullptr || d->parent_fns.get_ctx_params(d->parent, params) == 0)
        count = 0;
    unlock_parent(d);
    return count;
}

size_t get_entropy(drbg *d, unsigned char **pout, int entropy, size_t min_len, size_t max_len,
                   int prediction_resistance)
{
    *pout = nullptr;
    if (d->parent != nullptr)
        return entropy_from_parent(d, pout, entropy, min_len, max_len, prediction_resistance);
    if (d->core.get_entropy == nullptr)
        return 0;
    size_t n = d->core.get_entropy(d, pout, entropy, min_len, max_len);
    // A failed call must not leave a pointer behind that put_entropy would then release.
    if (n == 0)
        *pout = nullptr;
    return n;
}

void put_entropy(drbg *d, unsigned char *buf, size_t len)
{
    if (buf == nullptr)
        return;
    // Bytes from a parent sit in secure memory allocated by entropy_from_parent and are cleared on
    // release; core buffers go back to the core.
    if (d->parent != nullptr)
        CRVN_secure_clear_free(buf, len);
    else if (d->core.cleanup_entropy != nullptr)
        d->core.cleanup_entropy(d, buf, len);
}

size_t get_nonce(drbg *d, unsigned char **pout, size_t min_len, size_t max_len)
{
    *pout = nullptr;
    if (d->parent != nullptr) {
        if (!lock_parent(d)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_LOCK_PARENT);
            return 0;
        }
        size_t n = d->parent_fns.nonce(d->parent, nullptr, 0, min_len, max_len);
        auto *buf = n == 0 ? nullptr : static_cast<unsigned char *>(CRVN_malloc(n));
        if (n != 0 && buf == nullptr)
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        size_t got = buf == nullptr ? 0 : d->parent_fns.nonce(d->parent, buf, d->strength, min_len, max_len);
        unlock_parent(d);
        // Both calls have to agree on the length; an empty or differing second answer is discarded
        // and reported as 0.
        if (got != n || got == 0) {
            CRVN_clear_free(buf, n);
            return 0;
        }
        *pout = buf;
        return n;
    }
    if (d->core.get_nonce == nullptr)
        return 0;
    auto *counter = static_cast<nonce_counter *>(
        crvn_lib_ctx_get_data(d->libctx, CRVN_LIB_CTX_DRBG_NONCE_INDEX, &nonce_counter_method));
    if (counter == nullptr)
        return 0;
    nonce_salt salt;
    // Clears the padding as well, since all sizeof(salt) bytes are handed on: with 8-byte pointers
    // that is typically 8 + 4 bytes of members and 4 of padding.
    memset(&salt, 0, sizeof(salt));
    salt.self = d;
    // Counts start at 1. Relaxed order is enough, as only getting distinct numbers matters and no
    // other data depends on them.
    salt.count = counter->value.fetch_add(1, std::memory_order_relaxed) + 1;
    size_t n = d->core.get_nonce(d, pout, min_len, max_len, &salt, sizeof(salt));
    if (n == 0)
        *pout = nullptr;
    return n;
}

void put_nonce(drbg *d, unsigned char *buf, size_t len)
{
    if (buf == nullptr)
        return;
    if (d->parent != nullptr)
        CRVN_clear_free(buf, len);
    else if (d->core.cleanup_nonce != nullptr)
        d->core.cleanup_nonce(d, buf, len);
}

}  // namespace corvane::drbg_detail
