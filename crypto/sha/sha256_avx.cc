/* SHA-256 block function for processors with AVX: the SSSE3 schedule in
 * three-operand VEX form. */
#include "sha_local.h"

#ifdef CRVN_SHA_X86
#include "sha256_vec.h"

namespace corvane {

CRVN_KERNEL_ENTRY void sha256_block_avx(uint32_t h[8], const unsigned char *in, size_t num) noexcept
{
    sha256_vec_blocks(h, in, num);
}

}  // namespace corvane
#endif
