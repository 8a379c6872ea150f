/* How the AEAD implementations behave through the operation layer:
 * streaming against one-shot, refusals with their reasons, wiping, the
 * parameter rules and independent copies. */
#include <random>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "aead_evp_util.h"

namespace crvn_test {
namespace {

// The generator is taken by reference, so each call continues the sequence and a fixed seed gives
// the same bytes on every run. Each byte is the low 8 bits of one draw; a length of 0 draws
// nothing and returns an empty vector.
bytes random_bytes(std::mt19937 &rng, size_t n)
{
    bytes b(n);
    for (auto &x : b)
        x = static_cast<unsigned char>(rng());
    return b;
}

// Goes through all the drained codes, so one match among several is enough. The library is
// compared as well as the reason, because reason numbers are assigned per library and the same
// number from another one means something else.
bool raised(unsigned long reason)
{
    bool found = false;
    for (unsigned long e : drain_errors())
        found = found || (ERR_GET_LIB(e) == ERR_LIB_PROV && ERR_GET_REASON(e) == int(reason));
    return found;
}

// Lengths are in bytes. An ivlen of 0, as in the SIV entries, makes sample() produce an empty IV.
struct algo {
    const char *name;
    size_t keylen, ivlen;
};

// SIV keys are twice the AES key size because the mode splits them into two keys: 32 bytes for
// AES-128-SIV, 64 for AES-256-SIV. The CCM entries use 7 bytes, the IV length a CCM context starts
// with.
const algo all_algos[] = {
    {"AES-128-GCM", 16, 12}, {"AES-256-GCM", 32, 12},       {"ARIA-192-GCM", 24, 12}, {"AES-128-CCM", 16, 7},
    {"ARIA-256-CCM", 32, 7}, {"AES-128-OCB", 16, 12},       {"AES-256-OCB", 32, 12},  {"AES-128-SIV", 32, 0},
    {"AES-256-SIV", 64, 0},  {"ChaCha20-Poly1305", 32, 12},
};

// GoogleTest accepts only letters, digits and underscores in a parameter name, so "AES-128-GCM"
// becomes "AES_128_GCM". The names must also stay unique within one instantiation, so a cipher
// can't be listed twice in the same table.
std::string algo_name(const ::testing::TestParamInfo<algo> &i)
{
    std::string s = i.param.name;
    for (char &c : s)
        if (c == '-')
            c = '_';
    return s;
}

// The additional data is never empty: its length runs from 1 to 41 bytes, for example 1 + 100 % 41
// = 19 for a 100-byte text. The tag is left for the caller to fill in before opening.
aead_msg sample(std::mt19937 &rng, const algo &a, size_t len)
{
    aead_msg m;
    m.key = random_bytes(rng, a.keylen);
    m.iv = random_bytes(rng, a.ivlen);
    m.aad = random_bytes(rng, 1 + len % 41);
    m.text = random_bytes(rng, len);
    return m;
}

class EveryAead : public ::testing::TestWithParam<algo> {};

/* The published constants of each table entry. */
TEST_P(EveryAead, AlgorithmParameters)
{
    cipher_ptr c = fetch(GetParam().name);
    ASSERT_TRUE(c);
    // Both results start at zero, so a parameter that is never written shows up as a mismatch
    // below.
    unsigned long flags = 0;
    size_t keylen = 0;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_ulong("flags", &flags),
                      CRVN_PARAM_construct_size_t("keylen", &keylen), CRVN_PARAM_construct_end()};
    ASSERT_TRUE(EVP_CIPHER_get_params(c.get(), p));
    // The comparison is exact, so a flag gained or lost by any entry fails here. ChaCha20-Poly1305
    // is the one entry with a value of its own.
    EXPECT_EQ(flags, std::string(GetParam().name) == "ChaCha20-Poly1305" ? 0x300c70ul : 0x200470ul);
    EXPECT_EQ(keylen, GetParam().keylen);
}

/* A changed tag, and a changed ciphertext byte, both fail; whatever a
 * failed open leaves for the caller is no plaintext. */
TEST_P(EveryAead, TamperedMessagesFail)
{
    std::mt19937 rng(7);
    const algo &a = GetParam();
    // The lengths cover an empty text, a single byte, exactly one 16-byte block, and two blocks
    // with one byte over.
    for (size_t len : {0, 1, 16, 33}) {
        aead_msg m = sample(rng, a, len);
        bytes ct, tag;
        ASSERT_TRUE(aead_seal(a.name, m, ct, tag)) << len;
        // Round 0 flips the lowest bit of the last tag byte, round 1 that of the middle ciphertext
        // byte. With 33 bytes that is index 16, the first byte of the second block.
        for (int what = 0; what < 2; what++) {
            // An empty message has no ciphertext byte to change, and indexing it would be out of
            // range.
            if (what == 1 && len == 0)
                continue;
            // Each round changes its own copy, so m, ct and tag stay intact for the next round and
            // for the good open after the loop.
            aead_msg o = m;
            o.text = ct;
            o.tag = tag;
            (what == 0 ? o.tag[tag.size() - 1] : o.text[len / 2]) ^= 0x01;
            bytes out;
            EXPECT_FALSE(aead_open(a.name, o, out)) << len << " " << what;
            /* A mismatch is a result, not an error with a reason. */
            for (unsigned long e : drain_errors())
                EXPECT_NE(ERR_GET_LIB(e), ERR_LIB_PROV) << len << " " << what << " " << ERR_GET_REASON(e);
        }
        // The unchanged message must still open. Without this, an implementation that refuses
        // everything would pass the checks above.
        aead_msg o = m;
        o.text = ct;
        o.tag = tag;
        bytes out;
        EXPECT_TRUE(aead_open(a.name, o, out));
        EXPECT_EQ(out, m.text);
    }
}

/* A copy taken in the middle of a message finishes it on its own, even
 * after the original is gone. */
TEST_P(EveryAead, CopiesAreIndependent)
{
    std::mt19937 rng(3);
    const algo &a = GetParam();
    // 100 bytes are six whole blocks and 4 bytes over, so the copied context also has a partial
    // block to finish.
    aead_msg m = sample(rng, a, 100);
    bytes want_ct, want_tag;
    ASSERT_TRUE(aead_seal(a.name, m, want_ct, want_tag));
    aead_kind k = kind_of(a.name);
    for (int enc : {1, 0}) {
        aead_msg mm = m;
        // For decryption the one-shot ciphertext and tag become the input. Nothing below sets a
        // tag, so it has to reach the context through start().
        if (!enc) {
            mm.text = want_ct;
            mm.tag = want_tag;
        }
        ctx_ptr orig = start(a.name, mm, enc);
        ASSERT_TRUE(orig);
        int outl = 0;
        // CCM must know the total text length before it sees additional data. An update with
        // neither input nor output buffer passes that length on.
        if (k == aead_kind::ccm) {
            ASSERT_TRUE(EVP_CipherUpdate(orig.get(), nullptr, &outl, nullptr, int(mm.text.size())));
        }
        // A null output pointer marks the input as additional data. It goes in before the copy is
        // taken, so the copy has to carry over this progress too.
        ASSERT_TRUE(EVP_CipherUpdate(orig.get(), nullptr, &outl, mm.aad.data(), int(mm.aad.size())));
        ctx_ptr copy(EVP_CIPHER_CTX_new());
        ASSERT_TRUE(EVP_CIPHER_CTX_copy(copy.get(), orig.get()));
        /* The original runs a different message, then goes away. */
        bytes junk(200);
        /* (CCM and SIV refuse it: a message of another length, a bad tag.) */
        (void)EVP_CipherUpdate(orig.get(), junk.data(), &outl, junk.data() + 100, 50);
        // The update on the original may have been refused, and its result is ignored; the errors
        // it queued are dropped here.
        drain_errors();
        // The original is freed before the copy is used, so a copy that still shared memory with
        // it would be working on released state.
        orig.reset();
        // The spare 16 bytes leave room for what final writes after the update's output. A mode
        // that holds back a partial block may return 96 bytes from the update and the last 4 from
        // final.
        bytes out(mm.text.size() + 16);
        ASSERT_TRUE(EVP_CipherUpdate(copy.get(), out.data(), &outl, mm.text.data(), int(mm.text.size())));
        int fin = 0;
        ASSERT_TRUE(EVP_CipherFinal_ex(copy.get(), out.data() + outl, &fin)) << enc;
        out.resize(size_t(outl + fin));
        EXPECT_EQ(to_hex(out), to_hex(enc ? want_ct : m.text)) << enc;
        if (enc) {
            // Sized from the one-shot tag and not a fixed 16, because tag lengths differ between
            // modes; a CCM context starts out with 12.
            bytes tag(want_tag.size());
            ASSERT_TRUE(get_octets(copy.get(), "tag", tag));
            EXPECT_EQ(tag, want_tag);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Algos, EveryAead, ::testing::ValuesIn(all_algos), algo_name);

/* Streaming modes: data and additional data cut at random points give the
 * one-shot result, both ways. */
class Streaming : public ::testing::TestWithParam<algo> {};

TEST_P(Streaming, RandomSplitsMatchOneShot)
{
    std::mt19937 rng(19);
    const algo &a = GetParam();
    // The lengths sit on and around the 16-byte block and 64 bytes, then grow large enough for
    // many updates; 4099 is 256 blocks and 3 bytes.
    for (size_t len : {0, 1, 15, 16, 17, 63, 64, 65, 255, 1000, 4099}) {
        aead_msg m = sample(rng, a, len);
        // Replaces the short additional data from sample() with data that grows with the text,
        // from 3 bytes for an empty text to 2052 for 4099 bytes, so that it is cut into many
        // pieces too.
        m.aad = random_bytes(rng, len / 2 + 3);
        bytes want_ct, want_tag;
        ASSERT_TRUE(aead_seal(a.name, m, want_ct, want_tag));
        for (int enc : {1, 0}) {
            aead_msg mm = m;
            if (!enc) {
                mm.text = want_ct;
                mm.tag = want_tag;
            }
            ctx_ptr ctx = start(a.name, mm, enc);
            ASSERT_TRUE(ctx);
            // Sends one input through the context in random pieces. The out argument is only a
            // switch: null sends the bytes as additional data, anything else as text whose output
            // lands in chunk and is appended to collect.
            auto feed = [&](const bytes &in, unsigned char *out, bytes *collect) {
                size_t at = 0;
                while (at < in.size()) {
                    // A piece is 0 to 39 bytes. A draw of 0 makes an update with no data, which
                    // must succeed and change nothing; the position stays put and the loop draws
                    // again.
                    size_t n = std::min(in.size() - at, size_t(rng() % 40));
                    int outl = 0;
                    // One update can return more than it was given, because it may complete a
                    // block held back earlier. With 15 bytes held and a piece of 1, a whole
                    // 16-byte block can come out.
                    bytes chunk(n + 16);
                    // On failure ASSERT_TRUE returns from the lambda and not from the test, which
                    // is also why the lambda must return void.
                    ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), out == nullptr ? nullptr : chunk.data(), &outl,
                                                 in.data() + at, int(n)));
                    if (collect != nullptr)
                        collect->insert(collect->end(), chunk.begin(), chunk.begin() + outl);
                    at += n;
                }
            };
            bytes got;
            // All additional data goes in before the first text byte, the order these modes
            // require.
            feed(mm.aad, nullptr, nullptr);
            // Only the address of this byte matters: it tells feed() that the input is text. It is
            // neither read nor written.
            unsigned char dummy;
            feed(mm.text, &dummy, &got);
            bytes tail(16);
            int fin = 0;
            // When decrypting, this is where the tag is checked, so success means that the split
            // additional data and text authenticated as one message.
            ASSERT_TRUE(EVP_CipherFinal_ex(ctx.get(), tail.data(), &fin)) << len << " " << enc;
            got.insert(got.end(), tail.begin(), tail.begin() + fin);
            EXPECT_EQ(to_hex(got), to_hex(enc ? want_ct : m.text)) << len << " " << enc;
            if (enc) {
                bytes tag(16);
                ASSERT_TRUE(get_octets(ctx.get(), "tag", tag));
                EXPECT_EQ(tag, want_tag);
            }
        }
    }
}

