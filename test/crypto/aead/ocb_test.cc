/* AES-OCB (RFC 7253) through every AES kernel: the appendix's sample
 * vectors, its iterated test over every tag and key size, streaming, and the
 * parameter limits. */
#include <random>

#include "aead_test_util.h"

namespace {

using crvn_test::bytes;
using crvn_test::from_hex;
using crvn_test::to_hex;

// Drives the OCB core against the outputs of RFC 7253 and against itself. ocb_run owns both key
// schedules and one context. Its seal and open begin with ocb_setiv, so one object can handle many
// messages in turn, and ciphertext and tag travel as one string. The streaming and limit tests
// call the core through ctx(), because they split the input or expect refusals. The Ocb suite runs
// for each AES path and the OcbCore tests run once.
class ocb_run {
public:
    explicit ocb_run(const bytes &key) : key_(key)
    {
        const corvane::aes_kernel *k = key_.k;
        // Both schedules are passed because OCB decrypts whole blocks with the inverse cipher,
        // unlike GCM, which needs the forward direction only.
        corvane::ocb_init(&ctx_, &key_.enc, &key_.dec, {k->encrypt, k->decrypt, k->ecb_encrypt, k->ecb_decrypt});
    }
    ~ocb_run() { corvane::ocb_cleanse(&ctx_); }

    /* ciphertext || tag */
    bytes seal(const bytes &nonce, const bytes &aad, const bytes &pt, size_t taglen = 16)
    {
        // The tag length is fixed here together with the nonce, before any data, since it enters
        // the computation.
        EXPECT_TRUE(corvane::ocb_setiv(&ctx_, nonce.data(), nonce.size(), taglen));
        EXPECT_TRUE(corvane::ocb_aad(&ctx_, aad.data(), aad.size()));
        bytes out(pt.size() + taglen);
        EXPECT_TRUE(corvane::ocb_encrypt(&ctx_, pt.data(), out.data(), pt.size()));
        // ocb_tag takes no length. It writes and returns the one given to ocb_setiv, which is why
        // out has exactly taglen bytes left.
        EXPECT_EQ(corvane::ocb_tag(&ctx_, out.data() + pt.size()), taglen);
        return out;
    }

    bool open(const bytes &nonce, const bytes &aad, const bytes &ct_tag, size_t taglen, bytes *pt)
    {
        // ct_tag must hold at least taglen bytes, or the subtraction wraps. A 40-byte input with a
        // 16-byte tag has 24 bytes of data.
        size_t len = ct_tag.size() - taglen;
        EXPECT_TRUE(corvane::ocb_setiv(&ctx_, nonce.data(), nonce.size(), taglen));
        EXPECT_TRUE(corvane::ocb_aad(&ctx_, aad.data(), aad.size()));
        pt->resize(len);
        EXPECT_TRUE(corvane::ocb_decrypt(&ctx_, ct_tag.data(), pt->data(), len));
        // *pt is already filled at this point, whatever the result of the check.
        return corvane::ocb_check_tag(&ctx_, ct_tag.data() + len, taglen);
    }

    corvane::ocb128_ctx &ctx() { return ctx_; }

private:
    crvn_test::aes_key key_;
    corvane::ocb128_ctx ctx_;
};

// The bytes 0, 1, 2 and so on, the pattern the RFC samples use for key, AAD and plaintext. It
// would repeat after 256 bytes.
bytes seq(size_t n)
{
    bytes b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i);
    return b;
}

class Ocb : public crvn_test::AesPathTest {};

/* RFC 7253, appendix A: AES-128, key 000102...0f, nonce BBAA99887766554433221100 + i. */
TEST_P(Ocb, SampleResults)
{
    // out is ciphertext and tag together, so it has 2 * (plen + 16) hex digits: 48 for a plaintext
    // of 8 bytes.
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
    bytes key = seq(16);
    for (const sample &s : samples) {
        bytes nonce = from_hex("bbaa99887766554433221100");
        nonce.back() = static_cast<uint8_t>(s.nonce_last);
        ocb_run run(key);
        EXPECT_EQ(to_hex(run.seal(nonce, seq(s.alen), seq(s.plen))), s.out) << "nonce " << s.nonce_last;
        bytes pt;
        // A new object for opening, so that the result cannot depend on state left by the
        // encryption.
        ocb_run dec(key);
        EXPECT_TRUE(dec.open(nonce, seq(s.alen), from_hex(s.out), 16, &pt));
        EXPECT_EQ(pt, seq(s.plen));
    }
}

