/*
 * The writer when a level record cannot be allocated: the error names the
 * routine under "SSL routines", and the writer stays as it was.  Runs in
 * its own process, since the allocator hooks must come first.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/packet.h"

namespace {

bool fail_next = false;

void *hook_malloc(size_t n, const char *, int)
{
    if (fail_next) {
        fail_next = false;
        return nullptr;
    }
    return std::malloc(n);
}

void *hook_realloc(void *p, size_t n, const char *, int) { return std::realloc(p, n); }

void hook_free(void *p, const char *, int) { std::free(p); }

const bool hooks_installed = CRYPTO_set_mem_functions(hook_malloc, hook_realloc, hook_free) == 1;

TEST(WpacketAlloc, LevelAllocationFailure)
{
    ASSERT_TRUE(hooks_installed);
    ERR_clear_error();
    unsigned char buf[16];
    WPACKET pkt;
    fail_next = true;
    EXPECT_EQ(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0), 0);
    const char *func = nullptr;
    unsigned long e = ERR_peek_error_func(&func);
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_SSL);
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_MALLOC_FAILURE);
    EXPECT_STREQ(func, "wpacket_intern_init_len");
    ERR_clear_error();

    ASSERT_EQ(WPACKET_init_static_len(&pkt, buf, sizeof(buf), 0), 1);
    ASSERT_EQ(WPACKET_put_bytes_u8(&pkt, 0xAB), 1);
    fail_next = true;
    EXPECT_EQ(WPACKET_start_sub_packet_u16(&pkt), 0);
    e = ERR_peek_error_func(&func);
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_MALLOC_FAILURE);
    EXPECT_STREQ(func, "WPACKET_start_sub_packet_len__");
    ERR_clear_error();
    /* Nothing half-done: the writer finishes with what it had. */
    size_t n = 0;
    ASSERT_EQ(WPACKET_get_total_written(&pkt, &n), 1);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(WPACKET_finish(&pkt), 1);
    EXPECT_EQ(buf[0], 0xAB);
}

}  // namespace
