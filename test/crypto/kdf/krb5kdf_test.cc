/* Kerberos: RFC 3961's n-fold and triple-DES derivations, RFC 3962's AES
 * string-to-key (PBKDF2-HMAC-SHA1 then DK with "kerberos"). */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Checks the Kerberos derivation from its smallest part upwards: the n-fold alone, then key
// derivation with triple DES, then the AES string-to-key, which feeds PBKDF2 output into krb5kdf.
// In RFC 3961 the derivation starts from the n-folded constant, so a failure in this first test
// can explain failures in the next two. The last test covers the length rules for key, constant
// and output. All values are in the tests themselves, so no vector files are needed.
TEST(Krb5kdf, Rfc3961NFold)
{
    struct {
        // The size of the output, not of the input, and a multiple of 8: 168 gives 21 bytes.
        // Folding "kerberos", which is 8 bytes long, to 64 bits returns it unchanged.
        size_t bits;
        const char *in, *out;
    } cases[] = {
        {64, "012345", "be072631276b1955"},
        {56, "password", "78a07b6caf85fa"},
        {64, "Rough Consensus, and Running Code", "bb6ed30870b7f0e0"},
        {168, "password", "59429585e66c284b061919421d2cd1ba90a53a4477"},
        {192, "MASSACHVSETTS INSTITVTE OF TECHNOLOGY", "db3b0d8f0b061e603282b308a50841229ad798fab9540c1b"},
        {168, "Q", "518a54a215a8452a518a54a215a8452a518a54a215"},
        {168, "ba", "fb25d531ae8974499f52fd92ea9857c4ba24cf297e"},
        {64, "kerberos", "6b65726265726f73"},
        {128, "kerberos", "6b65726265726f737b9b5b2b93132b93"},
        {168, "kerberos", "8372c236344e5f1550cd0747e15d62ca7a5a3bcea4"},
        {256, "kerberos", "6b65726265726f737b9b5b2b93132b935c9bdcdad95c9899c4cae4dee6d6cae4"},
    };
    for (const auto &c : cases) {
        bytes in = str_bytes(c.in), out(c.bits / 8);
        ASSERT_TRUE(krb5_nfold(in.data(), in.size(), out.data(), out.size()));
        EXPECT_EQ(to_hex(out), c.out) << c.bits << "-fold " << c.in;
    }
}

TEST(Krb5kdf, Rfc3961TripleDesDerivations)
{
    struct {
        // The usage constant is 5 bytes, shorter than the 8-byte DES block, so it has to be folded
        // up to a block before it is encrypted.
        const char *key, *usage, *dk;
    } cases[] = {
        {"dce06b1f64c857a11c3db57c51899b2cc1791008ce973b92", "0000000155",
         "925179d04591a79b5d3192c4a7e9c289b049c71f6ee604cd"},
        {"5e13d31c70ef765746578531cb51c15bf11ca82c97cee9f2", "00000001aa",
         "9e58e5a146d9942a101c469845d67a20e3c4259ed913f207"},
        {"98e6fd8a04a4b6859b75a176540b9752bad3ecd610a252bc", "0000000155",
         "13fef80d763e94ec6d13fd2ca1d085070249dad39808eabf"},
    };
    for (const auto &c : cases) {
        // A triple-DES key takes 24 bytes: 168 derived bits are spread over three 8-byte keys,
        // whose remaining bits are parity.
        bytes key = from_hex(c.key), usage = from_hex(c.usage), out(24);
        ASSERT_EQ(krb5kdf(block_core_des_ede3(), key.data(), key.size(), usage.data(), usage.size(), out.data(),
                          out.size()),
                  core_status::ok);
        EXPECT_EQ(to_hex(out), c.dk) << c.key;
    }
}

TEST(Krb5kdf, Rfc3962AesStringToKey)
{
    struct {
        uint64_t iter;
        const block_core *(*cipher)();
        const char *key;
    } cases[] = {
        {1, block_core_aes128, "42263c6e89f4fc28b8df68ee09799f15"},
        {1, block_core_aes256, "fe697b52bc0d3ce14432ba036a92e65bbb52280990a2fa27883998d72af30161"},
        {2, block_core_aes128, "c651bf29e2300ac27fa469d693bdda13"},
        {1200, block_core_aes128, "4c01cd46d632d01e6dbe230a01ed642a"},
    };
    const bytes pass = str_bytes("password"), salt = str_bytes("ATHENA.MIT.EDUraeburn"),
                kerberos = str_bytes("kerberos");
    for (const auto &c : cases) {
        const block_core *bc = c.cipher();
        // Both keys have the cipher's key length. For AES-256 that is 32 bytes, so PBKDF2 with
        // SHA-1 needs two blocks, 20 + 12, and the derivation needs two 16-byte cipher blocks.
        bytes tkey(bc->key_len), key(bc->key_len);
        // The lower-bound checks are off, because iteration counts of 1 and 2 would not pass them.
        ASSERT_EQ(pbkdf2(hash_core_sha1(), pass.data(), pass.size(), salt.data(), salt.size(), c.iter, false,
                         tkey.data(), tkey.size()),
                  core_status::ok);
        // The PBKDF2 result is only an intermediate key. The 8-byte constant is folded to the
        // 16-byte AES block, the 128-bit "kerberos" case in the n-fold table.
        ASSERT_EQ(krb5kdf(bc, tkey.data(), tkey.size(), kerberos.data(), kerberos.size(), key.data(), key.size()),
                  core_status::ok);
        EXPECT_EQ(to_hex(key), c.key) << c.iter;
    }
}

TEST(Krb5kdf, Rules)
{
    // The output buffer holds 32 bytes so that the oversized request below still describes real
    // memory, and the constant is one byte longer than an AES block.
    bytes key(16, 1), out(32), constant(17, 2);
    const block_core *aes = block_core_aes128();
    EXPECT_EQ(krb5kdf(aes, key.data(), 15, constant.data(), 5, out.data(), 16), core_status::invalid_key_length);
    // The output must be exactly one key long: 32 bytes are refused for AES-128, not filled with
    // further derived data.
    EXPECT_EQ(krb5kdf(aes, key.data(), 16, constant.data(), 5, out.data(), 32), core_status::wrong_output_buffer_size);
    EXPECT_EQ(krb5kdf(aes, key.data(), 16, constant.data(), 17, out.data(), 16), core_status::invalid_constant_length);
    // The same constant cut to 16 bytes is accepted, so the limit is the cipher's block size,
    // inclusive.
    EXPECT_EQ(krb5kdf(aes, key.data(), 16, constant.data(), 16, out.data(), 16), core_status::ok);
}

}  // namespace
