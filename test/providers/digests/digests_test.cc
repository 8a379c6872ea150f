/* The default provider's digests, fetched by every name they publish and
 * checked against one published answer each, plus the frame's edge cases. */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include "../../crypto/sha/rsp.h"
#include "internal/evp_md.h"
#include "internal/md5_sha1.h"
#include "testutil/testutil.h"

namespace {

using crvn_test::from_hex;
using crvn_test::to_hex;

// Checks each digest in kDigests under all its listed names against a known answer, then tests the
// provider functions beneath the EVP layer. The table drives both the answer test and the test of
// the publishing order, so its row order matters as well as its contents. The Frame tests fetch a
// method with use() and call its function pointers on ctx_ directly, which lets them see return
// values, output lengths and buffer limits that EVP calls might handle themselves.
std::vector<unsigned char> bytes(const std::string &s) { return {s.begin(), s.end()}; }

/* The longest byte-aligned record of a CAVP short-message file. */
crvn_test::rsp_record longest_short_msg(const std::string &file)
{
    crvn_test::rsp_record best;
    // Starting below zero lets a record with Len 0 be taken when nothing longer follows. If no
    // record qualifies, the result has no fields, which the caller checks for.
    long best_len = -1;
    for (const auto &r : crvn_test::read_rsp(file)) {
        // Len counts bits, so 12 would be skipped and 16 is a message of two bytes. On equal
        // lengths the earlier record stays.
        if (r.fields.count("Len") == 0 || r.num("Len") % 8 != 0 || r.num("Len") <= best_len)
            continue;
        best_len = r.num("Len");
        best = r;
    }
    return best;
}

// One digest with its expected constants, both sizes in bytes. The answer comes either from rsp or
// from message and answer; the unused side is null. The first name is the one the order test looks
// for.
struct digest_case {
    std::vector<std::string> names;
    size_t block, size;
    unsigned long flags;
    const char *rsp;      /* CAVP file with the message and answer, or NULL */
    const char *message;  /* otherwise this text ... */
    const char *answer;   /* ... and this digest (FIPS 180-4, RFC 1321, RFC 7693, GB/T 32905) */
};

// Rows stand in the order in which the provider publishes its digests. A new row therefore has to
// go in at its published place, and one added before the SHAKE rows also shifts the insertion
// point used in the order test.
const digest_case kDigests[] = {
    {{"SHA1", "SHA-1", "SSL3-SHA1"}, 64, 20, 8, "nist/sha2/SHA1ShortMsg.rsp", nullptr, nullptr},
    {{"SHA2-224", "SHA-224", "SHA224"}, 64, 28, 8, "nist/sha2/SHA224ShortMsg.rsp", nullptr, nullptr},
    {{"SHA2-256", "SHA-256", "SHA256"}, 64, 32, 8, "nist/sha2/SHA256ShortMsg.rsp", nullptr, nullptr},
    {{"SHA2-384", "SHA-384", "SHA384"}, 128, 48, 8, "nist/sha2/SHA384ShortMsg.rsp", nullptr, nullptr},
    {{"SHA2-512", "SHA-512", "SHA512"}, 128, 64, 8, "nist/sha2/SHA512ShortMsg.rsp", nullptr, nullptr},
    {{"SHA2-512/224", "SHA-512/224", "SHA512-224"}, 128, 28, 8, nullptr, "abc",
     "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa"},
    {{"SHA2-512/256", "SHA-512/256", "SHA512-256"}, 128, 32, 8, nullptr, "abc",
     "53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23"},
    {{"SHA3-224"}, 144, 28, 8, "nist/sha3/SHA3_224ShortMsg.rsp", nullptr, nullptr},
    {{"SHA3-256"}, 136, 32, 8, "nist/sha3/SHA3_256ShortMsg.rsp", nullptr, nullptr},
    {{"SHA3-384"}, 104, 48, 8, "nist/sha3/SHA3_384ShortMsg.rsp", nullptr, nullptr},
    {{"SHA3-512"}, 72, 64, 8, "nist/sha3/SHA3_512ShortMsg.rsp", nullptr, nullptr},
    {{"SHAKE-128", "SHAKE128"}, 168, 16, 2, "nist/sha3/SHAKE128ShortMsg.rsp", nullptr, nullptr},
    {{"SHAKE-256", "SHAKE256"}, 136, 32, 2, "nist/sha3/SHAKE256ShortMsg.rsp", nullptr, nullptr},
    {{"BLAKE2S-256", "BLAKE2s256"}, 64, 32, 0, nullptr, "abc",
     "508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"},
    {{"BLAKE2B-512", "BLAKE2b512"}, 128, 64, 0, nullptr, "abc",
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
     "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"},
    {{"SM3"}, 64, 32, 0, nullptr, "abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
    {{"MD5", "SSL3-MD5"}, 64, 16, 0, nullptr, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {{"MD5-SHA1"}, 64, 36, 0, nullptr, "abc",
     "900150983cd24fb0d6963f7d28e17f72a9993e364706816aba3e25717850c26c9cd0d89d"},
};

std::vector<unsigned char> digest_of(const EVP_MD *md, const std::vector<unsigned char> &msg)
{
    // The buffer starts at the largest digest size and is cut to the length reported, so a wrong
    // length shows up as a wrong digest.
    std::vector<unsigned char> out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), out.data(), &len, md, nullptr), 1);
    out.resize(len);
    return out;
}

