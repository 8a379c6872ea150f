/* The CCM kernels for an AES key schedule: the fused AES-NI kernel needs
 * the AES-NI schedule, which both the AES-NI and the VAES kernel make. */
#include "internal/aead.h"
#include "internal/aes.h"

namespace corvane {

ccm_kernels ccm_kernels_for_aes(const aes_kernel *k) noexcept
{
    ccm_kernels c = {k->encrypt, k->ctr32, nullptr, nullptr};
#if defined(__i386__) || defined(__x86_64__)
    if (k == &aes_kernel_aesni || k == &aes_kernel_vaes) {
        c.encrypt_bulk = ccm_aesni_encrypt;
        c.decrypt_bulk = ccm_aesni_decrypt;
    }
#endif
    return c;
}

}  // namespace corvane
