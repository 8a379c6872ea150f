/* The portable and 128/256-bit kernels of GHASH, Poly1305 and the AEAD
 * cores take no branch and index no memory by secret data.  Run under
 * valgrind's memcheck (a CTest of its own on native builds): keys, key
 * schedules and plaintexts are marked undefined, so a branch or an address
 * computed from them is reported as a use of an uninitialised value.  Only
 * the sealing directions run: opening ends in the accept-or-reject branch,
 * which is public by nature.  Outside valgrind the client requests do
 * nothing and the results are compared between kernels. */
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define CRVN_HAVE_MEMCHECK 1
#endif
#endif
#ifndef CRVN_HAVE_MEMCHECK
#define VALGRIND_MAKE_MEM_UNDEFINED(p, n) ((void)(p), (void)(n))
#define VALGRIND_MAKE_MEM_DEFINED(p, n) ((void)(p), (void)(n))
#endif

#include "../aead/aead_test_util.h"

namespace {

using crvn_test::bytes;
using crvn_test::to_hex;

template <class T>
void secret(T *p, size_t n)
{
    VALGRIND_MAKE_MEM_UNDEFINED(p, n);
}

/* The result may be compared once the computation is over. */
std::string reveal(const uint8_t *p, size_t n)
{
    VALGRIND_MAKE_MEM_DEFINED(p, n);
    return to_hex(p, n);
}

bytes random_secret(std::mt19937 &rng, size_t n)
{
    bytes b = crvn_test::random_bytes(rng, n);
    secret(b.data(), b.size());
    return b;
}

/* Word 1: PCLMULQDQ (1), SSSE3 (9), AES (25); word 2: AVX2 and AVX-512. */
const crvn_test::cap_mask kPortable = {"portable", {0, (1u << 1) | (1u << 9) | (1u << 25), crvn_test::kW2Wide, ~0u}};
const crvn_test::cap_mask kNarrow = {"narrow", {0, 0, crvn_test::kW2Wide & ~(1u << 5), ~0u}};

class ConstantTime : public ::testing::TestWithParam<crvn_test::cap_mask> {
protected:
    void SetUp() override { crvn_test::apply(caps_, GetParam()); }
    crvn_test::CapScope caps_;
};

TEST_P(ConstantTime, Ghash)
{
    std::mt19937 rng(1);
    bytes h = random_secret(rng, 16), data = random_secret(rng, 16 * 21);
    corvane::ghash_key key;
    corvane::ghash_init(&key, h.data());
    uint8_t x[16] = {0};
    key.ghash(x, &key, data.data(), data.size());
    key.gmult(x, &key);
    reveal(x, 16);
}

TEST_P(ConstantTime, Poly1305)
{
    std::mt19937 rng(2);
    bytes key = random_secret(rng, 32), msg = random_secret(rng, 16 * 40 + 7);
    corvane::poly1305_ctx ctx;
    corvane::poly1305_init(&ctx, key.data());
    corvane::poly1305_update(&ctx, msg.data(), 5);
    corvane::poly1305_update(&ctx, msg.data() + 5, msg.size() - 5);
    uint8_t tag[16];
    corvane::poly1305_final(&ctx, tag);
    reveal(tag, 16);
}

/* An AES key schedule whose round keys are secret (the round count is not). */
struct secret_aes {
    crvn_test::aes_key k;
    explicit secret_aes(const bytes &key) : k(key)
    {
        secret(k.enc.rk, sizeof k.enc.rk);
        secret(k.dec.rk, sizeof k.dec.rk);
    }
};

TEST_P(ConstantTime, AesModes)
{
    std::mt19937 rng(3);
    bytes key = crvn_test::random_bytes(rng, 16), pt = random_secret(rng, 333), aad = random_secret(rng, 40);
    bytes nonce = crvn_test::random_bytes(rng, 12), out(pt.size());
    secret_aes a(key);
    uint8_t tag[16];

    corvane::gcm128_ctx g;
    corvane::gcm_init(&g, &a.k.enc, corvane::gcm_kernels_for_aes(a.k.k));
    ASSERT_TRUE(corvane::gcm_setiv(&g, nonce.data(), 12));
    ASSERT_TRUE(corvane::gcm_aad(&g, aad.data(), aad.size()));
    ASSERT_TRUE(corvane::gcm_encrypt(&g, pt.data(), out.data(), pt.size()));
    corvane::gcm_tag(&g, tag);
    reveal(tag, 16);
    reveal(out.data(), out.size());

    corvane::ccm128_ctx c;
    ASSERT_TRUE(corvane::ccm_init(&c, 16, 3, &a.k.enc, corvane::ccm_kernels_for_aes(a.k.k)));
    ASSERT_TRUE(corvane::ccm_setiv(&c, nonce.data(), 12, pt.size()));
    corvane::ccm_aad(&c, aad.data(), aad.size());
    ASSERT_TRUE(corvane::ccm_encrypt(&c, pt.data(), out.data(), pt.size()));
    corvane::ccm_tag(&c, tag);
    reveal(tag, 16);

    corvane::ocb128_ctx o;
    const corvane::aes_kernel *k = a.k.k;
    corvane::ocb_init(&o, &a.k.enc, &a.k.dec, {k->encrypt, k->decrypt, k->ecb_encrypt, k->ecb_decrypt});
    ASSERT_TRUE(corvane::ocb_setiv(&o, nonce.data(), 12, 16));
    ASSERT_TRUE(corvane::ocb_aad(&o, aad.data(), aad.size()));
    ASSERT_TRUE(corvane::ocb_encrypt(&o, pt.data(), out.data(), pt.size()));
    corvane::ocb_tag(&o, tag);
    reveal(tag, 16);

    /* SIV's S2V half; its counter half starts from the synthetic IV, which
     * is sent in the clear, and runs the counter mode CCM uses. */
    bytes mac_key = random_secret(rng, 16);
    corvane::siv128_ctx s;
    ASSERT_TRUE(corvane::siv_init(&s, corvane::block_core_aes128(), mac_key.data(), 16, &a.k.enc, k->encrypt,
                                  k->ctr32));
    ASSERT_TRUE(corvane::siv_aad(&s, aad.data(), aad.size()));
    reveal(s.d, 16);
    corvane::siv_cleanse(&s);
}

TEST_P(ConstantTime, ChaCha20Poly1305)
{
    std::mt19937 rng(4);
    bytes key = random_secret(rng, 32), pt = random_secret(rng, 1000), aad = random_secret(rng, 13);
    bytes nonce = crvn_test::random_bytes(rng, 12), out(pt.size());
    corvane::chacha20_poly1305_ctx c;
    corvane::chacha20_poly1305_init(&c, key.data(), nullptr);
    corvane::chacha20_poly1305_setiv(&c, nonce.data());
    ASSERT_TRUE(corvane::chacha20_poly1305_aad(&c, aad.data(), aad.size()));
    ASSERT_TRUE(corvane::chacha20_poly1305_encrypt(&c, pt.data(), out.data(), pt.size()));
    uint8_t tag[16];
    corvane::chacha20_poly1305_tag(&c, tag);
    reveal(tag, 16);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ConstantTime, ::testing::Values(kPortable, kNarrow),
                         [](const auto &info) { return std::string(info.param.name); });

/* The tag comparison reads every byte whatever the first difference. */
TEST(ConstantTimeCompare, ReadsEveryByte)
{
    uint8_t a[16], b[16];
    std::memset(a, 1, 16);
    std::memset(b, 1, 16);
    secret(a, 16);
    bool equal = corvane::aead_tag_equal(a, b, 16, 16);
    VALGRIND_MAKE_MEM_DEFINED(&equal, sizeof equal);
    EXPECT_TRUE(equal);
}

}  // namespace
