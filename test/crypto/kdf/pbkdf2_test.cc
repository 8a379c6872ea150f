/* PBKDF2: RFC 6070 (HMAC-SHA1), RFC 7914 and Wycheproof (HMAC-SHA256), the
 * RFC 3962 string-to-key values, and the lower-bound checks. */
#include <cstring>

#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Derives keys with PBKDF2 and compares them with published values or with a composition from
// plain HMAC. Most tests go through this helper, which records a status other than the expected
// one as a failure but still returns the buffer, so a comparison by the caller goes ahead. The
// lower-bound checks are off by default because many vectors use short salts and few iterations.
// The limits test passes the status it expects and ignores the returned bytes.
bytes derive(const hash_core *md, const bytes &pass, const bytes &salt, uint64_t iter, size_t len,
             core_status want = core_status::ok, bool checks = false)
{
    bytes out(len);
    EXPECT_EQ(pbkdf2(md, pass.data(), pass.size(), salt.data(), salt.size(), iter, checks, out.data(), out.size()),
              want);
    return out;
}

// Tests declared on this class with TEST_P run once for each parameter it is instantiated with;
// the plain TEST cases run once.
class Pbkdf2Paths : public both_paths {};
CRVN_BOTH_PATHS(Pbkdf2Paths);

TEST_P(Pbkdf2Paths, Rfc6070)
{
    struct {
        // std::string keeps a zero byte inside the text when given a length: without the 9,
        // "pass\0word" would end after "pass".
        std::string pass, salt;
        uint64_t iter;
        size_t len;
        const char *dk;
    } cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(to_hex(derive(hash_core_sha1(), str_bytes(c.pass), str_bytes(c.salt), c.iter, c.len)), c.dk)
            << c.pass << " " << c.iter;
}

/* RFC 6070's 2^24-iteration case takes seconds; the sanitizer build skips it. */
TEST(Pbkdf2, Rfc6070SixteenMillionIterations)
{
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    GTEST_SKIP() << "too slow for this build";
#else
    EXPECT_EQ(to_hex(derive(hash_core_sha1(), str_bytes("password"), str_bytes("salt"), 16777216, 20)),
              "eefe3d61cd4da4e4e9945b3d6ba2158c2634e984");
#endif
}

TEST_P(Pbkdf2Paths, WycheproofSha256)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path("pbkdf2_hmacsha256_test.json"));
    size_t n = for_each_wycheproof(doc, [&](const json &, const json &t) {
        // The expected status is left at ok, so a vector that pbkdf2 refuses counts as a failure.
        bytes dk = derive(hash_core_sha256(), from_hex(t["password"].str), from_hex(t["salt"].str),
                          (uint64_t)t["iterationCount"].num, (size_t)t["dkLen"].as_int());
        EXPECT_EQ(to_hex(dk), t["dk"].str) << "tcId " << t["tcId"].as_int();
    });
    EXPECT_GE(n, 60u);
}

/* The same derivation through the generic HMAC loop (SHA3 has no block
 * function) and the block loop must agree with HMAC composed by hand. */
TEST(Pbkdf2, EveryDigestMatchesHmacComposition)
{
    for (const hash_core *md : {hash_core_md5(), hash_core_sha1(), hash_core_sha224(), hash_core_sha384(),
                                hash_core_sha512(), hash_core_sha512_224(), hash_core_sm3(), hash_core_sha3_256(),
                                hash_core_md5_sha1(), hash_core_blake2s256()}) {
        const bytes pass = str_bytes("pass"), salt = str_bytes("NaCl");
        // Five bytes past one digest force a second block and a cut within it: 25 bytes for SHA-1.
        const size_t len = md->md_size + 5;
        bytes want;
        for (uint32_t i = 1; want.size() < len; i++) {
            // The first HMAC covers the salt and the block number, most significant byte first.
            // Filling only the last byte is enough, as two blocks suffice here. t starts as a copy
            // of u and collects the XOR of all rounds.
            bytes u = hmac_bytes(md, pass, cat(salt, bytes{0, 0, 0, (unsigned char)i})), t = u;
            // Two more rounds after the first make three, which must match the count of 3 passed
            // to derive below.
            for (int j = 1; j < 3; j++) {
                u = hmac_bytes(md, pass, u);
                for (size_t k = 0; k < t.size(); k++)
                    t[k] ^= u[k];
            }
            want = cat(want, t);
        }
        want.resize(len);
        EXPECT_EQ(to_hex(derive(md, pass, salt, 3, len)), to_hex(want)) << md->name;
    }
}

TEST(Pbkdf2, LowerBoundChecks)
{
    const hash_core *md = hash_core_sha1();
    const bytes pass = str_bytes("p"), salt4 = str_bytes("salt"), salt16(16, 's');
    derive(md, pass, salt4, 1, 1);
    // A count of 0 is refused even with the lower-bound checks off.
    derive(md, pass, salt4, 0, 20, core_status::invalid_iteration_count);
    // The count of 1 is too low as well, so the expected status also fixes the order: the salt is
    // judged before the iterations.
    derive(md, pass, salt4, 1, 20, core_status::invalid_salt_length, true);
    derive(md, pass, salt16, 999, 20, core_status::invalid_iteration_count, true);
    // With the checks on, 14 bytes (112 bits) is the shortest key allowed, so 13 fails and 14
    // passes with the same salt and count.
    derive(md, pass, salt16, 1000, 13, core_status::invalid_key_len, true);
    derive(md, pass, salt16, 1000, 14, core_status::ok, true);
    bytes out(1);
    // Called directly because derive cannot pass a null password with a nonzero length, which is
    // refused even with the checks off.
    EXPECT_EQ(pbkdf2(md, nullptr, 3, salt4.data(), salt4.size(), 1, false, out.data(), 1),
              core_status::invalid_argument);
}

}  // namespace