// CCM is left out because it takes its text in a single update after an announced length. SIV
// treats each update of additional data as a separate string, so cutting it would change the
// message. The 7-byte OCB entry covers a nonce length other than 12.
const algo streaming_algos[] = {
    {"AES-128-GCM", 16, 12}, {"AES-192-GCM", 24, 12}, {"ARIA-128-GCM", 16, 12},
    {"AES-192-OCB", 24, 12}, {"AES-256-OCB", 32, 7},  {"ChaCha20-Poly1305", 32, 12},
};

INSTANTIATE_TEST_SUITE_P(Algos, Streaming, ::testing::ValuesIn(streaming_algos), algo_name);

/* OCB in place with a partial block held back: the output runs ahead of
 * the input. */
TEST(Ocb, InPlaceWithHeldBackBlock)
{
    std::mt19937 rng(5);
    aead_msg m = sample(rng, {"AES-128-OCB", 16, 12}, 200);
    bytes want_ct, want_tag;
    ASSERT_TRUE(aead_seal("AES-128-OCB", m, want_ct, want_tag));
    ctx_ptr ctx = start("AES-128-OCB", m, 1);
    ASSERT_TRUE(ctx);
    int outl = 0;
    ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), nullptr, &outl, m.aad.data(), int(m.aad.size())));
    bytes buf = m.text;
    // Gives slack behind the 200 bytes of text, so that block-sized output and the final write
    // stay inside the vector.
    buf.resize(buf.size() + 32);
    int a = 0, b = 0, fin = 0;
    // Five bytes don't fill a block, so all of them are kept in the context and no output is due
    // yet.
    ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), buf.data(), &a, buf.data(), 5));
    EXPECT_EQ(a, 0);
    /* The next 195 bytes start at buf + 5 and their output at buf + 0. */
    bytes rest(buf.begin() + 5, buf.begin() + 200);
    // Moving the rest to the front makes input and output the same pointer. The first output block
    // is made of the 5 held bytes and 11 new ones, so writing its 16 bytes directly would
    // overwrite 5 input bytes not yet read. The cipher has to take care of that overlap.
    std::copy(rest.begin(), rest.end(), buf.begin());
    ASSERT_TRUE(EVP_CipherUpdate(ctx.get(), buf.data(), &b, buf.data(), 195));
    // 200 bytes are 12 whole blocks and 8 bytes over, so the last partial block has to be written
    // here, right behind the output of the second update.
    ASSERT_TRUE(EVP_CipherFinal_ex(ctx.get(), buf.data() + b, &fin));
    buf.resize(size_t(b + fin));
    EXPECT_EQ(to_hex(buf), to_hex(want_ct));
}

