/* Camellia: RFC 3713 appendix A and the Wycheproof CBC file. */
#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/camellia.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Checks the Camellia block functions on one plaintext under a key of each size, then the key
// lengths that must be refused, then CBC over published vectors. One key object serves both
// directions, so a single camellia_set_key comes before any encryption or decryption with it.
TEST(Camellia, Rfc3713)
{
    const bytes pt = from_hex("0123456789abcdeffedcba9876543210");
    const struct {
        const char *key, *ct;
    } cases[] = {
        {"0123456789abcdeffedcba9876543210", "67673138549669730857065648eabe43"},
        {"0123456789abcdeffedcba98765432100011223344556677", "b4993401b3e996f84ee5cee7d79b09b9"},
        {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
         "9acc237dff16d76c20ef7c919e3a7509"},
    };
    for (const auto &c : cases) {
        const bytes k = from_hex(c.key);
        corvane::camellia_key ck;
        ASSERT_TRUE(corvane::camellia_set_key(k.data(), int(k.size() * 8), &ck));
        bytes out(16);
        corvane::camellia_encrypt(pt.data(), out.data(), &ck);
        EXPECT_EQ(to_hex(out), c.ct);
        // Input and output are the same buffer, so this also checks that a block can be decrypted
        // in place.
        corvane::camellia_decrypt(out.data(), out.data(), &ck);
        EXPECT_EQ(out, pt);
    }
}

TEST(Camellia, RejectsBadKeyLengths)
{
    // The buffer holds 256 bits, so 512 must be refused before any key byte past its end is read.
    const unsigned char k[32] = {0};
    corvane::camellia_key ck;
    for (int bits : {0, 64, 127, 160, 255, 512})
        EXPECT_FALSE(corvane::camellia_set_key(k, bits, &ck)) << bits;
}

TEST(Camellia, WycheproofCbc)
{
    CRVN_REQUIRE_VECTORS();
    corvane::camellia_key ck;
    // The lambda refills ck for each test and the runner then reads it through both key pointers,
    // so ck must outlive this call.
    crvn_test::run_wycheproof_cbc(
        "camellia_cbc_pkcs5_test.json",
        {[&](const bytes &k) { return corvane::camellia_set_key(k.data(), int(k.size() * 8), &ck); }, &ck,
         &ck, corvane::camellia_encrypt, corvane::camellia_decrypt},
        70);
}

}  // namespace
