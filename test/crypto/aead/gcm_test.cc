/* AES-GCM through every kernel path: Wycheproof, the NIST GCM response
 * files, GMAC, streaming in random pieces, the limits and the tag checks. */
#include <algorithm>
#include <random>

#include "aead_test_util.h"
#include "internal/aria.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Runs the GCM core against published vectors, and against itself where no vector exists. gcm_run
// pairs one key with one context and expects the calls start, aad, crypt, then tag or check. seal
// and open wrap that sequence for whole messages and build a new gcm_run each time, so no state
// passes from one message to the next. The Gcm and AriaGcm suites repeat their cases for each
// entry of aes_paths(), while the GcmCore tests run once. Tests that set the byte counters or call
// the core with unusual arguments go through ctx().
struct sealed {
    bytes ct, tag;
};

/* One GCM operation, feeding AAD and data in the pieces the cuts give. */
class gcm_run {
public:
    // The GCM kernels are derived from key_.k, the AES kernel kept beside the schedule, so that
    // schedule and mode code belong together.
    explicit gcm_run(const bytes &key) : key_(key)
    {
        corvane::gcm_init(&ctx_, &key_.enc, corvane::gcm_kernels_for_aes(key_.k));
    }
    // The body of a destructor runs before the members go, so the context is wiped while it and
    // the key still exist, also when an ASSERT leaves a test early.
    ~gcm_run() { corvane::gcm_cleanse(&ctx_); }

    // The result is returned and not asserted, because some tests expect a refusal. A second call
    // on the same object begins a new message under the same key.
    bool start(const bytes &iv) { return corvane::gcm_setiv(&ctx_, iv.data(), iv.size()); }

    bool aad(const bytes &a, const std::vector<size_t> &cuts = {})
    {
        // Once a piece is refused, ok stays false and the && keeps later pieces from reaching the
        // core.
        bool ok = true;
        crvn_test::for_pieces(a.size(), cuts,
                              [&](size_t at, size_t n) { ok = ok && corvane::gcm_aad(&ctx_, a.data() + at, n); });
        return ok;
    }

    // Each piece is written at the offset it was read from, so the output joins up whatever the
    // cuts. Unlike aad, a refusal here is recorded as a test failure, so this is not the way to
    // test for refused data.
    bytes crypt(bool enc, const bytes &in, const std::vector<size_t> &cuts = {})
    {
        bytes out(in.size());
        crvn_test::for_pieces(in.size(), cuts, [&](size_t at, size_t n) {
            bool ok = enc ? corvane::gcm_encrypt(&ctx_, in.data() + at, out.data() + at, n)
                          : corvane::gcm_decrypt(&ctx_, in.data() + at, out.data() + at, n);
            EXPECT_TRUE(ok);
        });
        return out;
    }

    bytes tag(size_t n)
    {
        // gcm_tag takes no length, so it gets a full 16-byte buffer and the tag is shortened
        // afterwards by keeping the first n bytes. n must not exceed 16, or the copy would read
        // past t.
        uint8_t t[16];
        corvane::gcm_tag(&ctx_, t);
        return bytes(t, t + n);
    }

    // The length of the given tag decides how many bytes are compared: a 12-byte tag is checked as
    // a 12-byte tag.
    bool check(const bytes &tag) { return corvane::gcm_check_tag(&ctx_, tag.data(), tag.size()); }

    corvane::gcm128_ctx &ctx() { return ctx_; }

private:
    // Declared before ctx_, so the schedule exists when the constructor hands its address to
    // gcm_init and is destroyed after the context.
    crvn_test::aes_key key_;
    corvane::gcm128_ctx ctx_;
};

sealed seal(const bytes &key, const bytes &iv, const bytes &aad, const bytes &pt, size_t taglen)
{
    gcm_run g(key);
    EXPECT_TRUE(g.start(iv));
    EXPECT_TRUE(g.aad(aad));
    sealed s;
    s.ct = g.crypt(true, pt);
    // The tag covers the ciphertext, so it can be taken only after crypt has seen all the data.
    s.tag = g.tag(taglen);
    return s;
}

