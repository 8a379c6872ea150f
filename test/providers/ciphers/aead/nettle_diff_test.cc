/* Random messages through the provider ciphers and through Nettle give the
 * same ciphertext and tag (native builds with Nettle only). */
#ifdef CRVN_HAVE_NETTLE

#include <random>

#include <gtest/gtest.h>
#include <nettle/ccm.h>
#include <nettle/chacha-poly1305.h>
#include <nettle/gcm.h>

#include "aead_evp_util.h"

namespace crvn_test {
namespace {

// Encrypts generated messages with the provider and with Nettle, compares ciphertext and tag, then
// has the provider open Nettle's output. Each row of a case table ties a cipher name and key
// length to a function that runs Nettle, and one parameterised test body serves the rows. Lengths,
// keys, IVs and texts are drawn from a single generator with a constant seed, so a failure repeats
// on the next run. The order of the draws is part of the test data: a draw added or moved changes
// the messages after it.
bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = static_cast<unsigned char>(rng());
    return b;
}

/* Lengths around the block and kernel-batch boundaries and some at random. */
std::vector<size_t> lengths(std::mt19937 &rng)
{
    // 13 fixed lengths and 40 draws from 0 to 2999 give 53 messages per cipher. The draws are
    // taken before the first key, as the caller's loop evaluates this list once.
    std::vector<size_t> v = {0, 1, 15, 16, 17, 127, 128, 129, 255, 256, 257, 1023, 4096};
    for (int i = 0; i < 40; i++)
        v.push_back(rng() % 3000);
    return v;
}

void nettle_gcm(const aead_msg &m, bytes &ct, bytes &tag)
{
    ct.resize(m.text.size());
    tag.resize(16);
    // Only 16-byte keys take the first branch; the other one reads 32 bytes of key, so a 24-byte
    // case would need a branch of its own.
    if (m.key.size() == 16) {
        gcm_aes128_ctx c;
        gcm_aes128_set_key(&c, m.key.data());
        // Nettle wants this order: IV, additional data, text, digest. The IV call takes a length
        // because GCM hashes IVs that are not 12 bytes long.
        gcm_aes128_set_iv(&c, m.iv.size(), m.iv.data());
        gcm_aes128_update(&c, m.aad.size(), m.aad.data());
        gcm_aes128_encrypt(&c, m.text.size(), ct.data(), m.text.data());
        gcm_aes128_digest(&c, 16, tag.data());
    } else {
        gcm_aes256_ctx c;
        gcm_aes256_set_key(&c, m.key.data());
        gcm_aes256_set_iv(&c, m.iv.size(), m.iv.data());
        gcm_aes256_update(&c, m.aad.size(), m.aad.data());
        gcm_aes256_encrypt(&c, m.text.size(), ct.data(), m.text.data());
        gcm_aes256_digest(&c, 16, tag.data());
    }
}

void nettle_ccm(const aead_msg &m, bytes &ct, bytes &tag)
{
    // Nettle writes the tag straight after the ciphertext and takes the combined length: 10 bytes
    // of text with an 8-byte tag need 18 bytes here.
    bytes out(m.text.size() + m.taglen);
    ccm_aes128_ctx c;
    ccm_aes128_set_key(&c, m.key.data());
    ccm_aes128_encrypt_message(&c, m.iv.size(), m.iv.data(), m.aad.size(), m.aad.data(), m.taglen, out.size(),
                               out.data(), m.text.data());
    ct.assign(out.begin(), out.end() - long(m.taglen));
    tag.assign(out.end() - long(m.taglen), out.end());
}

void nettle_chacha(const aead_msg &m, bytes &ct, bytes &tag)
{
    ct.resize(m.text.size());
    tag.resize(16);
    chacha_poly1305_ctx c;
    chacha_poly1305_set_key(&c, m.key.data());
    // No nonce length is passed: Nettle reads 12 bytes, which is what the test draws for this
    // cipher.
    chacha_poly1305_set_nonce(&c, m.iv.data());
    chacha_poly1305_update(&c, m.aad.size(), m.aad.data());
    chacha_poly1305_encrypt(&c, m.text.size(), ct.data(), m.text.data());
    chacha_poly1305_digest(&c, 16, tag.data());
}

struct diff_case {
    const char *name;
    size_t keylen;
    void (*reference)(const aead_msg &, bytes &, bytes &);
};

class NettleDiff : public ::testing::TestWithParam<diff_case> {};

TEST_P(NettleDiff, RandomMessages)
{
    const diff_case &d = GetParam();
    std::mt19937 rng(2024);
    for (size_t len : lengths(rng)) {
        aead_msg m;
        m.key = random_bytes(rng, d.keylen);
        bool ccm = kind_of(d.name) == aead_kind::ccm;
        /* CCM: nonces of 7 to 13 bytes and even tags of 4 to 16; GCM: IVs
         * of 12 bytes and of other lengths. */
        size_t ivlen = ccm                                                 ? 7 + rng() % 7
                       : kind_of(d.name) == aead_kind::gcm && len % 3 == 0 ? 8 + rng() % 57
                                                                           : 12;
        m.iv = random_bytes(rng, ivlen);
        m.aad = random_bytes(rng, rng() % 70);
        m.text = random_bytes(rng, len);
        m.taglen = ccm ? 4 + 2 * (rng() % 7) : 16;
        bytes ct, tag, rct, rtag;
        ASSERT_TRUE(aead_seal(d.name, m, ct, tag)) << len;
        d.reference(m, rct, rtag);
        ASSERT_EQ(to_hex(ct), to_hex(rct)) << d.name << " len " << len << " iv " << ivlen;
        ASSERT_EQ(to_hex(tag), to_hex(rtag)) << d.name << " len " << len << " iv " << ivlen;
        // Key, IV, additional data and tag length stay as they were; only text and tag are
        // replaced, so the provider has to accept a tag it did not compute.
        m.text = rct;
        m.tag = rtag;
        bytes pt;
        ASSERT_TRUE(aead_open(d.name, m, pt)) << len;
    }
}

const diff_case cases[] = {
    {"AES-128-GCM", 16, nettle_gcm},
    {"AES-256-GCM", 32, nettle_gcm},
    {"AES-128-CCM", 16, nettle_ccm},
    {"ChaCha20-Poly1305", 32, nettle_chacha},
};

INSTANTIATE_TEST_SUITE_P(Algos, NettleDiff, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<diff_case> &i) {
                             // Test names may not contain dashes, so AES-128-GCM becomes
                             // AES_128_GCM.
                             std::string s = i.param.name;
                             for (char &c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

}  // namespace
}  // namespace crvn_test

#endif
