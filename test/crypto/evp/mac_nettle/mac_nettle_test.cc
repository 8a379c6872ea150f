/*
 * HMAC, CMAC and Poly1305 through EVP_MAC against Nettle over random keys
 * and messages of many lengths, fed to EVP in random pieces.  Nettle's
 * Poly1305 is Poly1305-AES: its added half is AES_k(nonce), which is
 * computed with Nettle's AES and given to EVP as the key's second half.
 */
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/core_dispatch_mac.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#ifdef CRVN_TEST_HAVE_REFERENCE
#include <nettle/aes.h>
#include <nettle/cmac.h>
#include <nettle/hmac.h>
#include <nettle/poly1305.h>
#endif

namespace {

#ifdef CRVN_TEST_HAVE_REFERENCE

using bytes = std::vector<uint8_t>;

// Takes one generator step per byte and keeps its low 8 bits, so a fixed seed reproduces the same
// data. A length of 0 gives an empty vector.
bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = uint8_t(rng());
    return b;
}

/* The MAC of msg through EVP, with the message in random pieces. */
bytes evp(std::mt19937 &rng, const char *alg, const char *digest, const char *cipher, const bytes &key,
          const bytes &msg)
{
    EVP_MAC *mac = EVP_MAC_fetch(nullptr, alg, nullptr);
    EVP_MAC_CTX *ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
    // The context holds its own reference to the method, so the local one can go at once, whether
    // or not the context was made.
    EVP_MAC_free(mac);
    // The parameters only point at the caller's strings and key, which must stay alive until they
    // have been set.
    std::vector<CRVN_PARAM> p;
    if (digest != nullptr)
        p.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0));
    if (cipher != nullptr)
        p.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_CIPHER, const_cast<char *>(cipher), 0));
    p.push_back(CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, const_cast<uint8_t *>(key.data()), key.size()));
    p.push_back(CRVN_PARAM_construct_end());
    bytes out(64);
    size_t n = 0;
    bool ok = ctx != nullptr && EVP_MAC_CTX_set_params(ctx, p.data()) && EVP_MAC_init(ctx);
    // Pieces are 0 to 199 bytes long, cut to what is left: 450 bytes might go in as 150, 0, 199
    // and 101. A zero piece makes no progress but tests an empty update. An empty message skips
    // the loop and goes straight to final.
    for (size_t at = 0; ok && at < msg.size();) {
        size_t piece = std::min(msg.size() - at, size_t(rng() % 200));
        ok = EVP_MAC_update(ctx, msg.data() + at, piece);
        at += piece;
    }
    ok = ok && EVP_MAC_final(ctx, out.data(), &n, out.size());
    EVP_MAC_CTX_free(ctx);
    // A non-fatal check, since a fatal assertion cannot be used in a function that returns a
    // value. On failure the result is emptied, so the caller's comparison fails too.
    EXPECT_TRUE(ok) << alg;
    out.resize(ok ? n : 0);
    return out;
}

// Nettle has separate functions and a context type for each hash. Passing them as template
// arguments gives every instance the same plain signature, which hmac_case can store.
template <typename Ctx, void (*SetKey)(Ctx *, size_t, const uint8_t *), void (*Update)(Ctx *, size_t, const uint8_t *),
          void (*Digest)(Ctx *, size_t, uint8_t *), size_t Size>
bytes nettle_hmac(const bytes &key, const bytes &msg)
{
    Ctx c;
    SetKey(&c, key.size(), key.data());
    Update(&c, msg.size(), msg.data());
    bytes out(Size);
    Digest(&c, Size, out.data());
    return out;
}

struct hmac_case {
    const char *digest;
    std::function<bytes(const bytes &, const bytes &)> reference;
};