/* ---- GCM ---------------------------------------------------------------- */

TEST(Gcm, EncryptWithoutIvDrawsOneThatCanBeRead)
{
    cipher_ptr c = fetch("AES-128-GCM");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes key(16, 0x42), pt(40, 0x11), ct(40);
    // Encryption may start with a key and no IV. None is chosen at this point, which is why
    // reading it just below fails until data has been processed.
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, key.data(), nullptr));
    bytes iv(12);
    EXPECT_FALSE(get_octets(ctx.get(), "iv", iv)) << "no IV yet";
    // Removes the errors of the refused read, so the reason checked at the end can only come from
    // the later calls.
    drain_errors();
    int outl = 0, fin = 0;
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), ct.data(), &outl, pt.data(), int(pt.size())));
    ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), nullptr, &fin));
    ASSERT_TRUE(get_octets(ctx.get(), "iv", iv));
    // The buffer was zero before the read, so this shows that it was filled. Twelve random bytes
    // are all zero with a chance of 1 in 2^96.
    EXPECT_NE(iv, bytes(12, 0));
    bytes tag(16);
    ASSERT_TRUE(get_octets(ctx.get(), "tag", tag));
    aead_msg m{key, iv, {}, ct, tag};
    bytes out;
    // Opening under the IV that was read back proves it is the one the encryption used, not just
    // any 12 bytes.
    EXPECT_TRUE(aead_open("AES-128-GCM", m, out));
    EXPECT_EQ(out, pt);
    /* The IV is spent: more data under it is refused. */
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), ct.data(), &outl, pt.data(), 1));
    EXPECT_TRUE(raised(PROV_R_CIPHER_OPERATION_FAILED));
}

