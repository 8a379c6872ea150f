/*
 * Setting an HMAC key when the secure copy cannot be allocated: the call
 * fails with the error raised, and the previous key and state stay in use.
 * The allocator is replaced first, so this runs in a process of its own.
 */
#include <cstdlib>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "crypto/mac_testutil.h"

using namespace corvane;
using namespace crvn_test;

namespace {

bool g_fail = false;

void *t_malloc(size_t n, const char *, int) { return g_fail ? nullptr : std::malloc(n); }
void *t_realloc(void *p, size_t n, const char *, int) { return g_fail ? nullptr : std::realloc(p, n); }
void t_free(void *p, const char *, int) { std::free(p); }

TEST(HmacAllocFailure, KeyCopyFailureKeepsThePreviousKey)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(t_malloc, t_realloc, t_free), 1);
    hmac_mac m, d;
    hmac_mac_new(&m);
    hmac_mac_set_digest(&m, hash_core_sha256());
    const bytes key = str_bytes("Jefe"), other = str_bytes("other key"), msg = str_bytes("what do ya want for nothing?");
    ASSERT_TRUE(hmac_mac_set_key(&m, key.data(), key.size()));
    drain_errors();

    g_fail = true;
    EXPECT_FALSE(hmac_mac_set_key(&m, other.data(), other.size()));
    EXPECT_FALSE(drain_errors().empty());
    EXPECT_FALSE(hmac_mac_dup(&d, &m));
    EXPECT_FALSE(drain_errors().empty());
    g_fail = false;

    ASSERT_TRUE(hmac_mac_init(&m));
    ASSERT_TRUE(hmac_mac_update(&m, msg.data(), msg.size()));
    unsigned char out[32];
    size_t n = 0;
    ASSERT_TRUE(hmac_mac_final(&m, out, &n, sizeof(out)));
    EXPECT_EQ(to_hex(out, n), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    hmac_mac_free(&m);
    hmac_mac_free(&d);
}

}  // namespace
