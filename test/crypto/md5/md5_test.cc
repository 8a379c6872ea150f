/* MD5 against the RFC 1321 test suite (appendix A.5). */
#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "internal/md5.h"

namespace {

using namespace crvn_test;

const hash_core<corvane::md5_ctx> kMd5 = {
    "MD5", corvane::md5_init, corvane::md5_update,
    [](corvane::md5_ctx *c, unsigned char *md, size_t) { corvane::md5_final(c, md); }, 16};

TEST(Md5, Rfc1321Suite)
{
    const struct {
        const char *msg, *md;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    unsigned seed = 0;
    for (const auto &c : cases)
        expect_digest(kMd5, str_bytes(c.msg), from_hex(c.md), seed++);
}

/* Lengths around the padding boundary: the marker and the 8-byte length
 * fit in the last block up to 55 bytes, and need another block from 56.
 * Each digest must differ from its neighbours and survive piecewise input. */
TEST(Md5, PaddingBoundary)
{
    std::string prev;
    for (size_t n = 50; n <= 130; n++) {
        bytes msg(n, (unsigned char)'x');
        bytes once = digest_once(kMd5, msg);
        auto [a, b] = digest_pieces(kMd5, msg, (unsigned)n);
        EXPECT_EQ(to_hex(a), to_hex(once)) << n;
        EXPECT_EQ(to_hex(b), to_hex(once)) << n;
        EXPECT_NE(to_hex(once), prev) << n;
        prev = to_hex(once);
    }
}

}  // namespace
