/* AES key wrap with padding (RFC 5649) and its inverse form, driven
 * through the implementations' dispatch functions: the RFC's examples,
 * every Wycheproof test, and the size and length rules. */
#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

/* One update into an exact out size; false on failure. */
bool wrap_pad(const std::string &name, bool enc, const bytes &kek, const bytes &in, bytes &out,
              const bytes &iv = {})
{
    prov_cipher c(name);
    if (!c.found())
        return false;
    prov_ctx ctx(c);
    if (!ctx.init(enc, kek, iv))
        return false;
    size_t need = 0;
    if (c.update(ctx.get(), nullptr, &need, 0, in.data(), in.size()) != 1)
        return false;
    return ctx.update(out, in, need);
}

std::string name_for(const bytes &kek, const char *suffix = "-WRAP-PAD")
{
    return "AES-" + std::to_string(kek.size() * 8) + suffix;
}

/* RFC 5649 section 6. */
TEST(AesWrapPad, Rfc5649Examples)
{
    const bytes kek = from_hex("5840df6e29b02af1ab493b705bf16ea1ae8338f4dcc176a8");
    const struct {
        const char *key, *wrapped;
    } cases[] = {
        {"c37b7e6492584340bed12207808941155068f738",
         "138bdeaa9b8fa7fc61f97742e72248ee5ae6ae5360d1ae6a5f54f373fa543b6a"},
        {"466f7250617369", "afbeb0f07dfbf5419200f2ccb50bb24f"},
    };
    for (const auto &c : cases) {
        bytes out, back;
        ASSERT_TRUE(wrap_pad("id-aes192-wrap-pad", true, kek, from_hex(c.key), out));
        EXPECT_EQ(to_hex(out), c.wrapped);
        ASSERT_TRUE(wrap_pad("AES192-WRAP-PAD", false, kek, out, back));
        EXPECT_EQ(to_hex(back), c.key);
    }
}

/* Valid tests wrap to the ciphertext and unwrap back; invalid ones do not
 * unwrap. */
TEST(AesWrapPad, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    const json doc = read_json(vectors_dir() + "/wycheproof/aes_kwp_test.json");
    ASSERT_EQ(doc.kind, json::obj_v);
    size_t valid = 0, invalid = 0;
    for_each_wycheproof(doc, [&](const json &, const json &t) {
        const bytes kek = from_hex(t["key"].str), msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str);
        const int id = t["tcId"].as_int();
        const std::string name = name_for(kek);
        bytes out;
        bool unwrapped = wrap_pad(name, false, kek, ct, out);
        drain_errors();
        if (t["result"].str == "invalid") {
            EXPECT_FALSE(unwrapped) << "tcId " << id;
            ++invalid;
            return;
        }
        ASSERT_TRUE(unwrapped) << "tcId " << id;
        EXPECT_EQ(to_hex(out), to_hex(msg)) << "tcId " << id;
        ASSERT_TRUE(wrap_pad(name, true, kek, msg, out)) << "tcId " << id;
        EXPECT_EQ(to_hex(out), to_hex(ct)) << "tcId " << id;
        ++valid;
    });
    EXPECT_EQ(valid + invalid, 254u);
    EXPECT_GE(valid, 70u);
}

/* The CAVP KWP files: every wrap gives the ciphertext, every unwrap gives
 * the plaintext or, where the file says FAIL, fails. */
TEST(AesWrapPad, NistKwpFiles)
{
    CRVN_REQUIRE_VECTORS();
    for (const char *dir : {"AE", "AD"})
        for (int bits : {128, 192, 256}) {
            const std::string path =
                vectors_dir() + "/nist/kw/KWP_" + dir + "_" + std::to_string(bits) + ".txt";
            const auto recs = read_rsp(path);
            ASSERT_GE(recs.size(), 100u) << path;
            const bool wrap = dir[1] == 'E';
            size_t fails = 0;
            for (const auto &r : recs) {
                const bytes kek = r.hex("K"), c = r.hex("C");
                const std::string where = path + " COUNT " + r.fields.at("COUNT");
                bytes out;
                if (r.has("FAIL")) {
                    EXPECT_FALSE(wrap_pad(name_for(kek), false, kek, c, out)) << where;
                    drain_errors();
                    ++fails;
                    continue;
                }
                const bytes pt = r.hex("P");
                ASSERT_TRUE(wrap_pad(name_for(kek), wrap, kek, wrap ? pt : c, out)) << where;
                EXPECT_EQ(to_hex(out), to_hex(wrap ? c : pt)) << where;
            }
            EXPECT_EQ(fails > 0, !wrap) << path;
        }
}