/* The plaintext, or nothing when the tag does not match. */
bool open(const bytes &key, const bytes &iv, const bytes &aad, const bytes &ct, const bytes &tag, bytes *pt)
{
    gcm_run g(key);
    // A refused IV is an ordinary false result, and *pt keeps what it held before.
    if (!g.start(iv))
        return false;
    EXPECT_TRUE(g.aad(aad));
    *pt = g.crypt(false, ct);
    // Decryption has run by now, so *pt holds the output even when this returns false. The return
    // value alone says whether it may be used.
    return g.check(tag);
}

// Adds nothing to AesPathTest. The separate type gives the suite its own name and its own
// instantiation.
class Gcm : public crvn_test::AesPathTest {};

TEST_P(Gcm, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/aes_gcm_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str), aad = from_hex(t["aad"].str);
        bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str), tag = from_hex(t["tag"].str);
        const std::string &result = t["result"].str;
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        if (iv.empty()) {
            /* GCM is not defined without an IV: refused. */
            EXPECT_EQ(result, "invalid");
            // The return below leaves only the lambda, so the walk over the vectors goes on.
            gcm_run run(key);
            EXPECT_FALSE(run.start(iv));
            return;
        }
        bytes pt;
        bool ok = open(key, iv, aad, ct, tag, &pt);
        // Any result other than "valid" must be refused, so a vector with a third kind of label
        // would count as a rejection.
        EXPECT_EQ(ok, result == "valid");
        if (result == "valid") {
            EXPECT_EQ(to_hex(pt), to_hex(msg));
            // Only valid vectors are encrypted again, since the ciphertext or tag of an invalid
            // one need not be what encryption gives. Passing tag.size() shortens our tag to the
            // length of the vector's.
            sealed s = seal(key, iv, aad, msg, tag.size());
            EXPECT_EQ(to_hex(s.ct), to_hex(ct));
            EXPECT_EQ(to_hex(s.tag), to_hex(tag));
        }
    });
    // The count guards against a file that parses but yields fewer tests, which would otherwise
    // pass without notice.
    EXPECT_EQ(n, 316u);
}

TEST_P(Gcm, WycheproofGmac)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/aes_gmac_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str), msg = from_hex(t["msg"].str);
        bytes tag = from_hex(t["tag"].str);
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        gcm_run run(key);
        ASSERT_TRUE(run.start(iv));
        // GMAC is GCM with no data: the message goes in as AAD, crypt is not called, and the tag
        // authenticates the AAD alone.
        ASSERT_TRUE(run.aad(msg));
        EXPECT_EQ(run.check(tag), t["result"].str == "valid");
    });
    EXPECT_EQ(n, 414u);
}

/* Every record of the NIST encryption and decryption files. */
TEST_P(Gcm, NistResponseFiles)
{
    CRVN_REQUIRE_VECTORS();
    size_t total = 0;
    for (const char *bits : {"128", "192", "256"}) {
        auto enc = crvn_test::read_rsp(crvn_test::vec_path("nist/gcm/gcmEncryptExtIV") + bits + ".rsp");
        for (const auto &r : enc) {
            // The tag length comes from the record itself, so a Tag field of 8 hex digits asks for
            // a 4-byte tag.
            sealed s = seal(r.hex("Key"), r.hex("IV"), r.hex("AAD"), r.hex("PT"), r.hex("Tag").size());
            // The comparison is between hex strings, so the digits in the file must have the
            // letter case that to_hex produces.
            ASSERT_EQ(to_hex(s.ct), r.fields.at("CT")) << "encrypt " << bits << " count " << r.fields.at("Count");
            ASSERT_EQ(to_hex(s.tag), r.fields.at("Tag")) << "encrypt " << bits << " count " << r.fields.at("Count");
        }
        auto dec = crvn_test::read_rsp(crvn_test::vec_path("nist/gcm/gcmDecrypt") + bits + ".rsp");
        for (const auto &r : dec) {
            bytes pt;
            bool ok = open(r.hex("Key"), r.hex("IV"), r.hex("AAD"), r.hex("CT"), r.hex("Tag"), &pt);
            // A FAIL entry marks a record whose tag must be rejected. Such a record has no PT
            // field, which is why PT is looked up only after a successful open.
            ASSERT_EQ(ok, !r.has("FAIL")) << "decrypt " << bits << " count " << r.fields.at("Count");
            if (ok) {
                ASSERT_EQ(to_hex(pt), r.fields.at("PT")) << "decrypt " << bits << " count " << r.fields.at("Count");
            }
        }
        total += enc.size() + dec.size();
    }
    // Three key sizes in two directions make six files of 7875 records, 47250 in all.
    EXPECT_EQ(total, 6u * 7875);
}

