/* HMAC, CMAC and KMAC behind the one PRF shape the KDFs drive. */
#include "internal/kdf_cores.h"

namespace corvane {
namespace {

// The cast back from void * is unchecked, so the context and functions in a kdf_prf must come from
// the same builder below.
bool hmac_restart_fn(void *c) noexcept { return hmac_restart(static_cast<hmac_ctx *>(c)); }
bool hmac_update_fn(void *c, const void *p, size_t n) noexcept { return hmac_update(static_cast<hmac_ctx *>(c), p, n); }
bool hmac_final_fn(void *c, unsigned char *out, size_t outsize) noexcept
{
    return hmac_final(static_cast<hmac_ctx *>(c), out, outsize, nullptr);
}

bool cmac_restart_fn(void *c) noexcept { return cmac_restart(static_cast<cmac_ctx *>(c)); }
bool cmac_update_fn(void *c, const void *p, size_t n) noexcept { return cmac_update(static_cast<cmac_ctx *>(c), p, n); }
bool cmac_final_fn(void *c, unsigned char *out, size_t outsize) noexcept
{
    return cmac_final(static_cast<cmac_ctx *>(c), out, outsize, nullptr);
}

// kmac_init returns a core_status, which is flattened to a bool here, so the PRF's user cannot
// tell why a restart failed.
bool kmac_restart_fn(void *c) noexcept { return kmac_init(static_cast<kmac_ctx *>(c)) == core_status::ok; }
bool kmac_update_fn(void *c, const void *p, size_t n) noexcept { return kmac_update(static_cast<kmac_ctx *>(c), p, n); }
bool kmac_final_fn(void *c, unsigned char *out, size_t outsize) noexcept
{
    return kmac_final(static_cast<kmac_ctx *>(c), out, outsize, nullptr);
}

}  // namespace

// The result borrows c and owns nothing: c must outlive it and be initialised first, because its
// size is read here.
kdf_prf kdf_prf_hmac(hmac_ctx *c) noexcept
{
    return {c, hmac_size(c), hmac_restart_fn, hmac_update_fn, hmac_final_fn};
}

kdf_prf kdf_prf_cmac(cmac_ctx *c) noexcept
{
    return {c, cmac_size(c), cmac_restart_fn, cmac_update_fn, cmac_final_fn};
}

kdf_prf kdf_prf_kmac(kmac_ctx *c) noexcept
{
    // out_len is copied at this point, so kmac_set_size has to come first; a later change would
    // leave the size stale.
    return {c, c->out_len, kmac_restart_fn, kmac_update_fn, kmac_final_fn};
}

}  // namespace corvane
