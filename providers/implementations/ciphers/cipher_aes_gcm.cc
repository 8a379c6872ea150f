/* AES-GCM: the AES kernel chosen once per context, with the fused
 * counter-and-GHASH kernels where the processor has them. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Supplies the AES key setup for GCM, while the shared AEAD code behind prov_aead_impl handles the
// message, IV and tag. aes_gcm_setkey chooses the AES kernel on first use, expands the key and
// then starts the GCM state with the matching kernels. The base must stay first because the setup
// casts from a prov_gcm_ctx pointer.
struct prov_aes_gcm_ctx {
    prov_gcm_ctx base;
    aes_key_schedule ks;
    const aes_kernel *kernel;
};

int aes_gcm_setkey(prov_gcm_ctx *ctx, const unsigned char *key, size_t keylen)
{
    auto *a = reinterpret_cast<prov_aes_gcm_ctx *>(ctx);
    if (a->kernel == nullptr)
        a->kernel = aes_select_kernel();
    // GCM's counter mode only encrypts blocks, so this schedule serves both directions.
    if (a->kernel->set_encrypt_key(key, int(keylen * 8), &a->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    // Must follow the key expansion, as GCM derives its hash key by encrypting a zero block.
    gcm_init(&ctx->gcm, &a->ks, gcm_kernels_for_aes(a->kernel));
    return 1;
}

constexpr prov_gcm_hw aes_gcm_hw{aes_gcm_setkey};

constexpr prov_gcm_desc aes_gcm(size_t kbytes)
{
    return {{PROV_MODE_GCM, PROV_AEAD_FLAGS, kbytes, 1, 12, sizeof(prov_aes_gcm_ctx), nullptr},
            &aes_gcm_hw,
            offsetof(prov_aes_gcm_ctx, ks)};
}

constexpr prov_gcm_desc aes256gcm = aes_gcm(32), aes192gcm = aes_gcm(24), aes128gcm = aes_gcm(16);

}  // namespace

const CRVN_DISPATCH *const prov_aes256gcm_functions = prov_aead_impl<prov_gcm, &aes256gcm>::table;
const CRVN_DISPATCH *const prov_aes192gcm_functions = prov_aead_impl<prov_gcm, &aes192gcm>::table;
const CRVN_DISPATCH *const prov_aes128gcm_functions = prov_aead_impl<prov_gcm, &aes128gcm>::table;

}  // namespace corvane