TEST(Gcm, DecryptFinalNeedsTheRightTag)
{
    aead_msg m{bytes(16, 1), bytes(12, 2), bytes(5, 3), bytes(20, 4), {}};
    bytes ct, tag;
    ASSERT_TRUE(aead_seal("AES-128-GCM", m, ct, tag));
    // Round 0 sets no tag at all, round 1 sets one with a single bit changed. Final must fail in
    // both cases: a missing tag must not count as a match.
    for (int with_tag : {0, 1}) {
        cipher_ptr c = fetch("AES-128-GCM");
        ctx_ptr ctx(EVP_CIPHER_CTX_new());
        ASSERT_TRUE(EVP_DecryptInit_ex(ctx.get(), c.get(), nullptr, m.key.data(), m.iv.data()));
        bytes bad = tag;
        bad[0] ^= 0x80;
        if (with_tag) {
            ASSERT_TRUE(set_octets(ctx.get(), "tag", bad.data(), bad.size()));
        }
        int outl = 0, fin = 0;
        bytes out(20);
        ASSERT_TRUE(EVP_DecryptUpdate(ctx.get(), nullptr, &outl, m.aad.data(), 5));
        // The update succeeds and writes its output although the tag is absent or wrong. The
        // verdict comes from final alone, so callers must not use these bytes before it.
        ASSERT_TRUE(EVP_DecryptUpdate(ctx.get(), out.data(), &outl, ct.data(), 20));
        EXPECT_FALSE(EVP_DecryptFinal_ex(ctx.get(), out.data(), &fin)) << with_tag;
        EXPECT_EQ(fin, 0);
        drain_errors();
    }
}

