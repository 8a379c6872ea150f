/* CMAC-AES against Nettle for random keys and lengths around the block. */
#include <random>

#include "crypto/mac_testutil.h"
#include "internal/cmac.h"

#ifdef CRVN_HAVE_NETTLE
#include <nettle/cmac.h>

using namespace corvane;
using namespace crvn_test;

namespace {

// Computes AES-128 CMAC with Nettle and with cmac_oneshot over the same random key and message and
// expects equal tags. The lengths cover the empty message and both sides of one and two blocks,
// where the handling of the last block changes.
TEST(Cmac, MatchesNettle)
{
    std::mt19937 rng(3);
    for (size_t len : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4096u}) {
        bytes key = random_bytes(rng, 16), msg = random_bytes(rng, len);
        cmac_aes128_ctx ref;
        cmac_aes128_set_key(&ref, key.data());
        cmac_aes128_update(&ref, msg.size(), msg.data());
        unsigned char want[16], got[16];
        cmac_aes128_digest(&ref, 16, want);
        size_t n = 0;
        ASSERT_TRUE(cmac_oneshot(block_core_aes128(), key.data(), key.size(), msg.data(), msg.size(), got,
                                 sizeof(got), &n));
        // Using n for the computed side makes a wrong reported length fail too.
        EXPECT_EQ(to_hex(got, n), to_hex(want, 16)) << len;
    }
}

}  // namespace
#endif
