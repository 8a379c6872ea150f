/* ChaCha20 against Nettle's RFC 8439 form over random keys, nonces,
 * lengths and split points, through each kernel path. */
#ifdef CRVN_TEST_HAVE_REFERENCE

#include <nettle/chacha.h>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/chacha.h"

namespace {

using crvn_test::bytes;

// Compares the ChaCha20 stream with Nettle's output, once for each kernel path the processor can
// run. The fixture forces the capability vector before the test body and restores it afterwards,
// so the stream is set up and used under the chosen path. Nettle handles the message in one call,
// while the stream takes it in three pieces that must join without a seam.
class ChachaVsNettle : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        scope_ = std::make_unique<crvn_test::cap_scope>(crvn_test::kernel_by_name(GetParam()).w);
    }
    void TearDown() override { scope_.reset(); }
    std::unique_ptr<crvn_test::cap_scope> scope_;
};

TEST_P(ChachaVsNettle, RandomSplits)
{
    std::mt19937 rng(8439);
    for (int trial = 0; trial < 50; ++trial) {
        const bytes key = crvn_test::random_bytes(rng, 32);
        bytes iv = crvn_test::random_bytes(rng, 16);
        iv[3] = 0; /* keep the block counter far from its wrap */
        // The three pieces are a, b and the rest, and any of them may be empty. With at most 4999
        // bytes, a message spans no more than 79 blocks.
        const size_t len = rng() % 5000, a = len == 0 ? 0 : rng() % (len + 1), b = rng() % (len - a + 1);
        const bytes pt = crvn_test::random_bytes(rng, len);
        chacha_ctx ref;
        chacha_set_key(&ref, key.data());
        // The 16-byte IV is the counter in bytes 0 to 3 and the nonce in bytes 4 to 15. Setting
        // the nonce resets Nettle's counter to zero, so the counter must be set after it.
        chacha_set_nonce96(&ref, iv.data() + 4);
        chacha_set_counter32(&ref, iv.data());
        bytes want(len), got(len);
        chacha_crypt32(&ref, len, want.data(), pt.data());
        corvane::chacha20_stream s;
        corvane::chacha20_stream_init(&s, key.data(), iv.data());
        corvane::chacha20_stream_xor(&s, got.data(), pt.data(), a);
        corvane::chacha20_stream_xor(&s, got.data() + a, pt.data() + a, b);
        corvane::chacha20_stream_xor(&s, got.data() + a + b, pt.data() + a + b, len - a - b);
        EXPECT_EQ(got, want) << len << " " << a << " " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ChachaVsNettle,
                         ::testing::ValuesIn(crvn_test::kernel_names({"portable", "avx2", "avx512"})),
                         crvn_test::kernel_name_printer());

}  // namespace

#endif
