/* The choice of block function for a capability vector follows fixed rules;
 * these cases need no particular processor. */
#include <gtest/gtest.h>

#include "crypto/sha/kernel_paths.h"

namespace {

using corvane::sha_kernel;
using namespace crvn_test;

struct select_case {
    cap_words cap;
    size_t len;
    sha_kernel sha1, sha256, sha512;
};

class ShaSelect : public ::testing::TestWithParam<select_case> {};

TEST_P(ShaSelect, FollowsTheRules)
{
    const select_case &c = GetParam();
    EXPECT_EQ(sha_kernel_name(corvane::sha1_kernel_for(c.cap.data())), sha_kernel_name(c.sha1));
    EXPECT_EQ(sha_kernel_name(corvane::sha256_kernel_for(c.cap.data(), c.len)), sha_kernel_name(c.sha256));
    EXPECT_EQ(sha_kernel_name(corvane::sha512_kernel_for(c.cap.data())), sha_kernel_name(c.sha512));
}

constexpr unsigned all0 = kFxsr | kSse2;
constexpr unsigned P4 = kFam15 | kIntel;

INSTANTIATE_TEST_SUITE_P(
    Vectors, ShaSelect,
    ::testing::Values(
        /* Nothing known: integer code, SHA-256 by length. */
        select_case{{0, 0, 0, 0}, 64, sha_kernel::integer, sha_kernel::compact, sha_kernel::integer},
        select_case{{0, 0, 0, 0}, 256, sha_kernel::integer, sha_kernel::unrolled, sha_kernel::integer},
        select_case{{0, 0, 0, 0}, 255, sha_kernel::integer, sha_kernel::compact, sha_kernel::integer},
        /* SSE2 only. */
        select_case{{all0, 0, 0, 0}, 4096, sha_kernel::integer, sha_kernel::unrolled, sha_kernel::sse2},
        /* SSSE3 without FXSR: no vector path for SHA-1 or SHA-256, SSE2 for SHA-512. */
        select_case{{kSse2, kSsse3, 0, 0}, 4096, sha_kernel::integer, sha_kernel::unrolled, sha_kernel::sse2},
        select_case{{all0, kSsse3, 0, 0}, 64, sha_kernel::ssse3, sha_kernel::ssse3, sha_kernel::ssse3},
        /* AVX counts on Intel only. */
        select_case{{all0, kSsse3 | kAvx, 0, 0}, 64, sha_kernel::ssse3, sha_kernel::ssse3, sha_kernel::ssse3},
        select_case{{all0 | kIntel, kSsse3 | kAvx, 0, 0}, 64, sha_kernel::avx, sha_kernel::avx, sha_kernel::ssse3},
        /* SHA-256 takes AVX even without the SSSE3 bit; SHA-1 needs it. */
        select_case{{all0 | kIntel, kAvx, 0, 0}, 64, sha_kernel::integer, sha_kernel::avx, sha_kernel::sse2},
        /* The SHA extensions win over AVX. */
        select_case{{all0 | kIntel, kSsse3 | kAvx, kShaExt, 0}, 64, sha_kernel::shani, sha_kernel::shani,
                    sha_kernel::ssse3},
        /* SHA-256 uses them without the SSSE3 bit; SHA-1 does not. */
        select_case{{all0, 0, kShaExt, 0}, 64, sha_kernel::integer, sha_kernel::shani, sha_kernel::sse2},
        /* The family-15 flag forces compact SHA-256 whatever else is set. */
        select_case{{all0 | P4, kSsse3 | kAvx, kShaExt, 0}, 4096, sha_kernel::shani, sha_kernel::compact,
                    sha_kernel::ssse3},
        /* Without FXSR SHA-256 ignores every vector path. */
        select_case{{kSse2 | kIntel, kSsse3 | kAvx, kShaExt, 0}, 4096, sha_kernel::integer, sha_kernel::unrolled,
                    sha_kernel::sse2}));

}  // namespace
