/* SM4: the GB/T 32907 examples and a round trip over the modes. */
#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/modes.h"
#include "internal/sm4.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Checks single-block SM4 against published results, including a long chain of encryptions, then
// checks that CBC decryption undoes CBC encryption. One sm4_set_key call prepares the schedule
// used for both directions.
TEST(Sm4, StandardExample)
{
    const bytes k = from_hex("0123456789abcdeffedcba9876543210");
    corvane::sm4_key ks;
    corvane::sm4_set_key(k.data(), &ks);
    bytes out(16);
    // In this example the key and the plaintext are the same 16 bytes.
    corvane::sm4_encrypt(k.data(), out.data(), &ks);
    EXPECT_EQ(to_hex(out), "681edf34d206965e86b3e94f536e4246");
    // Input and output are the same buffer, so decryption in place is checked too.
    corvane::sm4_decrypt(out.data(), out.data(), &ks);
    EXPECT_EQ(out, k);
}

/* The standard's second example: the same block encrypted 1,000,000 times. */
TEST(Sm4, MillionIterations)
{
    const bytes k = from_hex("0123456789abcdeffedcba9876543210");
    corvane::sm4_key ks;
    corvane::sm4_set_key(k.data(), &ks);
    bytes b = k;
    for (int i = 0; i < 1000000; ++i)
        corvane::sm4_encrypt(b.data(), b.data(), &ks);
    EXPECT_EQ(to_hex(b), "595298c7c6fd271f0402f804c33d3f66");
}

TEST(Sm4, CbcRoundTrip)
{
    std::mt19937 rng(9);
    const bytes k = crvn_test::random_bytes(rng, 16), pt = crvn_test::random_bytes(rng, 16 * 9);
    corvane::sm4_key ks;
    corvane::sm4_set_key(k.data(), &ks);
    bytes iv(16, 7), ct(pt.size()), back(pt.size());
    corvane::cbc_encrypt(pt.data(), ct.data(), pt.size(), &ks, iv.data(), corvane::sm4_encrypt, 16);
    // cbc_encrypt may change the IV buffer while chaining. Decryption must start from the original
    // sixteen 7s, or the first block would come back wrong.
    iv.assign(16, 7);
    corvane::cbc_decrypt(ct.data(), back.data(), ct.size(), &ks, iv.data(), corvane::sm4_decrypt, 16);
    EXPECT_EQ(back, pt);
    // A cipher that merely copied its input would pass the round trip.
    EXPECT_NE(ct, pt);
}

}  // namespace
