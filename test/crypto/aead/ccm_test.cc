/* AES-CCM through every AES kernel: Wycheproof, every NIST CCM response
 * file, RFC 3610's packet vector, the parameter limits, and wiping on a
 * failed check. */
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "aead_test_util.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

/* One CCM operation over an AES key; ok() is false when the parameters
 * were refused. */
class ccm_run {
public:
    ccm_run(const bytes &key, size_t M, size_t nlen) : key_(key)
    {
        // The range test on nlen runs first because 15 - nlen is unsigned: a nonce of 16 bytes
        // would wrap to a huge L. A 13-byte nonce gives L = 2 and a 7-byte one L = 8. The test
        // lets 14 through as L = 1, which ccm_init then refuses.
        ok_ = nlen >= 1 && nlen <= 14 &&
              corvane::ccm_init(&ctx_, static_cast<unsigned>(M), static_cast<unsigned>(15 - nlen), &key_.enc,
                                corvane::ccm_kernels_for_aes(key_.k));
    }
    ~ccm_run() { corvane::ccm_cleanse(&ctx_); }
    bool ok() const { return ok_; }

    /* ciphertext || tag, or empty when refused. */
    bytes seal(const bytes &nonce, const bytes &aad, const bytes &pt)
    {
        // CCM authenticates the message length in its first block, so the full length has to be
        // announced here, before the additional data and the message. An empty return cannot be
        // mistaken for a result, since an accepted seal yields at least the M tag bytes.
        if (!corvane::ccm_setiv(&ctx_, nonce.data(), nonce.size(), pt.size()))
            return {};
        corvane::ccm_aad(&ctx_, aad.data(), aad.size());
        // One buffer holds both parts: the ciphertext takes pt.size() bytes and the tag goes
        // directly behind it. That is the layout open() splits again.
        bytes out(pt.size() + ctx_.M);
        EXPECT_TRUE(corvane::ccm_encrypt(&ctx_, pt.data(), out.data(), pt.size()));
        EXPECT_EQ(corvane::ccm_tag(&ctx_, out.data() + pt.size()), ctx_.M);
        return out;
    }

    /* false when the tag does not match; *pt is then all zeros. */
    bool open(const bytes &nonce, const bytes &aad, const bytes &ct_tag, bytes *pt)
    {
        // Without this check the subtraction below would wrap for input shorter than a tag. This
        // return and the one after ccm_setiv leave *pt as the caller passed it; the wiping belongs
        // to ccm_check_tag.
        if (ct_tag.size() < ctx_.M)
            return false;
        size_t len = ct_tag.size() - ctx_.M;
        if (!corvane::ccm_setiv(&ctx_, nonce.data(), nonce.size(), len))
            return false;
        corvane::ccm_aad(&ctx_, aad.data(), aad.size());
        // The 0xee fill makes any byte that decryption fails to write, or that a failed check
        // fails to wipe, show up in the comparisons.
        pt->assign(len, 0xee);
        EXPECT_TRUE(corvane::ccm_decrypt(&ctx_, ct_tag.data(), pt->data(), len));
        // The plaintext has already been written when the tag is compared, so the buffer is handed
        // over too, for wiping on a mismatch.
        return corvane::ccm_check_tag(&ctx_, ct_tag.data() + len, pt->data(), len);
    }

    // Lets a test drive the context directly, as LongMessagesInPlace does to encrypt within one
    // buffer, which seal() cannot do.
    corvane::ccm128_ctx &ctx() { return ctx_; }

private:
    // Declared before ctx_ so that the schedules exist before ccm_init is given their address, and
    // are destroyed after the context. aes_key cannot be copied, and so neither can ccm_run.
    crvn_test::aes_key key_;
    corvane::ccm128_ctx ctx_;
    bool ok_ = false;
};

// The inherited SetUp forces the capability path before the test body runs, so keys must be
// created inside the body to pick up that path's kernel.
class Ccm : public crvn_test::AesPathTest {};

