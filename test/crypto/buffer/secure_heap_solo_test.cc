/* A secure buffer lives in the secure heap once there is one; that heap is
 * process-wide, so this runs in a process of its own. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/buffer.h>
#include <corvane/crypto.h>

namespace {

TEST(BufMemSecure, DataStaysInTheSecureHeapAcrossGrowth)
{
    ASSERT_EQ(CRYPTO_secure_malloc_init(1 << 16, 16), 1);
    const size_t used_before = CRYPTO_secure_used();

    BUF_MEM *b = BUF_MEM_new_ex(BUF_MEM_FLAG_SECURE);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CRYPTO_secure_allocated(b), 0); /* the record itself is ordinary */
    ASSERT_EQ(BUF_MEM_grow(b, 10), 10u);
    EXPECT_EQ(CRYPTO_secure_allocated(b->data), 1);
    std::memcpy(b->data, "0123456789", 10);
    for (size_t n : {100u, 1000u}) {
        ASSERT_EQ(BUF_MEM_grow_clean(b, n), n);
        EXPECT_EQ(CRYPTO_secure_allocated(b->data), 1) << n;
        EXPECT_EQ(std::string(b->data, 10), "0123456789");
    }
    BUF_MEM_free(b);
    EXPECT_EQ(CRYPTO_secure_used(), used_before);

    BUF_MEM *plain = BUF_MEM_new();
    ASSERT_EQ(BUF_MEM_grow(plain, 10), 10u);
    EXPECT_EQ(CRYPTO_secure_allocated(plain->data), 0);
    BUF_MEM_free(plain);
    EXPECT_EQ(CRYPTO_secure_malloc_done(), 1);
}

}  // namespace
