/* Known answers through fetched ciphers: NIST GCM and CCM response files
 * and the examples of RFC 7253 (OCB), RFC 5297 (SIV) and RFC 8439
 * (ChaCha20-Poly1305). */
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "aead_evp_util.h"

namespace crvn_test {
namespace {

using fields = std::map<std::string, std::string>;

// The set includes the carriage return, so files with CRLF line ends parse the same way. A blank
// string is handled apart because both searches then return npos, which substr would reject as a
// start position.
std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* Each record of a CAVP file with the settings in force for it: the
 * header values and "[A = x, B = y]" sections carry over, the record's own
 * lines do not. */
size_t for_each_record(const std::string &path, const std::function<void(const fields &)> &fn)
{
    // A file that can't be opened yields no lines and a count of 0, so callers must check the
    // returned count or a missing file would pass unnoticed.
    std::ifstream f(path);
    std::string line;
    fields cur;
    bool pending = false;
    size_t n = 0;
    // Hands over the record collected so far, if there is one. Clearing pending makes repeated
    // blank lines harmless, because only the next "Count" starts a new record.
    auto emit = [&] {
        if (pending) {
            fn(cur);
            n++;
        }
        pending = false;
    };
    while (std::getline(f, line)) {
        line = trim(line);
        // A blank line ends a record, but cur is kept, since the settings in it also apply to the
        // records that follow.
        if (line.empty()) {
            emit();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Takes the text between the brackets: in "[A = x]" the closing bracket is at index 6,
            // so 5 characters from index 1 give "A = x".
            std::string body = line.substr(1, line.find(']') - 1);
            size_t at = 0;
            // Splits the section at commas, so "[Alen = 0, Plen = 8]" sets Alen to 0 and Plen to
            // 8. A piece without an equals sign is skipped.
            while (at <= body.size()) {
                size_t comma = body.find(',', at);
                std::string kv = body.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                size_t eq = kv.find('=');
                if (eq != std::string::npos)
                    cur[trim(kv.substr(0, eq))] = trim(kv.substr(eq + 1));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
            continue;
        }
        // A line without an equals sign, such as a bare "FAIL", becomes a key with an empty value.
        // Callers therefore test for its presence with count().
        size_t eq = line.find('=');
        std::string k = trim(line.substr(0, eq));
        // "Count" opens a record and first emits the previous one, in case no blank line came
        // between. The listed fields are erased so that, for example, a FAIL doesn't leak into the
        // next record. Key and nonce are not in the list and stay in force until replaced.
        if (k == "Count") {
            emit();
            for (const char *x : {"PT", "FAIL", "Result", "Payload", "CT", "Tag", "AAD", "Adata"})
                cur.erase(x);
            pending = true;
        }
        cur[k] = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
    }
    // The last record may end at the end of the file with no blank line after it.
    emit();
    return n;
}

// Throws if the field is missing or isn't a number, so a malformed record fails the test instead
// of being read as 0.
int num(const fields &r, const char *k) { return std::stoi(r.at(k)); }

// The parameter is the AES key size in bits; it selects both the cipher name and the vector file.
class NistGcm : public ::testing::TestWithParam<int> {};

/* A sample of every file: the mode core is checked against all of them. */
TEST_P(NistGcm, EncryptAndDecryptSample)
{
    CRVN_REQUIRE_VECTORS();
    const int bits = GetParam();
    const std::string name = "AES-" + std::to_string(bits) + "-GCM";
    for (const char *kind : {"EncryptExtIV", "Decrypt"}) {
        size_t seen = 0, run = 0;
        std::string path = vectors_dir() + "/nist/gcm/gcm" + kind + std::to_string(bits) + ".rsp";
        size_t n = for_each_record(path, [&](const fields &r) {
            // Keeps records 0, 9, 18 and so on. The counter moves for every record, including
            // those skipped further down, so the choice depends only on the position in the file.
            if (seen++ % 9 != 0)
                return;
            aead_msg m;
            m.key = from_hex(r.at("Key"));
            m.iv = from_hex(r.at("IV"));
            m.aad = from_hex(r.at("AAD"));
            bytes tag = from_hex(r.at("Tag"));
            std::string id = path + " Count " + r.at("Count") + " IVlen " + r.at("IVlen");
            if (m.iv.size() < 8)
                return; /* under the minimum this implementation accepts at init */
            run++;
            // A FAIL record has a tag that doesn't match, so it is only opened, and there is no
            // plaintext to compare.
            if (r.count("FAIL")) {
                m.text = from_hex(r.at("CT"));
                m.tag = tag;
                bytes pt;
                EXPECT_FALSE(aead_open(name, m, pt)) << id;
                drain_errors();
                return;
            }
            m.text = from_hex(r.at("PT"));
            // Seals with the tag length of the record, since the expected tag may be shorter than
            // 16 bytes and is compared in full.
            m.taglen = tag.size();
            bytes ct, got;
            // A failure here ends only the callback for this record; the remaining records still
            // run.
            ASSERT_TRUE(aead_seal(name, m, ct, got)) << id;
            EXPECT_EQ(to_hex(ct), r.at("CT")) << id;
            EXPECT_EQ(to_hex(got), r.at("Tag")) << id;
            aead_msg o = m;
            o.text = ct;
            o.tag = tag;
            bytes pt;
            EXPECT_TRUE(aead_open(name, o, pt)) << id;
            EXPECT_EQ(to_hex(pt), r.at("PT")) << id;
        });
        // Guards against a pass without work: a missing or misread file would give few or no
        // records, and too strict a filter would leave too few that were really run.
        EXPECT_GT(n, 1000u) << path;
        EXPECT_GT(run, 100u) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, NistGcm, ::testing::Values(128, 192, 256));

class NistCcm : public ::testing::TestWithParam<int> {};

TEST_P(NistCcm, EveryFile)
{
    CRVN_REQUIRE_VECTORS();
    const int bits = GetParam();
    const std::string name = "AES-" + std::to_string(bits) + "-CCM";
    for (const char *kind : {"VADT", "VNT", "VPT", "VTT", "DVPT"}) {
        std::string path = vectors_dir() + "/nist/ccm/" + kind + std::to_string(bits) + ".rsp";
        size_t n = for_each_record(path, [&](const fields &r) {
            aead_msg m;
            m.key = from_hex(r.at("Key"));
            m.iv = from_hex(r.at("Nonce"));
            // The length field decides, not the hex field, so an Alen of 0 means no additional
            // data whatever Adata holds.
            m.aad = num(r, "Alen") == 0 ? bytes() : from_hex(r.at("Adata"));
            // Records that must fail can come without a Payload, so its absence is not an error;
            // pt is then not compared.
            bytes pt = num(r, "Plen") == 0 || !r.count("Payload") ? bytes() : from_hex(r.at("Payload"));
            bytes ct = from_hex(r.at("CT"));
            size_t tlen = size_t(num(r, "Tlen"));
            std::string id = path + " Count " + r.at("Count");
            // CT holds the ciphertext followed by the tag. If it were shorter than the tag, the
            // iterators below would point before its start. With 40 bytes and a Tlen of 16, the
            // first 24 are text and the last 16 the tag.
            ASSERT_GE(ct.size(), tlen) << id;
            m.tag.assign(ct.end() - long(tlen), ct.end());
            m.text.assign(ct.begin(), ct.end() - long(tlen));
            bytes out;
            // Only some files carry a Result; without one the record is expected to open. Just the
            // start of the value is compared, as more text may follow "Pass" or "Fail".
            bool pass = !r.count("Result") || r.at("Result").rfind("Pass", 0) == 0;
            EXPECT_EQ(aead_open(name, m, out), pass) << id;
            if (pass)
                EXPECT_EQ(to_hex(out), to_hex(pt)) << id;
            else
                EXPECT_EQ(bytes(out.begin(), out.begin() + long(m.text.size())), bytes(m.text.size(), 0))
                    << id << ": a failed check wipes the output";
            // Records with a Result are only opened. The others are also sealed below and must
            // reproduce the file's CT.
            if (!pass || r.count("Result")) {
                drain_errors();
                return;
            }
            aead_msg s = m;
            s.text = pt;
            s.taglen = tlen;
            bytes c, tag;
            ASSERT_TRUE(aead_seal(name, s, c, tag)) << id;
            // Appends the tag to match the layout of CT in the file, so one comparison covers
            // both.
            c.insert(c.end(), tag.begin(), tag.end());
            EXPECT_EQ(to_hex(c), r.at("CT")) << id;
        });
        EXPECT_GE(n, 70u) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, NistCcm, ::testing::Values(128, 192, 256));

// Counts up from 0, the pattern the RFC uses for key, additional data and plaintext: seq(4) is 00
// 01 02 03. Values would wrap after 255; the longest use here is 24 bytes.
bytes seq(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<unsigned char>(i);
    return b;
}

/* RFC 7253, appendix A: AES-128, key 000102...0f, nonce BBAA99887766554433221100 + i. */
TEST(Rfc7253, SampleResults)
{
    // The out field is the ciphertext followed by the 16-byte tag, so with a plen of 0 it is the
    // tag alone.
    struct sample {
        int nonce_last;
        size_t alen, plen;
        const char *out;
    };
    const sample samples[] = {
        {0x00, 0, 0, "785407bfffc8ad9edcc5520ac9111ee6"},
        {0x01, 8, 8, "6820b3657b6f615a5725bda0d3b4eb3a257c9af1f8f03009"},
        {0x02, 8, 0, "81017f8203f081277152fade694a0a00"},
        {0x03, 0, 8, "45dd69f8f5aae72414054cd1f35d82760b2cd00d2f99bfa9"},
        {0x04, 16, 16, "571d535b60b277188be5147170a9a22c3ad7a4ff3835b8c5701c1ccec8fc3358"},
        {0x05, 16, 0, "8cf761b6902ef764462ad86498ca6b97"},
        {0x06, 0, 16, "5ce88ec2e0692706a915c00aeb8b2396f40e1c743f52436bdf06d8fa1eca343d"},
        {0x07, 24, 24, "1ca2207308c87c010756104d8840ce1952f09673a448a122c92c62241051f57356d7f3c90bb0e07f"},
        {0x08, 24, 0, "6dc225a071fc1b9f7c69f93b0f1e10de"},
        {0x09, 0, 24, "221bd0de7fa6fe993eccd769460a0af2d6cded0c395b1c3ce725f32494b9f914d85c0b1eb38357ff"},
    };
    for (const sample &s : samples) {
        aead_msg m;
        m.key = seq(16);
        m.iv = from_hex("bbaa99887766554433221100");
        m.iv.back() = static_cast<unsigned char>(s.nonce_last);
        m.aad = seq(s.alen);
        m.text = seq(s.plen);
        bytes ct, tag;
        ASSERT_TRUE(aead_seal("AES-128-OCB", m, ct, tag)) << s.nonce_last;
        ct.insert(ct.end(), tag.begin(), tag.end());
        EXPECT_EQ(to_hex(ct), s.out) << s.nonce_last;
        m.tag = tag;
        // ct already has the tag appended for the comparison, so the last 16 bytes are cut off
        // again before opening.
        m.text.assign(ct.begin(), ct.end() - 16);
        bytes pt;
        EXPECT_TRUE(aead_open("AES-128-OCB", m, pt)) << s.nonce_last;
        EXPECT_EQ(pt, seq(s.plen));
    }
}

/* RFC 7253, appendix A: the iterated test over every key and tag length,
 * the tag length chosen with "tag" before the key. */
TEST(Rfc7253, IteratedTest)
{
    struct expect {
        size_t keylen, taglen;
        const char *out;
    };
    const expect expects[] = {
        {16, 16, "67e944d23256c5e0b6c61fa22fdf1ea2"},
        {24, 16, "f673f2c3e7174aae7bae986ca9f29e17"},
        {32, 16, "d90eb8e9c977c88b79dd793d7ffa161c"},
        {16, 12, "77a3d8e73589158d25d01209"},
        {24, 12, "05d56ead2752c86be6932c5e"},
        {32, 12, "5458359ac23b0cba9e6330dd"},
        {16, 8, "192c9b7bd90ba06a"},
        {24, 8, "0066bc6e0ef34e24"},
        {32, 8, "7d4ea5d445501cbe"},
    };
    for (const expect &e : expects) {
        std::string name = "AES-" + std::to_string(e.keylen * 8) + "-OCB";
        aead_msg m;
        m.key.assign(e.keylen, 0);
        // The key is all zeros except the last byte, which holds the tag length in bits: 128, 96
        // or 64 for 16, 12 or 8 bytes.
        m.key.back() = static_cast<unsigned char>(8 * e.taglen);
        m.taglen = e.taglen;
        // Writes the number big-endian into the last 4 of 12 bytes. For 385, which is 0x181, the
        // nonce ends in 00 00 01 81.
        auto nonce = [](size_t n) {
            bytes b(12, 0);
            for (int i = 0; i < 4; i++)
                b[11 - i] = static_cast<unsigned char>(n >> (8 * i));
            return b;
        };
        // Changes only nonce, additional data and text in the shared message; key and tag length
        // stay as set for this case. It uses EXPECT_TRUE because ASSERT_TRUE can't be used in a
        // lambda that returns a value.
        auto seal = [&](size_t n, const bytes &a, const bytes &p) {
            m.iv = nonce(n);
            m.aad = a;
            m.text = p;
            bytes ct, tag;
            EXPECT_TRUE(aead_seal(name, m, ct, tag));
            ct.insert(ct.end(), tag.begin(), tag.end());
            return ct;
        };
        bytes c;
        // Each round seals three times with nonces 3i + 1 to 3i + 3, so 128 rounds use 1 to 384
        // without a repeat. The order matters, since c collects the results one after another;
        // with 16-byte tags it grows to 16256 + 384 * 16 = 22400 bytes.
        for (size_t i = 0; i < 128; i++) {
            bytes s(i, 0);
            for (const bytes &part : {seal(3 * i + 1, s, s), seal(3 * i + 2, {}, s), seal(3 * i + 3, s, {})})
                c.insert(c.end(), part.begin(), part.end());
        }
        // Uses the next free nonce and authenticates everything collected as additional data. The
        // text is empty, so the result is just a tag, and one wrong byte in any earlier step
        // changes it.
        EXPECT_EQ(to_hex(seal(385, c, {})), e.out) << name << " tag " << e.taglen;
    }
}

/* RFC 5297, A.1 (one associated-data string) and A.2 (three, the last
 * being the nonce), one update per string. */
TEST(Rfc5297, Examples)
{
    // The out field starts with the 16-byte tag and the ciphertext follows, the reverse of the OCB
    // layout above.
    struct example {
        const char *key;
        std::vector<const char *> ad;
        const char *pt, *out;
    };
    const example examples[] = {
        {"fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
         {"101112131415161718191a1b1c1d1e1f2021222324252627"},
         "112233445566778899aabbccddee",
         "85632d07c6e8f37f950acd320a2ecc9340c02b9690c4dc04daef7f6afe5c"},
        {"7f7e7d7c7b7a79787776757473727170404142434445464748494a4b4c4d4e4f",
         {"00112233445566778899aabbccddeeffdeaddadadeaddadaffeeddccbbaa99887766554433221100",
          "102030405060708090a0", "09f911029d74e35bd84156c5635688c0"},
         "7468697320697320736f6d6520706c61696e7465787420746f20656e6372797074207573696e67205349562d414553",
         "7bdb6e3b432667eb06f4d14bff2fbd0fcb900f2fddbe404326601965c889bf17dba77ceb094fa663b7a3f748ba8af829ea6"
         "4ad5"
         "44a272e9c485b62a3fd5c0d"},
    };
    for (const example &e : examples) {
        for (int enc : {1, 0}) {
            cipher_ptr c = fetch("AES-128-SIV");
            ASSERT_TRUE(c);
            ctx_ptr ctx(EVP_CIPHER_CTX_new());
            bytes key = from_hex(e.key), out = from_hex(e.out), pt = from_hex(e.pt);
            // No IV is passed: in SIV a nonce is simply the last associated-data string, as in the
            // second example.
            ASSERT_TRUE(EVP_CipherInit_ex(ctx.get(), c.get(), nullptr, key.data(), nullptr, enc));
            if (!enc) {
                ASSERT_TRUE(set_octets(ctx.get(), "tag", out.data(), 16));
            }
            int outl = 0;
            // The split between strings is part of what SIV authenticates, so joining two of them
            // into one update would give another tag.
            for (const char *a : e.ad) {
                bytes ad = from_hex(a);
                ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), nullptr, &outl, ad.data(), int(ad.size())));
            }
            // When decrypting, the input begins after the 16 tag bytes that were set above.
            bytes in = enc ? pt : bytes(out.begin() + 16, out.end()), res(in.size());
            ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), res.data(), &outl, in.data(), int(in.size())));
            int fin = 0;
            ASSERT_TRUE(EVP_CipherFinal_ex(ctx.get(), nullptr, &fin));
            if (enc) {
                bytes tag(16);
                ASSERT_TRUE(get_octets(ctx.get(), "tag", tag));
                tag.insert(tag.end(), res.begin(), res.end());
                EXPECT_EQ(to_hex(tag), e.out);
            } else {
                EXPECT_EQ(to_hex(res), e.pt);
            }
        }
    }
}

/* RFC 8439, 2.8.2. */
TEST(Rfc8439, AeadExample)
{
    const char sunscreen[] =
        "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
        "future, sunscreen would be it.";
    aead_msg m;
    m.key = from_hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
    m.iv = from_hex("070000004041424344454647");
    m.aad = from_hex("50515253c0c1c2c3c4c5c6c7");
    // Subtracting 1 drops the terminating NUL of the string literal, which is not part of the
    // message and would change both results; 114 bytes remain.
    m.text.assign(sunscreen, sunscreen + sizeof sunscreen - 1);
    bytes ct, tag;
    ASSERT_TRUE(aead_seal("ChaCha20-Poly1305", m, ct, tag));
    EXPECT_EQ(to_hex(ct),
              "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fa"
              "fb69da92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4"
              "fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116");
    EXPECT_EQ(to_hex(tag), "1ae10b594f09e26a7e902ecbd0600691");
}

}  // namespace
}  // namespace crvn_test