/* Any split of AAD and data gives the one-shot result, including splits
 * that leave partial blocks between calls and around the fused kernels. */
TEST_P(Gcm, StreamingMatchesOneShot)
{
    // The fixed seed makes each run draw the same keys, lengths and cuts, so a failure can be
    // repeated.
    std::mt19937 rng(2024);
    for (size_t len : {0, 1, 15, 16, 17, 100, 255, 256, 257, 1023, 4099, 16384 + 7}) {
        // The length also picks the key size: 255 gives 16 bytes, 256 gives 24 and 17 gives 32.
        bytes key = crvn_test::random_bytes(rng, 16 + 8 * (len % 3));
        // Odd lengths use the 12-byte IV, which GCM turns into the first counter block directly.
        // Even ones use another size, which has to be hashed first: 0 gives 1 byte, 16 gives 17
        // and 100 gives 21.
        bytes iv = crvn_test::random_bytes(rng, len % 2 ? 12 : 1 + len % 40);
        bytes aad = crvn_test::random_bytes(rng, rng() % 70);
        bytes pt = crvn_test::random_bytes(rng, len);
        sealed whole = seal(key, iv, aad, pt, 16);
        for (int round = 0; round < 4; round++) {
            // New cuts in each round, with key, IV and data unchanged, so whole stays the right
            // answer for all four.
            auto acuts = crvn_test::random_cuts(rng, aad.size(), 3);
            auto dcuts = crvn_test::random_cuts(rng, len, 5);
            gcm_run e(key);
            ASSERT_TRUE(e.start(iv));
            ASSERT_TRUE(e.aad(aad, acuts));
            ASSERT_EQ(to_hex(e.crypt(true, pt, dcuts)), to_hex(whole.ct)) << "len " << len;
            ASSERT_EQ(to_hex(e.tag(16)), to_hex(whole.tag));
            gcm_run d(key);
            ASSERT_TRUE(d.start(iv));
            ASSERT_TRUE(d.aad(aad, acuts));
            // The input is the one-shot ciphertext and not the output of e, so decryption is
            // tested against the reference.
            ASSERT_EQ(to_hex(d.crypt(false, whole.ct, dcuts)), to_hex(pt));
            ASSERT_TRUE(d.check(whole.tag));
        }
    }
}

/* In place, as the record layer runs it. */
TEST_P(Gcm, InPlace)
{
    std::mt19937 rng(5);
    bytes key = crvn_test::random_bytes(rng, 32), iv = crvn_test::random_bytes(rng, 12);
    bytes pt = crvn_test::random_bytes(rng, 3000);
    // The reference is made with separate buffers, so a kernel that overwrites input it has yet to
    // read would show as a difference.
    sealed s = seal(key, iv, {}, pt, 16);
    gcm_run g(key);
    ASSERT_TRUE(g.start(iv));
    bytes buf = pt;
    // Called on the context directly, because crypt allocates a separate output.
    ASSERT_TRUE(corvane::gcm_encrypt(&g.ctx(), buf.data(), buf.data(), buf.size()));
    EXPECT_EQ(to_hex(buf), to_hex(s.ct));
    gcm_run d(key);
    ASSERT_TRUE(d.start(iv));
    ASSERT_TRUE(corvane::gcm_decrypt(&d.ctx(), buf.data(), buf.data(), buf.size()));
    EXPECT_EQ(to_hex(buf), to_hex(pt));
    EXPECT_TRUE(d.check(s.tag));
}