TEST(ProviderDigests, EveryNameGivesThePublishedAnswerAndConstants)
{
    CRVN_REQUIRE_VECTORS();
    for (const auto &c : kDigests) {
        std::vector<unsigned char> msg, want;
        if (c.rsp != nullptr) {
            auto r = longest_short_msg(c.rsp);
            ASSERT_FALSE(r.fields.empty()) << c.rsp;
            msg = r.hex("Msg");
            // The files name the answer differently: fixed-size digests use MD, the
            // extendable-output ones Output.
            want = r.fields.count("MD") ? r.hex("MD") : r.hex("Output");
        } else {
            msg = bytes(c.message);
            want = from_hex(c.answer);
        }
        for (const auto &name : c.names) {
            SCOPED_TRACE(name);
            EVP_MD *md = EVP_MD_fetch(nullptr, name.c_str(), "provider=default");
            ASSERT_NE(md, nullptr);
            EXPECT_EQ(EVP_MD_size(md), static_cast<int>(c.size));
            EXPECT_EQ(EVP_MD_block_size(md), static_cast<int>(c.block));
            EXPECT_EQ(EVP_MD_flags(md), c.flags);
            EXPECT_TRUE(EVP_MD_is_a(md, c.names[0].c_str()));
            // Whichever name was used for the fetch, the method must answer to all of them, so the
            // aliases are tested pairwise.
            for (const auto &alias : c.names)
                EXPECT_TRUE(EVP_MD_is_a(md, alias.c_str())) << alias;
            EXPECT_EQ(to_hex(digest_of(md, msg)), to_hex(want));
            EVP_MD_free(md);
        }
    }
}

TEST(ProviderDigests, PublishesTwentyInTableOrder)
{
    std::vector<EVP_MD *> seen;
    EVP_MD_do_all_provided(nullptr, [](EVP_MD *md, void *arg) {
        // The callback's method is kept beyond the callback, so it needs a reference of its own;
        // the comparison loop below releases it.
        EVP_MD_up_ref(md);
        static_cast<std::vector<EVP_MD *> *>(arg)->push_back(md);
    }, &seen);
    std::vector<std::string> want;
    for (const auto &c : kDigests)
        want.push_back(c.names[0]);
    // The two KECCAK-KMAC digests have no row in the table. Eleven rows, SHA1 to SHA3-512, come
    // before them and SHAKE-128 after, giving 18 + 2 = 20 names.
    want.insert(want.begin() + 11, {"KECCAK-KMAC-128", "KECCAK-KMAC-256"});
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_TRUE(EVP_MD_is_a(seen[i], want[i].c_str())) << i << " " << want[i];
        EVP_MD_free(seen[i]);
    }
}

