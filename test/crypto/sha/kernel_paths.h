/*
 * Forces each processor code path of the SHA block functions by editing the
 * capability vector, for the paths this processor can run.  Every path sets
 * and clears bits of the probed vector; the selection functions must then
 * name the intended path, so a wrong bit in this table cannot silently test
 * one path twice.
 */
#ifndef CRVN_TEST_KERNEL_PATHS_H
#define CRVN_TEST_KERNEL_PATHS_H

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "internal/cryptlib.h"
#include "internal/sha.h"

namespace crvn_test {

using cap_words = std::array<unsigned int, 4>;

enum class sha_family { sha1, sha256, sha512 };

struct kernel_path {
    corvane::sha_kernel kernel;
    cap_words need;  /* bits the real processor must have */
    cap_words set;   /* bits turned on (the vendor bits, which name no instruction) */
    cap_words clear; /* bits turned off to step past faster paths */
};

constexpr unsigned b(int n) { return 1u << n; }
/* word 0 */
constexpr unsigned kFam15 = b(20), kFxsr = b(24), kSse2 = b(26), kIntel = b(30);
/* word 1 */
constexpr unsigned kSsse3 = b(9), kAvx = b(28);
/* word 2 */
constexpr unsigned kShaExt = b(29);

inline std::vector<kernel_path> paths_of(sha_family f)
{
    using corvane::sha_kernel;
    switch (f) {
    case sha_family::sha1:
        return {
            {sha_kernel::integer, {}, {}, {0, kSsse3, 0, 0}},
            {sha_kernel::ssse3, {kFxsr, kSsse3, 0, 0}, {}, {0, kAvx, kShaExt, 0}},
            {sha_kernel::avx, {kFxsr, kSsse3 | kAvx, 0, 0}, {kIntel, 0, 0, 0}, {0, 0, kShaExt, 0}},
            {sha_kernel::shani, {kFxsr, kSsse3, kShaExt, 0}, {}, {}},
        };
    case sha_family::sha256:
        return {
            {sha_kernel::compact, {}, {kFam15, 0, 0, 0}, {}},
            {sha_kernel::unrolled, {}, {}, {kFam15 | kFxsr, 0, 0, 0}},
            {sha_kernel::ssse3, {kFxsr, kSsse3, 0, 0}, {}, {kFam15, kAvx, kShaExt, 0}},
            {sha_kernel::avx, {kFxsr, kAvx, 0, 0}, {kIntel, 0, 0, 0}, {kFam15, 0, kShaExt, 0}},
            {sha_kernel::shani, {kFxsr, kSsse3, kShaExt, 0}, {}, {kFam15, 0, 0, 0}},
        };
    case sha_family::sha512:
        return {
            {sha_kernel::integer, {}, {}, {kSse2, 0, 0, 0}},
            {sha_kernel::sse2, {kSse2, 0, 0, 0}, {}, {0, kSsse3, 0, 0}},
            {sha_kernel::ssse3, {kSse2 | kFxsr, kSsse3, 0, 0}, {}, {}},
        };
    }
    return {};
}

/* The vector the base stage probed, before any test edits it. */
inline const cap_words &probed_caps()
{
    static const cap_words probed = [] {
        EXPECT_EQ(CORVANE_init_crypto(0, nullptr), 1);
        cap_words w;
        for (int i = 0; i < 4; i++)
            w[i] = corvane::ia32cap[i];
        return w;
    }();
    return probed;
}

inline corvane::sha_kernel selected(sha_family f, size_t len)
{
    switch (f) {
    case sha_family::sha1: return corvane::sha1_kernel_for(corvane::ia32cap);
    case sha_family::sha256: return corvane::sha256_kernel_for(corvane::ia32cap, len);
    case sha_family::sha512: return corvane::sha512_kernel_for(corvane::ia32cap);
    }
    return corvane::sha_kernel::integer;
}

/* Puts the probed vector back when it goes out of scope. */
class cap_guard {
public:
    cap_guard() { (void)probed_caps(); }
    ~cap_guard()
    {
        for (int i = 0; i < 4; i++)
            corvane::ia32cap[i] = probed_caps()[i];
    }
    cap_guard(const cap_guard &) = delete;
    cap_guard &operator=(const cap_guard &) = delete;

    /* Switches to `p`; false when this processor cannot run it. */
    bool force(sha_family f, const kernel_path &p)
    {
        const cap_words &probed = probed_caps();
        for (int i = 0; i < 4; i++) {
            if ((probed[i] & p.need[i]) != p.need[i])
                return false;
        }
        for (int i = 0; i < 4; i++)
            corvane::ia32cap[i] = (probed[i] & ~p.clear[i]) | p.set[i];
        /* Long enough for the unrolled integer path. */
        EXPECT_EQ(selected(f, 1 << 20), p.kernel) << corvane::sha_kernel_name(p.kernel);
        return true;
    }
};

/* Runs `body` once under every path of `f` this processor supports and
 * returns the names of those paths. */
template <class Body>
std::vector<std::string> for_each_path(sha_family f, Body &&body)
{
    std::vector<std::string> ran;
    for (const kernel_path &p : paths_of(f)) {
        cap_guard guard;
        if (!guard.force(f, p))
            continue;
        SCOPED_TRACE(std::string("kernel ") + corvane::sha_kernel_name(p.kernel));
        ran.push_back(corvane::sha_kernel_name(p.kernel));
        body();
    }
    return ran;
}

}  // namespace crvn_test

#endif