TEST(MacNettle, Hmac)
{
    const hmac_case cases[] = {
        {"SHA1", nettle_hmac<hmac_sha1_ctx, hmac_sha1_set_key, hmac_sha1_update, hmac_sha1_digest, 20>},
        {"SHA2-224", nettle_hmac<hmac_sha224_ctx, hmac_sha224_set_key, hmac_sha224_update, hmac_sha224_digest, 28>},
        {"SHA2-256", nettle_hmac<hmac_sha256_ctx, hmac_sha256_set_key, hmac_sha256_update, hmac_sha256_digest, 32>},
        {"SHA2-384", nettle_hmac<hmac_sha384_ctx, hmac_sha384_set_key, hmac_sha384_update, hmac_sha384_digest, 48>},
        {"SHA2-512", nettle_hmac<hmac_sha512_ctx, hmac_sha512_set_key, hmac_sha512_update, hmac_sha512_digest, 64>},
        {"MD5", nettle_hmac<hmac_md5_ctx, hmac_md5_set_key, hmac_md5_update, hmac_md5_digest, 16>},
    };
    // The fixed seed makes each run repeat the same cases. Lengths, keys, messages and piece sizes
    // share this one generator, so an extra draw anywhere changes all later cases.
    std::mt19937 rng(4231);
    for (const auto &c : cases) {
        // Starts with the empty message and then moves on by 1 to 13 bytes, so lengths fall on,
        // before and after block boundaries.
        for (size_t len = 0; len < 600; len += 1 + rng() % 13) {
            /* Keys from empty to longer than the largest block (hashed first). */
            bytes key = random_bytes(rng, rng() % 200), msg = random_bytes(rng, len);
            ASSERT_EQ(evp(rng, "HMAC", c.digest, nullptr, key, msg), c.reference(key, msg))
                << c.digest << " key " << key.size() << " msg " << len;
        }
    }
}

TEST(MacNettle, Cmac)
{
    std::mt19937 rng(4493);
    for (size_t len = 0; len < 600; len += 1 + rng() % 11) {
        bytes msg = random_bytes(rng, len), k128 = random_bytes(rng, 16), k256 = random_bytes(rng, 32);
        cmac_aes128_ctx c128;
        cmac_aes128_set_key(&c128, k128.data());
        cmac_aes128_update(&c128, msg.size(), msg.data());
        // The tag is one AES block, 16 bytes, for both key sizes.
        bytes want128(16);
        cmac_aes128_digest(&c128, 16, want128.data());
        // CMAC chains blocks as CBC does, hence the CBC cipher name; the key length must match the
        // one in that name.
        ASSERT_EQ(evp(rng, "CMAC", nullptr, "AES-128-CBC", k128, msg), want128) << len;
        cmac_aes256_ctx c256;
        cmac_aes256_set_key(&c256, k256.data());
        cmac_aes256_update(&c256, msg.size(), msg.data());
        bytes want256(16);
        cmac_aes256_digest(&c256, 16, want256.data());
        ASSERT_EQ(evp(rng, "CMAC", nullptr, "AES-256-CBC", k256, msg), want256) << len;
    }
}

TEST(MacNettle, Poly1305)
{
    std::mt19937 rng(8439);
    for (size_t len = 0; len < 2000; len += 1 + rng() % 37) {
        bytes aes_key = random_bytes(rng, 16), r = random_bytes(rng, 16), nonce = random_bytes(rng, 16);
        bytes msg = random_bytes(rng, len);
        bytes nettle_key = aes_key;
        // Nettle takes 32 bytes here, the AES key first and r after it.
        nettle_key.insert(nettle_key.end(), r.begin(), r.end());
        poly1305_aes_ctx pc;
        poly1305_aes_set_key(&pc, nettle_key.data());
        poly1305_aes_set_nonce(&pc, nonce.data());
        poly1305_aes_update(&pc, msg.size(), msg.data());
        bytes want(16);
        poly1305_aes_digest(&pc, 16, want.data());

        // Encrypts the nonce as a single block, which gives the half that Nettle derives
        // internally.
        aes128_ctx ac;
        aes128_set_encrypt_key(&ac, aes_key.data());
        bytes s(16);
        aes128_encrypt(&ac, 16, s.data(), nonce.data());
        // EVP expects r first and the added half second. r is random and not masked beforehand, so
        // the tags agree only if both sides clear the same bits of it.
        bytes key = r;
        key.insert(key.end(), s.begin(), s.end());
        ASSERT_EQ(evp(rng, "POLY1305", nullptr, nullptr, key, msg), want) << len;
    }
}

#else

// Keeps one visible, skipped test in builds without Nettle, so the missing comparison shows in the
// results.
TEST(MacNettle, Skipped) { GTEST_SKIP() << "Nettle is not available on this build"; }

#endif

}  // namespace
