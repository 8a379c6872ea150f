/* MD5-SHA1 and the SSL 3 master-secret step.  The step has no published
 * vector, so the expected value is built here from its definition,
 * H(ms || pad2 || H(messages || ms || pad1)), with the plain cores over
 * whole buffers. */
#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "internal/md5_sha1.h"

namespace {

using namespace crvn_test;

// Hashes a whole buffer with the plain core, so expected values never pass through the SSL 3 step
// under test.
bytes md5_of(const bytes &m)
{
    corvane::md5_ctx c;
    corvane::md5_init(&c);
    corvane::md5_update(&c, m.data(), m.size());
    bytes md(16);
    corvane::md5_final(&c, md.data());
    return md;
}

bytes sha1_of(const bytes &m)
{
    corvane::sha1_ctx c;
    corvane::sha1_init(&c);
    corvane::sha1_update(&c, m.data(), m.size());
    bytes md(20);
    corvane::sha1_final(&c, md.data());
    return md;
}

// Takes one braced list, which sets it apart from the two-argument cat in crvn_test.
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The inner hash puts the secret after the messages, the outer hash puts it first, and the pad
// follows the secret in both. pad_len depends on the hash: the tests pass 48 for MD5 and 40 for
// SHA-1.
bytes ssl3(bytes (*h)(const bytes &), size_t pad_len, const bytes &messages, const bytes &ms)
{
    bytes inner = h(cat({messages, ms, bytes(pad_len, 0x36)}));
    return h(cat({ms, bytes(pad_len, 0x5c), inner}));
}

const bytes kMessages = str_bytes("ClientHello...ServerHelloDone...ClientKeyExchange...CLNT");

// Bytes count up from 0xa0, so 48 of them end at 0xcf. As they all differ, a shifted or shortened
// secret changes the digest.
bytes master_secret(size_t n)
{
    bytes ms(n);
    for (size_t i = 0; i < n; i++)
        ms[i] = (unsigned char)(0xa0 + i);
    return ms;
}

TEST(Md5Sha1, IsMd5ThenSha1)
{
    /* RFC 1321 and FIPS 180 "abc" digests, concatenated. */
    const hash_core<corvane::md5_sha1_ctx> h = {
        "MD5-SHA1", corvane::md5_sha1_init, corvane::md5_sha1_update,
        [](corvane::md5_sha1_ctx *c, unsigned char *md, size_t) { corvane::md5_sha1_final(c, md); }, 36};
    expect_digest(h, str_bytes("abc"),
                  from_hex("900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d"), 0);
}

TEST(Ssl3MasterSecret, Md5Sha1)
{
    corvane::md5_sha1_ctx c;
    corvane::md5_sha1_init(&c);
    corvane::md5_sha1_update(&c, kMessages.data(), kMessages.size());
    const bytes ms = master_secret(48);
    // The messages must be absorbed before this step. It leaves the context so that the ordinary
    // final call yields the outer hash.
    ASSERT_TRUE(corvane::md5_sha1_ssl3_ms(&c, ms.data(), ms.size()));
    unsigned char md[36];
    corvane::md5_sha1_final(&c, md);
    // The halves use different pad lengths, so each is built separately and then joined: 16 + 20 =
    // 36 bytes.
    bytes expected = cat({ssl3(md5_of, 48, kMessages, ms), ssl3(sha1_of, 40, kMessages, ms)});
    EXPECT_EQ(to_hex(md, 36), to_hex(expected));
}

TEST(Ssl3MasterSecret, Sha1)
{
    corvane::sha1_ctx c;
    corvane::sha1_init(&c);
    corvane::sha1_update(&c, kMessages.data(), kMessages.size());
    const bytes ms = master_secret(48);
    ASSERT_TRUE(corvane::sha1_ssl3_ms(&c, ms.data(), ms.size()));
    unsigned char md[20];
    corvane::sha1_final(&c, md);
    EXPECT_EQ(to_hex(md, 20), to_hex(ssl3(sha1_of, 40, kMessages, ms)));
}

/* Only a 48-byte secret is accepted; a rejected one leaves the running
 * hash exactly as it was. */
TEST(Ssl3MasterSecret, WrongLengthFailsAndChangesNothing)
{
    // One byte more than the accepted length, so the n = 49 case still points at 49 real bytes.
    const bytes ms = master_secret(49);
    corvane::md5_sha1_ctx c;
    corvane::md5_sha1_init(&c);
    corvane::md5_sha1_update(&c, kMessages.data(), kMessages.size());
    const corvane::md5_sha1_ctx before = c;
    for (size_t n : {0, 1, 47, 49}) {
        EXPECT_FALSE(corvane::md5_sha1_ssl3_ms(&c, ms.data(), n)) << n;
        // This context is a member of c, so the one memcmp at the end covers both functions.
        EXPECT_FALSE(corvane::sha1_ssl3_ms(&c.sha1, ms.data(), n)) << n;
    }
    // The length is right here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(corvane::md5_sha1_ssl3_ms(&c, nullptr, 48));
    EXPECT_EQ(0, std::memcmp(&c, &before, sizeof(c)));
}

}  // namespace
