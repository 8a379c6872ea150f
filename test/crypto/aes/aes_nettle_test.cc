/* AES against Nettle over random keys, lengths and split points: ECB, CBC
 * and CTR through each kernel path. */
#ifdef CRVN_TEST_HAVE_REFERENCE

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/ctr.h>
/* Nettle names its functions through macros that would rename ours. */
#undef cbc_encrypt
#undef cbc_decrypt

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/aes.h"
#include "internal/modes.h"

namespace {

using crvn_test::bytes;

/* Nettle's contexts for one key of any AES size. */
struct nettle_aes {
    // One member of each union is filled in, chosen by the key size. All members start at the
    // union's own address, so callers can pass &e or &d as the context without knowing the size.
    union {
        aes128_ctx a128;
        aes192_ctx a192;
        aes256_ctx a256;
    } e, d;
    // The casts erase the context type, as Nettle's mode functions take an untyped context. enc
    // must be paired with &e and dec with &d.
    nettle_cipher_func *enc, *dec;
    explicit nettle_aes(const bytes &k)
    {
        switch (k.size()) {
        case 16:
            aes128_set_encrypt_key(&e.a128, k.data());
            aes128_set_decrypt_key(&d.a128, k.data());
            enc = (nettle_cipher_func *)aes128_encrypt;
            dec = (nettle_cipher_func *)aes128_decrypt;
            break;
        case 24:
            aes192_set_encrypt_key(&e.a192, k.data());
            aes192_set_decrypt_key(&d.a192, k.data());
            enc = (nettle_cipher_func *)aes192_encrypt;
            dec = (nettle_cipher_func *)aes192_decrypt;
            break;
        // Any length other than 16 or 24 is read as a 32-byte key, so callers must pass one of the
        // three AES sizes.
        default:
            aes256_set_encrypt_key(&e.a256, k.data());
            aes256_set_decrypt_key(&d.a256, k.data());
            enc = (nettle_cipher_func *)aes256_encrypt;
            dec = (nettle_cipher_func *)aes256_decrypt;
            break;
        }
    }
};

class AesVsNettle : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        // The capability scope has to open before the selection, because aes_select_kernel chooses
        // by the capabilities in force when it is called.
        scope_ = std::make_unique<crvn_test::cap_scope>(crvn_test::kernel_by_name(GetParam()).w);
        k_ = corvane::aes_select_kernel();
    }
    void TearDown() override { scope_.reset(); }
    std::unique_ptr<crvn_test::cap_scope> scope_;
    const corvane::aes_kernel *k_ = nullptr;
};

TEST_P(AesVsNettle, EcbCbcCtr)
{
    // A fixed seed makes a failing trial repeat with the same data on the next run.
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 60; ++trial) {
        // Cycles through 16, 24 and 32 bytes, which gives 20 trials to each key size.
        const size_t klen = 16 + 8 * (trial % 3);
        const bytes key = crvn_test::random_bytes(rng, klen), iv = crvn_test::random_bytes(rng, 16);
        // From 0 to 69 whole blocks plus a tail of 0 to 15 bytes. With 3 blocks and a tail of 5,
        // len is 53: ECB and CBC process 48 bytes and CTR all 53.
        const size_t blocks = rng() % 70, len = 16 * blocks + rng() % 16;
        const bytes pt = crvn_test::random_bytes(rng, len);
        // split may equal 0 or len, so either half can be empty. bsplit rounds down to whole
        // blocks and never exceeds blocks, so blocks - bsplit cannot wrap.
        const size_t split = len == 0 ? 0 : rng() % (len + 1), bsplit = split / 16;
        nettle_aes ref(key);
        corvane::aes_key_schedule ek, dk;
        ASSERT_EQ(k_->set_encrypt_key(key.data(), int(klen * 8), &ek), 0);
        ASSERT_EQ(k_->set_decrypt_key(key.data(), int(klen * 8), &dk), 0);

        bytes want(16 * blocks), got(16 * blocks);
        ref.enc(&ref.e, want.size(), want.data(), pt.data());
        k_->ecb_encrypt(pt.data(), got.data(), bsplit, &ek);
        k_->ecb_encrypt(pt.data() + 16 * bsplit, got.data() + 16 * bsplit, blocks - bsplit, &ek);
        EXPECT_EQ(got, want) << "ecb " << klen << " " << blocks;
        // Decrypts in place, so this also covers input and output being the same buffer.
        k_->ecb_decrypt(got.data(), got.data(), blocks, &dk);
        EXPECT_EQ(got, bytes(pt.begin(), pt.begin() + long(16 * blocks)));

        // Both sides update their IV as they go, so each gets its own copy. civ carries the last
        // ciphertext block from the first part into the second.
        bytes niv = iv, civ = iv;
        nettle_cbc_encrypt(&ref.e, ref.enc, 16, niv.data(), want.size(), want.data(), pt.data());
        for (auto [from, n] : {std::pair<size_t, size_t>{0, bsplit}, {bsplit, blocks - bsplit}}) {
            // A kernel may leave cbc_encrypt null; the generic routine then chains its
            // single-block function. That routine counts bytes where the kernel counts blocks,
            // hence 16 * n.
            if (k_->cbc_encrypt != nullptr)
                k_->cbc_encrypt(pt.data() + 16 * from, got.data() + 16 * from, n, &ek, civ.data());
            else
                corvane::cbc_encrypt(pt.data() + 16 * from, got.data() + 16 * from, 16 * n, &ek, civ.data(),
                                     k_->encrypt, 16);
        }
        EXPECT_EQ(got, want) << "cbc enc " << klen << " " << blocks;
        niv = iv;
        civ = iv;
        bytes nback(want.size());
        nettle_cbc_decrypt(&ref.d, ref.dec, 16, niv.data(), want.size(), nback.data(), want.data());
        // got holds the ciphertext from above and is overwritten in place, so the kernel must keep
        // the last ciphertext block for civ before it writes over it.
        k_->cbc_decrypt(got.data(), got.data(), bsplit, &dk, civ.data());
        k_->cbc_decrypt(got.data() + 16 * bsplit, got.data() + 16 * bsplit, blocks - bsplit, &dk, civ.data());
        EXPECT_EQ(got, nback) << "cbc dec " << klen << " " << blocks;

        bytes ctr_want(len), ctr_got(len), nctr = iv, cctr = iv, ec(16);
        ctr_crypt(&ref.e, ref.enc, 16, nctr.data(), len, ctr_want.data(), pt.data());
        // num is the offset into the keystream block held in ec. With split at 37, the first call
        // leaves num at 5 and the second must use the remaining 11 bytes of ec before it makes a
        // new block.
        unsigned int num = 0;
        CRYPTO_ctr128_encrypt_ctr32(pt.data(), ctr_got.data(), split, &ek, cctr.data(), ec.data(), &num,
                                    k_->ctr32);
        CRYPTO_ctr128_encrypt_ctr32(pt.data() + split, ctr_got.data() + split, len - split, &ek, cctr.data(),
                                    ec.data(), &num, k_->ctr32);
        EXPECT_EQ(ctr_got, ctr_want) << "ctr " << klen << " " << len << " split " << split;
        // A partly used block advances the counter too: 53 bytes move both counters on by 4.
        EXPECT_EQ(cctr, nctr);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, AesVsNettle,
                         ::testing::ValuesIn(crvn_test::kernel_names({"portable", "ssse3", "aesni", "vaes"})),
                         crvn_test::kernel_name_printer());

}  // namespace

#endif