/* Contexts and schedules need no more than their members' alignment: the
 * allocator of a 32-bit process gives 8 bytes. */
TEST_P(Gcm, ContextsAtEightByteAlignment)
{
    std::mt19937 rng(88);
    bytes key = crvn_test::random_bytes(rng, 16), iv = crvn_test::random_bytes(rng, 12);
    bytes pt = crvn_test::random_bytes(rng, 1000);
    sealed want = seal(key, iv, {}, pt, 16);

    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    auto at8 = [](size_t n) { return (n + 15) / 16 * 16 + 8; };
    // With the array itself on a 64-byte boundary, the offset alone decides the alignment: arena +
    // 8 is a multiple of 8 but not of 16.
    alignas(64) static unsigned char arena[8192];
    auto *ks = reinterpret_cast<corvane::aes_key_schedule *>(arena + 8);
    auto *c = reinterpret_cast<corvane::gcm128_ctx *>(arena + 8 + at8(sizeof *ks));
    // Checked before anything is written through the pointers.
    ASSERT_LE(8 + at8(sizeof *ks) + sizeof *c, sizeof arena);
    ASSERT_EQ(k->set_encrypt_key(key.data(), 128, ks), 0);
    corvane::gcm_init(c, ks, corvane::gcm_kernels_for_aes(k));
    ASSERT_TRUE(corvane::gcm_setiv(c, iv.data(), iv.size()));
    bytes out(pt.size());
    ASSERT_TRUE(corvane::gcm_encrypt(c, pt.data(), out.data(), pt.size()));
    uint8_t tag[16];
    corvane::gcm_tag(c, tag);
    EXPECT_EQ(to_hex(out), to_hex(want.ct));
    EXPECT_EQ(to_hex(tag, 16), to_hex(want.tag));

    auto *cc = reinterpret_cast<corvane::ccm128_ctx *>(c);
    // A length field of 3 bytes leaves 15 - 3 = 12 for the nonce, which is why the GCM IV can be
    // used again below.
    ASSERT_TRUE(corvane::ccm_init(cc, 16, 3, ks, corvane::ccm_kernels_for_aes(k)));
    ASSERT_TRUE(corvane::ccm_setiv(cc, iv.data(), 12, pt.size()));
    EXPECT_TRUE(corvane::ccm_encrypt(cc, pt.data(), out.data(), pt.size()));
}

