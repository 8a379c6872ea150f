/* KMAC: the SP 800-185 samples (MAC and XOF), Wycheproof, the encodings,
 * and the key, customisation and size rules. */
#include <cstring>

#include "crypto/mac_testutil.h"
#include "internal/kmac.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Runs one whole computation on a context of its own. Key, customisation, size and XOF mode are
// set before kmac_init, because KMAC absorbs the customisation string and the key ahead of the
// message. The steps are EXPECTs, so a failure is recorded and the buffer is still returned for
// the caller to compare.
bytes kmac_bytes(size_t bitlen, const bytes &key, const bytes &msg, const std::string &custom, size_t outlen,
                 bool xof)
{
    kmac_ctx c;
    EXPECT_TRUE(kmac_new(&c, bitlen));
    EXPECT_EQ(kmac_set_key(&c, key.data(), key.size()), core_status::ok);
    EXPECT_EQ(kmac_set_custom(&c, (const unsigned char *)custom.data(), custom.size()), core_status::ok);
    EXPECT_EQ(kmac_set_size(&c, outlen), core_status::ok);
    kmac_set_xof(&c, xof);
    EXPECT_EQ(kmac_init(&c), core_status::ok);
    EXPECT_TRUE(kmac_update(&c, msg.data(), msg.size()));
    bytes out(outlen);
    size_t n = 0;
    EXPECT_TRUE(kmac_final(&c, out.data(), out.size(), &n));
    // kmac_final must report the full size that was set, in MAC and XOF mode alike.
    EXPECT_EQ(n, outlen);
    kmac_cleanup(&c);
    return out;
}

// Consecutive byte values starting at from: seq(0x40, 32) is 40 to 5f. The cast would wrap past
// ff, but the longest use here, seq(0, 200), ends at c7.
bytes seq(size_t from, size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = (unsigned char)(from + i);
    return b;
}

TEST(Kmac, Sp800_185Samples)
{
    // 200 bytes is longer than one sponge block of either variant (168 bytes for KMAC128, 136 for
    // KMAC256), so long_msg covers input that spans blocks.
    const bytes key = seq(0x40, 32), short_msg = seq(0, 4), long_msg = seq(0, 200);
    const std::string tag = "My Tagged Application";
    struct sample {
        size_t bits;
        bool xof;
        bool long_data;
        bool tagged;
        // The expected output also sets the length requested: 64 hex digits ask for 32 bytes and
        // 128 ask for 64. A sample of another length needs no further field.
        const char *out;
    } samples[] = {
        {128, false, false, false, "e5780b0d3ea6f7d3a429c5706aa43a00fadbd7d49628839e3187243f456ee14e"},
        {128, false, false, true, "3b1fba963cd8b0b59e8c1a6d71888b7143651af8ba0a7070c0979e2811324aa5"},
        {128, false, true, true, "1f5b4e6cca02209e0dcb5ca635b89a15e271ecc760071dfd805faa38f9729230"},
        {256, false, false, true,
         "20c570c31346f703c9ac36c61c03cb64c3970d0cfc787e9b79599d273a68d2f7f69d4cc3de9d104a351689f27cf6f595"
         "1f0103f33f4f24871024d9c27773a8dd"},
        {256, false, true, false,
         "75358cf39e41494e949707927cee0af20a3ff553904c86b08f21cc414bcfd691589d27cf5e15369cbbff8b9a4c2eb178"
         "00855d0235ff635da82533ec6b759b69"},
        {256, false, true, true,
         "b58618f71f92e1d56c1b8c55ddd7cd188b97b4ca4d99831eb2699a837da2e4d970fbacfde50033aea585f1a2708510c3"
         "2d07880801bd182898fe476876fc8965"},
        {128, true, false, false, "cd83740bbd92ccc8cf032b1481a0f4460e7ca9dd12b08a0c4031178bacd6ec35"},
        {128, true, false, true, "31a44527b4ed9f5c6101d11de6d26f0620aa5c341def41299657fe9df1a3b16c"},
        {128, true, true, true, "47026c7cd793084aa0283c253ef658490c0db61438b8326fe9bddf281b83ae0f"},
        {256, true, false, true,
         "1755133f1534752aad0748f2c706fb5c784512cab835cd15676b16c0c6647fa96faa7af634a0bf8ff6df39374fa00fad"
         "9a39e322a7c92065a64eb1fb0801eb2b"},
        {256, true, true, false,
         "ff7b171f1e8a2b24683eed37830ee797538ba8dc563f6da1e667391a75edc02ca633079f81ce12a25f45615ec8997203"
         "1d18337331d24ceb8f8ca8e6a19fd98b"},
        {256, true, true, true,
         "d5be731c954ed7732846bb59dbe3a8e30f83e77a4bff4459f2f1c2b4ecebb8ce67ba01c62e8ab8578d2d499bd1bb2767"
         "68781190020a306a97de281dcc30305d"},
    };
    for (const auto &s : samples) {
        bytes out = kmac_bytes(s.bits, key, s.long_data ? long_msg : short_msg, s.tagged ? tag : "",
                               std::strlen(s.out) / 2, s.xof);
        EXPECT_EQ(to_hex(out), s.out) << "KMAC" << (s.xof ? "XOF" : "") << s.bits;
    }
}

