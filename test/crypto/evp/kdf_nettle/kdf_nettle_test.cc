/*
 * HKDF and PBKDF2 through EVP_KDF against Nettle over random inputs:
 * key, salt, info and password lengths from empty to past a block, output
 * lengths from one byte to several blocks, small iteration counts.
 */
#include <random>

#include "crypto/evp/kdf/kdf_testutil.h"

#ifdef CRVN_TEST_HAVE_REFERENCE
#include <nettle/hkdf.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>
#endif

namespace {

#ifdef CRVN_TEST_HAVE_REFERENCE

using namespace crvn_test;

// Derives every random case twice, with Nettle and through EVP_KDF, and requires equal hex.
// Lengths and contents come from one generator per test, drawn in a fixed order, so adding or
// moving a draw changes all later inputs. nettle_hkdf joins Nettle's separate extract and expand
// steps into the single call that the provider makes by default. Without CRVN_TEST_HAVE_REFERENCE
// only a skipped test remains.
bytes rand_bytes(std::mt19937 &rng, size_t max)
{
    std::uniform_int_distribution<size_t> len(0, max);
    return random_bytes(rng, len(rng));
}

// The context type is a parameter because Nettle has one per hash and set_key takes it typed,
// while the generic update and digest functions take a void pointer.
template <typename Ctx>
bytes nettle_hkdf(void (*set_key)(Ctx *, size_t, const uint8_t *), nettle_hash_update_func *update,
                  nettle_hash_digest_func *digest, size_t dsize, const bytes &ikm, const bytes &salt, const bytes &info,
                  size_t len)
{
    Ctx c;
    // 64 bytes hold the largest digest used here, SHA-512; with SHA-256 only the first 32 are
    // filled and read.
    uint8_t prk[64];
    set_key(&c, salt.size(), salt.data());
    hkdf_extract(&c, update, digest, dsize, ikm.size(), ikm.data(), prk);
    // Extract runs with the salt as HMAC key and expand with the PRK, so the context has to be
    // keyed again between them.
    set_key(&c, dsize, prk);
    bytes out(len);
    hkdf_expand(&c, update, digest, dsize, info.size(), info.data(), len, out.data());
    return out;
}

TEST(KdfNettle, HkdfAgrees)
{
    // The seed is fixed so that a failing index can be run again with the same inputs.
    std::mt19937 rng(5869);
    for (int i = 0; i < 300; i++) {
        bool big = i % 2 == 1;
        bytes ikm = rand_bytes(rng, 150), salt = rand_bytes(rng, 150), info = rand_bytes(rng, 200);
        // An empty key is replaced by one byte, so this test compares non-empty keys only; salt
        // and info may still be empty.
        if (ikm.empty())
            ikm.push_back(0x42);
        // The upper bound is eight digests, 256 bytes for SHA-256 and 512 for SHA-512, so up to
        // eight expansion rounds are compared.
        size_t len = std::uniform_int_distribution<size_t>(1, 8 * (big ? 64 : 32))(rng);
        bytes want = big ? nettle_hkdf<hmac_sha512_ctx>(hmac_sha512_set_key,
                                                        (nettle_hash_update_func *)hmac_sha512_update,
                                                        (nettle_hash_digest_func *)hmac_sha512_digest, 64, ikm, salt,
                                                        info, len)
                         : nettle_hkdf<hmac_sha256_ctx>(hmac_sha256_set_key,
                                                        (nettle_hash_update_func *)hmac_sha256_update,
                                                        (nettle_hash_digest_func *)hmac_sha256_digest, 32, ikm, salt,
                                                        info, len);
        kdf_params p;
        p.str("digest", big ? "SHA2-512" : "SHA2-256").oct("key", ikm).oct("salt", salt).oct("info", info);
        ASSERT_EQ(kdf_hex("HKDF", p, len), to_hex(want)) << i;
    }
}

TEST(KdfNettle, Pbkdf2Agrees)
{
    using nettle_fn = void (*)(size_t, const uint8_t *, unsigned, size_t, const uint8_t *, size_t, uint8_t *);
    const std::pair<const char *, nettle_fn> digests[] = {
        {"SHA1", pbkdf2_hmac_sha1},
        {"SHA2-256", pbkdf2_hmac_sha256},
        {"SHA2-384", pbkdf2_hmac_sha384},
        {"SHA2-512", pbkdf2_hmac_sha512},
    };
    std::mt19937 rng(8018);
    for (int i = 0; i < 200; i++) {
        // The index cycles through the table, giving each of the four digests 50 of the 200 runs.
        const auto &d = digests[i % 4];
        bytes pass = rand_bytes(rng, 200), salt = rand_bytes(rng, 80);
        unsigned iter = std::uniform_int_distribution<unsigned>(1, 40)(rng);
        size_t len = std::uniform_int_distribution<size_t>(1, 200)(rng);
        bytes want(len);
        d.second(pass.size(), pass.data(), iter, salt.size(), salt.data(), len, want.data());
        kdf_params p;
        p.str("digest", d.first).oct("pass", pass).oct("salt", salt).u64("iter", iter);
        ASSERT_EQ(kdf_hex("PBKDF2", p, len), to_hex(want)) << d.first << " " << i;
        // One run in ten also goes through the older function with the same inputs. For multiples
        // of ten i % 4 is 0 or 2, so these runs use SHA1 and SHA2-384.
        if (i % 10 == 0) {
            EVP_MD *md = EVP_MD_fetch(nullptr, d.first, nullptr);
            bytes got(len);
            // This entry point takes the password as char and its lengths as int, hence the casts;
            // the values stay at 200 or below, so none is cut.
            ASSERT_EQ(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(pass.data()), (int)pass.size(), salt.data(),
                                        (int)salt.size(), (int)iter, md, (int)len, got.data()),
                      1);
            EXPECT_EQ(to_hex(got), to_hex(want)) << d.first << " " << i;
            EVP_MD_free(md);
        }
    }
}

#else

TEST(KdfNettle, NeedsNettle) { GTEST_SKIP() << "Nettle is not available in this build"; }

#endif

}  // namespace
