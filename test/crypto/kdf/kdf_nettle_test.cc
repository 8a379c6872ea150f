/* HKDF and PBKDF2 against Nettle for random inputs of awkward lengths. */
#include <random>

#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

#ifdef CRVN_HAVE_NETTLE
/* Nettle's headers rename pbkdf2 by macro: reach ours through a wrapper. */
static corvane::core_status our_pbkdf2(const corvane::hash_core *md, const crvn_test::bytes &pass,
                                       const crvn_test::bytes &salt, unsigned iter, crvn_test::bytes &out)
{
    // The false turns off the lower-bound checks, which would refuse the small iteration counts
    // used below. The size of out is the length derived.
    return corvane::pbkdf2(md, pass.data(), pass.size(), salt.data(), salt.size(), iter, false, out.data(),
                           out.size());
}

#include <nettle/hkdf.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

using namespace corvane;
using namespace crvn_test;

namespace {

TEST(KdfNettle, HkdfSha256)
{
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 rng(5);
    // The lengths lie on and around the 32-byte digest, and end at the most HKDF can give, 255
    // blocks.
    for (size_t len : {1u, 31u, 32u, 33u, 100u, 255u * 32u}) {
        // The + 1 keeps the key from being empty. The salt may be: 8160 is a multiple of 17, so
        // the longest output is derived without one.
        bytes ikm = random_bytes(rng, len % 70 + 1), salt = random_bytes(rng, len % 17), info = random_bytes(rng, 9);
        unsigned char prk[32];
        hmac_sha256_ctx c;
        // Extraction is HMAC keyed with the salt over the input key, so the salt is set as the key
        // here.
        hmac_sha256_set_key(&c, salt.size(), salt.data());
        hkdf_extract(&c, (nettle_hash_update_func *)hmac_sha256_update, (nettle_hash_digest_func *)hmac_sha256_digest,
                     32, ikm.size(), ikm.data(), prk);
        // Expansion is keyed with the extracted key. Without setting it again, the context would
        // still be keyed with the salt.
        hmac_sha256_set_key(&c, 32, prk);
        bytes want(len), got(len);
        // Nettle's generic functions take the context as a void pointer, so the typed HMAC
        // functions need the casts.
        hkdf_expand(&c, (nettle_hash_update_func *)hmac_sha256_update, (nettle_hash_digest_func *)hmac_sha256_digest,
                    32, info.size(), info.data(), len, want.data());
        ASSERT_EQ(hkdf(hash_core_sha256(), hkdf_mode::extract_and_expand, salt.data(), salt.size(), ikm.data(),
                       ikm.size(), info.data(), info.size(), got.data(), got.size()),
                  core_status::ok);
        EXPECT_EQ(to_hex(got), to_hex(want)) << len;
    }
}

TEST(KdfNettle, Pbkdf2)
{
    std::mt19937 rng(9);
    for (size_t len : {1u, 20u, 33u, 64u, 129u}) {
        // For these lengths the password has 1 to 64 bytes and the salt 2 to 21, so neither is
        // empty.
        bytes pass = random_bytes(rng, len % 90), salt = random_bytes(rng, len % 23 + 1), want(len), got(len);
        // Gives counts from 2 to 7, never the 0 that pbkdf2 refuses: length 20 leaves 6 and so
        // runs 7 iterations.
        const unsigned iter = 1 + (unsigned)len % 7;
        struct {
            const hash_core *md;
            void (*ref)(size_t, const uint8_t *, unsigned, size_t, const uint8_t *, size_t, uint8_t *);
        } pairs[] = {{hash_core_sha1(), pbkdf2_hmac_sha1}, {hash_core_sha256(), pbkdf2_hmac_sha256},
                     {hash_core_sha384(), pbkdf2_hmac_sha384}, {hash_core_sha512(), pbkdf2_hmac_sha512}};
        for (const auto &p : pairs) {
            // Both buffers are reused for the four hashes, and each call fills all len bytes again
            // before the comparison.
            p.ref(pass.size(), pass.data(), iter, salt.size(), salt.data(), len, want.data());
            ASSERT_EQ(our_pbkdf2(p.md, pass, salt, iter, got), core_status::ok);
            EXPECT_EQ(to_hex(got), to_hex(want)) << p.md->name << " " << len;
        }
    }
}

}  // namespace
#endif
