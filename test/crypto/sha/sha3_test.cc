/* SHA-3, SHAKE and the KMAC inner hash against the NIST CAVP vectors and
 * the Wycheproof KMAC128 vectors, and the two lane representations of the
 * permutation against each other. */
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "crypto/sha/digest_check.h"
#include "crypto/sha/rsp.h"
#include "internal/keccak.h"

namespace {

using namespace crvn_test;
using corvane::keccak_ctx;

// Wraps the Keccak init, update and final calls as hash_core values, so that one record loop can
// check fixed-length, extendable and KMAC variants against vector files. Other tests drive
// keccak_ctx directly, because they check what the wrapper hides: squeezing in pieces, refused
// calls and the sizes set by init. A context goes through init, update and then final or squeeze,
// and takes no input after output has begun. KMAC is assembled here from small encoding helpers on
// top of the inner hash. The last tests bypass the context and run the two permutation
// representations on bare 25-lane states.
template <size_t Bits, bool (*Init)(keccak_ctx *, size_t)>
hash_core<keccak_ctx> keccak_core(const char *name, size_t md_len)
{
    // ASSERT_TRUE returns from this lambda only, so a failed init is reported but does not stop
    // the caller.
    return {name, [](keccak_ctx *c) { ASSERT_TRUE(Init(c, Bits)); },
            [](keccak_ctx *c, const void *p, size_t n) { EXPECT_TRUE(corvane::keccak_update(c, p, n)); },
            [](keccak_ctx *c, unsigned char *md, size_t n) { EXPECT_TRUE(corvane::keccak_final(c, md, n)); }, md_len};
}

const auto kSha3_224 = keccak_core<224, corvane::sha3_init>("SHA3-224", 28);
const auto kSha3_256 = keccak_core<256, corvane::sha3_init>("SHA3-256", 32);
const auto kSha3_384 = keccak_core<384, corvane::sha3_init>("SHA3-384", 48);
const auto kSha3_512 = keccak_core<512, corvane::sha3_init>("SHA3-512", 64);
// SHAKE has no fixed digest size; 16 and 32 bytes are only the defaults here, and the tests below
// ask for other lengths.
const auto kShake128 = keccak_core<128, corvane::shake_init>("SHAKE128", 16);
const auto kShake256 = keccak_core<256, corvane::shake_init>("SHAKE256", 32);
const auto kKmac128 = keccak_core<128, corvane::keccak_kmac_init>("KECCAK-KMAC-128", 32);

void check_rsp(const hash_core<keccak_ctx> &h, const std::string &file, const char *md_field)
{
    std::vector<rsp_record> recs = read_rsp("nist/sha3/" + file);
    ASSERT_FALSE(recs.empty()) << file;
    unsigned seed = 0;
    for (const rsp_record &r : recs) {
        SCOPED_TRACE(file + ":" + std::to_string(r.line));
        // CAVP writes Msg = 00 for a message with Len = 0, so reading Msg alone would hash one
        // zero byte instead of nothing. Records without Len have no such ambiguity and use Msg
        // whole.
        bytes msg = r.fields.count("Len") ? rsp_message(r) : r.hex("Msg");
        expect_digest(h, msg, r.hex(md_field), seed++);
    }
}

TEST(Sha3Cavs, FixedLength)
{
    CRVN_REQUIRE_VECTORS();
    // Only the first element names std::pair; the element type is deduced from it and the other
    // braced pairs convert to it.
    for (auto [h, name] : {std::pair{&kSha3_224, "SHA3_224"}, {&kSha3_256, "SHA3_256"}, {&kSha3_384, "SHA3_384"},
                           {&kSha3_512, "SHA3_512"}}) {
        check_rsp(*h, std::string(name) + "ShortMsg.rsp", "MD");
        check_rsp(*h, std::string(name) + "LongMsg.rsp", "MD");
    }
}

/* VariableOut reaches 250 bytes for SHAKE256, beyond its 136-byte rate. */
TEST(Sha3Cavs, Shake)
{
    CRVN_REQUIRE_VECTORS();
    for (auto [h, name] : {std::pair{&kShake128, "SHAKE128"}, {&kShake256, "SHAKE256"}}) {
        check_rsp(*h, std::string(name) + "ShortMsg.rsp", "Output");
        check_rsp(*h, std::string(name) + "LongMsg.rsp", "Output");
        check_rsp(*h, std::string(name) + "VariableOut.rsp", "Output");
    }
}

/* Output read in pieces continues one stream: the pieces of a long squeeze
 * equal one squeeze of the whole length, across several blocks. */
TEST(Shake, IncrementalSqueezeContinuesTheStream)
{
    const bytes msg = str_bytes("incremental squeeze");
    for (const auto *h : {&kShake128, &kShake256}) {
        bytes whole = digest_once(*h, msg, 1000);
        // The sizes sit around the 168-byte rate of SHAKE128: 1 + 167 ends exactly on a block, 168
        // takes a whole block, 169 crosses into the next, and 136 is the SHAKE256 rate. One round
        // gives 946 bytes, so the second round adds 1 and then a piece cut from 167 to 53 to reach
        // 1000.
        static const size_t steps[] = {1, 167, 168, 169, 0, 136, 5, 300};
        keccak_ctx c;
        h->init(&c);
        h->update(&c, msg.data(), msg.size());
        bytes pieces;
        for (size_t i = 0; pieces.size() < whole.size(); i++) {
            size_t n = std::min(steps[i % 8], whole.size() - pieces.size());
            // For the zero step part is empty and its data() may be null; the squeeze must still
            // succeed and must not move the stream.
            bytes part(n);
            // No final call comes first, so the first squeeze has to pad and close the input
            // itself.
            ASSERT_TRUE(corvane::keccak_squeeze(&c, part.data(), n));
            pieces.insert(pieces.end(), part.begin(), part.end());
        }
        EXPECT_EQ(to_hex(pieces), to_hex(whole)) << h->name;
        /* Once squeezing has begun the state takes no more input. */
        EXPECT_FALSE(corvane::keccak_update(&c, msg.data(), 1));
    }
}

/* A shorter output is a prefix of a longer one. */
TEST(Shake, ShorterOutputIsAPrefix)
{
    const bytes msg(200, 0x5a);
    bytes longer = digest_once(kShake128, msg, 600);
    // 167, 168 and 169 lie on both sides of the first block boundary, 336 is exactly two blocks,
    // and 599 stops one byte short of the reference.
    for (size_t n : {1, 16, 167, 168, 169, 336, 599}) {
        bytes shorter = digest_once(kShake128, msg, n);
        // Each byte is two hex digits, hence the prefix of 2 * n characters.
        EXPECT_EQ(to_hex(shorter), to_hex(longer).substr(0, 2 * n)) << n;
    }
}

TEST(Keccak, InitRejectsBadLengths)
{
    keccak_ctx c;
    // A recognisable fill makes a write by a rejected init show up in the memcmp below.
    std::memset(&c, 0xab, sizeof(c));
    keccak_ctx before = c;
    /* rate 0 or negative, above 168 bytes, or not a whole number of lanes */
    for (size_t bits : {0, 64, 100, 800, 1000, 250})
        EXPECT_FALSE(corvane::keccak_init(&c, corvane::kSha3Pad, bits, 32)) << bits;
    EXPECT_EQ(0, std::memcmp(&c, &before, sizeof(c)));
    // The rate is (1600 - 2 * bits) / 8 bytes: 224 gives 1152 / 8 = 144 and 256 gives 1088 / 8 =
    // 136. The rejected values fail the same formula: 0, 64 and 100 give 200, 184 and 175 bytes,
    // 800 gives 0, 1000 is negative, and 250 gives 137.5.
    ASSERT_TRUE(corvane::sha3_init(&c, 224));
    EXPECT_EQ(c.block_size, 144u);
    EXPECT_EQ(c.md_size, 28u);
    ASSERT_TRUE(corvane::keccak_kmac_init(&c, 256));
    EXPECT_EQ(c.block_size, 136u);
    // KMAC defaults to twice the security strength, 2 * 256 bits = 64 bytes, where SHA3-256 would
    // give 32.
    EXPECT_EQ(c.md_size, 64u);
    EXPECT_EQ(c.pad, 0x04);
}

/* KMAC128 (SP 800-185) with an empty customisation string, built on the
 * KECCAK-KMAC-128 core: bytepad of the name and customisation block, bytepad
 * of the key, then the message and right_encode(L). */
bytes left_encode(uint64_t v)
{
    bytes out;
    // Leading zero bytes are dropped, but the lowest byte is kept even for 0, so 0 encodes as 01
    // 00, 168 as 01 a8 and 256 as 02 01 00.
    for (int i = 7; i >= 0; i--)
        if ((v >> (8 * i)) != 0 || i == 0 || !out.empty())
            out.push_back((unsigned char)(v >> (8 * i)));
    out.insert(out.begin(), (unsigned char)out.size());
    return out;
}
// Same digits as left_encode with the count moved to the end: 256 gives 01 00 02.
bytes right_encode(uint64_t v)
{
    bytes out = left_encode(v);
    out.push_back(out.front());
    out.erase(out.begin());
    return out;
}
// The prefix counts bits, not bytes: a 16-byte key starts with 01 80, and an empty string becomes
// 01 00 rather than nothing.
bytes encode_string(const bytes &s)
{
    bytes out = left_encode(8 * (uint64_t)s.size());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}
bytes bytepad(const bytes &x, size_t w)
{
    bytes out = left_encode(w);
    out.insert(out.end(), x.begin(), x.end());
    // Rounds up to a multiple of w, which must not be zero. The name block holds 2 + 6 + 2 = 10
    // bytes, and (10 + 167) / 168 * 168 = 168; a length that is already a multiple gets no
    // padding.
    out.resize((out.size() + w - 1) / w * w, 0);
    return out;
}

bytes kmac128(const bytes &key, const bytes &msg, size_t outlen)
{
    bytes name = encode_string(str_bytes("KMAC")), custom = encode_string({});
    name.insert(name.end(), custom.begin(), custom.end());
    // 168 is the rate of the 128-bit core, so the name and the key each fill whole blocks and the
    // message starts on a block boundary.
    bytes in = bytepad(name, 168);
    bytes k = bytepad(encode_string(key), 168);
    in.insert(in.end(), k.begin(), k.end());
    in.insert(in.end(), msg.begin(), msg.end());
    // The output length in bits is part of the hashed input, so a shorter tag is not a prefix of a
    // longer one, unlike plain SHAKE output.
    bytes l = right_encode(8 * (uint64_t)outlen);
    in.insert(in.end(), l.begin(), l.end());
    return digest_once(kKmac128, in, outlen);
}

std::string json_string(const std::string &line)
{
    size_t colon = line.find(':');
    // Searching from the colon skips the quotes around the field name, and the last quote on the
    // line ends the value. This needs one field per line and a string value without trailing
    // quoted text.
    size_t a = line.find('"', colon), b = line.rfind('"');
    return line.substr(a + 1, b - a - 1);
}

TEST(KeccakKmac, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    std::ifstream in(vectors_dir() + "/wycheproof/kmac128_no_customization_test.json");
    ASSERT_TRUE(in.good());
    std::string line, key, msg, tag;
    size_t tag_bits = 0;
    // Starting declared at -1 makes a file without numberOfTests fail, since the two counters
    // cannot add up to a negative number.
    int valid = 0, invalid = 0, declared = -1;
    while (std::getline(in, line)) {
        if (line.find("\"numberOfTests\"") != std::string::npos)
            declared = std::stoi(line.substr(line.find(':') + 1));
        else if (line.find("\"tagSize\"") != std::string::npos)
            tag_bits = std::stoul(line.substr(line.find(':') + 1));
        else if (line.find("\"key\"") != std::string::npos)
            key = json_string(line);
        else if (line.find("\"msg\"") != std::string::npos)
            msg = json_string(line);
        else if (line.find("\"tag\"") != std::string::npos)
            tag = json_string(line);
        else if (line.find("\"result\"") != std::string::npos) {
            // The result line triggers the check, so key, msg and tag must come before it in each
            // test, and tagSize before the tests of its group. tagSize is in bits.
            bytes mac = kmac128(from_hex(key), from_hex(msg), tag_bits / 8);
            bool match = to_hex(mac) == tag;
            if (json_string(line) == "valid") {
                EXPECT_TRUE(match) << "key " << key << " msg " << msg;
                valid++;
            } else {
                // Anything other than "valid" lands here and must produce a different tag.
                EXPECT_FALSE(match) << "key " << key << " msg " << msg;
                invalid++;
            }
        }
    }
    EXPECT_EQ(valid + invalid, declared);
    EXPECT_GT(valid, 0);
    EXPECT_GT(invalid, 0);
}

/* A finished (wiped) state refuses further use instead of running with a
 * rate of zero. */
TEST(Keccak, FinishedStateIsRefused)
{
    keccak_ctx c;
    ASSERT_TRUE(corvane::sha3_init(&c, 256));
    unsigned char md[32];
    ASSERT_TRUE(corvane::keccak_final(&c, md, sizeof(md)));
    EXPECT_FALSE(corvane::keccak_update(&c, "abc", 3));
    // Known contents show whether a refused call wrote to the output.
    unsigned char out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(corvane::keccak_squeeze(&c, out, sizeof(out)));
    EXPECT_FALSE(corvane::keccak_final(&c, out, sizeof(out)));
    EXPECT_EQ(out[0], 1);
}

/* The default output of KECCAK-KMAC-128 is 32 bytes. */
TEST(KeccakKmac, DefaultOutputSize)
{
    keccak_ctx c;
    ASSERT_TRUE(corvane::keccak_kmac_init(&c, 128));
    EXPECT_EQ(c.md_size, 32u);
    EXPECT_EQ(c.block_size, 168u);
}

/* The plain and the bit-interleaved permutations agree lane for lane on
 * random states, and bytes go in and out of both the same way. */
TEST(KeccakRepresentations, Agree)
{
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 50; trial++) {
        unsigned char in[200], out_lanes[200], out_inter[200];
        for (unsigned char &b : in)
            b = (unsigned char)rng();
        // Lengths from 1 to 200 bytes include ones that end inside a lane, which exercises the
        // partial-lane handling of both representations.
        size_t len = 1 + rng() % 200;
        uint64_t lanes[25] = {0}, inter[25] = {0};
        corvane::keccak_lanes::xor_bytes(lanes, in, len);
        corvane::keccak_interleaved::xor_bytes(inter, in, len);
        // One to three rounds of permute check that the state left by one call is also right as
        // input to the next.
        for (int r = 0; r < 1 + trial % 3; r++) {
            corvane::keccak_lanes::permute(lanes);
            corvane::keccak_interleaved::permute(inter);
        }
        corvane::keccak_lanes::extract_bytes(lanes, out_lanes, len);
        corvane::keccak_interleaved::extract_bytes(inter, out_inter, len);
        ASSERT_EQ(to_hex(out_lanes, len), to_hex(out_inter, len)) << trial;
    }
}

/* SHA3-256("abc") (FIPS 202 examples) through the representation that this
 * build does not use by default. */
template <class Xor, class Perm, class Extract>
std::string sha3_256_abc(Xor x, Perm p, Extract e)
{
    unsigned char block[136] = {'a', 'b', 'c', 0x06};
    // The last padding bit goes into the last byte of the 136-byte rate. The OR would matter for a
    // 135-byte message, where both padding marks share that byte as 0x86.
    block[135] |= 0x80;
    uint64_t A[25] = {0};
    x(A, block, sizeof(block));
    p(A);
    unsigned char md[32];
    e(A, md, 32);
    return to_hex(md, 32);
}

TEST(KeccakRepresentations, Sha3Abc)
{
    const char *abc = "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532";
    EXPECT_EQ(sha3_256_abc(corvane::keccak_lanes::xor_bytes, corvane::keccak_lanes::permute,
                           corvane::keccak_lanes::extract_bytes),
              abc);
    EXPECT_EQ(sha3_256_abc(corvane::keccak_interleaved::xor_bytes, corvane::keccak_interleaved::permute,
                           corvane::keccak_interleaved::extract_bytes),
              abc);
}

}  // namespace
