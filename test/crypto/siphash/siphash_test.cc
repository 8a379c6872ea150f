/* SipHash-2-4: the paper's example, the reference outputs for the empty
 * message, Wycheproof, and the size and restart rules. */
#include <cstring>

#include "crypto/mac_testutil.h"
#include "internal/siphash.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Runs SipHash through one helper that sets the size, keys the context, feeds the message in two
// parts and returns the tag, then compares tags with known values. The last test drives the
// context by hand to check refused calls and restarting. The size is chosen before init, and a
// finished context needs a restart before it takes input again.
bytes seq(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)i;
    return b;
}

// split must not exceed msg.size(), or the second length wraps around. EXPECT is used because the
// ASSERT macros cannot return from a function with a result.
bytes sip(size_t size, const bytes &key, const bytes &msg, size_t split = 0)
{
    siphash_ctx c{};
    EXPECT_TRUE(siphash_set_hash_size(&c, size));
    EXPECT_TRUE(siphash_init(&c, key.data()));
    EXPECT_TRUE(siphash_update(&c, msg.data(), split));
    EXPECT_TRUE(siphash_update(&c, msg.data() + split, msg.size() - split));
    bytes out(size);
    size_t n = 0;
    EXPECT_TRUE(siphash_final(&c, out.data(), out.size(), &n));
    EXPECT_EQ(n, size);
    siphash_cleanup(&c);
    return out;
}

TEST(SipHash, ReferenceValues)
{
    // Tags are little-endian bytes, so the paper's number reads backwards in hex, starting with
    // e5. The splits cover a first part shorter than, equal to and longer than an 8-byte word.
    const bytes key = seq(16);
    /* The paper's appendix: the 15-byte message 00..0e gives 0xa129ca6149be45e5. */
    for (size_t split = 0; split <= 15; split++)
        EXPECT_EQ(to_hex(sip(8, key, seq(15), split)), "e545be4961ca29a1");
    EXPECT_EQ(to_hex(sip(8, key, {})), "310e0edd47db6f72");
    // The 16-byte tag does not begin with the 8-byte one.
    EXPECT_EQ(to_hex(sip(16, key, {})), "a3817f04ba25a8e66df67214c7550293");
}

TEST(SipHash, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path("siphash_2_4_test.json"));
    size_t n = for_each_wycheproof(doc, [&](const json &g, const json &t) {
        bytes out = sip((size_t)g["tagSize"].as_int() / 8, from_hex(t["key"].str), from_hex(t["msg"].str));
        // Checks both directions: a valid tag must match and any other must not.
        EXPECT_EQ(to_hex(out) == t["tag"].str, t["result"].str == "valid") << "tcId " << t["tcId"].as_int();
    });
    // Guards against a file that yields few or no tests.
    EXPECT_GE(n, 40u);
}

TEST(SipHash, SizeAndRestartRules)
{
    siphash_ctx c{};
    EXPECT_FALSE(siphash_set_hash_size(&c, 12));
    EXPECT_EQ(siphash_hash_size(&c), 16u);
    EXPECT_FALSE(siphash_restart(&c)) << "no key yet";
    const bytes key = seq(16), msg = seq(15);
    ASSERT_TRUE(siphash_set_hash_size(&c, 8));
    ASSERT_TRUE(siphash_init(&c, key.data()));
    ASSERT_TRUE(siphash_update(&c, msg.data(), msg.size()));
    unsigned char out[16];
    size_t n = 0;
    // Too little room must fail without using up the state, since the next call still has to give
    // the right tag.
    EXPECT_FALSE(siphash_final(&c, out, 7, &n));
    ASSERT_TRUE(siphash_final(&c, out, 8, &n));
    EXPECT_EQ(to_hex(out, n), "e545be4961ca29a1");
    EXPECT_FALSE(siphash_update(&c, msg.data(), 1));
    // Restart keeps the key and the 8-byte size, so the same message gives the same tag without
    // another init.
    ASSERT_TRUE(siphash_restart(&c));
    ASSERT_TRUE(siphash_update(&c, msg.data(), msg.size()));
    ASSERT_TRUE(siphash_final(&c, out, 8, &n));
    EXPECT_EQ(to_hex(out, n), "e545be4961ca29a1");
    siphash_cleanup(&c);
}

}  // namespace
