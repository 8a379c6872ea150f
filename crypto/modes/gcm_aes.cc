/*
 * The GCM kernels for an AES key schedule.  The fused kernels need the
 * AES-NI schedule (made by both the AES-NI and the VAES kernel) and a GHASH
 * key in the carry-less form; the 512-bit one also needs VAES, which the
 * capability vector does not carry (see internal/cpuid_ext.h).
 */
#include "internal/aead.h"
#include "internal/aes.h"
#include "internal/cpuid_ext.h"
#include "internal/cryptlib.h"

namespace corvane {

#ifdef CRVN_GHASH_CLMUL
bool cpu_has_vaes512() noexcept
{
    return (ia32cap[2] & IA32CAP2_AVX512_FBWVL) == IA32CAP2_AVX512_FBWVL &&
           (cpuid_leaf7_ecx() & CPUID7_ECX_VAES) != 0;
}
#endif

gcm_kernels gcm_kernels_for_aes(const aes_kernel *k) noexcept
{
    gcm_kernels g = {k->encrypt, k->ctr32, nullptr, nullptr};
#ifdef CRVN_GHASH_CLMUL
    if (k != &aes_kernel_aesni && k != &aes_kernel_vaes)
        return g;
    switch (ghash_kernel_available()) {
    case ghash_kernel::vpclmul:
        if (cpu_has_vaes512()) {
            g.encrypt_bulk = gcm_vaes_encrypt;
            g.decrypt_bulk = gcm_vaes_decrypt;
            break;
        }
        [[fallthrough]];
    case ghash_kernel::pclmul:
        g.encrypt_bulk = gcm_aesni_encrypt;
        g.decrypt_bulk = gcm_aesni_decrypt;
        break;
    default:
        break;
    }
#endif
    return g;
}

}  // namespace corvane
