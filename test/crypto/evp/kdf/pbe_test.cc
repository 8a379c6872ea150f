/* PKCS5_PBKDF2_HMAC and EVP_PBE_scrypt: the older entry points over the
 * provided KDFs, their argument conventions and scrypt's memory rules. */
#include <cstring>
#include <string>

#include <corvane/bio.h>
#include <corvane/trace.h>

#include "kdf_testutil.h"

using namespace crvn_test;

namespace {

// Calls the older one-shot functions directly with raw pointers and lengths, and checks both the
// derived bytes and the return value, 1 for success and 0 for refusal. The PBKDF2 tests cover
// known answers, small inputs, null arguments and trace output, the scrypt tests a known answer,
// the memory limit and parameter ranges. The error queue is shared by these calls, so tests that
// read or provoke errors drain it around them.
TEST(Pkcs5Pbkdf2, Rfc6070AndRfc7914)
{
    unsigned char out[64];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1("password", 8, (const unsigned char *)"salt", 4, 4096, 20, out), 1);
    EXPECT_EQ(to_hex(out, 20), "4b007901b765489abead49d926f721d065a429c1");
    EVP_MD *sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    // A length of -1 stands for a terminated string, so the six characters of the password must be
    // counted by the callee to reach the RFC 7914 answer.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC("passwd", -1, (const unsigned char *)"salt", 4, 1, sha256, 64, out), 1);
    EXPECT_EQ(to_hex(out, 64), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EVP_MD_free(sha256);
}

/* No lower bounds: one iteration, a 1-byte key, a short salt. */
TEST(Pkcs5Pbkdf2, ChecksAreOff)
{
    unsigned char one = 0, ref[20];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1("password", 8, (const unsigned char *)"salt", 4, 1, 1, &one), 1);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1("password", 8, (const unsigned char *)"salt", 4, 1, 20, ref), 1);
    // PBKDF2 output is cut from the front of its blocks, so a 1-byte key equals the first byte of
    // the 20-byte one, here 0x0c.
    EXPECT_EQ(one, ref[0]);
    EXPECT_EQ(to_hex(ref, 20), "0c60c80f961f0e71f3a9b524af6012062fe037a6");
}

TEST(Pkcs5Pbkdf2, NullPasswordAndSaltAreEmpty)
{
    unsigned char a[16], b[16];
    // The length 5 has to be ignored for a null password, as reading five bytes from it would be
    // invalid.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1(nullptr, 5, nullptr, 0, 2, sizeof(a), a), 1);
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1("", 0, (const unsigned char *)"", 0, 2, sizeof(b), b), 1);
    EXPECT_EQ(to_hex(a, 16), to_hex(b, 16));
    drain_errors();
    // A null salt counts as empty only with length 0; with length 4 the call is refused. An
    // iteration count of 0 and a null digest are refused as well.
    EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1("pw", 2, nullptr, 4, 2, sizeof(a), a), 0);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1("pw", 2, (const unsigned char *)"salt", 4, 0, sizeof(a), a), 0);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC("pw", 2, (const unsigned char *)"salt", 4, 2, nullptr, sizeof(a), a), 0);
    drain_errors();
}

TEST(Pkcs5Pbkdf2, TracesSaltAndCountButNoSecrets)
{
    BIO *b = BIO_new(BIO_s_mem());
    ASSERT_NE(b, nullptr);
    // When the channel is refused, the BIO is still this test's to free before it skips.
    if (!CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_PKCS5V2, b)) {
        BIO_free(b);
        GTEST_SKIP() << "tracing is not built in";
    }
    unsigned char out[20];
    ASSERT_EQ(PKCS5_PBKDF2_HMAC_SHA1("hunter2", 7, (const unsigned char *)"salt", 4, 3, sizeof(out), out), 1);
    char *p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    // The text is copied because p points into the BIO's own buffer, which is not to be used once
    // the channel is detached below.
    std::string text(p, n > 0 ? (size_t)n : 0);
    EXPECT_NE(text.find("Salt:73616c74"), std::string::npos) << text;
    EXPECT_NE(text.find("Iteration count 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find(to_hex(out, 20)), std::string::npos);
    // Detaching keeps later PBKDF2 calls from writing to this trace channel.
    EXPECT_TRUE(CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_PKCS5V2, nullptr));
}

const char *kPleaseLetMeIn =
    "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887";

/* RFC 7914 case 3 needs 16 MiB, within the 32 MiB that maxmem 0 allows. */
TEST(PbeScrypt, Rfc7914WithTheDefaultLimit)
{
    unsigned char out[64];
    ASSERT_EQ(EVP_PBE_scrypt("pleaseletmein", 13, (const unsigned char *)"SodiumChloride", 14, 16384, 8, 1, 0, out,
                             sizeof(out)),
              1);
    EXPECT_EQ(to_hex(out, 64), kPleaseLetMeIn);
}

TEST(PbeScrypt, MemoryLimit)
{
    unsigned char out[16];
    drain_errors();
    /* 32 MiB for V alone, so above the default limit... */
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, (const unsigned char *)"s", 1, 32768, 8, 1, 0, out, sizeof(out)), 0);
    EXPECT_LAST_ERROR(ERR_LIB_EVP, EVP_R_MEMORY_LIMIT_EXCEEDED);
    /* ...and within a limit just large enough. */
    uint64_t need = 128ull * 8 * 32768 + 128ull * 8 + 256ull * 8;
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, (const unsigned char *)"s", 1, 32768, 8, 1, need - 1, out, sizeof(out)), 0);
    EXPECT_LAST_ERROR(ERR_LIB_EVP, EVP_R_MEMORY_LIMIT_EXCEEDED);
    // The accepting side uses a smaller case to stay cheap. Its limit is exact too: 131072 + 128 +
    // 256 = 131456 bytes.
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, (const unsigned char *)"s", 1, 1024, 1, 1, 128ull * 1024 + 128 + 256, out,
                             sizeof(out)),
              1);
}

TEST(PbeScrypt, ParameterRules)
{
    unsigned char out[16], ref[16];
    drain_errors();
    // 2^32 is the smallest value that does not fit in 32 bits, and cutting it to that width would
    // leave 0. It is tried for p here and for r next.
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, nullptr, 0, 16, 1, 0x100000000ull, 0, out, sizeof(out)), 0);
    EXPECT_LAST_ERROR(ERR_LIB_EVP, EVP_R_PARAMETER_TOO_LARGE);
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, nullptr, 0, 16, 0x100000000ull, 1, 0, out, sizeof(out)), 0);
    EXPECT_LAST_ERROR(ERR_LIB_EVP, EVP_R_PARAMETER_TOO_LARGE);
    // N must be a power of two, so 15 fails although 16 is accepted below.
    EXPECT_EQ(EVP_PBE_scrypt("p", 1, nullptr, 0, 15, 1, 1, 0, out, sizeof(out)), 0);
    drain_errors();
    /* NULL password and salt are empty. */
    ASSERT_EQ(EVP_PBE_scrypt(nullptr, 0, nullptr, 0, 16, 1, 1, 0, out, sizeof(out)), 1);
    ASSERT_EQ(EVP_PBE_scrypt("", 0, (const unsigned char *)"", 0, 16, 1, 1, 0, ref, sizeof(ref)), 1);
    EXPECT_EQ(to_hex(out, 16), to_hex(ref, 16));
    EXPECT_EQ(to_hex(ref, 16), "77d6576238657b203b19ca42c18a0497");
}

}  // namespace