/* RFC 7253, appendix A: the iterated test for every key length and tag length. */
TEST_P(Ocb, IteratedTest)
{
    struct expect {
        size_t keylen, taglen;
        const char *out;
    };
    const expect expects[] = {
        {16, 16, "67e944d23256c5e0b6c61fa22fdf1ea2"}, {24, 16, "f673f2c3e7174aae7bae986ca9f29e17"},
        {32, 16, "d90eb8e9c977c88b79dd793d7ffa161c"}, {16, 12, "77a3d8e73589158d25d01209"},
        {24, 12, "05d56ead2752c86be6932c5e"},         {32, 12, "5458359ac23b0cba9e6330dd"},
        {16, 8, "192c9b7bd90ba06a"},                  {24, 8, "0066bc6e0ef34e24"},
        {32, 8, "7d4ea5d445501cbe"},
    };
    for (const expect &e : expects) {
        bytes key(e.keylen, 0);
        // The last key byte is the tag length in bits: 128, 96 or 64.
        key.back() = static_cast<uint8_t>(8 * e.taglen);
        ocb_run run(key);
        // Writes n big-endian into the last four of twelve bytes: 385 is 0x181, so the nonce ends
        // in 01 81.
        auto nonce = [](size_t n) {
            bytes b(12, 0);
            for (int i = 0; i < 4; i++)
                b[11 - i] = static_cast<uint8_t>(n >> (8 * i));
            return b;
        };
        bytes c;
        for (size_t i = 0; i < 128; i++) {
            bytes s(i, 0);
            // The elements of a braced list are evaluated from left to right, so the nonces run 1,
            // 2, 3 and on to 384 without a repeat. The order of the parts in c matters, because c
            // is hashed at the end.
            for (const bytes &part : {run.seal(nonce(3 * i + 1), s, s, e.taglen),
                                      run.seal(nonce(3 * i + 2), {}, s, e.taglen),
                                      run.seal(nonce(3 * i + 3), s, {}, e.taglen)})
                c.insert(c.end(), part.begin(), part.end());
        }
        // The collected output goes in as AAD with no plaintext, so the result is a tag alone.
        // With 16-byte tags c has 22400 bytes.
        EXPECT_EQ(to_hex(run.seal(nonce(385), c, {}, e.taglen)), e.out) << "key " << e.keylen << " tag " << e.taglen;
    }
}

