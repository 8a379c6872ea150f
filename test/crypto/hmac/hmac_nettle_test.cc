/* HMAC against Nettle.  Nettle's headers rename hmac_update and friends by
 * macro, so they are included after the internal headers and kept apart. */
#include <random>

#include "crypto/mac_testutil.h"

#ifdef CRVN_HAVE_NETTLE
#include <nettle/hmac.h>

using namespace corvane;
using namespace crvn_test;

namespace {

/* Random keys across the block boundary and messages in uneven pieces. */
TEST(Hmac, MatchesNettle)
{
    std::mt19937 rng(7);
    for (size_t keylen : {0u, 1u, 63u, 64u, 65u, 127u, 128u, 129u, 300u}) {
        for (size_t msglen : {0u, 1u, 55u, 56u, 64u, 119u, 1000u}) {
            bytes key = random_bytes(rng, keylen), msg = random_bytes(rng, msglen);
            unsigned char ref[64];
            hmac_sha256_ctx s;
            hmac_sha256_set_key(&s, key.size(), key.data());
            hmac_sha256_update(&s, msg.size(), msg.data());
            hmac_sha256_digest(&s, 32, ref);
            EXPECT_EQ(to_hex(hmac_bytes(hash_core_sha256(), key, msg)), to_hex(ref, 32));
            hmac_sha512_ctx t;
            hmac_sha512_set_key(&t, key.size(), key.data());
            hmac_sha512_update(&t, msg.size(), msg.data());
            hmac_sha512_digest(&t, 64, ref);
            EXPECT_EQ(to_hex(hmac_bytes(hash_core_sha512(), key, msg)), to_hex(ref, 64));
        }
    }
}

}  // namespace
#endif
