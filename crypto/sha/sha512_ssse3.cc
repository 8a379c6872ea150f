/* SHA-512 block function for processors with SSSE3. */
#include "sha_local.h"

#ifdef CRVN_SHA_X86
#include "sha512_vec.h"

namespace corvane {

CRVN_KERNEL_ENTRY void sha512_block_ssse3(uint64_t h[8], const unsigned char *in, size_t num) noexcept
{
    sha512_vec_blocks(h, in, num);
}

}  // namespace corvane
#endif