TEST_P(Ccm, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    auto doc = crvn_test::wp::read_file(crvn_test::vec_path("wycheproof/aes_ccm_test.json"));
    size_t n = crvn_test::wp::for_each_test(doc, [&](const auto &g, const auto &t) {
        bytes key = from_hex(t["key"].str), iv = from_hex(t["iv"].str), aad = from_hex(t["aad"].str);
        bytes msg = from_hex(t["msg"].str), ct = from_hex(t["ct"].str), tag = from_hex(t["tag"].str);
        bool valid = t["result"].str == "valid";
        SCOPED_TRACE("tcId " + std::to_string(t["tcId"].as_int()));
        // The vector's own tag and nonce sizes choose M and L, so unsupported sizes surface as a
        // refused context and not as a failed tag.
        ccm_run run(key, tag.size(), iv.size());
        if (!run.ok()) {
            /* Nonce or tag sizes outside the standard's lists. */
            EXPECT_FALSE(valid);
            EXPECT_TRUE(t.has_flag("InvalidNonceSize") || t.has_flag("InvalidTagSize") ||
                        t.has_flag("InsecureTagSize"));
            return;
        }
        bytes ct_tag = ct;
        ct_tag.insert(ct_tag.end(), tag.begin(), tag.end());
        bytes pt;
        EXPECT_EQ(run.open(iv, aad, ct_tag, &pt), valid);
        if (valid) {
            EXPECT_EQ(to_hex(pt), to_hex(msg));
            ccm_run enc(key, tag.size(), iv.size());
            EXPECT_EQ(to_hex(enc.seal(iv, aad, msg)), to_hex(ct_tag));
        } else {
            // The expected value takes its length from pt itself, so the check also holds when
            // open() returned early and pt is still empty.
            EXPECT_EQ(pt, bytes(pt.size(), 0)) << "a failed check wipes the output";
        }
    });
    // The fixed total makes a truncated or changed vector file fail instead of passing with fewer
    // cases.
    EXPECT_EQ(n, 552u);
}

/* The CCM response files hold lengths and keys in headers that apply to the
 * records after them; each record is returned with them merged in. */
