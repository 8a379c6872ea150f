/* ARIA: RFC 5794 appendix A and the Wycheproof CBC file. */
#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/aria.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

TEST(Aria, Rfc5794)
{
    const bytes pt = from_hex("00112233445566778899aabbccddeeff");
    // Keys of 32, 48 and 64 hex digits, for 128, 192 and 256 bits; one plaintext serves all three.
    const struct {
        const char *key, *ct;
    } cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "d718fbd6ab644c739da95f3be6451778"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "26449c1805dbe7aa25a468ce263a9e79"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "f92bd7c79fb72e2f2b8f80c1972d24fc"},
    };
    for (const auto &c : cases) {
        const bytes k = from_hex(c.key);
        corvane::aria_key ek, dk;
        // The set-up functions take the length in bits, so 16 bytes become 128. A failure ends the
        // test, as no schedule would be there to use.
        ASSERT_TRUE(corvane::aria_set_encrypt_key(k.data(), int(k.size() * 8), &ek));
        ASSERT_TRUE(corvane::aria_set_decrypt_key(k.data(), int(k.size() * 8), &dk));
        bytes out(16);
        corvane::aria_crypt(pt.data(), out.data(), &ek);
        EXPECT_EQ(to_hex(out), c.ct);
        // aria_crypt serves both directions, and the schedule alone decides which. This call
        // decrypts in place and must give back pt.
        corvane::aria_crypt(out.data(), out.data(), &dk);
        EXPECT_EQ(out, pt);
    }
}

TEST(Aria, RejectsBadKeyLengths)
{
    // Just 32 bytes stand behind k, so 512 bits must be refused before the key is read.
    const unsigned char k[32] = {0};
    corvane::aria_key ak;
    for (int bits : {0, 64, 127, 160, 255, 512}) {
        EXPECT_FALSE(corvane::aria_set_encrypt_key(k, bits, &ak)) << bits;
        EXPECT_FALSE(corvane::aria_set_decrypt_key(k, bits, &ak)) << bits;
    }
}

TEST(Aria, WycheproofCbc)
{
    CRVN_REQUIRE_VECTORS();
    corvane::aria_key ek, dk;
    // The lambda refills ek and dk for a key, and the runner reaches the same two objects through
    // the pointers passed beside it. Both must therefore outlive this call.
    crvn_test::run_wycheproof_cbc("aria_cbc_pkcs5_test.json",
                                  {[&](const bytes &k) {
                                       int bits = int(k.size() * 8);
                                       return corvane::aria_set_encrypt_key(k.data(), bits, &ek) &&
                                              corvane::aria_set_decrypt_key(k.data(), bits, &dk);
                                   },
                                   &ek, &dk, corvane::aria_crypt, corvane::aria_crypt},
                                  70);
}

}  // namespace