/* A truncated tag checks its own bytes; an IV of another length is another
 * IV. */
TEST(Gcm, ShortTagsAndOtherIvLengths)
{
    aead_msg m{bytes(16, 6), bytes(12, 7), bytes(9, 8), bytes(33, 9), {}};
    bytes ct, tag;
    ASSERT_TRUE(aead_seal("AES-128-GCM", m, ct, tag));
    aead_msg o = m;
    o.text = ct;
    bytes out;
    // The first n bytes of the full tag are a valid shorter tag. With n = 4, bytes 0 to 3 pass,
    // and a flipped bit in byte 3 fails, so the comparison covers the last byte given.
    for (size_t n : {1, 4, 12, 15}) {
        o.tag.assign(tag.begin(), tag.begin() + long(n));
        EXPECT_TRUE(aead_open("AES-128-GCM", o, out)) << n;
        o.tag[n - 1] ^= 0x10;
        EXPECT_FALSE(aead_open("AES-128-GCM", o, out)) << n;
    }
    // The loop leaves a changed 15-byte tag behind. The full one is put back, so the IV is the
    // only thing wrong in the two cases below.
    o.tag = tag;
    o.iv.push_back(0);
    EXPECT_FALSE(aead_open("AES-128-GCM", o, out)) << "13-byte IV";
    // Cuts the 13-byte IV to its first 8 bytes, the shortest length accepted at init, so the
    // refusal comes from the tag check and not from a length rule.
    o.iv.resize(8);
    EXPECT_FALSE(aead_open("AES-128-GCM", o, out)) << "8-byte IV";
    drain_errors();
}

TEST(Gcm, TagAndIvLengthRules)
{
    cipher_ptr c = fetch("AES-256-GCM");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes key(32, 9), iv4(4, 1);
    // Selecting the cipher without key or IV is enough for tag and IV lengths to be read and set.
    ASSERT_TRUE(EVP_DecryptInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(get_size(ctx.get(), "taglen"), 16u) << "16 while unset";
    bytes t17(17, 0);
    // Tags of 17 and 0 bytes lie just outside the accepted range. raised() empties the error queue
    // each time, so each refusal has to supply its own reason.
    EXPECT_FALSE(set_octets(ctx.get(), "tag", t17.data(), 17));
    EXPECT_TRUE(raised(PROV_R_INVALID_TAG));
    EXPECT_FALSE(set_octets(ctx.get(), "tag", t17.data(), 0));
    EXPECT_TRUE(raised(PROV_R_INVALID_TAG));
    EXPECT_TRUE(set_octets(ctx.get(), "tag", t17.data(), 4)) << "short tags are the caller's choice";
    EXPECT_FALSE(set_size(ctx.get(), "ivlen", 0));
    // The limit is in bytes: 129 is refused here, while 128 is accepted further down.
    EXPECT_FALSE(set_size(ctx.get(), "ivlen", 129));
    EXPECT_TRUE(raised(PROV_R_INVALID_IV_LENGTH));
    /* ivlen 4 is taken, but an IV under 8 bytes is not. */
    ASSERT_TRUE(set_size(ctx.get(), "ivlen", 4));
    EXPECT_FALSE(EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv4.data()));
    EXPECT_TRUE(raised(PROV_R_INVALID_IV_LENGTH));
    // The refused init must leave the context usable, so a new length can still be set and read
    // back.
    ASSERT_TRUE(set_size(ctx.get(), "ivlen", 128));
    EXPECT_EQ(get_size(ctx.get(), "ivlen"), 128u);
    /* A tag on an encrypting context is refused. */
    ctx_ptr e(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_EncryptInit_ex(e.get(), c.get(), nullptr, key.data(), nullptr));
    EXPECT_FALSE(set_octets(e.get(), "tag", t17.data(), 16));
    EXPECT_TRUE(raised(PROV_R_TAG_NOT_NEEDED));
    bytes tag(16);
    EXPECT_FALSE(get_octets(e.get(), "tag", tag)) << "no tag before final";
    EXPECT_TRUE(raised(PROV_R_INVALID_TAG));
}

// Fetching must work under the "id-" aliases and without regard to letter case, as "aes-128-gcm"
// shows.
TEST(Gcm, AliasesAndOutputRoom)
{
    for (const char *n : {"id-aes128-GCM", "id-aes192-GCM", "id-aes256-GCM", "id-aes128-CCM", "aes-128-gcm"})
        EXPECT_TRUE(fetch(n)) << n;
    cipher_ptr c = fetch("AES-128-GCM");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes key(16), iv(12), in(32), out(32);
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, key.data(), iv.data()));
    size_t outl = 0;
    // Calls the implementation directly, because EVP_EncryptUpdate has no argument for the output
    // size. The buffer really holds 32 bytes; only the stated size is one short.
    EXPECT_FALSE(ctx->cipher->cupdate(ctx->alg_ctx, out.data(), &outl, 31, in.data(), 32));
    EXPECT_TRUE(raised(PROV_R_OUTPUT_BUFFER_TOO_SMALL));
}