/* The inverse form wraps with the decryption direction: it round-trips with
 * itself and with nothing else. */
TEST(AesWrapPad, InverseFormAndOwnIv)
{
    const bytes kek = from_hex("000102030405060708090a0b0c0d0e0f"), key = from_hex("00112233445566778899aa");
    bytes fwd, inv, back;
    ASSERT_TRUE(wrap_pad("AES-128-WRAP-PAD", true, kek, key, fwd));
    ASSERT_TRUE(wrap_pad("AES-128-WRAP-PAD-INV", true, kek, key, inv));
    EXPECT_NE(fwd, inv);
    ASSERT_TRUE(wrap_pad("AES128-WRAP-PAD-INV", false, kek, inv, back));
    EXPECT_EQ(back, key);
    EXPECT_FALSE(wrap_pad("AES-128-WRAP-PAD", false, kek, inv, back));
    drain_errors();

    /* A 4-byte IV given at init replaces A65959A6 on both sides. */
    const bytes iv = from_hex("01020304");
    ASSERT_TRUE(wrap_pad("AES-128-WRAP-PAD", true, kek, key, inv, iv));
    EXPECT_NE(inv, fwd);
    ASSERT_TRUE(wrap_pad("AES-128-WRAP-PAD", false, kek, inv, back, iv));
    EXPECT_EQ(back, key);
    EXPECT_FALSE(wrap_pad("AES-128-WRAP-PAD", false, kek, inv, back));
    EXPECT_FALSE(wrap_pad("AES-128-WRAP-PAD", true, kek, key, inv, from_hex("0102030405060708")));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_INVALID_IVLEN));
}

TEST(AesWrapPad, SizesAndLengthRules)
{
    prov_cipher c("AES-256-WRAP-PAD");
    ASSERT_TRUE(c.found());
    const bytes kek(32, 7);
    prov_ctx enc(c), dec(c);
    ASSERT_TRUE(enc.init(true, kek));
    ASSERT_TRUE(dec.init(false, kek));
    for (size_t len : {1u, 7u, 8u, 9u, 16u, 17u, 100u}) {
        size_t n = 0;
        bytes in(len, 0x5c);
        ASSERT_EQ(c.update(enc.get(), nullptr, &n, 0, in.data(), in.size()), 1);
        EXPECT_EQ(n, (len + 7) / 8 * 8 + 8) << len;
        bytes out, back;
        EXPECT_FALSE(enc.update(out, in, n - 1)) << len;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL));
        ASSERT_TRUE(enc.update(out, in, n)) << len;
        /* The unwrap size query is the padded length; the result is exact. */
        ASSERT_EQ(c.update(dec.get(), nullptr, &n, 0, out.data(), out.size()), 1);
        EXPECT_EQ(n, out.size() - 8);
        ASSERT_TRUE(dec.update(back, out, n)) << len;
        EXPECT_EQ(back, in);
        /* Any changed byte fails the check and leaves nothing behind. */
        out[len % out.size()] ^= 0x01;
        EXPECT_FALSE(dec.update(back, out, n)) << len;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    }
    /* Empty input gives nothing; an unwrap needs 16 bytes or more, in
     * semiblocks. */
    size_t n = 99;
    unsigned char buf[32] = {0};
    EXPECT_EQ(c.update(enc.get(), buf, &n, sizeof buf, buf, 0), 1);
    EXPECT_EQ(n, 0u);
    for (size_t len : {8u, 15u, 17u, 23u}) {
        EXPECT_EQ(c.update(dec.get(), buf, &n, sizeof buf, buf, len), 0) << len;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    }
    size_t final_len = 9;
    EXPECT_EQ(c.final(enc.get(), buf, &final_len, sizeof buf), 1);
    EXPECT_EQ(final_len, 0u);
}

/* Through the operation layer, whose update room covers inputs that are
 * whole semiblocks. */
TEST(AesWrapPad, ThroughEvpForWholeSemiblocks)
{
    const bytes kek(16, 0x42), key = from_hex("00112233445566778899aabbccddeeff");
    bytes direct, viaevp, back;
    ASSERT_TRUE(wrap_pad("AES-128-WRAP-PAD", true, kek, key, direct));
    ASSERT_TRUE(evp_crypt("AES-128-WRAP-PAD", true, kek, {}, key, viaevp));
    EXPECT_EQ(viaevp, direct);
    ASSERT_TRUE(evp_crypt("AES-128-WRAP-PAD", false, kek, {}, viaevp, back));
    EXPECT_EQ(back, key);
}

}  // namespace