std::vector<std::map<std::string, std::string>> read_ccm_rsp(const std::string &path)
{
    // A file that cannot be opened yields an empty list, not an error; the caller's total is what
    // catches it.
    std::vector<std::map<std::string, std::string>> out;
    std::map<std::string, std::string> sticky, rec;
    std::ifstream f(path);
    std::string line;
    // Splits at the first '=' and trims both sides. Text without '=' becomes a key with an empty
    // value, and blank text is dropped.
    auto assign = [](std::map<std::string, std::string> &m, const std::string &kv) {
        size_t eq = kv.find('=');
        if (eq != std::string::npos)
            m[crvn_test::trim(kv.substr(0, eq))] = crvn_test::trim(kv.substr(eq + 1));
        else if (!crvn_test::trim(kv).empty())
            m[crvn_test::trim(kv)] = "";
    };
    // Overlays the record's fields on a copy of the sticky ones, so the record wins where both
    // have a name. An empty record adds nothing, which makes repeated blank lines harmless.
    auto flush = [&] {
        if (!rec.empty()) {
            std::map<std::string, std::string> r = sticky;
            for (auto &kv : rec)
                r[kv.first] = kv.second;
            out.push_back(r);
            rec.clear();
        }
    };
    while (std::getline(f, line)) {
        line = crvn_test::trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            std::string body = line.substr(1, line.find(']') - 1);
            size_t at = 0;
            // A header such as "[Alen = 0, Plen = 8]" becomes two sticky entries. The bound is <=
            // so that a trailing comma leads to one last empty piece, which assign() ignores.
            while (at <= body.size()) {
                size_t comma = body.find(',', at);
                assign(sticky, body.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            continue;
        }
        // A "Count" line opens a record, and every further field up to the next blank line belongs
        // to it. Fields met outside a record are sticky: they stay in force until a later line
        // sets the same name.
        if (line.rfind("Count", 0) == 0 || !rec.empty())
            assign(rec, line);
        else
            assign(sticky, line);
    }
    // The last record may end with the file and not with a blank line.
    flush();
    return out;
}

TEST_P(Ccm, NistResponseFiles)
{
    CRVN_REQUIRE_VECTORS();
    size_t total = 0;
    for (const char *kind : {"DVPT", "VADT", "VNT", "VPT", "VTT"})
        for (const char *bits : {"128", "192", "256"}) {
            std::string name = std::string(kind) + bits;
            auto recs = read_ccm_rsp(crvn_test::vec_path("nist/ccm/") + name + ".rsp");
            for (auto &r : recs) {
                SCOPED_TRACE(name + " count " + r["Count"]);
                size_t alen = std::stoul(r["Alen"]), plen = std::stoul(r["Plen"]), tlen = std::stoul(r["Tlen"]);
                bytes key = from_hex(r["Key"]), nonce = from_hex(r["Nonce"]), ct = from_hex(r["CT"]);
                bytes aad = from_hex(r["Adata"]), pt = from_hex(r["Payload"]);
                aad.resize(alen); /* a zero length is written as "00" */
                // As with the additional data, a zero length drops the placeholder byte. A record
                // without a Payload gets zeros here, which matter only if its tag is accepted.
                pt.resize(plen);
                ccm_run run(key, tlen, nonce.size());
                ASSERT_TRUE(run.ok());
                bytes got;
                bool pass = run.open(nonce, aad, ct, &got);
                // count() is used because r["Result"] would insert the missing key. Records
                // without a Result have to verify; with one, anything other than exactly "Pass"
                // means the tag must be rejected, and there is then no plaintext to compare.
                if (r.count("Result") != 0) {
                    ASSERT_EQ(pass, r["Result"] == "Pass");
                    if (!pass)
                        continue;
                } else {
                    ASSERT_TRUE(pass);
                }
                ASSERT_EQ(to_hex(got), to_hex(pt));
                ccm_run enc(key, tlen, nonce.size());
                ASSERT_EQ(to_hex(enc.seal(nonce, aad, pt)), to_hex(ct));
            }
            total += recs.size();
        }
    // One term for each of the five kinds, times three key sizes: 3 * 960 = 2880 records. A
    // missing file would otherwise go unnoticed, as it just contributes no records.
    EXPECT_EQ(total, 3u * (240 + 330 + 70 + 250 + 70));
}

/* Messages long enough to reach the chunked counter mode, in place. */
TEST_P(Ccm, LongMessagesInPlace)
{
    std::mt19937 rng(9);
    for (size_t len : {4095, 4096, 10000}) {
        bytes key = crvn_test::random_bytes(rng, 16), nonce = crvn_test::random_bytes(rng, 12);
        bytes aad = crvn_test::random_bytes(rng, 300), pt = crvn_test::random_bytes(rng, len);
        ccm_run a(key, 16, 12);
        bytes sealed = a.seal(nonce, aad, pt);
        ccm_run b(key, 16, 12);
        ASSERT_TRUE(corvane::ccm_setiv(&b.ctx(), nonce.data(), 12, len));
        corvane::ccm_aad(&b.ctx(), aad.data(), aad.size());
        bytes buf = pt;
        // Input and output are the same buffer, so a kernel that reads input it has already
        // overwritten gives other ciphertext than the separate-buffer seal. The comparison stops
        // at len to leave out the 16 tag bytes.
        ASSERT_TRUE(corvane::ccm_encrypt(&b.ctx(), buf.data(), buf.data(), len));
        EXPECT_EQ(to_hex(buf), to_hex(bytes(sealed.begin(), sealed.begin() + len)));
        ccm_run c(key, 16, 12);
        bytes got;
        EXPECT_TRUE(c.open(nonce, aad, sealed, &got));
        EXPECT_EQ(got, pt);
    }
}

/* Across the wrap of the low 32 counter bits, the 32-bit kernels hand over
 * to the carrying path: an 8-byte counter field (CCM with L = 8) wraps
 * within itself, a whole-block one (SIV) carries on. */
TEST_P(Ccm, CounterCarriesPastThirtyTwoBits)
{
    crvn_test::aes_key k(bytes(16, 9));
    bytes in(16 * 5, 0);
    // first is the index where the counter field starts: 8 gives a counter in bytes 8 to 15, 0
    // makes the whole block the counter.
    for (unsigned first : {8u, 0u}) {
        uint8_t a[16], b[16];
        for (int i = 0; i < 16; i++)
            a[i] = b[i] = static_cast<uint8_t>(0xa0 + i);
        std::memset(a + 8, 0xff, 7);
        std::memset(b + 8, 0xff, 7);
        // The low eight bytes are now ff..fe. Five blocks use fe, ff, 0, 1 and 2 in the last byte,
        // so the counter ends at 3. With first = 8 the carry is dropped and byte 7 stays a7; with
        // first = 0 it moves on and makes it a8.
        a[15] = b[15] = 0xfe;
        bytes fast(in.size()), slow(in.size());
        corvane::aead_ctr_blocks(in.data(), fast.data(), 5, &k.enc, k.k->encrypt, k.k->ctr32, a, first);
        // Without a 32-bit counter kernel the blocks must come from the single-block function,
        // which serves as the reference. The input is all zeros, so the outputs compared are the
        // bare keystream.
        corvane::aead_ctr_blocks(in.data(), slow.data(), 5, &k.enc, k.k->encrypt, nullptr, b, first);
        EXPECT_EQ(to_hex(fast), to_hex(slow));
        EXPECT_EQ(to_hex(a, 16), to_hex(b, 16));
        EXPECT_EQ(to_hex(a + 8, 8), "0000000000000003");
        EXPECT_EQ(to_hex(a, 8), first == 8 ? "a0a1a2a3a4a5a6a7" : "a0a1a2a3a4a5a6a8");
    }
#if defined(__i386__) || defined(__x86_64__)
    if (k.k == &corvane::aes_kernel_aesni || k.k == &corvane::aes_kernel_vaes) {
        uint8_t ctr[16] = {0}, mac[16] = {0};
        // The low 32 counter bits are all ones, so one block can be done before they wrap. The
        // kernel therefore reports 16 of the 48 bytes and leaves those bits at zero; a caller has
        // to use the return value to continue.
        std::memset(ctr + 12, 0xff, 4);
        bytes out(48);
        EXPECT_EQ(corvane::ccm_aesni_encrypt(in.data(), out.data(), 48, &k.enc, ctr, mac), 16u)
            << "the fused kernel stops at the wrap";
        EXPECT_EQ(to_hex(ctr + 12, 4), "00000000");
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Paths, Ccm, ::testing::ValuesIn(crvn_test::aes_paths()), crvn_test::aes_path_name());

/* RFC 3610, packet vector #1 (M = 8, L = 2). */
TEST(CcmCore, Rfc3610PacketVector1)
{
    bytes key = from_hex("c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"), nonce = from_hex("00000003020100a0a1a2a3a4a5");
    bytes packet = from_hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e");
    // The first 8 packet bytes are authenticated but not encrypted; the other 23 are the payload.
    // With the 8-byte tag the expected output is 31 bytes long.
    bytes aad(packet.begin(), packet.begin() + 8), pt(packet.begin() + 8, packet.end());
    ccm_run run(key, 8, 13);
    EXPECT_EQ(to_hex(run.seal(nonce, aad, pt)),
              "588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0");
}

TEST(CcmCore, ParameterLimits)
{
    bytes key(16, 1);
    crvn_test::aes_key k(key);
    corvane::ccm128_ctx ctx;
    /* M is even, 4 to 16; L is 2 to 8. */
    for (unsigned M = 0; M <= 18; M++)
        EXPECT_EQ(corvane::ccm_init(&ctx, M, 8, &k.enc, {k.k->encrypt, nullptr, nullptr, nullptr}), M >= 4 && M <= 16 && M % 2 == 0)
            << "M " << M;
    for (unsigned L = 0; L <= 9; L++)
        EXPECT_EQ(corvane::ccm_init(&ctx, 12, L, &k.enc, {k.k->encrypt, nullptr, nullptr, nullptr}), L >= 2 && L <= 8) << "L " << L;
    /* The nonce is 15 - L bytes and the length must fit in L bytes. */
    ASSERT_TRUE(corvane::ccm_init(&ctx, 12, 2, &k.enc, {k.k->encrypt, nullptr, nullptr, nullptr}));
    uint8_t nonce[13] = {0};
    // With L = 2 the nonce must have exactly 13 bytes, and 0xffff is the longest message whose
    // length fits; 0x10000 would need a third byte.
    EXPECT_FALSE(corvane::ccm_setiv(&ctx, nonce, 12, 10));
    EXPECT_TRUE(corvane::ccm_setiv(&ctx, nonce, 13, 0xffff));
    EXPECT_FALSE(corvane::ccm_setiv(&ctx, nonce, 13, 0x10000));
    /* The message must have the announced length. */
    ASSERT_TRUE(corvane::ccm_setiv(&ctx, nonce, 13, 5));
    uint8_t buf[6] = {0};
    // The exact length still succeeds after both refusals without another ccm_setiv, so a refused
    // call must leave the announced length and the state intact.
    EXPECT_FALSE(corvane::ccm_encrypt(&ctx, buf, buf, 6));
    EXPECT_FALSE(corvane::ccm_encrypt(&ctx, buf, buf, 4));
    EXPECT_TRUE(corvane::ccm_encrypt(&ctx, buf, buf, 5));
    /* Past the key's use limit. */
    ASSERT_TRUE(corvane::ccm_setiv(&ctx, nonce, 13, 5));
    // The count is planted close to 2^61 because no test could reach it by encrypting. The message
    // length is valid here, which leaves the count as the reason for refusal.
    ctx.blocks = (uint64_t(1) << 61) - 3;
    EXPECT_FALSE(corvane::ccm_encrypt(&ctx, buf, buf, 5));
}

/* Additional data of 2^16 - 2^8 bytes and more takes the six-byte length
 * encoding (the differential test against Nettle checks the bytes). */
TEST(CcmCore, LongAdditionalData)
{
    std::mt19937 rng(3);
    bytes key = crvn_test::random_bytes(rng, 16), nonce = crvn_test::random_bytes(rng, 13);
    // The lengths are the last one with the two-byte encoding, the first with the six-byte one,
    // and the first that no longer fits in 16 bits.
    for (size_t alen : {0xfeffu, 0xff00u, 0x10000u}) {
        bytes aad = crvn_test::random_bytes(rng, alen), pt = crvn_test::random_bytes(rng, 40);
        ccm_run a(key, 16, 13);
        bytes s = a.seal(nonce, aad, pt);
        ccm_run b(key, 16, 13);
        bytes got;
        EXPECT_TRUE(b.open(nonce, aad, s, &got));
        // Changing the very last byte shows that the tail of long additional data still reaches
        // the tag.
        aad[alen - 1] ^= 1;
        ccm_run c(key, 16, 13);
        EXPECT_FALSE(c.open(nonce, aad, s, &got));
    }
}

}  // namespace