/* ---- CCM ---------------------------------------------------------------- */

TEST(Ccm, LengthAndTagRules)
{
    cipher_ptr c = fetch("AES-128-CCM");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(get_size(ctx.get(), "ivlen"), 7u);
    EXPECT_EQ(get_size(ctx.get(), "taglen"), 12u);
    // CCM nonces are 7 to 13 bytes long, so 14 and 6 are the nearest lengths outside the range.
    EXPECT_FALSE(set_size(ctx.get(), "ivlen", 14));
    EXPECT_FALSE(set_size(ctx.get(), "ivlen", 6));
    EXPECT_TRUE(raised(PROV_R_INVALID_IV_LENGTH));
    EXPECT_TRUE(set_size(ctx.get(), "ivlen", 7));
    // CCM tags have an even length from 4 to 16 bytes: 2 is too short, 5 is odd, 17 is odd and too
    // long, 18 is even but too long.
    for (size_t bad : {2, 5, 17, 18}) {
        EXPECT_FALSE(set_octets(ctx.get(), "tag", nullptr, bad)) << bad;
        EXPECT_TRUE(raised(PROV_R_INVALID_TAG));
    }
    bytes t(16);
    EXPECT_FALSE(set_octets(ctx.get(), "tag", t.data(), 16)) << "encrypting";
    EXPECT_TRUE(raised(PROV_R_TAG_NOT_NEEDED));
    // With a null pointer "tag" sets only the length, which an encrypting context accepts, unlike
    // the tag bytes refused above. It comes before key and IV because CCM works the tag length
    // into its first block.
    ASSERT_TRUE(set_octets(ctx.get(), "tag", nullptr, 8));
    EXPECT_EQ(get_size(ctx.get(), "taglen"), 8u);
    bytes key(16, 5), iv(7, 6), iv8(8, 6), aad(10, 7), pt(30, 8), ct(30);
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.data()));
    bytes tag(8);
    EXPECT_FALSE(get_octets(ctx.get(), "tag", tag));
    EXPECT_TRUE(raised(PROV_R_TAG_NOTSET));
    int outl = 0;
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, aad.data(), 10)) << "AAD before the length";
    drain_errors();
    // Announces 30 bytes of text. CCM authenticates the length in its first block, so it can't
    // process additional data or text without it.
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, nullptr, 30));
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, aad.data(), 10));
    EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), nullptr, &outl, aad.data(), 10)) << "AAD is given once";
    drain_errors();
    ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), ct.data(), &outl, pt.data(), 30));
    // The tag is ready without a call to final, because the single text update completes the CCM
    // message.
    ASSERT_TRUE(get_octets(ctx.get(), "tag", tag));
    EXPECT_FALSE(get_octets(ctx.get(), "tag", tag)) << "read once";
    drain_errors();

    /* Decrypting: the tag first, then the whole message once. */
    ctx_ptr d(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_DecryptInit_ex(d.get(), c.get(), nullptr, nullptr, nullptr));
    // Sets the tag and, through its size, an 8-byte tag length in place of the initial 12.
    ASSERT_TRUE(set_octets(d.get(), "tag", tag.data(), 8));
    /* (The operation layer passes the context's own IV length.) */
    EXPECT_FALSE(d->cipher->dinit(d->alg_ctx, key.data(), 16, iv8.data(), 8));
    EXPECT_TRUE(raised(PROV_R_INVALID_IVLEN));
    // The IV now has the right 7 bytes, so the key length is all that can be refused: AES-128
    // takes 16 bytes, not 24.
    EXPECT_FALSE(d->cipher->dinit(d->alg_ctx, key.data(), 24, iv.data(), 7));
    EXPECT_TRUE(raised(PROV_R_INVALID_KEYLEN));
    // The two refused inits must not have lost the tag, since it was set before them and isn't set
    // again.
    ASSERT_TRUE(EVP_DecryptInit_ex(d.get(), nullptr, nullptr, key.data(), iv.data()));
    bytes out(30);
    ASSERT_TRUE(EVP_DecryptUpdate(d.get(), nullptr, &outl, nullptr, 30));
    ASSERT_TRUE(EVP_DecryptUpdate(d.get(), nullptr, &outl, aad.data(), 10));
    // For CCM the tag is checked inside this one update, so its success already means that the
    // message is authentic.
    ASSERT_TRUE(EVP_DecryptUpdate(d.get(), out.data(), &outl, ct.data(), 30));
    EXPECT_EQ(out, pt);
    EXPECT_FALSE(EVP_DecryptUpdate(d.get(), out.data(), &outl, ct.data(), 30))
        << "a second use after one init";
    drain_errors();
}

