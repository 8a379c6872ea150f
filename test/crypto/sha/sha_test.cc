/* SHA-1 and SHA-2 against the NIST CAVP byte-oriented vectors and the
 * FIPS 180-4 examples, on every block function this processor runs. */
#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "crypto/sha/kernel_paths.h"
#include "crypto/sha/rsp.h"
#include "internal/sha.h"

namespace {

using namespace crvn_test;

// Adapts the SHA-1 and SHA-2 functions to hash_core and runs the same checks once for each block
// function that for_each_path selects. The vector and example tests go through the whole init,
// update and final path. Others reach into the context or call the block functions directly, to
// check initial values, the length carry and chaining between blocks. Variants that share a
// context also share update and final, so the init call alone makes them differ.
template <class Ctx, void (*Init)(Ctx *), void (*Update)(Ctx *, const void *, size_t),
          void (*Final)(Ctx *, unsigned char *)>
hash_core<Ctx> core(const char *name, size_t md_len)
{
    // final takes no length here, so the adapter drops the requested one. The buffer must hold the
    // full digest whatever size the caller passes.
    return {name, Init, Update, [](Ctx *c, unsigned char *md, size_t) { Final(c, md); }, md_len};
}

const auto kSha1 = core<corvane::sha1_ctx, corvane::sha1_init, corvane::sha1_update, corvane::sha1_final>("SHA-1", 20);
// SHA-224 runs on the SHA-256 context, update and final; its init must therefore set both the
// initial values and the shorter output length.
const auto kSha224 =
    core<corvane::sha256_ctx, corvane::sha224_init, corvane::sha256_update, corvane::sha256_final>("SHA-224", 28);
const auto kSha256 =
    core<corvane::sha256_ctx, corvane::sha256_init, corvane::sha256_update, corvane::sha256_final>("SHA-256", 32);
const auto kSha384 =
    core<corvane::sha512_ctx, corvane::sha384_init, corvane::sha512_update, corvane::sha512_final>("SHA-384", 48);
const auto kSha512 =
    core<corvane::sha512_ctx, corvane::sha512_init, corvane::sha512_update, corvane::sha512_final>("SHA-512", 64);
// 28 bytes are three and a half 64-bit words, so final has to cut the fourth word in the middle.
const auto kSha512_224 = core<corvane::sha512_ctx, corvane::sha512_224_init, corvane::sha512_update,
                              corvane::sha512_final>("SHA-512/224", 28);
const auto kSha512_256 = core<corvane::sha512_ctx, corvane::sha512_256_init, corvane::sha512_update,
                              corvane::sha512_final>("SHA-512/256", 32);

template <class Ctx>
void check_rsp(const hash_core<Ctx> &h, const std::string &file)
{
    std::vector<rsp_record> recs = read_rsp("nist/sha2/" + file);
    ASSERT_FALSE(recs.empty()) << file;
    unsigned seed = 0;
    for (const rsp_record &r : recs) {
        // Adds the file and record line to any failure reported inside expect_digest, which cannot
        // know them.
        SCOPED_TRACE(file + ":" + std::to_string(r.line));
        // The changing seed gives each record its own value while keeping a run repeatable.
        expect_digest(h, rsp_message(r), r.hex("MD"), seed++);
    }
}

template <class Ctx>
void check_cavs(sha_family f, const hash_core<Ctx> &h, const std::string &prefix)
{
    CRVN_REQUIRE_VECTORS();
    // The files are read again inside the callback, so each path checks the full set of records.
    std::vector<std::string> ran = for_each_path(f, [&] {
        check_rsp(h, prefix + "ShortMsg.rsp");
        check_rsp(h, prefix + "LongMsg.rsp");
    });
    // If no path ran, none of the digest checks did either, and the test would otherwise pass
    // without testing anything.
    EXPECT_FALSE(ran.empty());
    // Stores the names in the test report, so that a log shows which block functions this machine
    // covered.
    for (const std::string &k : ran)
        ::testing::Test::RecordProperty("kernel_" + k, "ran");
}

TEST(ShaCavs, Sha1) { check_cavs(sha_family::sha1, kSha1, "SHA1"); }
// The family names the block function, not the digest: SHA-224 uses the SHA-256 paths and SHA-384
// those of SHA-512.
TEST(ShaCavs, Sha224) { check_cavs(sha_family::sha256, kSha224, "SHA224"); }
TEST(ShaCavs, Sha256) { check_cavs(sha_family::sha256, kSha256, "SHA256"); }
TEST(ShaCavs, Sha384) { check_cavs(sha_family::sha512, kSha384, "SHA384"); }
TEST(ShaCavs, Sha512) { check_cavs(sha_family::sha512, kSha512, "SHA512"); }

/* FIPS 180-4 examples ("abc" and the two-block 896-bit message) for the
 * truncated SHA-512 variants, which have no CAVP file here. */
const char kTwoBlock[] =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(ShaExamples, Sha512Truncated)
{
    for_each_path(sha_family::sha512, [&] {
        expect_digest(kSha512_224, str_bytes("abc"),
                      from_hex("4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa"), 1);
        // The message is 112 bytes; with the 0x80 byte and the 16-byte length it needs 129, one
        // more than a block, so padding spills into a second block.
        expect_digest(kSha512_224, str_bytes(kTwoBlock),
                      from_hex("23fec5bb94d60b23308192640b0c453335d664734fe40e7268674af9"), 2);
        expect_digest(kSha512_256, str_bytes("abc"),
                      from_hex("53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"), 3);
        expect_digest(kSha512_256, str_bytes(kTwoBlock),
                      from_hex("3928e184fb8690f840da3988121d31be65cb9d3ef83ee6146feac861e19b563a"), 4);
    });
}

/* The initial values of SHA-512/t are SHA-512 with the IV XOR 0xa5a5...
 * over the text "SHA-512/t" (FIPS 180-4, 5.3.6). */
TEST(ShaExamples, Sha512tInitialValuesFollowTheGenerationFunction)
{
    struct {
        const char *label;
        void (*init)(corvane::sha512_ctx *);
    } cases[] = {{"SHA-512/224", corvane::sha512_224_init}, {"SHA-512/256", corvane::sha512_256_init}};
    for (const auto &c : cases) {
        corvane::sha512_ctx gen;
        corvane::sha512_init(&gen);
        // Only the chaining words change; the byte count and the empty buffer from sha512_init
        // stay valid.
        for (uint64_t &w : gen.h)
            w ^= 0xa5a5a5a5a5a5a5a5;
        // All eight words of the result serve as initial values, so the digest must not be
        // truncated.
        gen.md_len = 64;
        // strlen leaves out the terminating NUL, which is not part of the hashed label.
        corvane::sha512_update(&gen, c.label, std::strlen(c.label));
        unsigned char iv[64];
        corvane::sha512_final(&gen, iv);
        corvane::sha512_ctx t;
        c.init(&t);
        unsigned char have[64];
        // The digest is big-endian text of the words, so each word is written top byte first: j =
        // 0 shifts by 56 and j = 7 by 0.
        for (int i = 0; i < 8; i++)
            for (int j = 0; j < 8; j++)
                have[8 * i + j] = (unsigned char)(t.h[i] >> (56 - 8 * j));
        EXPECT_EQ(to_hex(have, 64), to_hex(iv, 64)) << c.label;
    }
}

/* One million 'a' (the FIPS 180 long examples), fed 1000 bytes at a time
 * so that every block function sees long runs. */
template <class Ctx>
std::string million_a(const hash_core<Ctx> &h)
{
    const bytes chunk(1000, 'a');
    Ctx c;
    h.init(&c);
    // 1000 is not a multiple of either block size. With 64-byte blocks the first call leaves 40
    // bytes buffered, the second uses 24 to complete that block and leaves 16, so the calls also
    // cover changing buffer offsets.
    for (int i = 0; i < 1000; i++)
        h.update(&c, chunk.data(), chunk.size());
    // Sized from md_len because final writes the whole digest.
    bytes md(h.md_len);
    h.final(&c, md.data(), md.size());
    return to_hex(md);
}

TEST(ShaExamples, MillionA)
{
    for_each_path(sha_family::sha1,
                  [&] { EXPECT_EQ(million_a(kSha1), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"); });
    for_each_path(sha_family::sha256, [&] {
        EXPECT_EQ(million_a(kSha224), "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67");
        EXPECT_EQ(million_a(kSha256), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    });
    for_each_path(sha_family::sha512, [&] {
        EXPECT_EQ(million_a(kSha384),
                  "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985");
        EXPECT_EQ(million_a(kSha512),
                  "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
                  "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
    });
}

/* The 128-bit length of SHA-512 carries out of its low word. */
TEST(ShaExamples, Sha512LengthCarries)
{
    corvane::sha512_ctx c;
    corvane::sha512_init(&c);
    // Sets the byte count to 2^64 - 2. Adding 5 gives 2^64 + 3, which is 1 in the high word and 3
    // in the low word.
    c.nbytes_lo = ~(uint64_t)0 - 1;
    const unsigned char five[5] = {1, 2, 3, 4, 5};
    // Only the counters are checked; the forced count does not match the data, so a digest would
    // mean nothing.
    corvane::sha512_update(&c, five, sizeof(five));
    EXPECT_EQ(c.nbytes_hi, 1u);
    EXPECT_EQ(c.nbytes_lo, 3u);
}

/* A block function called on many blocks at once must equal one call per
 * block, on every path: SHA-NI and the unrolled integer path only engage
 * on multi-block calls. */
TEST(ShaBlocks, ManyBlocksEqualOneAtATime)
{
    // Both runs start at the beginning of data: 37 * 64 = 2368 bytes and 19 * 128 = 2432 bytes,
    // each within the 4800 allocated.
    bytes data(64 * 37 + 128 * 19);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (unsigned char)(i * 131 + (i >> 7));
    for_each_path(sha_family::sha256, [&] {
        // Any starting state will do, since the block functions only chain from it. b must be
        // copied before the first call, because a is updated in place.
        uint32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
        std::memcpy(b, a, sizeof(a));
        // 37 is odd, so a path that takes blocks in pairs or fours still has one left to handle on
        // its own.
        corvane::sha256_block_data_order(a, data.data(), 37);
        for (size_t i = 0; i < 37; i++)
            corvane::sha256_block_data_order(b, data.data() + 64 * i, 1);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
    });
    for_each_path(sha_family::sha1, [&] {
        uint32_t a[5] = {9, 8, 7, 6, 5}, b[5];
        std::memcpy(b, a, sizeof(a));
        corvane::sha1_block_data_order(a, data.data(), 37);
        for (size_t i = 0; i < 37; i++)
            corvane::sha1_block_data_order(b, data.data() + 64 * i, 1);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
    });
    // SHA-512 blocks are 128 bytes, hence the wider step and the 64-bit state words.
    for_each_path(sha_family::sha512, [&] {
        uint64_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
        std::memcpy(b, a, sizeof(a));
        corvane::sha512_block_data_order(a, data.data(), 19);
        for (size_t i = 0; i < 19; i++)
            corvane::sha512_block_data_order(b, data.data() + 128 * i, 1);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a)));
    });
}

}  // namespace
