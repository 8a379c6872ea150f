/* The allocator may be replaced only before the first allocation, so this
 * runs in a process of its own and replaces it before anything else. */
#include <cstdlib>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"

namespace {

int mallocs = 0, frees = 0;
const char *last_file = nullptr;

void *hook_malloc(size_t n, const char *file, int line)
{
    mallocs++;
    last_file = file;
    return std::malloc(n);
}
void *hook_realloc(void *p, size_t n, const char *, int) { return std::realloc(p, n); }
void hook_free(void *p, const char *, int)
{
    if (p != nullptr)
        frees++;
    std::free(p);
}

TEST(MemHooks, ReplacedHooksSeeFileAndLine)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(hook_malloc, hook_realloc, hook_free), 1);
    void *p = CRYPTO_zalloc(32, "here.cc", 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(p)[31], 0);
    EXPECT_STREQ(last_file, "here.cc");
    CRYPTO_free(p, "here.cc", 8);
    EXPECT_EQ(mallocs, 1);
    EXPECT_EQ(frees, 1);

    /* Back to the library's own functions: the first real allocation closes the window. */
    ASSERT_EQ(CRYPTO_set_mem_functions(CRYPTO_malloc, CRYPTO_realloc, CRYPTO_free), 1);
    void *q = CRVN_malloc(8);
    ASSERT_NE(q, nullptr);
    CRVN_free(q);
    EXPECT_EQ(CRYPTO_set_mem_functions(hook_malloc, nullptr, nullptr), 0);
    CRYPTO_malloc_fn m;
    CRYPTO_get_mem_functions(&m, nullptr, nullptr);
    EXPECT_EQ(m, CRYPTO_malloc);
}

}  // namespace
