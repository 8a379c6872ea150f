/* The GCM kernels for an AES key schedule. */
#include "internal/aead.h"
#include "internal/aes.h"

namespace corvane {

gcm_kernels gcm_kernels_for_aes(const aes_kernel *k) noexcept
{
    gcm_kernels g = {k->encrypt, k->ctr32, nullptr, nullptr};
    return g;
}

}  // namespace corvane