/* Block-aligned pieces, then one partial piece, give the one-shot result. */
TEST_P(Ocb, StreamingMatchesOneShot)
{
    std::mt19937 rng(11);
    for (size_t len : {0, 15, 16, 130, 255, 256, 1000, 4111}) {
        // The length also picks the nonce size: 0 gives 1 byte, 16 gives 2 and 130 gives 11.
        bytes key = crvn_test::random_bytes(rng, 16), nonce = crvn_test::random_bytes(rng, 1 + len % 15);
        bytes aad = crvn_test::random_bytes(rng, len / 3), pt = crvn_test::random_bytes(rng, len);
        ocb_run one(key);
        bytes whole = one.seal(nonce, aad, pt);
        ocb_run run(key);
        corvane::ocb128_ctx &c = run.ctx();
        ASSERT_TRUE(corvane::ocb_setiv(&c, nonce.data(), nonce.size(), 16));
        bytes out(len);
        size_t at = 0, aat = 0;
        /* Interleave whole-block pieces of data and AAD. */
        while (len - at >= 16 || aad.size() - aat >= 16) {
            // One to nine blocks, but no more than the whole blocks left: at length 130 the pieces
            // add up to 128. When fewer than 16 bytes remain this is 0, and the loop goes on for
            // the AAD alone.
            size_t d = std::min<size_t>(16 * (1 + rng() % 9), (len - at) & ~size_t(15));
            size_t a = std::min<size_t>(16 * (rng() % 3), (aad.size() - aat) & ~size_t(15));
            ASSERT_TRUE(corvane::ocb_encrypt(&c, pt.data() + at, out.data() + at, d));
            ASSERT_TRUE(corvane::ocb_aad(&c, aad.data() + aat, a));
            at += d;
            aat += a;
        }
        // The rest, 0 to 15 bytes, has to come last, since a partial block closes its stream. Data
        // and AAD are closed separately, so this call does not block the next.
        ASSERT_TRUE(corvane::ocb_encrypt(&c, pt.data() + at, out.data() + at, len - at));
        ASSERT_TRUE(corvane::ocb_aad(&c, aad.data() + aat, aad.size() - aat));
        uint8_t tag[16];
        corvane::ocb_tag(&c, tag);
        out.insert(out.end(), tag, tag + 16);
        EXPECT_EQ(to_hex(out), to_hex(whole)) << "len " << len;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Ocb, ::testing::ValuesIn(crvn_test::aes_paths()), crvn_test::aes_path_name());

TEST(OcbCore, Limits)
{
    ocb_run run(seq(16));
    corvane::ocb128_ctx &c = run.ctx();
    uint8_t n[16] = {0}, buf[32] = {0};
    /* Nonces of 1 to 15 bytes, tags of 1 to 16. */
    EXPECT_FALSE(corvane::ocb_setiv(&c, n, 0, 16));
    EXPECT_FALSE(corvane::ocb_setiv(&c, n, 16, 16));
    EXPECT_FALSE(corvane::ocb_setiv(&c, n, 12, 0));
    EXPECT_FALSE(corvane::ocb_setiv(&c, n, 12, 17));
    EXPECT_TRUE(corvane::ocb_setiv(&c, n, 1, 1));
    // The last accepted call also prepares the context for the data calls below.
    EXPECT_TRUE(corvane::ocb_setiv(&c, n, 15, 16));
    /* Nothing follows a partial block. */
    EXPECT_TRUE(corvane::ocb_encrypt(&c, buf, buf, 17));
    // The 17 bytes above were one block and one byte over, so even a whole block is now refused.
    EXPECT_FALSE(corvane::ocb_encrypt(&c, buf, buf, 16));
    EXPECT_TRUE(corvane::ocb_aad(&c, buf, 3));
    // After a partial block even an empty call is refused, though empty pieces are accepted at a
    // block boundary.
    EXPECT_FALSE(corvane::ocb_aad(&c, buf, 0));
}

TEST(OcbCore, TagChecks)
{
    bytes key = seq(16), nonce = from_hex("bbaa99887766554433221104");
    ocb_run run(key);
    bytes s = run.seal(nonce, seq(16), seq(16));
    bytes pt;
    EXPECT_TRUE(run.open(nonce, seq(16), s, 16, &pt));
    // Steps of 5 through 32 bytes change the ciphertext at 0, 5, 10 and 15 and the tag at 20, 25
    // and 30.
    for (size_t i = 0; i < s.size(); i += 5) {
        bytes t = s;
        t[i] ^= 0x10;
        EXPECT_FALSE(run.open(nonce, seq(16), t, 16, &pt)) << "byte " << i;
    }
    /* The tag length is part of the nonce formatting: a shorter tag is not a prefix. */
    bytes s12 = run.seal(nonce, seq(16), seq(16), 12);
    // Compares the 12-byte tag with the first 12 bytes of the 16-byte one. GCM tags, in contrast,
    // are shortened by plain truncation.
    EXPECT_NE(to_hex(bytes(s12.begin() + 16, s12.end())), to_hex(bytes(s.begin() + 16, s.begin() + 28)));
    /* A context without a decryption schedule only encrypts. */
    crvn_test::aes_key k(key);
    corvane::ocb128_ctx enc_only;
    // The decryption schedule and both decryption kernels are null. Setting a nonce still works,
    // and only ocb_decrypt has to refuse.
    corvane::ocb_init(&enc_only, &k.enc, nullptr, {k.k->encrypt, nullptr, k.k->ecb_encrypt, nullptr});
    ASSERT_TRUE(corvane::ocb_setiv(&enc_only, nonce.data(), nonce.size(), 16));
    uint8_t b[16] = {0};
    EXPECT_FALSE(corvane::ocb_decrypt(&enc_only, b, b, 16));
}

}  // namespace
