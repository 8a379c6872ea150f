/* ChaCha20 (RFC 8439) through every kernel the capability vector selects. */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "crypto/cipher_testutil.h"
#include "internal/chacha.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Checks ChaCha20 at three levels: the single block function, the kernels that process many
// blocks, and the stream that accepts data in pieces. The fixture forces one capability vector for
// each parameter and puts the old one back at the end, so a kernel must be selected inside the
// test body. Known answers pin the portable results, and the other kernels are then compared with
// the portable one. The tests outside the fixture run with whatever vector the process has.
class ChachaKernel : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override
    {
        scope_ = std::make_unique<crvn_test::cap_scope>(crvn_test::kernel_by_name(GetParam()).w);
    }
    void TearDown() override { scope_.reset(); }
    std::unique_ptr<crvn_test::cap_scope> scope_;
};

const char *kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Without this check, a path that fell back to another kernel would still pass the other tests,
// since all kernels give the same bytes.
TEST_P(ChachaKernel, SelectedByCapabilityBits)
{
    EXPECT_EQ(corvane::chacha20_select_kernel()->name, GetParam());
}

/* RFC 8439 2.4.2: counter 1, 114 bytes through a stream. */
TEST_P(ChachaKernel, Rfc8439Encryption)
{
    const std::string text =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for "
        "the future, sunscreen would be it.";
    const std::string ct =
        "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b357"
        "1639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
        "5af90bbf74a35be6b40b8eedf2785e42874d";
    const bytes key = from_hex(kKey);
    // The first four bytes are the counter in little-endian order, here 1, and the other twelve
    // are the nonce. The text fills one block and 50 bytes of the next.
    const bytes iv = from_hex("01000000"
                              "000000000000004a00000000");
    corvane::chacha20_stream s;
    corvane::chacha20_stream_init(&s, key.data(), iv.data());
    bytes out(text.size());
    corvane::chacha20_stream_xor(&s, out.data(), reinterpret_cast<const unsigned char *>(text.data()),
                                 text.size());
    EXPECT_EQ(to_hex(out), ct);
    corvane::chacha20_stream_cleanse(&s);
}

/* RFC 8439 A.1 #1 and #2: the all-zero key at counters 0 and 1. */
TEST_P(ChachaKernel, Rfc8439ZeroKeyStream)
{
    // XOR with zeros leaves the key stream itself in out, so it can be compared directly.
    const bytes key(32), zeros(128);
    bytes out(128);
    const uint32_t k[8] = {0}, ctr[4] = {0, 0, 0, 0};
    corvane::chacha20_select_kernel()->ctr32(out.data(), zeros.data(), out.size(), k, ctr);
    EXPECT_EQ(to_hex(out.data(), 64), "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
                                      "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
    // The second 64 bytes come from counter 1, which shows that the kernel steps the counter
    // between blocks.
    EXPECT_EQ(to_hex(out.data() + 64, 64),
              "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
              "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f");
}

/* Every kernel gives the portable key stream for any length, including a
 * counter that wraps inside one call (the word wraps, the nonce stays). */
TEST_P(ChachaKernel, MatchesPortable)
{
    std::mt19937 rng(3);
    const auto *k = corvane::chacha20_select_kernel();
    // The lengths sit on and next to multiples of 64, 512 and 1024 bytes, where a kernel may pass
    // from wide steps to single blocks or a partial one.
    for (size_t len : {1, 63, 64, 65, 511, 512, 513, 1023, 1024, 1025, 2048 + 77, 4096}) {
        uint32_t key[8], ctr[4];
        for (auto &w : key)
            w = rng();
        for (auto &w : ctr)
            w = rng();
        // This start is 16 blocks before the wrap, so 2125 bytes, which need 34 blocks, cross it
        // inside the call.
        if (len > 2000)
            ctr[0] = 0xfffffff0u;
        const bytes in = crvn_test::random_bytes(rng, len);
        bytes want(len), got(len);
        corvane::chacha20_kernel_portable.ctr32(want.data(), in.data(), len, key, ctr);
        // The kernel takes the counter words as const, so both calls start from the same block.
        k->ctr32(got.data(), in.data(), len, key, ctr);
        EXPECT_EQ(got, want) << len;
    }
}

// The portable path asks for no processor feature, so the list is never empty.
INSTANTIATE_TEST_SUITE_P(Paths, ChachaKernel,
                         ::testing::ValuesIn(crvn_test::kernel_names({"portable", "avx2", "avx512"})),
                         crvn_test::kernel_name_printer());

/* RFC 8439 2.3.2: the block function. */
TEST(Chacha, Rfc8439Block)
{
    const bytes key = from_hex(kKey);
    uint32_t k[8];
    // The block function takes the key as little-endian words: bytes 00 01 02 03 become
    // 0x03020100.
    for (int i = 0; i < 8; ++i)
        k[i] = uint32_t(key[4 * i]) | uint32_t(key[4 * i + 1]) << 8 | uint32_t(key[4 * i + 2]) << 16 |
               uint32_t(key[4 * i + 3]) << 24;
    const uint32_t ctr[4] = {1, 0x09000000, 0x4a000000, 0};
    unsigned char out[64];
    corvane::chacha20_block(out, k, ctr);
    EXPECT_EQ(to_hex(out, 64), "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                               "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

/* Split points anywhere give the one-shot stream, and a block counter that
 * wraps carries into the next word of the IV. */
TEST(Chacha, StreamSplitsAndCarries)
{
    std::mt19937 rng(5);
    const bytes key = crvn_test::random_bytes(rng, 32);
    // The counter word reads 0xfffffffd, three blocks short of the wrap, and the next word is 7.
    const bytes iv = from_hex("fdffffff"
                              "07000000"
                              "0000000000000000");
    const bytes in = crvn_test::random_bytes(rng, 64 * 5 + 9);
    corvane::chacha20_stream s;
    corvane::chacha20_stream_init(&s, key.data(), iv.data());
    bytes want(in.size());
    corvane::chacha20_stream_xor(&s, want.data(), in.data(), in.size());
    // The 329 bytes use six blocks, the last one partly: 0xfffffffd + 6 wraps to 3, and the carry
    // turns 7 into 8.
    EXPECT_EQ(s.ctr[0], 3u);
    EXPECT_EQ(s.ctr[1], 8u);
    /* Blocks after the wrap come from counter word 1 = 8. */
    uint32_t k[8];
    std::memcpy(k, s.key, sizeof k);
    // Block 3, bytes 192 to 255, is the first one after the wrap, so its counter word is 0.
    const uint32_t c3[4] = {0, 8, 0, 0};
    unsigned char ks[64];
    corvane::chacha20_block(ks, k, c3);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(want[3 * 64 + i], in[3 * 64 + i] ^ ks[i]);
    // The cuts fall on block edges, beside them and inside blocks. With a = 190 the next piece
    // that has data starts two bytes before the wrap and runs across it.
    for (size_t a : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(100), size_t(190)})
        for (size_t b : {size_t(0), size_t(5), size_t(64), size_t(129)}) {
            if (a + b > in.size())
                continue;
            // A fresh init drops the counter and any unused key stream left by the previous pair.
            corvane::chacha20_stream_init(&s, key.data(), iv.data());
            bytes got(in.size());
            corvane::chacha20_stream_xor(&s, got.data(), in.data(), a);
            corvane::chacha20_stream_xor(&s, got.data() + a, in.data() + a, b);
            corvane::chacha20_stream_xor(&s, got.data() + a + b, in.data() + a + b, in.size() - a - b);
            EXPECT_EQ(got, want) << a << "+" << b;
        }
}

}  // namespace
