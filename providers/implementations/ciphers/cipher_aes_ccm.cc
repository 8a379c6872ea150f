/* AES-CCM: the AES kernel chosen once per context, with the fused CBC-MAC
 * and counter kernel where the processor has AES-NI. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Supplies the AES key setup for CCM and leaves the message handling to the shared AEAD code,
// which prov_aead_impl instantiates once per key size. aes_ccm_setkey fills the schedule and then
// selects the CCM kernels that match the AES kernel. The base must remain the first member,
// because the setup casts a prov_ccm_ctx pointer to this type.
struct prov_aes_ccm_ctx {
    prov_ccm_ctx base;
    aes_key_schedule ks;
    const aes_kernel *kernel;
};

int aes_ccm_setkey(prov_ccm_ctx *ctx, const unsigned char *key, size_t keylen)
{
    auto *a = reinterpret_cast<prov_aes_ccm_ctx *>(ctx);
    if (a->kernel == nullptr)
        a->kernel = aes_select_kernel();
    // CCM runs AES forwards in both directions, so no decryption schedule is built.
    if (a->kernel->set_encrypt_key(key, int(keylen * 8), &a->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    ctx->kernels = ccm_kernels_for_aes(a->kernel);
    return 1;
}

constexpr prov_ccm_hw aes_ccm_hw{aes_ccm_setkey};

constexpr prov_ccm_desc aes_ccm(size_t kbytes)
{
    return {{PROV_MODE_CCM, PROV_AEAD_FLAGS, kbytes, 1, 12, sizeof(prov_aes_ccm_ctx), nullptr},
            &aes_ccm_hw,
            offsetof(prov_aes_ccm_ctx, ks)};
}

constexpr prov_ccm_desc aes256ccm = aes_ccm(32), aes192ccm = aes_ccm(24), aes128ccm = aes_ccm(16);

}  // namespace

const CRVN_DISPATCH *const prov_aes256ccm_functions = prov_aead_impl<prov_ccm, &aes256ccm>::table;
const CRVN_DISPATCH *const prov_aes192ccm_functions = prov_aead_impl<prov_ccm, &aes192ccm>::table;
const CRVN_DISPATCH *const prov_aes128ccm_functions = prov_aead_impl<prov_ccm, &aes128ccm>::table;

}  // namespace corvane
