/* Differential tests against Nettle (native builds where it is installed):
 * AES-GCM, AES-CCM and ChaCha20-Poly1305 over random parameters, lengths
 * and split points, through every kernel path of the mode. */
#include <random>

#include "aead_test_util.h"

#ifdef CRVN_HAVE_NETTLE
#include <nettle/ccm.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/gcm.h>
/* Nettle names its functions through macros that would rename ours. */
#undef gcm_encrypt
#undef gcm_decrypt
#undef ccm_encrypt
#undef ccm_decrypt
#endif

namespace {

using crvn_test::bytes;
using crvn_test::to_hex;

#ifdef CRVN_HAVE_NETTLE

// Compares the AEAD modes with Nettle on random input. In each round a one-shot Nettle helper
// produces want, the ciphertext followed by the tag. The same input then goes through our context,
// and after a new IV that context decrypts want and checks its tag. GCM and ChaCha20-Poly1305 are
// fed in random pieces, while CCM takes its data in one call. NettleDiff runs for each AES path,
// and NettleChaChaPoly selects its kernels by clearing capability bits.
constexpr int kRounds = 60;

/* Lengths that favour block and chunk edges over uniform picks. */
size_t pick_length(std::mt19937 &rng, size_t max)
{
    // Edges above max are cut down to it. With max 100, the nine edges from 127 up all become 100,
    // so the maximum itself is picked often.
    static const size_t edges[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 2047, 2048, 2049};
    if (rng() % 2 == 0)
        return std::min(max, edges[rng() % (sizeof edges / sizeof edges[0])]);
    // The + 1 makes max itself a possible result, and keeps the division valid when max is 0.
    return rng() % (max + 1);
}

/* Nettle's one-shot AES-GCM: ciphertext || 16-byte tag. */
bytes nettle_gcm(const bytes &key, const bytes &iv, const bytes &aad, const bytes &pt)
{
    bytes out(pt.size() + 16);
    // Nettle has a separate context type and function set for each key size. Any size other than
    // 16 or 24 ends in the last branch, which reads 32 bytes of key.
    if (key.size() == 16) {
        gcm_aes128_ctx c;
        gcm_aes128_set_key(&c, key.data());
        // Nettle's order is key, IV, AAD, data, digest. Its functions take the length before the
        // pointer, and for encryption the destination before the source.
        gcm_aes128_set_iv(&c, iv.size(), iv.data());
        gcm_aes128_update(&c, aad.size(), aad.data());
        gcm_aes128_encrypt(&c, pt.size(), out.data(), pt.data());
        // Writes the tag right behind the ciphertext, in the 16 bytes reserved above.
        gcm_aes128_digest(&c, 16, out.data() + pt.size());
    } else if (key.size() == 24) {
        gcm_aes192_ctx c;
        gcm_aes192_set_key(&c, key.data());
        gcm_aes192_set_iv(&c, iv.size(), iv.data());
        gcm_aes192_update(&c, aad.size(), aad.data());
        gcm_aes192_encrypt(&c, pt.size(), out.data(), pt.data());
        gcm_aes192_digest(&c, 16, out.data() + pt.size());
    } else {
        gcm_aes256_ctx c;
        gcm_aes256_set_key(&c, key.data());
        gcm_aes256_set_iv(&c, iv.size(), iv.data());
        gcm_aes256_update(&c, aad.size(), aad.data());
        gcm_aes256_encrypt(&c, pt.size(), out.data(), pt.data());
        gcm_aes256_digest(&c, 16, out.data() + pt.size());
    }
    return out;
}

bytes nettle_ccm(const bytes &key, const bytes &nonce, const bytes &aad, const bytes &pt, size_t tlen)
{
    bytes out(pt.size() + tlen);
    if (key.size() == 16) {
        ccm_aes128_ctx c;
        ccm_aes128_set_key(&c, key.data());
        // The length passed is that of the output, message plus tag, and not that of the
        // plaintext: 100 bytes with an 8-byte tag are given as 108.
        ccm_aes128_encrypt_message(&c, nonce.size(), nonce.data(), aad.size(), aad.data(), tlen, out.size(),
                                   out.data(), pt.data());
    } else {
        // Reads 32 bytes of key, so a 24-byte key must not be passed in. The CCM test draws only
        // 16 and 32.
        ccm_aes256_ctx c;
        ccm_aes256_set_key(&c, key.data());
        ccm_aes256_encrypt_message(&c, nonce.size(), nonce.data(), aad.size(), aad.data(), tlen, out.size(),
                                   out.data(), pt.data());
    }
    return out;
}

bytes nettle_chacha_poly(const bytes &key, const bytes &nonce, const bytes &aad, const bytes &pt)
{
    bytes out(pt.size() + 16);
    chacha_poly1305_ctx c;
    // Neither this call nor the next takes a length: the key must have 32 bytes and the nonce 12.
    chacha_poly1305_set_key(&c, key.data());
    chacha_poly1305_set_nonce(&c, nonce.data());
    chacha_poly1305_update(&c, aad.size(), aad.data());
    chacha_poly1305_encrypt(&c, pt.size(), out.data(), pt.data());
    chacha_poly1305_digest(&c, 16, out.data() + pt.size());
    return out;
}

class NettleDiff : public crvn_test::AesPathTest {};

TEST_P(NettleDiff, AesGcm)
{
    std::mt19937 rng(0x6c6d);
    for (int round = 0; round < kRounds; round++) {
        bytes key = crvn_test::random_bytes(rng, 16 + 8 * (rng() % 3));
        // About a third of the rounds use an IV of 1 to 64 bytes, so that the hashed form of the
        // first counter block is compared too. The others use the usual 12.
        bytes iv = crvn_test::random_bytes(rng, rng() % 3 == 0 ? 1 + rng() % 64 : 12);
        bytes aad = crvn_test::random_bytes(rng, pick_length(rng, 100));
        bytes pt = crvn_test::random_bytes(rng, pick_length(rng, 6000));
        bytes want = nettle_gcm(key, iv, aad, pt);

        // Declared before the context, which is given the address of its schedule.
        crvn_test::aes_key k(key);
        corvane::gcm128_ctx c;
        corvane::gcm_init(&c, &k.enc, corvane::gcm_kernels_for_aes(k.k));
        ASSERT_TRUE(corvane::gcm_setiv(&c, iv.data(), iv.size()));
        crvn_test::for_pieces(aad.size(), crvn_test::random_cuts(rng, aad.size(), 3), [&](size_t at, size_t n) {
            // An ASSERT inside a lambda leaves only the lambda, so later pieces are still fed. The
            // failure is recorded all the same.
            ASSERT_TRUE(corvane::gcm_aad(&c, aad.data() + at, n));
        });
        bytes got(pt.size() + 16);
        crvn_test::for_pieces(pt.size(), crvn_test::random_cuts(rng, pt.size(), 5), [&](size_t at, size_t n) {
            ASSERT_TRUE(corvane::gcm_encrypt(&c, pt.data() + at, got.data() + at, n));
        });
        // With the tag stored behind the ciphertext, one comparison covers both.
        corvane::gcm_tag(&c, got.data() + pt.size());
        ASSERT_EQ(to_hex(got), to_hex(want)) << "round " << round;

        // Starts a second message on the same context, which also tests that nothing is left over
        // from the encryption.
        ASSERT_TRUE(corvane::gcm_setiv(&c, iv.data(), iv.size()));
        ASSERT_TRUE(corvane::gcm_aad(&c, aad.data(), aad.size()));
        bytes back(pt.size());
        crvn_test::for_pieces(pt.size(), crvn_test::random_cuts(rng, pt.size(), 5), [&](size_t at, size_t n) {
            // Reads Nettle's ciphertext. The pieces cover pt.size() bytes, so the tag at the end
            // of want is not decrypted.
            ASSERT_TRUE(corvane::gcm_decrypt(&c, want.data() + at, back.data() + at, n));
        });
        ASSERT_TRUE(corvane::gcm_check_tag(&c, want.data() + pt.size(), 16));
        ASSERT_EQ(back, pt);
        corvane::gcm_cleanse(&c);
    }
}

TEST_P(NettleDiff, AesCcm)
{
    std::mt19937 rng(0x63636d);
    for (int round = 0; round < kRounds; round++) {
        bytes key = crvn_test::random_bytes(rng, rng() % 2 ? 16 : 32);
        // Nonces have 7 to 13 bytes, and tags the even lengths from 4 to 16.
        size_t nlen = 7 + rng() % 7, tlen = 4 + 2 * (rng() % 7);
        bytes nonce = crvn_test::random_bytes(rng, nlen);
        // CCM encodes an AAD length below 0xff00 in two bytes and a longer one in six. One round
        // in eight starts at 0xff00 to reach the longer form, which the other lengths, 300 at
        // most, do not.
        bytes aad = crvn_test::random_bytes(rng, rng() % 8 == 0 ? 0xff00 + rng() % 300 : pick_length(rng, 300));
        size_t maxlen = nlen == 13 ? 0xffff : 5000; /* L = 2 caps the length */
        bytes pt = crvn_test::random_bytes(rng, pick_length(rng, std::min<size_t>(maxlen, 5000)));
        bytes want = nettle_ccm(key, nonce, aad, pt, tlen);

        crvn_test::aes_key k(key);
        corvane::ccm128_ctx c;
        // Nonce and length field share 15 bytes, so a 13-byte nonce leaves 2 for the length and a
        // 7-byte nonce leaves 8.
        ASSERT_TRUE(corvane::ccm_init(&c, static_cast<unsigned>(tlen), static_cast<unsigned>(15 - nlen), &k.enc,
                                      corvane::ccm_kernels_for_aes(k.k)));
        // CCM authenticates the message length in its first block, so the length must be known
        // before any AAD or data.
        ASSERT_TRUE(corvane::ccm_setiv(&c, nonce.data(), nlen, pt.size()));
        corvane::ccm_aad(&c, aad.data(), aad.size());
        bytes got(pt.size() + tlen);
        ASSERT_TRUE(corvane::ccm_encrypt(&c, pt.data(), got.data(), pt.size()));
        corvane::ccm_tag(&c, got.data() + pt.size());
        ASSERT_EQ(to_hex(got), to_hex(want)) << "round " << round;

        ASSERT_TRUE(corvane::ccm_setiv(&c, nonce.data(), nlen, pt.size()));
        corvane::ccm_aad(&c, aad.data(), aad.size());
        bytes back(pt.size());
        ASSERT_TRUE(corvane::ccm_decrypt(&c, want.data(), back.data(), pt.size()));
        // This check is also handed the plaintext buffer. The comparison below relies on a
        // matching tag leaving the contents as they were.
        ASSERT_TRUE(corvane::ccm_check_tag(&c, want.data() + pt.size(), back.data(), back.size()));
        ASSERT_EQ(back, pt);
        corvane::ccm_cleanse(&c);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, NettleDiff, ::testing::ValuesIn(crvn_test::aes_paths()),
                         crvn_test::aes_path_name());

/* ChaCha20 and Poly1305 kernels: portable, AVX2, AVX-512. */
class NettleChaChaPoly : public ::testing::TestWithParam<crvn_test::cap_mask> {
protected:
    // caps_ is a member, so the words are saved before SetUp clears any bits, and they are
    // restored when the fixture is destroyed after each test.
    void SetUp() override { crvn_test::apply(caps_, GetParam()); }
    crvn_test::CapScope caps_;
};

TEST_P(NettleChaChaPoly, Matches)
{
    std::mt19937 rng(0x6370);
    for (int round = 0; round < kRounds; round++) {
        bytes key = crvn_test::random_bytes(rng, 32), nonce = crvn_test::random_bytes(rng, 12);
        bytes aad = crvn_test::random_bytes(rng, pick_length(rng, 100));
        bytes pt = crvn_test::random_bytes(rng, pick_length(rng, 9000));
        bytes want = nettle_chacha_poly(key, nonce, aad, pt);

        corvane::chacha20_poly1305_ctx c;
        // No nonce is given here. Each message sets its own through setiv, which allows one key
        // set-up to serve both directions.
        corvane::chacha20_poly1305_init(&c, key.data(), nullptr);
        corvane::chacha20_poly1305_setiv(&c, nonce.data());
        crvn_test::for_pieces(aad.size(), crvn_test::random_cuts(rng, aad.size(), 3), [&](size_t at, size_t n) {
            ASSERT_TRUE(corvane::chacha20_poly1305_aad(&c, aad.data() + at, n));
        });
        bytes got(pt.size() + 16);
        crvn_test::for_pieces(pt.size(), crvn_test::random_cuts(rng, pt.size(), 5), [&](size_t at, size_t n) {
            ASSERT_TRUE(corvane::chacha20_poly1305_encrypt(&c, pt.data() + at, got.data() + at, n));
        });
        corvane::chacha20_poly1305_tag(&c, got.data() + pt.size());
        ASSERT_EQ(to_hex(got), to_hex(want)) << "round " << round;

        // Starts again under the same nonce for decryption, with the AAD in one piece this time.
        corvane::chacha20_poly1305_setiv(&c, nonce.data());
        ASSERT_TRUE(corvane::chacha20_poly1305_aad(&c, aad.data(), aad.size()));
        bytes back(pt.size());
        crvn_test::for_pieces(pt.size(), crvn_test::random_cuts(rng, pt.size(), 5), [&](size_t at, size_t n) {
            ASSERT_TRUE(corvane::chacha20_poly1305_decrypt(&c, want.data() + at, back.data() + at, n));
        });
        ASSERT_TRUE(corvane::chacha20_poly1305_check_tag(&c, want.data() + pt.size(), 16));
        ASSERT_EQ(back, pt);
        corvane::chacha20_poly1305_cleanse(&c);
    }
}

// Only word 2 is changed. The first entry clears all of kW2Wide, the second spares bit 5, and the
// third clears nothing. Bits can be taken away but not added, so on a processor without the wider
// units an entry runs with what the probe found.
const crvn_test::cap_mask kVectorPaths[] = {
    {"portable", {0, 0, crvn_test::kW2Wide, 0}},
    {"avx2", {0, 0, crvn_test::kW2Wide & ~(1u << 5), 0}},
    {"avx512", {0, 0, 0, 0}},
};

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kernels, NettleChaChaPoly, ::testing::ValuesIn(kVectorPaths),
                         [](const auto &info) { return std::string(info.param.name); });

#else

// Keeps the suite visible as skipped in a build without Nettle, where it would otherwise vanish
// from the results.
TEST(NettleDiff, Unavailable) { GTEST_SKIP() << "Nettle is not available in this build"; }

#endif

}  // namespace
