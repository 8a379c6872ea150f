/*
 * Carries requests for entropy and nonces from the providers' DRBGs to the callbacks the core
 * offers. prov_seeding_from_dispatch records those callbacks in four process-wide slots, and must
 * run before seeding can work. After that, the DRBG adapters and prov_seeding_entropy load a slot
 * and call it with the handle from the provider context. The slots are shared by all contexts,
 * while the handle belongs to each one.
 */
#include <atomic>
#include <cstring>

#include "prov/provider_ctx.h"
#include "prov/seeding.h"

namespace {

std::atomic<CRVN_FUNC_get_entropy_fn *> c_get_entropy{nullptr};
std::atomic<CRVN_FUNC_cleanup_entropy_fn *> c_cleanup_entropy{nullptr};
std::atomic<CRVN_FUNC_get_nonce_fn *> c_get_nonce{nullptr};
std::atomic<CRVN_FUNC_cleanup_nonce_fn *> c_cleanup_nonce{nullptr};

// Stores the callback only if the slot is still null, in one atomic step. When two providers
// initialize at once, one value wins and the other is dropped, and a stored callback is never
// replaced.
template <typename Fn>
void keep_first(std::atomic<Fn *> &slot, const CRVN_DISPATCH *entry)
{
    Fn *expected = nullptr;
    slot.compare_exchange_strong(expected, reinterpret_cast<Fn *>(entry->function), std::memory_order_acq_rel);
}

// core_arg must point to the PROVIDER_CONTEXT of the DRBG's provider; the cast is unchecked. A
// null one gives a null handle.
const CRVN_CORE_HANDLE *handle_of(const corvane::drbg *d)
{
    return prov_ctx_get0_handle(static_cast<const PROVIDER_CONTEXT *>(d->core_arg));
}

size_t get_entropy(const corvane::drbg *d, unsigned char **pout, int entropy, size_t min_len, size_t max_len)
{
    auto *fn = c_get_entropy.load(std::memory_order_acquire);
    // Without a callback the answer is 0 bytes, and *pout is not written.
    return fn != nullptr ? fn(handle_of(d), pout, entropy, min_len, max_len) : 0;
}

void cleanup_entropy(const corvane::drbg *d, unsigned char *buf, size_t len)
{
    if (auto *fn = c_cleanup_entropy.load(std::memory_order_acquire); fn != nullptr)
        fn(handle_of(d), buf, len);
}

size_t get_nonce(const corvane::drbg *d, unsigned char **pout, size_t min_len, size_t max_len, const void *salt,
                 size_t salt_len)
{
    auto *fn = c_get_nonce.load(std::memory_order_acquire);
    return fn != nullptr ? fn(handle_of(d), pout, min_len, max_len, salt, salt_len) : 0;
}

void cleanup_nonce(const corvane::drbg *d, unsigned char *buf, size_t len)
{
    if (auto *fn = c_cleanup_nonce.load(std::memory_order_acquire); fn != nullptr)
        fn(handle_of(d), buf, len);
}

}  // namespace

void prov_seeding_from_dispatch(const CRVN_DISPATCH *in)
{
    for (; in != nullptr && in->function_id != 0; in++) {
        switch (in->function_id) {
        case CRVN_FUNC_GET_ENTROPY: keep_first(c_get_entropy, in); break;
        case CRVN_FUNC_CLEANUP_ENTROPY: keep_first(c_cleanup_entropy, in); break;
        case CRVN_FUNC_GET_NONCE: keep_first(c_get_nonce, in); break;
        case CRVN_FUNC_CLEANUP_NONCE: keep_first(c_cleanup_nonce, in); break;
        default: break;
        }
    }
}

// Initialized by position, so the order must match the members of drbg_core_fns.
const corvane::drbg_core_fns prov_drbg_core_seeding = {get_entropy, cleanup_entropy, get_nonce, cleanup_nonce};

// Copies exactly outlen bytes of entropy to out, or returns false and leaves out untouched.
bool prov_seeding_entropy(const void *provctx, unsigned char *out, size_t outlen, int entropy)
{
    auto *get = c_get_entropy.load(std::memory_order_acquire);
    auto *cleanup = c_cleanup_entropy.load(std::memory_order_acquire);
    // Both callbacks are required up front: a buffer obtained without a cleanup callback could not
    // be given back.
    if (get == nullptr || cleanup == nullptr)
        return false;
    const CRVN_CORE_HANDLE *handle = prov_ctx_get0_handle(static_cast<const PROVIDER_CONTEXT *>(provctx));
    unsigned char *buf = nullptr;
    // Minimum and maximum are both outlen. If 32 bytes are wanted and 16 come back, the result is
    // false, yet the buffer is still returned to the core with its actual length of 16.
    size_t n = get(handle, &buf, entropy, outlen, outlen);
    bool ok = buf != nullptr && n == outlen;
    if (ok)
        memcpy(out, buf, outlen);
    if (buf != nullptr)
        cleanup(handle, buf, n);
    return ok;
}
