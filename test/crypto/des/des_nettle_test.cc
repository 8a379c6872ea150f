/* Three-key triple DES against Nettle over random keys and lengths, ECB and
 * CBC split at random block boundaries. */
#ifdef CRVN_TEST_HAVE_REFERENCE

#include <nettle/cbc.h>
#include <nettle/cfb.h>
#include <nettle/des.h>
/* Nettle names its functions through macros that would rename ours. */
#undef cbc_encrypt
#undef cbc_decrypt
#undef cfb_encrypt
#undef cfb8_encrypt

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/des.h"
#include "internal/modes.h"

namespace {

using crvn_test::bytes;

// Both libraries get the same key, IV and plaintext, and Nettle's output is the expected value.
// The fixed generator seed makes a failing trial repeatable.
TEST(DesEde3VsNettle, EcbAndCbc)
{
    std::mt19937 rng(31);
    for (int trial = 0; trial < 40; ++trial) {
        bytes key = crvn_test::random_bytes(rng, 24);
        // Parity is set before either library receives the key, so both work from identical bytes.
        corvane::des_set_odd_parity(key.data(), key.size());
        const bytes iv = crvn_test::random_bytes(rng, 8);
        // Zero blocks needs its own case because a remainder by 0 is undefined. Otherwise split
        // stays below len: 10 blocks give len 80 and a split from 0 to 72, so the second call has
        // at least one block.
        const size_t blocks = rng() % 50, len = 8 * blocks, split = 8 * (blocks == 0 ? 0 : rng() % blocks);
        const bytes pt = crvn_test::random_bytes(rng, len);
        des3_ctx ref;
        des3_set_key(&ref, key.data());
        corvane::des_ede_key k;
        ASSERT_TRUE(corvane::des_ede_set_key(key.data(), key.size(), &k));
        bytes want(len), got(len);
        des3_encrypt(&ref, len, want.data(), pt.data());
        corvane::ecb_encrypt(pt.data(), got.data(), len, &k, corvane::des_ede_encrypt, 8);
        EXPECT_EQ(got, want);
        // CBC overwrites its IV with the last ciphertext block, so each library gets its own copy.
        // The updated civ is what links the two calls around the split.
        bytes niv = iv, civ = iv;
        nettle_cbc_encrypt(&ref, (nettle_cipher_func *)des3_encrypt, 8, niv.data(), len, want.data(),
                           pt.data());
        corvane::cbc_encrypt(pt.data(), got.data(), split, &k, civ.data(), corvane::des_ede_encrypt, 8);
        corvane::cbc_encrypt(pt.data() + split, got.data() + split, len - split, &k, civ.data(),
                             corvane::des_ede_encrypt, 8);
        EXPECT_EQ(got, want);
        // Encryption has advanced civ, so decryption must start again from the original IV. It
        // then runs in place, with input and output in the same buffer.
        civ = iv;
        corvane::cbc_decrypt(got.data(), got.data(), len, &k, civ.data(), corvane::des_ede_decrypt, 8);
        EXPECT_EQ(got, pt);
    }
}

/* The 64-bit feedback modes: full-block CFB and CFB8 split at any byte. */
TEST(DesEde3VsNettle, CfbAndCfb8)
{
    std::mt19937 rng(32);
    for (int trial = 0; trial < 30; ++trial) {
        bytes key = crvn_test::random_bytes(rng, 24);
        corvane::des_set_odd_parity(key.data(), key.size());
        const bytes iv = crvn_test::random_bytes(rng, 8);
        // The remainder is taken by len + 1 so that split can equal len, which leaves the second
        // part empty. A length of 300 or more does not occur.
        const size_t len = rng() % 300, split = len == 0 ? 0 : rng() % (len + 1);
        const bytes pt = crvn_test::random_bytes(rng, len);
        des3_ctx ref;
        des3_set_key(&ref, key.data());
        corvane::des_ede_key k;
        ASSERT_TRUE(corvane::des_ede_set_key(key.data(), key.size(), &k));
        // The two modes share the key schedules, but the buffers and IV copies are made afresh for
        // each.
        for (bool eight : {false, true}) {
            bytes want(len), got(len), niv = iv, civ = iv;
            if (eight)
                nettle_cfb8_encrypt(&ref, (nettle_cipher_func *)des3_encrypt, 8, niv.data(), len, want.data(),
                                    pt.data());
            else
                nettle_cfb_encrypt(&ref, (nettle_cipher_func *)des3_encrypt, 8, niv.data(), len, want.data(),
                                   pt.data());
            // Carries the position inside a partly used 8-byte block from one CFB call to the
            // next. After a split at 13, for example, 5 bytes of the second block are used up.
            // CFB8 consumes whole bytes per cipher step and needs no such position.
            unsigned int num = 0;
            for (auto [off, n] : {std::pair<size_t, size_t>{0, split}, {split, len - split}}) {
                if (eight)
                    corvane::cfb8_encrypt(pt.data() + off, got.data() + off, n, &k, civ.data(), true,
                                          corvane::des_ede_encrypt, 8);
                else
                    corvane::cfb_encrypt(pt.data() + off, got.data() + off, n, &k, civ.data(), &num, true,
                                         corvane::des_ede_encrypt, 8);
            }
            // The whole output is compared after both parts, so a wrong carry of IV or position
            // shows up behind the split.
            EXPECT_EQ(got, want) << (eight ? "cfb8 " : "cfb ") << len << " split " << split;
        }
    }
}

}  // namespace

#endif
