/* scrypt: RFC 7914's test vectors and the parameter and memory rules. */
#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// The length asked of scrypt is out.size(), so the caller picks the output size by sizing the
// buffer first. The status is returned rather than asserted, which lets the same helper serve both
// accepted and refused parameters.
core_status run(const std::string &pass, const std::string &salt, uint64_t n, uint64_t r, uint64_t p,
                uint64_t maxmem, bytes &out)
{
    return scrypt((const unsigned char *)pass.data(), pass.size(), (const unsigned char *)salt.data(), salt.size(),
                  n, r, p, maxmem, out.data(), out.size());
}

TEST(Scrypt, Rfc7914Vectors)
{
    bytes out(64);
    ASSERT_EQ(run("", "", 16, 1, 1, kScryptDefaultMaxMem, out), core_status::ok);
    EXPECT_EQ(to_hex(out), "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
                           "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
    ASSERT_EQ(run("password", "NaCl", 1024, 8, 16, kScryptDefaultMaxMem, out), core_status::ok);
    EXPECT_EQ(to_hex(out), "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
                           "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
}

TEST(Scrypt, Rfc7914SixteenMegabyteVector)
{
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    GTEST_SKIP() << "too slow for this build";
#else
    // N = 16384 at r = 8 needs a table of 16384 * 1024 bytes, the 16 MiB of the test's name.
    bytes out(64);
    ASSERT_EQ(run("pleaseletmein", "SodiumChloride", 16384, 8, 1, kScryptDefaultMaxMem, out), core_status::ok);
    EXPECT_EQ(to_hex(out), "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
                           "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887");
#endif
}

TEST(Scrypt, ParameterAndMemoryRules)
{
    // N must be a power of two above 1: 3 is not a power of two, 1 is one but too small, and 2 is
    // the smallest value accepted.
    EXPECT_FALSE(scrypt_n_valid(3));
    EXPECT_FALSE(scrypt_n_valid(1));
    EXPECT_FALSE(scrypt_n_valid(0));
    EXPECT_TRUE(scrypt_n_valid(2));
    uint64_t mem = 0;
    ASSERT_TRUE(scrypt_memory(16, 1, 1, &mem));
    // At r = 1 a block is 128 bytes, so the total is 19 blocks, or 2432 bytes.
    EXPECT_EQ(mem, 128u * (16 + 1 + 2));
    // With r = 1 the bound is 2^16, so this is the first power of two refused.
    EXPECT_FALSE(scrypt_memory(1u << 16, 1, 1, &mem)) << "N must stay below 2^(16r)";
    EXPECT_FALSE(scrypt_memory(2, 1u << 15, 1u << 15, &mem)) << "r * p below 2^30";
    // At r = 8 the 2^(16r) bound is 2^128, so that rule lets this N pass; the size, 2^62 * 1024 =
    // 2^72 bytes, is what does not fit in 64 bits.
    EXPECT_FALSE(scrypt_memory((uint64_t)1 << 62, 8, 1, &mem)) << "overflow";
    bytes out(16);
    EXPECT_EQ(run("p", "s", 2, 1, 1, kScryptDefaultMaxMem, out), core_status::ok);
    EXPECT_EQ(run("p", "s", 3, 1, 1, kScryptDefaultMaxMem, out), core_status::invalid_argument);
    // The limit is inclusive: 2431 bytes is one too few for these parameters, and 2432 is enough.
    EXPECT_EQ(run("p", "s", 16, 1, 1, 128 * 19 - 1, out), core_status::memory_limit_exceeded);
    EXPECT_EQ(run("p", "s", 16, 1, 1, 128 * 19, out), core_status::ok);
    EXPECT_EQ(run("p", "s", (uint64_t)1 << 20, 8, 1, kScryptDefaultMaxMem / 2, out),
              core_status::memory_limit_exceeded);
}

}  // namespace