/* ---- SIV, OCB, ChaCha20-Poly1305 ------------------------------------------- */

TEST(LengthRules, OcbSivChaCha)
{
    struct rule {
        const char *cipher, *param;
        size_t value;
        bool ok;
    };
    // OCB takes nonces of 1 to 15 bytes and ChaCha20-Poly1305 up to 12. A key length may be set
    // only to the value the cipher already has; for AES-192-SIV that is 48, two 24-byte keys.
    const rule rules[] = {
        {"AES-128-OCB", "ivlen", 16, false},        {"AES-128-OCB", "ivlen", 15, true},
        {"AES-128-OCB", "ivlen", 1, true},          {"AES-128-OCB", "keylen", 24, false},
        {"AES-128-OCB", "keylen", 16, true},        {"AES-192-SIV", "keylen", 48, true},
        {"AES-192-SIV", "keylen", 32, false},       {"ChaCha20-Poly1305", "keylen", 32, true},
        {"ChaCha20-Poly1305", "keylen", 16, false}, {"ChaCha20-Poly1305", "ivlen", 13, false},
        {"ChaCha20-Poly1305", "ivlen", 8, true},
    };
    // Each rule gets a fresh context, so a length accepted for one rule can't influence the next.
    for (const rule &r : rules) {
        cipher_ptr c = fetch(r.cipher);
        ctx_ptr ctx(EVP_CIPHER_CTX_new());
        ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr));
        EXPECT_EQ(set_size(ctx.get(), r.param, r.value), r.ok)
            << r.cipher << " " << r.param << " " << r.value;
        drain_errors();
    }
    cipher_ptr o = fetch("AES-128-OCB");
    ctx_ptr d(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_DecryptInit_ex(d.get(), o.get(), nullptr, nullptr, nullptr));
    EXPECT_FALSE(set_octets(d.get(), "tag", nullptr, 17));
    EXPECT_TRUE(raised(PROV_R_INVALID_TAGLEN));
    ASSERT_TRUE(set_octets(d.get(), "tag", nullptr, 8));
    EXPECT_EQ(get_size(d.get(), "taglen"), 8u);
    bytes t16(16);
    // OCB fixes the tag length first, here 8, and then takes only a tag of that size, although 16
    // bytes would be a valid length in itself.
    EXPECT_FALSE(set_octets(d.get(), "tag", t16.data(), 16)) << "must match taglen";
    EXPECT_TRUE(raised(PROV_R_INVALID_TAG));

    cipher_ptr c = fetch("ChaCha20-Poly1305");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, nullptr, nullptr));
    bytes fixed(12);
    // The fixed part must be the full 12-byte nonce, so 8 bytes are refused even though "ivlen"
    // accepts 8.
    EXPECT_FALSE(set_octets(ctx.get(), "tlsivfixed", fixed.data(), 8));
    EXPECT_TRUE(raised(PROV_R_INVALID_IVLEN));
    EXPECT_TRUE(set_octets(ctx.get(), "tlsivfixed", fixed.data(), 12));
    EXPECT_EQ(get_size(ctx.get(), "taglen"), 16u);
}

/* A ChaCha20-Poly1305 nonce shorter than 12 bytes is the same nonce with
 * leading zeros. */
TEST(ChaCha, ShortNonceIsZeroPadded)
{
    aead_msg m{bytes(32, 3), from_hex("0102030405060708"), bytes(3, 4), bytes(50, 5), {}};
    bytes ct8, tag8, ct12, tag12;
    ASSERT_TRUE(aead_seal("ChaCha20-Poly1305", m, ct8, tag8));
    // Four zero bytes followed by the same 8 bytes. Both the ciphertext and the tag must come out
    // identical to those of the short nonce.
    m.iv = from_hex("000000000102030405060708");
    ASSERT_TRUE(aead_seal("ChaCha20-Poly1305", m, ct12, tag12));
    EXPECT_EQ(ct8, ct12);
    EXPECT_EQ(tag8, tag12);
}

/* An encryption that has produced its tag does not run again under the
 * same nonce. */
