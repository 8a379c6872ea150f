/* GHASH kernels against the bit-serial multiplication of NIST SP 800-38D
 * (Algorithm 1), over lengths that cross every aggregation boundary. */
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "../aead/kernel_caps.h"
#include "internal/ghash.h"
#include "testutil/testutil.h"

namespace {

using corvane::ghash_kernel;

/* X * Y in GF(2^128), one bit at a time. */
void ref_mul(uint8_t x[16], const uint8_t y[16])
{
    // Here z gathers the product while v holds y multiplied by x^i. Bit i of x, counted from the
    // top bit of byte 0, decides whether v is added in round i, so the x^0 coefficient is 0x80 of
    // byte 0.
    uint8_t z[16] = {0}, v[16];
    std::memcpy(v, y, 16);
    for (int i = 0; i < 128; i++) {
        if ((x[i / 8] >> (7 - i % 8)) & 1)
            for (int j = 0; j < 16; j++)
                z[j] ^= v[j];
        // The low bit of byte 15 is the x^127 coefficient, which the shift would lose. Adding 0xe1
        // to byte 0 puts it back reduced, as x^128 = 1 + x + x^2 + x^7. It must be read before the
        // shift.
        bool lsb = v[15] & 1;
        // Runs downwards so that v[j - 1] still holds its old value when its low bit moves into
        // v[j].
        for (int j = 15; j > 0; j--)
            v[j] = static_cast<uint8_t>((v[j] >> 1) | (v[j - 1] << 7));
        v[0] >>= 1;
        if (lsb)
            v[0] ^= 0xe1;
    }
    // Written only at the end, because the loop reads the bits of x throughout.
    std::memcpy(x, z, 16);
}

void ref_ghash(uint8_t x[16], const uint8_t h[16], const uint8_t *in, size_t len)
{
    // Only whole blocks are absorbed. The callers here pass multiples of 16, and a length of 0
    // leaves x as it was.
    for (size_t i = 0; i + 16 <= len; i += 16) {
        for (int j = 0; j < 16; j++)
            x[j] ^= in[i + j];
        ref_mul(x, h);
    }
}

struct kernel_case {
    crvn_test::cap_mask mask;
    ghash_kernel kernel;
};

std::ostream &operator<<(std::ostream &os, const kernel_case &c) { return os << c.mask.name; }

const kernel_case kKernels[] = {
    {{"portable", {0, 1u << 1, 0, 0}}, ghash_kernel::portable},
    {{"pclmul", {0, 0, 1u << 16, 0}}, ghash_kernel::pclmul},
    {{"vpclmul", {0, 0, 0, 0}}, ghash_kernel::vpclmul},
};

class GhashKernel : public ::testing::TestWithParam<kernel_case> {
protected:
    void SetUp() override
    {
        // The mask has to be in force before the kernel is asked for. A processor without the
        // wanted kernel reports another one, and the case is skipped instead of testing that other
        // kernel under the wrong name.
        crvn_test::apply(caps_, GetParam().mask);
        if (corvane::ghash_kernel_available() != GetParam().kernel)
            GTEST_SKIP() << "this processor lacks the " << GetParam().mask.name << " kernel";
    }
    crvn_test::CapScope caps_;
};

TEST_P(GhashKernel, MatchesBitSerialMultiplication)
{
    std::mt19937 rng(1234);
    auto fill = [&](uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; i++)
            p[i] = static_cast<uint8_t>(rng());
    };
    /* H values with extreme bit patterns, then random ones. */
    std::vector<std::vector<uint8_t>> hs = {std::vector<uint8_t>(16, 0xff), std::vector<uint8_t>(16, 0)};
    hs[1][0] = 0x80; /* H = 1 */
    hs.push_back(std::vector<uint8_t>(16, 0));
    hs[2][15] = 0x01; /* H = x^127 */
    for (int i = 0; i < 4; i++) {
        hs.emplace_back(16);
        fill(hs.back().data(), 16);
    }
    std::vector<uint8_t> data(16 * 70);
    fill(data.data(), data.size());
    for (const auto &h : hs) {
        corvane::ghash_key key;
        corvane::ghash_init(&key, h.data());
        ASSERT_EQ(key.kernel, GetParam().kernel);
        for (size_t blocks : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 70}) {
            uint8_t x[16], want[16];
            // A random starting state, not zero, shows that the kernel folds the incoming x into
            // the first block. With 0 blocks both sides must return it unchanged.
            fill(x, 16);
            std::memcpy(want, x, 16);
            key.ghash(x, &key, data.data(), 16 * blocks);
            ref_ghash(want, h.data(), data.data(), 16 * blocks);
            ASSERT_EQ(crvn_test::to_hex(x, 16), crvn_test::to_hex(want, 16))
                << "blocks " << blocks << " H " << crvn_test::to_hex(h);
        }
        uint8_t x[16], want[16];
        fill(x, 16);
        std::memcpy(want, x, 16);
        key.gmult(x, &key);
        ref_mul(want, h.data());
        EXPECT_EQ(crvn_test::to_hex(x, 16), crvn_test::to_hex(want, 16));
    }
}

/* All-ones operands give the densest carries inside the masked products. */
TEST_P(GhashKernel, DenseOperands)
{
    uint8_t h[16], x[16], want[16];
    std::memset(h, 0xff, 16);
    // With x at zero the first block gives x = 0xff in every byte, so the first product is
    // all-ones times all-ones.
    std::vector<uint8_t> data(16 * 20, 0xff);
    corvane::ghash_key key;
    corvane::ghash_init(&key, h);
    std::memset(x, 0, 16);
    std::memset(want, 0, 16);
    key.ghash(x, &key, data.data(), data.size());
    ref_ghash(want, h, data.data(), data.size());
    EXPECT_EQ(crvn_test::to_hex(x, 16), crvn_test::to_hex(want, 16));
}

INSTANTIATE_TEST_SUITE_P(Kernels, GhashKernel, ::testing::ValuesIn(kKernels),
                         [](const auto &info) { return std::string(info.param.mask.name); });

TEST(Ghash, ClearedVectorSelectsPortable)
{
    crvn_test::CapScope caps;
    // The same bit of word 1 that the portable row of kKernels names.
    caps.clear(1, 1u << 1);
    EXPECT_EQ(corvane::ghash_kernel_available(), ghash_kernel::portable);
}

}  // namespace