/* The provider functions of a fetched method, called directly. */
class Frame : public ::testing::Test {
protected:
    // Leaves ctx_ initialised and ready for dupdate() or dfinal(). It is meant for one call per
    // test, since it overwrites md_ and ctx_ without freeing them.
    void use(const char *name)
    {
        md_ = EVP_MD_fetch(nullptr, name, nullptr);
        ASSERT_NE(md_, nullptr);
        ctx_ = md_->newctx(nullptr);
        ASSERT_NE(ctx_, nullptr);
        ASSERT_EQ(md_->dinit(ctx_), 1);
    }
    void TearDown() override
    {
        // The context is freed through a function pointer of md_, so it has to go before the
        // method. A context exists only if the fetch succeeded, so md_ is valid here.
        if (ctx_ != nullptr)
            md_->freectx(ctx_);
        EVP_MD_free(md_);
    }
    // The parameter points at the by-value argument v, which lives until the call returns.
    int set_size(const char *key, size_t v)
    {
        CRVN_PARAM p[] = {CRVN_PARAM_construct_size_t(key, &v), CRVN_PARAM_construct_end()};
        return md_->set_ctx_params(ctx_, p);
    }
    EVP_MD *md_ = nullptr;
    void *ctx_ = nullptr;
};

TEST_F(Frame, FixedSizeFinalNeedsRoomForTheDigest)
{
    use("SHA2-256");
    unsigned char out[32] = {0};
    size_t outl = 0;
    // One byte short is refused with nothing written, and the context is not used up: the next
    // call with 32 bytes still yields the right digest.
    EXPECT_EQ(md_->dfinal(ctx_, out, &outl, 31), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(md_->dfinal(ctx_, out, &outl, 32), 1);
    EXPECT_EQ(outl, 32u);
    /* SHA-256 of the empty message (FIPS 180-4). */
    EXPECT_EQ(to_hex(out, 32), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(Frame, XoflenSetsTheOutputOfTheNextFinal)
{
    use("SHAKE-128");
    ASSERT_EQ(set_size("xoflen", 100), 1);
    std::vector<unsigned char> out(100);
    size_t outl = 0;
    // The buffer really has 100 bytes, but dfinal() is told 50. It must refuse and not truncate,
    // and the retry with the full size must still work.
    EXPECT_EQ(md_->dfinal(ctx_, out.data(), &outl, 50), 0);
    ASSERT_EQ(md_->dfinal(ctx_, out.data(), &outl, 100), 1);
    EXPECT_EQ(outl, 100u);
    /* The same 100 bytes come out of a multi-block squeeze through EVP. */
    EVP_MD_CTX *c = EVP_MD_CTX_new();
    std::vector<unsigned char> again(100);
    ASSERT_EQ(EVP_DigestInit_ex(c, md_, nullptr), 1);
    // Here the length is an argument of the final call and no xoflen is set, so both ways of
    // asking for 100 bytes are compared.
    ASSERT_EQ(EVP_DigestFinalXOF(c, again.data(), again.size()), 1);
    EXPECT_EQ(again, out);
    EVP_MD_CTX_free(c);
}

TEST_F(Frame, XoflenZeroWritesNothing)
{
    use("SHAKE-128");
    ASSERT_EQ(set_size("xoflen", 0), 1);
    unsigned char out[4] = {0xaa, 0xaa, 0xaa, 0xaa};
    // The 7 and the 0xaa bytes are markers: they show that the length is actively set to 0 while
    // the buffer stays untouched.
    size_t outl = 7;
    EXPECT_EQ(md_->dfinal(ctx_, out, &outl, sizeof(out)), 1);
    EXPECT_EQ(outl, 0u);
    EXPECT_EQ(out[0], 0xaa);
}

TEST_F(Frame, XoflenOfTheWrongTypeIsAnError)
{
    use("SHAKE-256");
    char text[] = "12";
    CRVN_PARAM p[] = {CRVN_PARAM_construct_utf8_string("xoflen", text, 0), CRVN_PARAM_construct_end()};
    ERR_clear_error();
    // The text holds digits, yet it is not converted; the type of the parameter decides.
    EXPECT_EQ(md_->set_ctx_params(ctx_, p), 0);
    EXPECT_EQ(ERR_GET_LIB(ERR_peek_error()), ERR_LIB_PROV);
    ERR_clear_error();
}

TEST_F(Frame, KeccakKmacDefaultsToTwiceTheStrength)
{
    use("KECCAK-KMAC-128");
    unsigned char out[64];
    size_t outl = 0;
    ASSERT_EQ(md_->dfinal(ctx_, out, &outl, sizeof(out)), 1);
    // Strength 128 bits, doubled to 256 bits, is 32 bytes. The 64-byte buffer shows that the
    // default, not the room available, sets the length.
    EXPECT_EQ(outl, 32u);
}

/* KMAC128 sample #1 of NIST SP 800-185, built on the inner Keccak with the
 * KMAC padding: bytepad(encode_string("KMAC") || encode_string(""), 168) ||
 * bytepad(encode_string(K), 168) || X || right_encode(256). */
TEST_F(Frame, KeccakKmacGivesTheKmacSample)
{
    use("KECCAK-KMAC-128");
    // 0x01 0xa8 encodes the block size 168 in one byte, 0x01 0x20 the 32 bits of "KMAC", and 0x01
    // 0x00 the zero bits of the empty string. Zeros then fill up the block.
    std::vector<unsigned char> in = {0x01, 0xa8, 0x01, 0x20, 'K', 'M', 'A', 'C', 0x01, 0x00};
    in.resize(168, 0);
    // After the block size comes the key length: 256 bits needs two bytes, so 0x02 0x01 0x00. The
    // key is the 32 bytes 0x40 to 0x5f.
    std::vector<unsigned char> key = {0x01, 0xa8, 0x02, 0x01, 0x00};
    for (int i = 0x40; i < 0x60; i++)
        key.push_back(static_cast<unsigned char>(i));
    key.resize(168, 0);
    in.insert(in.end(), key.begin(), key.end());
    // Four message bytes, then the output length 256 with its byte count last, unlike the
    // encodings above, which put the count first.
    in.insert(in.end(), {0x00, 0x01, 0x02, 0x03, 0x01, 0x00, 0x02});
    ASSERT_EQ(md_->dupdate(ctx_, in.data(), in.size()), 1);
    unsigned char out[32];
    size_t outl = 0;
    ASSERT_EQ(md_->dfinal(ctx_, out, &outl, sizeof(out)), 1);
    EXPECT_EQ(to_hex(out, outl), "e5780b0d3ea6f7d3a429c5706aa43a00fadbd7d49628839e3187243f456ee14e");
}

TEST_F(Frame, DuplicateMidMessageFinishesTheSame)
{
    use("SHA3-256");
    // SHA3-256 has blocks of 136 bytes, so 70 bytes leave a part-filled buffer that the duplicate
    // must carry over. The tail brings the total to 270, which completes that block and leaves 134
    // bytes for the final.
    std::vector<unsigned char> head(70, 0x5a), tail(200, 0xc3);
    ASSERT_EQ(md_->dupdate(ctx_, head.data(), head.size()), 1);
    void *dup = md_->dupctx(ctx_);
    ASSERT_NE(dup, nullptr);
    unsigned char a[32], b[32];
    size_t al = 0, bl = 0;
    // The updates and finals are interleaved so that any state shared by the two contexts would
    // spoil at least one result.
    ASSERT_EQ(md_->dupdate(ctx_, tail.data(), tail.size()), 1);
    ASSERT_EQ(md_->dupdate(dup, tail.data(), tail.size()), 1);
    ASSERT_EQ(md_->dfinal(ctx_, a, &al, 32), 1);
    ASSERT_EQ(md_->dfinal(dup, b, &bl, 32), 1);
    EXPECT_EQ(to_hex(a, al), to_hex(b, bl));
    md_->freectx(dup);
}

TEST_F(Frame, Ssl3MasterSecretNeedsExactly48Bytes)
{
    use("MD5-SHA1");
    const auto handshake = bytes("client hello, server hello, certificate");
    unsigned char ms[48];
    for (int i = 0; i < 48; i++)
        ms[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(md_->dupdate(ctx_, handshake.data(), handshake.size()), 1);

    CRVN_PARAM short_ms[] = {CRVN_PARAM_construct_octet_string("ssl3-ms", ms, 47), CRVN_PARAM_construct_end()};
    // Neither refused call may disturb the handshake hash already running, as the final result
    // below still has to match.
    EXPECT_EQ(md_->set_ctx_params(ctx_, short_ms), 0);
    size_t n = 48;
    CRVN_PARAM wrong_type[] = {CRVN_PARAM_construct_size_t("ssl3-ms", &n), CRVN_PARAM_construct_end()};
    EXPECT_EQ(md_->set_ctx_params(ctx_, wrong_type), 0);
    CRVN_PARAM good[] = {CRVN_PARAM_construct_octet_string("ssl3-ms", ms, 48), CRVN_PARAM_construct_end()};
    // The secret goes in after the handshake data and before the final, because the inner hash
    // takes it in that order.
    ASSERT_EQ(md_->set_ctx_params(ctx_, good), 1);
    unsigned char out[36];
    size_t outl = 0;
    ASSERT_EQ(md_->dfinal(ctx_, out, &outl, 36), 1);

    /* The SSL 3 construction spelled out on the two hashes. */
    corvane::md5_ctx m;
    corvane::sha1_ctx s;
    unsigned char inner_m[16], inner_s[20], want[36];
    // MD5 uses 48 pad bytes and SHA1 only the first 40 of the same vectors.
    std::vector<unsigned char> pad1(48, 0x36), pad2(48, 0x5c);
    corvane::md5_init(&m);
    corvane::md5_update(&m, handshake.data(), handshake.size());
    corvane::md5_update(&m, ms, 48);
    corvane::md5_update(&m, pad1.data(), 48);
    corvane::md5_final(&m, inner_m);
    corvane::md5_init(&m);
    corvane::md5_update(&m, ms, 48);
    corvane::md5_update(&m, pad2.data(), 48);
    corvane::md5_update(&m, inner_m, 16);
    corvane::md5_final(&m, want);
    corvane::sha1_init(&s);
    corvane::sha1_update(&s, handshake.data(), handshake.size());
    corvane::sha1_update(&s, ms, 48);
    corvane::sha1_update(&s, pad1.data(), 40);
    corvane::sha1_final(&s, inner_s);
    corvane::sha1_init(&s);
    corvane::sha1_update(&s, ms, 48);
    corvane::sha1_update(&s, pad2.data(), 40);
    corvane::sha1_update(&s, inner_s, 20);
    // The MD5 half fills bytes 0 to 15 of want and the SHA1 half bytes 16 to 35, the order in
    // which MD5-SHA1 puts out its 36 bytes.
    corvane::sha1_final(&s, want + 16);
    EXPECT_EQ(to_hex(out, outl), to_hex(want, 36));
}

TEST(ProviderDigests, FlagsParameter)
{
    const struct {
        const char *name;
        unsigned long flags;
    } cases[] = {{"SHAKE-256", 2}, {"SHA2-256", 8}, {"SM3", 0}};
    for (const auto &c : cases) {
        EVP_MD *md = EVP_MD_fetch(nullptr, c.name, nullptr);
        ASSERT_NE(md, nullptr);
        // 99 is none of the expected values, so a call that succeeds without writing the flag is
        // noticed, also for SM3, where 0 is expected.
        unsigned long flags = 99;
        CRVN_PARAM p[] = {CRVN_PARAM_construct_ulong("flags", &flags), CRVN_PARAM_construct_end()};
        EXPECT_EQ(EVP_MD_get_params(md, p), 1);
        EXPECT_EQ(flags, c.flags) << c.name;
        EVP_MD_free(md);
    }
}

}  // namespace
