/* The VAES kernel follows the processor, not word 3 of the capability
 * vector: it is chosen from the probed vector where the processor has VAES
 * and the AVX-512 bits, and clearing those bits (as CORVANE_ia32cap can)
 * turns it off. */
#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "crypto/cipher_testutil.h"
#include "internal/aes.h"

namespace {

TEST(AesVaesSelection, FollowsTheProcessorAndTheAvx512Bits)
{
    CORVANE_init_crypto(0, nullptr);
    unsigned int probed[4] = {0, 0, 0, 0};
    corvane::cpuid_probe(probed);
    const bool has = (probed[1] & (1u << 25)) != 0 && (probed[2] & 0xC0010000u) == 0xC0010000u &&
                     (crvn_test::cpuid7_ecx() & (1u << 9)) != 0;
    unsigned int w[4] = {probed[0], probed[1], probed[2], 0};
    {
        /* Word 3 left empty, as the probe leaves it. */
        crvn_test::cap_scope scope(w);
        EXPECT_EQ(std::string(corvane::aes_select_kernel()->name) == "vaes", has);
    }
    for (unsigned int bit : {1u << 16, 1u << 30, 1u << 31}) {
        unsigned int off[4] = {probed[0], probed[1], probed[2] & ~bit, ~0u};
        crvn_test::cap_scope scope(off);
        EXPECT_STRNE(corvane::aes_select_kernel()->name, "vaes") << std::hex << bit;
    }
}

}  // namespace
