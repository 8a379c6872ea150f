/* SHA-256 block function for processors with SSSE3. */
#include "sha_local.h"

#ifdef CRVN_SHA_X86
#include "sha256_vec.h"

namespace corvane {

CRVN_KERNEL_ENTRY void sha256_block_ssse3(uint32_t h[8], const unsigned char *in, size_t num) noexcept
{
    sha256_vec_blocks(h, in, num);
}

}  // namespace corvane
#endif