TEST(NonceReuse, RefusedAfterFinal)
{
    for (const char *name : {"AES-128-GCM", "AES-128-OCB", "ChaCha20-Poly1305"}) {
        cipher_ptr c = fetch(name);
        ctx_ptr ctx(EVP_CIPHER_CTX_new());
        bytes key(c && std::string(name).find("ChaCha") != std::string::npos ? 32 : 16, 1), iv(12, 2), pt(16),
            ct(32);
        ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, key.data(), iv.data()));
        int outl = 0, fin = 0;
        ASSERT_TRUE(EVP_EncryptUpdate(ctx.get(), ct.data(), &outl, pt.data(), 16));
        ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), ct.data() + outl, &fin));
        // An init with neither key nor IV keeps the old ones, so the context still holds a nonce
        // that has already produced a tag.
        ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr));
        // The modes may refuse at the update or only at final, so the two calls are joined and one
        // failure is enough.
        EXPECT_FALSE(EVP_EncryptUpdate(ctx.get(), ct.data(), &outl, pt.data(), 16) &&
                     EVP_EncryptFinal_ex(ctx.get(), ct.data() + outl, &fin))
            << name;
        drain_errors();
    }
}

TEST(Siv, EmptyMessageAndSpeed)
{
    cipher_ptr c = fetch("AES-128-SIV");
    ctx_ptr ctx(EVP_CIPHER_CTX_new());
    bytes key(32, 1), tag(16);
    ASSERT_TRUE(EVP_EncryptInit_ex(ctx.get(), c.get(), nullptr, key.data(), nullptr));
    unsigned int speed = 1;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_uint("speed", &speed), CRVN_PARAM_construct_end()};
    // Only the acceptance of "speed" is checked here, not an effect on the result.
    EXPECT_TRUE(EVP_CIPHER_CTX_set_params(ctx.get(), p));
    int fin = 0;
    ASSERT_TRUE(EVP_EncryptFinal_ex(ctx.get(), nullptr, &fin)) << "no update is the empty message";
    ASSERT_TRUE(get_octets(ctx.get(), "tag", tag));
    /* No associated-data string at all is not one empty string. */
    aead_msg m{key, {}, {}, {}, tag};
    bytes out;
    EXPECT_FALSE(aead_open("AES-128-SIV", m, out)) << "one empty AAD string";
    drain_errors();
    ctx_ptr d(EVP_CIPHER_CTX_new());
    ASSERT_TRUE(EVP_DecryptInit_ex(d.get(), c.get(), nullptr, key.data(), nullptr));
    EXPECT_FALSE(set_octets(d.get(), "tag", tag.data(), 15));
    EXPECT_TRUE(raised(PROV_R_INVALID_TAG));
    // The refused 15-byte tag must not have been kept, so the context still has none and can't
    // verify anything.
    EXPECT_FALSE(EVP_DecryptFinal_ex(d.get(), nullptr, &fin)) << "no tag given";
    drain_errors();
    ASSERT_TRUE(EVP_DecryptInit_ex(d.get(), nullptr, nullptr, key.data(), nullptr));
    ASSERT_TRUE(set_octets(d.get(), "tag", tag.data(), 16));
    EXPECT_TRUE(EVP_DecryptFinal_ex(d.get(), nullptr, &fin));
    tag[3] ^= 1;
    // A new tag replaces the good one without another init, and a single changed bit must make the
    // check fail.
    ASSERT_TRUE(set_octets(d.get(), "tag", tag.data(), 16));
    EXPECT_FALSE(EVP_DecryptFinal_ex(d.get(), nullptr, &fin));
    drain_errors();
}

}  // namespace
}  // namespace crvn_test

namespace crvn_test {
namespace {

TEST(Reasons, TextsAreLoaded)
{
    // The texts must be loaded first, or the lookups below could find no string for a reason.
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
    const struct {
        int reason;
        const char *text;
    } reasons[] = {
        {PROV_R_INVALID_IV_LENGTH, "invalid iv length"}, {PROV_R_INVALID_TAG, "invalid tag"},
        {PROV_R_INVALID_TAGLEN, "invalid taglen"},       {PROV_R_TAG_NOT_NEEDED, "tag not needed"},
        {PROV_R_TAG_NOTSET, "tag notset"},               {PROV_R_INVALID_AAD, "invalid aad"},
        {PROV_R_INVALID_DATA, "invalid data"},           {PROV_R_TOO_MANY_RECORDS, "too many records"},
    };
    // Each reason is packed with the provider library number, because a bare reason doesn't say
    // which library's table to search.
    for (const auto &r : reasons)
        EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_PROV, 0, r.reason)), r.text);
}

}  // namespace
}  // namespace crvn_test