/* The fused kernels are taken wherever the AES and GHASH kernels allow. */
TEST_P(Gcm, FusedKernelChoice)
{
    // The value of the key does not matter here. It is needed only to obtain the AES kernel of
    // this path.
    crvn_test::aes_key k(bytes(16, 1));
    corvane::gcm_kernels g = corvane::gcm_kernels_for_aes(k.k);
    // A std::string makes the comparisons below compare text and not pointers.
    const std::string path = GetParam().name;
    if (path == "aesni_pclmul") {
        EXPECT_EQ(g.encrypt_bulk, &corvane::gcm_aesni_encrypt);
        EXPECT_EQ(g.decrypt_bulk, &corvane::gcm_aesni_decrypt);
    } else if (path == "vaes_vpclmul") {
        EXPECT_EQ(g.encrypt_bulk, &corvane::gcm_vaes_encrypt);
        EXPECT_EQ(g.decrypt_bulk, &corvane::gcm_vaes_decrypt);
    } else {
        // A path that gains fused kernels needs its own branch above, or it fails here.
        EXPECT_EQ(g.encrypt_bulk, nullptr);
        EXPECT_EQ(g.decrypt_bulk, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Gcm, ::testing::ValuesIn(crvn_test::aes_paths()), crvn_test::aes_path_name());

/* ARIA-GCM: the same core over ARIA's block function, through each GHASH kernel. */
class AriaGcm : public crvn_test::AesPathTest {};

TEST_P(AriaGcm, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/aria_gcm_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str), aad = from_hex(t["aad"].str);
        bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str), tag = from_hex(t["tag"].str);
        bool valid = t["result"].str == "valid";
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        corvane::aria_key ks;
        // The key length is given in bits: 16 bytes become 128.
        ASSERT_TRUE(corvane::aria_set_encrypt_key(key.data(), static_cast<int>(8 * key.size()), &ks));
        corvane::gcm128_ctx c;
        // Only the block function is supplied. The null entries leave the core without any bulk
        // kernel, so all data goes through single-block calls.
        corvane::gcm_init(&c, &ks, {corvane::aria_crypt, nullptr, nullptr, nullptr});
        if (iv.empty()) {
            EXPECT_FALSE(valid);
            EXPECT_FALSE(corvane::gcm_setiv(&c, iv.data(), 0));
            return;
        }
        ASSERT_TRUE(corvane::gcm_setiv(&c, iv.data(), iv.size()));
        ASSERT_TRUE(corvane::gcm_aad(&c, aad.data(), aad.size()));
        bytes pt(ct.size());
        ASSERT_TRUE(corvane::gcm_decrypt(&c, ct.data(), pt.data(), ct.size()));
        EXPECT_EQ(corvane::gcm_check_tag(&c, tag.data(), tag.size()), valid);
        if (valid) {
            EXPECT_EQ(to_hex(pt), to_hex(msg));
            // A new IV restarts the same context for the opposite direction, and the key set-up is
            // kept.
            ASSERT_TRUE(corvane::gcm_setiv(&c, iv.data(), iv.size()));
            ASSERT_TRUE(corvane::gcm_aad(&c, aad.data(), aad.size()));
            bytes out(msg.size());
            ASSERT_TRUE(corvane::gcm_encrypt(&c, msg.data(), out.data(), msg.size()));
            EXPECT_EQ(to_hex(out), to_hex(ct));
        }
        corvane::gcm_cleanse(&c);
    });
    EXPECT_EQ(n, 311u);
}

INSTANTIATE_TEST_SUITE_P(Paths, AriaGcm, ::testing::ValuesIn(crvn_test::aes_paths()), crvn_test::aes_path_name());

/* ---- behaviour independent of the kernels ---------------------------------- */

const bytes kKey = from_hex("feffe9928665731c6d6a8f9467308308");
const bytes kIv = from_hex("cafebabefacedbaddecaf888");

