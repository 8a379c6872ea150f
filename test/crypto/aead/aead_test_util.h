/* Shared by the authenticated-mode tests: the AES and GHASH kernel paths
 * forced through the capability vector, and AES key schedules for the mode
 * cores. */
#ifndef CRVN_TEST_AEAD_TEST_UTIL_H
#define CRVN_TEST_AEAD_TEST_UTIL_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cipher_testutil.h"
#include "internal/aead.h"
#include "internal/aes.h"
#include "internal/ghash.h"
#include "kernel_caps.h"
#include "wycheproof_json.h"

namespace crvn_test {

/* Word 2: AVX2 (bit 5) and the AVX-512 bits the 512-bit kernels need. */
constexpr unsigned int kW2Wide = (1u << 5) | (1u << 16) | (1u << 30) | (1u << 31);

/* A combination of AES kernel and GHASH kernel, and what it should select. */
struct aes_path {
    const char *name;
    unsigned int clear[4];
    bool want_leaf7; /* word 3 takes the processor's leaf-7 ECX (VAES) */
    const char *aes;
    corvane::ghash_kernel ghash;
};

inline const std::vector<aes_path> &aes_paths()
{
    static const std::vector<aes_path> paths = {
        {"portable", {0, (1u << 1) | (1u << 9) | (1u << 25), kW2Wide, ~0u}, false, "ct64",
         corvane::ghash_kernel::portable},
        {"vpaes_pclmul", {0, 1u << 25, kW2Wide, ~0u}, false, "vpaes", corvane::ghash_kernel::pclmul},
        {"aesni_pclmul", {0, 0, kW2Wide, ~0u}, false, "aesni", corvane::ghash_kernel::pclmul},
        {"vaes_vpclmul", {0, 0, 0, 0}, true, "vaes", corvane::ghash_kernel::vpclmul},
    };
    return paths;
}

inline std::ostream &operator<<(std::ostream &os, const aes_path &p) { return os << p.name; }

/* Fixture base: forces the path for the test's life, or skips when this
 * processor cannot run it. */
class AesPathTest : public ::testing::TestWithParam<aes_path> {
protected:
    void SetUp() override
    {
        const aes_path &p = GetParam();
        for (int w = 0; w < 4; w++)
            caps_.clear(w, p.clear[w]);
        if (p.want_leaf7)
            corvane::ia32cap[3] = cpuid7_ecx();
        if (std::string(corvane::aes_select_kernel()->name) != p.aes ||
            corvane::ghash_kernel_available() != p.ghash)
            GTEST_SKIP() << "this processor cannot run the " << p.name << " path";
    }
    CapScope caps_;
};

struct aes_path_name {
    std::string operator()(const ::testing::TestParamInfo<aes_path> &info) const { return info.param.name; }
};

/* Both schedules of one AES key under the kernel selected now. */
struct aes_key {
    const corvane::aes_kernel *k;
    corvane::aes_key_schedule enc, dec;

    explicit aes_key(const bytes &key) : k(corvane::aes_select_kernel())
    {
        EXPECT_EQ(k->set_encrypt_key(key.data(), static_cast<int>(8 * key.size()), &enc), 0);
        EXPECT_EQ(k->set_decrypt_key(key.data(), static_cast<int>(8 * key.size()), &dec), 0);
    }
    aes_key(const aes_key &) = delete;
    aes_key &operator=(const aes_key &) = delete;
};

/* Cuts a length into up to `pieces` random pieces (the cut offsets). */
inline std::vector<size_t> random_cuts(std::mt19937 &rng, size_t len, int pieces)
{
    std::vector<size_t> cuts;
    for (int i = 1; i < pieces && len > 0; i++)
        cuts.push_back(rng() % (len + 1));
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

/* Calls fn(offset, length) for the pieces the cuts make. */
template <class F>
void for_pieces(size_t len, const std::vector<size_t> &cuts, F fn)
{
    size_t at = 0;
    for (size_t c : cuts) {
        fn(at, c - at);
        at = c;
    }
    fn(at, len - at);
}

inline std::string vec_path(const char *rel) { return vectors_dir() + "/" + rel; }

}  // namespace crvn_test

#endif
