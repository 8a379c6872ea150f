/* Cleanup cannot be undone, so it is tested in a process of its own. */
#include <cstring>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"

namespace {

int atexit_calls = 0;
void on_cleanup() { atexit_calls++; }

TEST(Cleanup, InitFailsAfterwardsWithInitFail)
{
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
    ASSERT_EQ(CORVANE_atexit(on_cleanup), 1);
    ASSERT_EQ(CORVANE_atexit(on_cleanup), 1);
    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    ASSERT_NE(ctx, nullptr);
    CRVN_LIB_CTX_free(ctx);

    CORVANE_cleanup();
    EXPECT_EQ(atexit_calls, 2);
    CORVANE_cleanup(); /* a second cleanup does nothing */
    EXPECT_EQ(atexit_calls, 2);

    EXPECT_EQ(CORVANE_init_crypto(0, nullptr), 0);
    unsigned long e = ERR_get_error();
    EXPECT_EQ(e, 0x078C0105ul);
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    EXPECT_STREQ(buf, "error:078C0105:common libcrvcore routines::init fail");

    /* The base-only request fails silently. */
    EXPECT_EQ(CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr), 0);
    EXPECT_EQ(ERR_peek_error(), 0ul);
    EXPECT_EQ(CRVN_LIB_CTX_new(), nullptr);
    ERR_clear_error();
}

}  // namespace
