/* The numbered TLS IV controls reach the GCM implementation with the
 * lengths it expects: -1 for the fixed part and for generation both mean
 * the whole IV. */
#include <gtest/gtest.h>

#include <corvane/evp.h>
#include <corvane/evp_cipher.h>

#include "aead_evp_util.h"

namespace {

using namespace crvn_test;

TEST(AeadControls, WholeIvFixedAndGenerated)
{
    cipher_ptr gcm = fetch("AES-128-GCM");
    ASSERT_TRUE(gcm);
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    const bytes key(16, 0x42);
    ASSERT_TRUE(EVP_CipherInit_ex(ctx.get(), gcm.get(), nullptr, key.data(), nullptr, 1));
    bytes iv = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xfe};
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IV_FIXED, -1, iv.data()), 1);

    bytes first(12), second(12);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_IV_GEN, -1, first.data()), 1);
    EXPECT_EQ(first, iv);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_IV_GEN, -1, second.data()), 1);
    iv[11] = 0xff;
    EXPECT_EQ(second, iv) << "the counter in the last 8 bytes moves on by one";

    /* An explicit length returns that many trailing bytes. */
    bytes tail(8);
    ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_IV_GEN, 8, tail.data()), 1);
    EXPECT_EQ(tail, bytes({4, 5, 6, 7, 8, 9, 11, 0x00}));
}

}  // namespace
