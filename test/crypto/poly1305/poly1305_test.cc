/* Poly1305: the RFC 8439 vectors and a big-number model of the definition,
 * through every kernel the processor has. */
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bn.h>

#include "../aead/kernel_caps.h"
#include "internal/poly1305.h"
#include "testutil/testutil.h"

namespace {

using corvane::poly1305_kernel;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Pairs a capability mask with the kernel that must be selected once the mask is applied.
struct kernel_case {
    crvn_test::cap_mask mask;
    poly1305_kernel kernel;
};

// Lets googletest print a parameter by its name instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &os, const kernel_case &c) { return os << c.mask.name; }

// The masks shrink from row to row: two bits for portable, one of those two for avx2, none for
// avx512. A new kernel needs a mask that rules out every kernel preferred over it.
const kernel_case kKernels[] = {
    {{"portable", {0, 0, (1u << 5) | (1u << 16), 0}}, poly1305_kernel::portable},
    {{"avx2", {0, 0, 1u << 16, 0}}, poly1305_kernel::avx2},
    {{"avx512", {0, 0, 0, 0}}, poly1305_kernel::avx512},
};

// Runs each TEST_P body once per row of kKernels, with the row's kernel selected before the body
// starts.
class Poly1305Kernel : public ::testing::TestWithParam<kernel_case> {
protected:
    void SetUp() override
    {
        // The mask must be applied before the kernel is queried, since the query reports what the
        // masked capabilities select. A processor without the wanted kernel yields a different
        // one, and the test is skipped instead of passing under the wrong name.
        crvn_test::apply(caps_, GetParam().mask);
        if (corvane::poly1305_kernel_available() != GetParam().kernel)
            GTEST_SKIP() << "this processor lacks the " << GetParam().mask.name << " kernel";
    }

    /* The tag, feeding the message in the given pieces. */
    static std::string mac(const std::vector<uint8_t> &key, const std::vector<uint8_t> &msg,
                           const std::vector<size_t> &cuts = {})
    {
        corvane::poly1305_ctx ctx;
        corvane::poly1305_init(&ctx, key.data());
        size_t at = 0;
        // Cuts are absolute offsets, not piece lengths, and must ascend within the message, or c -
        // at would wrap around. For 33 bytes, cuts of 5 and 20 give pieces of 5, 15 and 13.
        for (size_t c : cuts) {
            corvane::poly1305_update(&ctx, msg.data() + at, c - at);
            at = c;
        }
        // Feeds what follows the last cut, which is the whole message when there are no cuts. An
        // empty message still makes this call, with length 0.
        corvane::poly1305_update(&ctx, msg.data() + at, msg.size() - at);
        uint8_t tag[16];
        corvane::poly1305_final(&ctx, tag);
        return to_hex(tag, 16);
    }

