/* ARIA-CCM over the ARIA block function. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aria.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Supplies the shared CCM implementation with an ARIA key schedule, a setup function and
// descriptors for three key sizes.
struct prov_aria_ccm_ctx {
    prov_ccm_ctx base;
    aria_key ks;
};

// Builds an encryption schedule for both directions, as CCM runs the block cipher forward even
// when decrypting.
int aria_ccm_setkey(prov_ccm_ctx *ctx, const unsigned char *key, size_t keylen)
{
    auto *a = reinterpret_cast<prov_aria_ccm_ctx *>(ctx);
    if (!aria_set_encrypt_key(key, int(keylen * 8), &a->ks)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ARIA_KEY_SETUP_FAILED);
        return 0;
    }
    // Just the plain block function is supplied; the other kernel slots stay null.
    ctx->kernels = ccm_kernels{aria_crypt, nullptr, nullptr, nullptr};
    return 1;
}

constexpr prov_ccm_hw aria_ccm_hw{aria_ccm_setkey};

// The offset of ks tells the shared code, which knows just prov_ccm_ctx, where the schedule lies.
constexpr prov_ccm_desc aria_ccm(size_t kbytes)
{
    return {{PROV_MODE_CCM, PROV_AEAD_FLAGS, kbytes, 1, 12, sizeof(prov_aria_ccm_ctx), nullptr},
            &aria_ccm_hw,
            offsetof(prov_aria_ccm_ctx, ks)};
}

constexpr prov_ccm_desc aria256ccm = aria_ccm(32), aria192ccm = aria_ccm(24), aria128ccm = aria_ccm(16);

}  // namespace

const CRVN_DISPATCH *const prov_aria256ccm_functions = prov_aead_impl<prov_ccm, &aria256ccm>::table;
const CRVN_DISPATCH *const prov_aria192ccm_functions = prov_aead_impl<prov_ccm, &aria192ccm>::table;
const CRVN_DISPATCH *const prov_aria128ccm_functions = prov_aead_impl<prov_ccm, &aria128ccm>::table;

}  // namespace corvane
