/* The BLAKE2 MACs: the keyed answers of the BLAKE2 reference for the empty
 * message under the key 00..3f (00..1f), and the parameter rules. */
#include "crypto/mac_testutil.h"
#include "internal/blake2_mac.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Checks the keyed BLAKE2b and BLAKE2s MACs against fixed answers, then walks through their limits
// and the effect of each parameter. A context goes through new, key, init, update and final, with
// cleanup last, and can be started again with init. The helper here makes the counting bytes 00,
// 01, 02 and so on that serve as keys, salts and custom strings.
bytes seq(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)i;
    return b;
}

TEST(Blake2Mac, KeyedEmptyMessage)
{
    blake2b_mac b;
    blake2b_mac_new(&b);
    bytes kb = seq(64);
    ASSERT_EQ(blake2b_mac_set_key(&b, kb.data(), kb.size()), core_status::ok);
    ASSERT_EQ(blake2b_mac_init(&b), core_status::ok);
    unsigned char out[64];
    size_t n = 0;
    // One byte too little room makes final fail without using up the state, so the next call still
    // gives the right answer.
    EXPECT_FALSE(blake2b_mac_final(&b, out, 63, &n));
    ASSERT_TRUE(blake2b_mac_final(&b, out, sizeof(out), &n));
    EXPECT_EQ(to_hex(out, n), "10ebb67700b1868efb4417987acf4690ae9d972fb7a590c2f02871799aaa4786"
                              "b5e996e8f0f4eb981fc214b005f42d2ff4233499391653df7aefcbc13fc51568");
    blake2b_mac_cleanup(&b);

    blake2s_mac s;
    blake2s_mac_new(&s);
    bytes ks = seq(32);
    ASSERT_EQ(blake2s_mac_set_key(&s, ks.data(), ks.size()), core_status::ok);
    ASSERT_EQ(blake2s_mac_init(&s), core_status::ok);
    ASSERT_TRUE(blake2s_mac_final(&s, out, 32, &n));
    EXPECT_EQ(to_hex(out, n), "48a8997da407876b3d79c0d92325ad3b89cbb754d86ab71aee047ad345fd2c49");
    blake2s_mac_cleanup(&s);
}

TEST(Blake2Mac, ParameterRulesAndTheirEffect)
{
    blake2s_mac s;
    blake2s_mac_new(&s);
    // 33 bytes, one more than the longest BLAKE2s key, so the same buffer serves both the valid
    // and the oversized lengths.
    bytes k = seq(33);
    EXPECT_EQ(blake2s_mac_init(&s), core_status::no_key_set);
    EXPECT_EQ(blake2s_mac_set_key(&s, k.data(), 0), core_status::invalid_key_length);
    EXPECT_EQ(blake2s_mac_set_key(&s, k.data(), 33), core_status::invalid_key_length);
    // Nine is one past the limit of 8 bytes that BLAKE2s has for the custom string and for the
    // salt.
    EXPECT_EQ(blake2s_mac_set_custom(&s, k.data(), 9), core_status::invalid_custom_length);
    EXPECT_EQ(blake2s_mac_set_salt(&s, k.data(), 9), core_status::invalid_salt_length);
    EXPECT_EQ(blake2s_mac_set_size(&s, 0), core_status::invalid_size);
    EXPECT_EQ(blake2s_mac_set_size(&s, 33), core_status::invalid_size);
    ASSERT_EQ(blake2s_mac_set_key(&s, k.data(), 16), core_status::ok);

    // Computes one MAC of "abc" with whatever parameters s holds at that moment.
    auto run = [&] {
        EXPECT_EQ(blake2s_mac_init(&s), core_status::ok);
        EXPECT_TRUE(blake2s_mac_update(&s, "abc", 3));
        unsigned char out[32];
        size_t n = 0;
        EXPECT_TRUE(blake2s_mac_final(&s, out, sizeof(out), &n));
        return to_hex(out, n);
    };
    std::string plain = run();
    EXPECT_EQ(run(), plain) << "init restarts with the stored key";
    // Settings pile up from here: each run keeps the earlier ones and adds one, so neighbouring
    // results differ by a single parameter.
    ASSERT_EQ(blake2s_mac_set_salt(&s, k.data(), 8), core_status::ok);
    std::string salted = run();
    ASSERT_EQ(blake2s_mac_set_custom(&s, k.data(), 3), core_status::ok);
    std::string personal = run();
    ASSERT_EQ(blake2s_mac_set_size(&s, 16), core_status::ok);
    std::string shorter = run();
    EXPECT_NE(salted, plain);
    EXPECT_NE(personal, salted);
    EXPECT_EQ(shorter.size(), 32u);
    // 16 bytes are 32 hex digits. A MAC that was merely cut short would equal the start of the
    // longer one; this must not.
    EXPECT_NE(shorter, personal.substr(0, 32)) << "the size is part of the parameter block";
    blake2s_mac_cleanup(&s);
}

}  // namespace
