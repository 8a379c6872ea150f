/* A store that cannot be had makes iteration fail.  The allocator can be
 * replaced only before the first allocation, so this runs in a process of
 * its own. */
#include <atomic>
#include <cstdlib>

#include <gtest/gtest.h>

#include <corvane/provider.h>

#include "internal/provider.h"

namespace {

std::atomic<bool> failing{false};

void *maybe_malloc(size_t n, const char *, int) { return failing ? nullptr : std::malloc(n); }
void *maybe_realloc(void *p, size_t n, const char *, int) { return failing ? nullptr : std::realloc(p, n); }
void plain_free(void *p, const char *, int) { std::free(p); }

int count(CRVN_PROVIDER *, void *arg)
{
    ++*static_cast<int *>(arg);
    return 1;
}

TEST(ProviderStoreFailure, IterationWithoutAStoreIsAFailure)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(maybe_malloc, maybe_realloc, plain_free), 1);
    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    ASSERT_NE(ctx, nullptr);
    /* The thread's error queue exists before memory runs out. */
    ERR_raise(ERR_LIB_CRYPTO, ERR_R_INTERNAL_ERROR);
    ERR_clear_error();

    failing = true;
    int calls = 0;
    int r = crvn_provider_doall_activated(ctx, count, &calls);
    failing = false;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(calls, 0);
    unsigned long e = ERR_peek_last_error();
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_INTERNAL_ERROR);
    ERR_clear_error();

    /* Once memory is back the store is made and the fallback comes up. */
    EXPECT_EQ(CRVN_PROVIDER_do_all(ctx, count, &calls), 1);
    EXPECT_EQ(calls, 1);
    CRVN_LIB_CTX_free(ctx);
}

}  // namespace
