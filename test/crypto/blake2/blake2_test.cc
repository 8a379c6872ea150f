/* BLAKE2b and BLAKE2s against RFC 7693: the "abc" examples of appendices A
 * and B and the keyed and unkeyed self-test of appendix E. */
#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "internal/blake2.h"

namespace {

using namespace crvn_test;

// Checks the BLAKE2 digests at three levels: known answers for "abc", a self-test that folds many
// digests into one, and the handling of single parameters. The two tables adapt each variant to
// the shared digest checker, wrapping final in a lambda because the checker also passes a length.
// The self-test templates take the functions as arguments, so one body serves both variants.
const hash_core<corvane::blake2b_ctx> kBlake2b512 = {
    "BLAKE2b-512", corvane::blake2b512_init, corvane::blake2b_update,
    [](corvane::blake2b_ctx *c, unsigned char *md, size_t) { corvane::blake2b_final(c, md); }, 64};
const hash_core<corvane::blake2s_ctx> kBlake2s256 = {
    "BLAKE2s-256", corvane::blake2s256_init, corvane::blake2s_update,
    [](corvane::blake2s_ctx *c, unsigned char *md, size_t) { corvane::blake2s_final(c, md); }, 32};

TEST(Blake2, AbcExamples)
{
    expect_digest(kBlake2b512, str_bytes("abc"),
                  from_hex("ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
                           "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923"),
                  0);
    expect_digest(kBlake2s256, str_bytes("abc"),
                  from_hex("508c5e8c327c14e2e1a72ba34eeb452f37458b209ed63a294d999b4c86675982"), 1);
}

/* Appendix E: a deterministic sequence generator, digests of several
 * lengths, unkeyed and keyed, all hashed into one 32-byte result. */
bytes selftest_seq(size_t len, uint32_t seed)
{
    // A Fibonacci-style sequence that relies on 32-bit wraparound and emits the top byte of each
    // sum. With seed 1 the first sum is 0xdead4bad + 1 = 0xdead4bae, so the first byte is 0xde.
    uint32_t a = 0xdead4bad * seed, b = 1;
    bytes out(len);
    for (size_t i = 0; i < len; i++) {
        uint32_t t = a + b;
        a = b;
        b = t;
        out[i] = (unsigned char)(t >> 24);
    }
    return out;
}

// Computes one digest of outlen bytes, feeding the message in pieces. An empty key gives the
// plain, unkeyed hash.
template <class Ctx, class Param>
bytes keyed(Param (*param)(size_t), bool (*init)(Ctx *, const Param &, const void *, size_t),
            void (*update)(Ctx *, const void *, size_t), void (*final)(Ctx *, unsigned char *), size_t outlen,
            const bytes &key, const bytes &msg, unsigned seed)
{
    /* Uneven pieces so the kept-back last block is exercised. */
    Ctx c;
    EXPECT_TRUE(init(&c, param(outlen), key.data(), key.size()));
    size_t pos = 0;
    for (size_t i = 0; pos < msg.size(); i++) {
        // Capped at what is left, so the last piece ends exactly at the end of the message. An
        // empty message skips the loop and goes straight to final.
        size_t n = std::min(piece_size(i, seed), msg.size() - pos);
        update(&c, msg.data() + pos, n);
        pos += n;
    }
    bytes md(outlen);
    final(&c, md.data());
    return md;
}

template <class Ctx, class Param>
std::string selftest(Param (*param)(size_t), bool (*init)(Ctx *, const Param &, const void *, size_t),
                     void (*update)(Ctx *, const void *, size_t), void (*final)(Ctx *, unsigned char *),
                     const std::vector<size_t> &md_lens, const std::vector<size_t> &in_lens)
{
    // Collects all the digests. It is unkeyed and 32 bytes long whatever lengths are being tested,
    // and the order of updates is part of the expected result.
    Ctx grand;
    EXPECT_TRUE(init(&grand, param(32), nullptr, 0));
    // Changes only how messages are cut into pieces, which must not affect any digest.
    unsigned seed = 0;
    for (size_t outlen : md_lens) {
        for (size_t inlen : in_lens) {
            bytes in = selftest_seq(inlen, (uint32_t)inlen);
            bytes md = keyed(param, init, update, final, outlen, {}, in, seed++);
            update(&grand, md.data(), md.size());
            // The key is as long as the digest and comes from the same generator. Four digest
            // lengths, six input lengths and two modes make 48 digests per variant.
            md = keyed(param, init, update, final, outlen, selftest_seq(outlen, (uint32_t)outlen), in, seed++);
            update(&grand, md.data(), md.size());
        }
    }
    unsigned char result[32];
    final(&grand, result);
    return to_hex(result, 32);
}

TEST(Blake2, Rfc7693SelfTest)
{
    // The input lengths sit around the block size: 128 and 129 for BLAKE2b, 64 and 65 for BLAKE2s.
    // A full block must be kept back until it is known whether more data follows, because the last
    // block is compressed differently.
    EXPECT_EQ(selftest(corvane::blake2b_default_param, corvane::blake2b_init, corvane::blake2b_update,
                       corvane::blake2b_final, {20, 32, 48, 64}, {0, 3, 128, 129, 255, 1024}),
              "c23a7800d98123bd10f506c61e29da5603d763b8bbad2e737f5e765a7bccd475");
    EXPECT_EQ(selftest(corvane::blake2s_default_param, corvane::blake2s_init, corvane::blake2s_update,
                       corvane::blake2s_final, {16, 20, 28, 32}, {0, 3, 64, 65, 255, 1024}),
              "6a411f08ce25adcdfb02aba641451cec53c598b24f4fc787fbdc88797f4c1dfe");
}

TEST(Blake2, InitRejectsBadParameters)
{
    corvane::blake2b_ctx b;
    // A recognisable fill, so the comparison below would reveal a rejected init that had already
    // written to the context.
    std::memset(&b, 0x3c, sizeof(b));
    const corvane::blake2b_ctx b_before = b;
    unsigned char key[65] = {0};
    // Digest lengths 0 and 65 and a 65-byte key lie just outside the BLAKE2b range; the accepted
    // call uses the maximum of 64 for both.
    EXPECT_FALSE(corvane::blake2b_init(&b, corvane::blake2b_default_param(0), nullptr, 0));
    EXPECT_FALSE(corvane::blake2b_init(&b, corvane::blake2b_default_param(65), nullptr, 0));
    EXPECT_FALSE(corvane::blake2b_init(&b, corvane::blake2b_default_param(64), key, 65));
    EXPECT_EQ(0, std::memcmp(&b, &b_before, sizeof(b)));
    EXPECT_TRUE(corvane::blake2b_init(&b, corvane::blake2b_default_param(64), key, 64));

    corvane::blake2s_ctx s;
    std::memset(&s, 0x3c, sizeof(s));
    const corvane::blake2s_ctx s_before = s;
    EXPECT_FALSE(corvane::blake2s_init(&s, corvane::blake2s_default_param(0), nullptr, 0));
    EXPECT_FALSE(corvane::blake2s_init(&s, corvane::blake2s_default_param(33), nullptr, 0));
    EXPECT_FALSE(corvane::blake2s_init(&s, corvane::blake2s_default_param(32), key, 33));
    corvane::blake2s_param wide = corvane::blake2s_default_param(32);
    // BLAKE2s stores the node offset in 48 bits, so this is the smallest value that does not fit.
    // It must be refused, not cut down to 0.
    wide.node_offset = 1ULL << 48;
    EXPECT_FALSE(corvane::blake2s_init(&s, wide, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(&s, &s_before, sizeof(s)));
    EXPECT_TRUE(corvane::blake2s_init(&s, corvane::blake2s_default_param(32), key, 32));
}

/* Salt and personalisation enter the parameter block: each changes the
 * digest, and a zero salt equals no salt. */
TEST(Blake2, SaltAndPersonalChangeTheDigest)
{
    // Hashes the same message each time, so a different result can come only from the parameter
    // block.
    auto digest = [](const corvane::blake2b_param &p) {
        corvane::blake2b_ctx c;
        EXPECT_TRUE(corvane::blake2b_init(&c, p, nullptr, 0));
        corvane::blake2b_update(&c, "abc", 3);
        unsigned char md[64];
        corvane::blake2b_final(&c, md);
        return to_hex(md, 64);
    };
    corvane::blake2b_param plain = corvane::blake2b_default_param(64), salted = plain, personal = plain;
    // Changes one byte per copy: the first of the salt, the last of the personalisation. The
    // untouched copy has both fields zero and must still give the published digest for "abc".
    salted.salt[0] = 1;
    personal.personal[15] = 1;
    EXPECT_EQ(digest(plain),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
    EXPECT_NE(digest(salted), digest(plain));
    EXPECT_NE(digest(personal), digest(plain));
    // Guards against the two fields being mixed up or merged into one.
    EXPECT_NE(digest(personal), digest(salted));
}

}  // namespace
