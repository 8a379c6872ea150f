/* Camellia against Nettle over random keys and lengths, ECB and CBC. */
#ifdef CRVN_TEST_HAVE_REFERENCE

#include <nettle/camellia.h>
#include <nettle/cbc.h>
/* Nettle names its functions through macros that would rename ours. */
#undef cbc_encrypt
#undef cbc_decrypt

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/camellia.h"
#include "internal/modes.h"

namespace {

using crvn_test::bytes;

// Runs the same random input through this library and Nettle and expects equal bytes, first in
// ECB, then in CBC encryption, then in CBC decryption back to the plaintext. The trials cycle
// through 16, 24 and 32 byte keys, and one generator with a fixed seed feeds them, so a failure
// repeats. Each step leaves its output in got, and the decryption step reads the ciphertext from
// there, so the order matters.
TEST(CamelliaVsNettle, EcbAndCbc)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 45; ++trial) {
        const size_t klen = 16 + 8 * (trial % 3);
        const bytes key = crvn_test::random_bytes(rng, klen), iv = crvn_test::random_bytes(rng, 16);
        // Both modes take whole blocks here, so the length is a multiple of 16 from 0 to 624,
        // empty input included.
        const size_t len = 16 * (rng() % 40);
        const bytes pt = crvn_test::random_bytes(rng, len);
        corvane::camellia_key ck;
        ASSERT_TRUE(corvane::camellia_set_key(key.data(), int(klen * 8), &ck));
        camellia128_ctx e128, d128;
        camellia256_ctx e256, d256;
        const void *ne, *nd;
        nettle_cipher_func *crypt;
        if (klen == 16) {
            camellia128_set_encrypt_key(&e128, key.data());
            camellia128_set_decrypt_key(&d128, key.data());
            ne = &e128, nd = &d128, crypt = (nettle_cipher_func *)camellia128_crypt;
        } else {
            // Nettle keeps 192-bit and 256-bit schedules in one context type, so both sizes share
            // e256, d256 and the crypt function.
            if (klen == 24) {
                camellia192_set_encrypt_key(&e256, key.data());
                camellia192_set_decrypt_key(&d256, key.data());
            } else {
                camellia256_set_encrypt_key(&e256, key.data());
                camellia256_set_decrypt_key(&d256, key.data());
            }
            ne = &e256, nd = &d256, crypt = (nettle_cipher_func *)camellia256_crypt;
        }
        bytes want(len), got(len);
        crypt(ne, len, want.data(), pt.data());
        corvane::ecb_encrypt(pt.data(), got.data(), len, &ck, corvane::camellia_encrypt, 16);
        EXPECT_EQ(got, want) << klen;
        // Nettle's CBC calls overwrite the IV they are given, so each side works on its own copy.
        bytes niv = iv, civ = iv;
        nettle_cbc_encrypt(ne, crypt, 16, niv.data(), len, want.data(), pt.data());
        corvane::cbc_encrypt(pt.data(), got.data(), len, &ck, civ.data(), corvane::camellia_encrypt, 16);
        EXPECT_EQ(got, want) << klen;
        niv = iv;
        civ = iv;
        // Nettle has to read got first, because the next call decrypts it in place.
        nettle_cbc_decrypt(nd, crypt, 16, niv.data(), len, want.data(), got.data());
        corvane::cbc_decrypt(got.data(), got.data(), len, &ck, civ.data(), corvane::camellia_decrypt, 16);
        EXPECT_EQ(got, want) << klen;
        EXPECT_EQ(got, pt);
    }
}

}  // namespace

#endif