TEST(Kmac, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path("kmac128_no_customization_test.json"));
    size_t n = for_each_wycheproof(doc, [&](const json &g, const json &t) {
        // tagSize is given in bits, while the helper takes bytes.
        bytes out = kmac_bytes(128, from_hex(t["key"].str), from_hex(t["msg"].str), "",
                               (size_t)g["tagSize"].as_int() / 8, false);
        // The comparison works both ways: a valid vector must reproduce its tag, and one with
        // another result must not, so a match on an invalid vector fails too.
        EXPECT_EQ(to_hex(out) == t["tag"].str, t["result"].str == "valid") << "tcId " << t["tcId"].as_int();
    });
    // Without this, a file that yields no cases would pass unnoticed.
    EXPECT_GT(n, 100u);
}

TEST(Kmac, Encodings)
{
    // Nine bytes is the longest encoding, eight for the value and one for the count, as UINT64_MAX
    // shows.
    unsigned char b[9];
    // left puts the byte count before the big-endian value and right puts it after. Zero still
    // takes one value byte, and 256 is the first value to need two: 02 01 00 on the left, 01 00 02
    // on the right.
    struct {
        uint64_t x;
        const char *left, *right;
    } cases[] = {{0, "0100", "0001"}, {255, "01ff", "ff01"}, {256, "020100", "010002"},
                 {0x01000000, "0401000000", "0100000004"}, {UINT64_MAX, "08ffffffffffffffff", "ffffffffffffffff08"}};
    for (const auto &c : cases) {
        // The encoder returns the length it wrote. Both arguments are evaluated before to_hex
        // runs, so b is already filled when it is read.
        EXPECT_EQ(to_hex(b, sp800_185_left_encode(b, c.x)), c.left);
        EXPECT_EQ(to_hex(b, sp800_185_right_encode(b, c.x)), c.right);
    }
}

TEST(Kmac, KeyCustomAndOutputRules)
{
    kmac_ctx c;
    ASSERT_TRUE(kmac_new(&c, 128));
    EXPECT_FALSE(kmac_new(&c, 192));
    // Set up again after the refused size, so that the checks below start from a fresh 128-bit
    // context.
    ASSERT_TRUE(kmac_new(&c, 128));
    // Each buffer is one byte longer than the largest length accepted, 255 for the key and 127 for
    // the customisation, so both sides of each limit can be tested.
    bytes k(256, 1), s(128, 2);
    EXPECT_EQ(kmac_init(&c), core_status::no_key_set);
    // Together these four calls pin the key range at 4 to 255 bytes, both ends included.
    EXPECT_EQ(kmac_set_key(&c, k.data(), 3), core_status::invalid_key_length);
    EXPECT_EQ(kmac_set_key(&c, k.data(), 256), core_status::invalid_key_length);
    EXPECT_EQ(kmac_set_key(&c, k.data(), 255), core_status::ok);
    EXPECT_EQ(kmac_set_key(&c, k.data(), 4), core_status::ok);
    EXPECT_EQ(kmac_set_custom(&c, s.data(), 128), core_status::invalid_custom_length);
    EXPECT_EQ(kmac_set_custom(&c, s.data(), 127), core_status::ok);
    EXPECT_EQ(c.out_len, 32u) << "KECCAK-KMAC-128's size by default";
    ASSERT_EQ(kmac_init(&c), core_status::ok);
    unsigned char out[32];
    size_t n = 0;
    // A buffer one byte short is refused without finishing the context, which is why the next call
    // can still produce the MAC.
    EXPECT_FALSE(kmac_final(&c, out, 31, &n));
    ASSERT_TRUE(kmac_final(&c, out, sizeof(out), &n));
    EXPECT_FALSE(kmac_update(&c, out, 1)) << "finished";

    /* The XOF form encodes a zero length, so it is not a prefix of the MAC
     * of another length, while XOF outputs of two lengths are. */
    bytes key = seq(0x40, 32), msg = seq(0, 4);
    bytes x32 = kmac_bytes(128, key, msg, "", 32, true), x64 = kmac_bytes(128, key, msg, "", 64, true);
    // The MAC form ends its input with the output length in bits: 64 bytes is 512, encoded as 02
    // 00 02, where the XOF form has 00 01. The inputs differ, so even the first 32 output bytes
    // do.
    bytes m64 = kmac_bytes(128, key, msg, "", 64, false);
    EXPECT_EQ(to_hex(x32), to_hex(x64).substr(0, 64));
    EXPECT_NE(to_hex(m64).substr(0, 64), to_hex(x64).substr(0, 64));
    kmac_cleanup(&c);
}

}  // namespace
