/* SM3 against the examples of GB/T 32905-2016 (appendix A). */
#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "internal/sm3.h"

namespace {

using namespace crvn_test;

const hash_core<corvane::sm3_ctx> kSm3 = {
    "SM3", corvane::sm3_init, corvane::sm3_update,
    [](corvane::sm3_ctx *c, unsigned char *md, size_t) { corvane::sm3_final(c, md); }, 32};

TEST(Sm3, StandardExamples)
{
    expect_digest(kSm3, str_bytes("abc"),
                  from_hex("66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"), 0);
    std::string abcd16;
    for (int i = 0; i < 16; i++)
        abcd16 += "abcd";
    /* 64 bytes: the padding takes a second block. */
    expect_digest(kSm3, str_bytes(abcd16),
                  from_hex("debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"), 1);
}

}  // namespace
