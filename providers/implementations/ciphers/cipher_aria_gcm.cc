/* ARIA-GCM over the ARIA block function. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aria.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Plugs ARIA into the shared GCM provider code for 128-, 192- and 256-bit keys. Only the key setup
// is specific to ARIA; each descriptor carries that hook, the key length and the context size to
// prov_aead_impl, which supplies the dispatch table.
struct prov_aria_gcm_ctx {
    prov_gcm_ctx base;
    aria_key ks;
};

int aria_gcm_setkey(prov_gcm_ctx *ctx, const unsigned char *key, size_t keylen)
{
    // The cast holds only because base is the first member of prov_aria_gcm_ctx.
    auto *a = reinterpret_cast<prov_aria_gcm_ctx *>(ctx);
    if (!aria_set_encrypt_key(key, int(keylen * 8), &a->ks)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ARIA_KEY_SETUP_FAILED);
        return 0;
    }
    // GCM runs the block cipher forward in both directions, so the encryption schedule is enough
    // for decrypting too.
    gcm_init(&ctx->gcm, &a->ks, gcm_kernels{aria_crypt, nullptr, nullptr, nullptr});
    return 1;
}

constexpr prov_gcm_hw aria_gcm_hw{aria_gcm_setkey};

constexpr prov_gcm_desc aria_gcm(size_t kbytes)
{
    return {{PROV_MODE_GCM, PROV_AEAD_FLAGS, kbytes, 1, 12, sizeof(prov_aria_gcm_ctx), nullptr},
            &aria_gcm_hw,
            offsetof(prov_aria_gcm_ctx, ks)};
}

constexpr prov_gcm_desc aria256gcm = aria_gcm(32), aria192gcm = aria_gcm(24), aria128gcm = aria_gcm(16);

}  // namespace

const CRVN_DISPATCH *const prov_aria256gcm_functions = prov_aead_impl<prov_gcm, &aria256gcm>::table;
const CRVN_DISPATCH *const prov_aria192gcm_functions = prov_aead_impl<prov_gcm, &aria192gcm>::table;
const CRVN_DISPATCH *const prov_aria128gcm_functions = prov_aead_impl<prov_gcm, &aria128gcm>::table;

}  // namespace corvane