TEST(GcmCore, TagChecks)
{
    sealed s = seal(kKey, kIv, from_hex("feedface"), from_hex("d9313225f88406e5a55909c5aff5269a"), 16);
    bytes pt;
    EXPECT_TRUE(open(kKey, kIv, from_hex("feedface"), s.ct, s.tag, &pt));
    /* Every truncation of the right tag is accepted as a tag of that length. */
    for (size_t n = 1; n <= 16; n++)
        EXPECT_TRUE(open(kKey, kIv, from_hex("feedface"), s.ct, bytes(s.tag.begin(), s.tag.begin() + n), &pt));
    /* A flipped bit anywhere in tag, data or AAD fails. */
    for (size_t bit = 0; bit < 128; bit += 9) {
        bytes t = s.tag;
        // Steps of 9 change both the byte and the bit within it: bit 9 is bit 1 of byte 1, and bit
        // 63 is bit 7 of byte 7.
        t[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_FALSE(open(kKey, kIv, from_hex("feedface"), s.ct, t, &pt)) << "bit " << bit;
    }
    bytes c = s.ct;
    c[3] ^= 0x40;
    EXPECT_FALSE(open(kKey, kIv, from_hex("feedface"), c, s.tag, &pt));
    // The AAD differs from the right one in its last bit only.
    EXPECT_FALSE(open(kKey, kIv, from_hex("feedfacf"), s.ct, s.tag, &pt));
    /* A different IV, longer or shorter, is a different message. */
    EXPECT_FALSE(open(kKey, from_hex("cafebabefacedbaddecaf88800"), from_hex("feedface"), s.ct, s.tag, &pt));
    EXPECT_FALSE(open(kKey, from_hex("cafebabefacedbaddecaf8"), from_hex("feedface"), s.ct, s.tag, &pt));
    /* Empty and over-long expected tags are refused outright. */
    EXPECT_FALSE(open(kKey, kIv, from_hex("feedface"), s.ct, bytes(), &pt));
    // The right tag with one byte added, 17 in all, so its first 16 bytes would match.
    bytes longer = s.tag;
    longer.push_back(0);
    EXPECT_FALSE(open(kKey, kIv, from_hex("feedface"), s.ct, longer, &pt));
}

TEST(GcmCore, AadAfterDataIsRefused)
{
    gcm_run g(kKey);
    ASSERT_TRUE(g.start(kIv));
    ASSERT_TRUE(g.aad(from_hex("0102")));
    /* Empty data does not end the additional data. */
    ASSERT_TRUE(corvane::gcm_encrypt(&g.ctx(), nullptr, nullptr, 0));
    ASSERT_TRUE(g.aad(from_hex("03")));
    // A single byte of data is enough to close the AAD.
    g.crypt(true, from_hex("00"));
    EXPECT_FALSE(g.aad(from_hex("04")));
    /* The split AAD hashed as one string. */
    sealed s = seal(kKey, kIv, from_hex("010203"), from_hex("00"), 16);
    // Equality also shows that the refused byte 04 left no trace in the hash.
    EXPECT_EQ(to_hex(g.tag(16)), to_hex(s.tag));
}

TEST(GcmCore, Limits)
{
    gcm_run g(kKey);
    ASSERT_TRUE(g.start(kIv));
    corvane::gcm128_ctx &c = g.ctx();
    uint8_t b[32] = {0};
    /* Data: exactly 2^36 - 32 bytes may be processed under one IV. */
    c.data_len = corvane::GCM_MAX_DATA_BYTES - 16;
    // The counter is set by hand, since really processing that much data would take far too long.
    // With 16 bytes left, 17 is one too many.
    EXPECT_FALSE(corvane::gcm_encrypt(&c, b, b, 17));
    EXPECT_EQ(c.data_len, corvane::GCM_MAX_DATA_BYTES - 16) << "a refused call changes nothing";
    EXPECT_TRUE(corvane::gcm_encrypt(&c, b, b, 16));
    EXPECT_FALSE(corvane::gcm_encrypt(&c, b, b, 1));
    c.data_len = UINT64_MAX - 4;
    // The sum of the counter and 16 wraps to 11, so a check made on the sum alone would let this
    // call through.
    EXPECT_FALSE(corvane::gcm_decrypt(&c, b, b, 16)) << "no wrap-around";
    /* AAD: below 2^61 bytes in total. */
    ASSERT_TRUE(g.start(kIv));
    c.aad_len = corvane::GCM_MAX_AAD_BYTES - 1;
    // One byte of room is left: this call uses it up and the next one is refused.
    EXPECT_TRUE(corvane::gcm_aad(&c, b, 1));
    EXPECT_FALSE(corvane::gcm_aad(&c, b, 1));
    /* A new IV starts the counts again. */
    ASSERT_TRUE(g.start(kIv));
    EXPECT_TRUE(corvane::gcm_aad(&c, b, 16));
    EXPECT_TRUE(corvane::gcm_encrypt(&c, b, b, 16));
}

TEST(GcmCore, ZeroLengthIvIsRefused)
{
    gcm_run g(kKey);
    EXPECT_FALSE(g.start(bytes()));
}

}  // namespace