    crvn_test::CapScope caps_;
};

// Stops at the terminating NUL, so the NUL is not part of the message.
std::vector<uint8_t> text(const char *s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

const char kIetfText[] =
    "Any submission to the IETF intended by the Contributor for publication as all or part of an IETF "
    "Internet-Draft or RFC and any statement made within the context of an IETF activity is considered "
    "an \"IETF Contribution\". Such statements include oral statements in IETF sessions, as well as "
    "written and electronic communications made at any time or place, which are addressed to";

// Key and tag are hex strings, while msg holds raw bytes because several messages are easier to
// build than to spell out.
struct rfc_case {
    const char *name, *key;
    std::vector<uint8_t> msg;
    const char *tag;
};

/* RFC 8439, section 2.5.2 and appendix A.3. */
std::vector<rfc_case> rfc_cases()
{
    // The first 16 key bytes are r and the last 16 are s, both little-endian. So r2s0 means r = 2
    // and s = 0, and r104 has r = 1 + 4 * 2^64.
    const char *r2s0 = "0200000000000000000000000000000000000000000000000000000000000000";
    const char *r1s0 = "0100000000000000000000000000000000000000000000000000000000000000";
    const char *r104 = "0100000000000000040000000000000000000000000000000000000000000000";
    auto x = [](const char *h) { return from_hex(h); };
    /* n copies of byte b after the bytes of head. */
    auto run = [](std::vector<uint8_t> head, uint8_t b, size_t n) {
        // head is taken by value, so the insertion changes only the local copy.
        head.insert(head.end(), n, b);
        return head;
    };
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto &p : parts)
            v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Four 16-byte blocks, 64 bytes in all. The last case reuses the first 48 bytes, dropping the
    // final block.
    std::vector<uint8_t> a10 = cat({x("e33594d7505e43b90000000000000000"), x("3394d7505e4379cd0100000000000000"),
                                    run({}, 0, 16), run({1}, 0, 15)});
    // The small keys drive the reduction to its edges. In A3.5 the block plus its marker bit is
    // 2^129 - 1; doubled it is 2^130 - 2, which reduces to 3. In A3.9 doubling 2^129 - 3 gives
    // 2^130 - 6, one below the modulus, so nothing may be subtracted and the low 128 bits begin
    // with fa. In A3.6 s is all ones, so adding it must drop the carry out of bit 128.
    return {
        {"2.5.2", "85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b",
         text("Cryptographic Forum Research Group"), "a8061dc1305136c6c22b8baf0c0127a9"},
        {"A3.1", "0000000000000000000000000000000000000000000000000000000000000000",
         std::vector<uint8_t>(64, 0), "00000000000000000000000000000000"},
        {"A3.2", "0000000000000000000000000000000036e5f6b5c5e06070f0efca96227a863e", text(kIetfText),
         "36e5f6b5c5e06070f0efca96227a863e"},
        {"A3.3", "36e5f6b5c5e06070f0efca96227a863e00000000000000000000000000000000", text(kIetfText),
         "f3477e7cd95417af89a6b8794c310cf0"},
        {"A3.4", "1c9240a5eb55d38af333888604f6b5f0473917c1402b80099dca5cbc207075c0",
         text("'Twas brillig, and the slithy toves\nDid gyre and gimble in the wabe:\nAll mimsy were the "
              "borogoves,\nAnd the mome raths outgrabe."),
         "4541669a7eaaee61e708dc7cbcc5eb62"},
        {"A3.5", r2s0, x("ffffffffffffffffffffffffffffffff"), "03000000000000000000000000000000"},
        {"A3.6", "02000000000000000000000000000000ffffffffffffffffffffffffffffffff",
         x("02000000000000000000000000000000"), "03000000000000000000000000000000"},
        {"A3.7", r1s0,
         cat({run({}, 0xff, 16), run({0xf0}, 0xff, 15), run({0x11}, 0, 15)}),
         "05000000000000000000000000000000"},
        {"A3.8", r1s0,
         cat({run({}, 0xff, 16), run({0xfb}, 0xfe, 15), run({}, 0x01, 16)}),
         "00000000000000000000000000000000"},
        {"A3.9", r2s0, x("fdffffffffffffffffffffffffffffff"), "faffffffffffffffffffffffffffffff"},
        {"A3.10", r104, a10, "14000000000000005500000000000000"},
        {"A3.11", r104, std::vector<uint8_t>(a10.begin(), a10.begin() + 48), "13000000000000000000000000000000"},
    };
}

TEST_P(Poly1305Kernel, Rfc8439Vectors)
{
    // Guards the long literal, which is joined from several pieces, so a typing slip shows up here
    // and not as a puzzling tag mismatch.
    ASSERT_EQ(std::strlen(kIetfText), 375u);
    for (const rfc_case &c : rfc_cases())
        EXPECT_EQ(mac(from_hex(c.key), c.msg), c.tag) << c.name;
}

/* The definition over big numbers: h = (h + block + 2^(8 len)) r mod 2^130 - 5,
 * tag = h + s mod 2^128. */
std::string model_mac(const std::vector<uint8_t> &key, const std::vector<uint8_t> &msg)
{
    std::vector<uint8_t> rb(key.begin(), key.begin() + 16);
    // Clears the top four bits of bytes 3, 7, 11 and 15 and the low two bits of bytes 4, 8 and 12
    // of r. The s half is used unmasked.
    const uint8_t clamp[16] = {0xff, 0xff, 0xff, 0x0f, 0xfc, 0xff, 0xff, 0x0f,
                               0xfc, 0xff, 0xff, 0x0f, 0xfc, 0xff, 0xff, 0x0f};
    for (int i = 0; i < 16; i++)
        rb[i] &= clamp[i];
    BN_CTX *bctx = BN_CTX_new();
    BIGNUM *p = BN_new(), *r = BN_lebin2bn(rb.data(), 16, nullptr), *s = BN_lebin2bn(key.data() + 16, 16, nullptr);
    BIGNUM *h = BN_new(), *n = BN_new();
    // BN_new gives zero, so setting bit 130 makes 2^130, and subtracting five below completes the
    // modulus.
    BN_set_bit(p, 130);
    BIGNUM *five = BN_new();
    BN_lebin2bn(reinterpret_cast<const unsigned char *>("\x05"), 1, five);
    BN_sub(p, p, five);
    for (size_t i = 0; i < msg.size(); i += 16) {
        size_t len = std::min<size_t>(16, msg.size() - i);
        BN_lebin2bn(msg.data() + i, static_cast<int>(len), n);
        // The marker bit sits just above the block's own bytes: 2^128 for a full block, 2^8 for a
        // final single byte. It keeps blocks that differ only in trailing zeros distinct.
        BN_set_bit(n, static_cast<int>(8 * len));
        BN_add(h, h, n);
        BN_mod_mul(h, h, r, p, bctx);
    }
    // s is added after the last reduction and the sum is cut to 128 bits, not reduced by p again.
    // For an empty message the loop never runs and the tag is s itself.
    BN_add(h, h, s);
    BN_mask_bits(h, 128);
    uint8_t tag[16];
    // Pads to 16 bytes, so a small result keeps its high zero bytes.
    BN_bn2lebinpad(h, tag, 16);
    for (BIGNUM *b : {p, r, s, h, n, five})
        BN_free(b);
    BN_CTX_free(bctx);
    return to_hex(tag, 16);
}

TEST_P(Poly1305Kernel, MatchesModelOverLengthsAndSplits)
{
    // The fixed seed makes a failing key, message and split repeat on the next run.
    std::mt19937 rng(77);
    // A negative fill draws random bytes; otherwise every byte gets the fill value.
    auto bytes = [&](size_t n, int fill = -1) {
        std::vector<uint8_t> v(n);
        for (auto &b : v)
            b = static_cast<uint8_t>(fill < 0 ? rng() : fill);
        return v;
    };
    /* Keys with every clamped bit of r set and s all ones stress the limb bounds. */
    std::vector<std::vector<uint8_t>> keys = {bytes(32, 0xff), bytes(32), bytes(32)};
    // Lengths cluster on either side of 16, 64, 128 and 256, where a kernel working on several
    // blocks at once has to hand over to its tail handling.
    const size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 255, 256, 257, 383, 512, 1000, 2049};
    for (const auto &key : keys)
        for (size_t len : lengths)
            for (int fill : {-1, 0xff}) {
                std::vector<uint8_t> msg = bytes(len, fill);
                std::string want = model_mac(key, msg);
                ASSERT_EQ(mac(key, msg), want) << "len " << len;
                std::vector<size_t> cuts;
                for (size_t at = 0; len > 0 && at < len;) {
                    // Steps run from 1 to 150 and only offsets below len are kept, so the cuts
                    // ascend strictly and no piece is empty. Pieces may end in mid-block, which
                    // exercises buffering between updates.
                    at += 1 + rng() % 150;
                    if (at < len)
                        cuts.push_back(at);
                }
                ASSERT_EQ(mac(key, msg, cuts), want) << "len " << len << " in " << cuts.size() + 1 << " pieces";
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Poly1305Kernel, ::testing::ValuesIn(kKernels),
                         [](const auto &info) { return std::string(info.param.mask.name); });

TEST(Poly1305, FinalWipesTheContext)
{
    corvane::poly1305_ctx ctx;
    std::vector<uint8_t> key(32, 0x5a);
    corvane::poly1305_init(&ctx, key.data());
    // Seven bytes are less than a block, so final is called with a partial block pending.
    corvane::poly1305_update(&ctx, key.data(), 7);
    uint8_t tag[16];
    corvane::poly1305_final(&ctx, tag);
    // Every byte of the object is checked, including any padding, so the wipe must cover the whole
    // struct and not just its fields.
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&ctx);
    for (size_t i = 0; i < sizeof ctx; i++)
        ASSERT_EQ(p[i], 0) << "byte " << i;
}

}  // namespace
