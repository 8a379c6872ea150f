/* HMAC: published vectors for every digest, the object's behaviour, and the
 * constant-time record MAC against the plain MAC for every record length. */
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>
#include <random>

#include "crypto/mac_testutil.h"
#include "internal/hmac.h"


using namespace corvane;
using namespace crvn_test;

namespace {

// Maps the section's L, the digest size in bytes, to a hash. An unlisted size gives null, which
// NistCavs asserts against before using it.
const hash_core *md_for_length(long l)
{
    switch (l) {
    case 20: return hash_core_sha1();
    case 28: return hash_core_sha224();
    case 32: return hash_core_sha256();
    case 48: return hash_core_sha384();
    case 64: return hash_core_sha512();
    }
    return nullptr;
}

class HmacPaths : public both_paths {};
CRVN_BOTH_PATHS(HmacPaths);

TEST_P(HmacPaths, NistCavs)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path("hmac/HMAC.rsp"));
    // Guards against a file that parses to few or no records, where the loop would pass without
    // checking much.
    ASSERT_GT(recs.size(), 1000u);
    for (const auto &r : recs) {
        const hash_core *md = md_for_length(std::stol(r.sec("L")));
        ASSERT_NE(md, nullptr);
        bytes mac = hmac_bytes(md, r.hex("Key"), r.hex("Msg"));
        // A truncated tag is the leading part of the full MAC, so cutting the result to Tlen bytes
        // makes the two comparable.
        mac.resize((size_t)r.num("Tlen"));
        EXPECT_EQ(to_hex(mac), r.fields.at("Mac")) << md->name << " Count " << r.fields.at("Count");
    }
}

// One vector file and the getter of its digest. The getter is stored as a pointer, so the
// parameter table holds no hash_core and the call is made inside the test.
struct wycheproof_file {
    const char *file;
    const hash_core *(*md)();
};

class HmacWycheproof : public ::testing::TestWithParam<wycheproof_file> {};

TEST_P(HmacWycheproof, AllTests)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path(GetParam().file));
    const hash_core *md = GetParam().md();
    size_t n = for_each_wycheproof(doc, [&](const json &g, const json &t) {
        bytes mac = hmac_bytes(md, from_hex(t["key"].str), from_hex(t["msg"].str));
        // tagSize is in bits: 128 keeps the first 16 bytes of the MAC.
        mac.resize((size_t)g["tagSize"].as_int() / 8);
        bool match = to_hex(mac) == t["tag"].str;
        // Checked in both directions: a vector marked valid must match, and one with a different
        // result must not, so a forged tag that happens to compare equal fails the test too.
        EXPECT_EQ(match, t["result"].str == "valid") << GetParam().file << " tcId " << t["tcId"].as_int();
    });
    EXPECT_GT(n, 100u);
}

INSTANTIATE_TEST_SUITE_P(Files, HmacWycheproof,
                         ::testing::Values(wycheproof_file{"hmac_sha1_test.json", hash_core_sha1},
                                           wycheproof_file{"hmac_sha256_test.json", hash_core_sha256},
                                           wycheproof_file{"hmac_sha512_test.json", hash_core_sha512},
                                           wycheproof_file{"hmac_sha512_256_test.json", hash_core_sha512_256},
                                           wycheproof_file{"hmac_sha3_256_test.json", hash_core_sha3_256}));

/* RFC 2202 and RFC 4231 test cases 1 and 2 ("Hi There" under 0x0b bytes,
 * "what do ya want for nothing?" under "Jefe"). */
TEST(Hmac, RfcCases)
{
    struct rfc_case {
        const hash_core *md;
        size_t keylen;  /* 0: the key "Jefe" */
        const char *mac;
    } cases[] = {
        {hash_core_md5(), 16, "9294727a3638bb1c13f48ef8158bfc9d"},
        {hash_core_md5(), 0, "750c783e6ab0b503eaa86e310a5db738"},
        {hash_core_sha1(), 20, "b617318655057264e28bc0b6fb378c8ef146be00"},
        {hash_core_sha1(), 0, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {hash_core_sha224(), 20, "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
        {hash_core_sha224(), 0, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {hash_core_sha256(), 20, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {hash_core_sha256(), 0, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {hash_core_sha384(), 20,
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
        {hash_core_sha384(), 0,
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
        {hash_core_sha512(), 20,
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
         "be9d914eeb61f1702e696c203a126854"},
        {hash_core_sha512(), 0,
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
         "caeab1a34d4a6b4b636e070a38bce737"},
    };
    for (const auto &c : cases) {
        // A keylen of 0 selects the second RFC case, key and message together. Otherwise the key
        // is that many 0x0b bytes, 16 for MD5 and 20 for the others.
        bytes key = c.keylen ? bytes(c.keylen, 0x0b) : str_bytes("Jefe");
        bytes msg = str_bytes(c.keylen ? "Hi There" : "what do ya want for nothing?");
        EXPECT_EQ(to_hex(hmac_bytes(c.md, key, msg)), c.mac) << c.md->name;
    }
}

TEST(Hmac, FinalChecksOutputSizeAndRestartReusesKey)
{
    hmac_ctx c{};
    bytes key = str_bytes("Jefe"), msg = str_bytes("what do ya want for nothing?");
    ASSERT_TRUE(hmac_init(&c, hash_core_sha256(), key.data(), key.size()));
    ASSERT_TRUE(hmac_update(&c, msg.data(), msg.size()));
    unsigned char out[64];
    std::memset(out, 0xaa, sizeof(out));
    size_t n = 0;
    // One byte short of the SHA-256 size. The refusal must neither write to out nor finish the
    // message, since the next call finalises the same state with 32 bytes and its MAC becomes the
    // reference for the rest of the test.
    EXPECT_FALSE(hmac_final(&c, out, 31, &n));
    EXPECT_EQ(out[0], 0xaa);
    ASSERT_TRUE(hmac_final(&c, out, 32, &n));
    EXPECT_EQ(n, 32u);
    EXPECT_FALSE(hmac_update(&c, msg.data(), 1)) << "a finished message takes no more input";

    ASSERT_TRUE(hmac_restart(&c));
    ASSERT_TRUE(hmac_update(&c, msg.data(), 10));
    // The copy is taken 10 bytes into the message, so it has to carry the partly filled block as
    // well as the key state. Both contexts then take the remaining bytes separately, and each must
    // reach the MAC computed before the restart.
    hmac_ctx d{};
    ASSERT_TRUE(hmac_copy(&d, &c));
    ASSERT_TRUE(hmac_update(&c, msg.data() + 10, msg.size() - 10));
    ASSERT_TRUE(hmac_update(&d, msg.data() + 10, msg.size() - 10));
    unsigned char a[32], b[32];
    ASSERT_TRUE(hmac_final(&c, a, sizeof(a), &n));
    ASSERT_TRUE(hmac_final(&d, b, sizeof(b), &n));
    EXPECT_EQ(to_hex(a, 32), to_hex(out, 32));
    EXPECT_EQ(to_hex(b, 32), to_hex(out, 32));
    hmac_cleanup(&c);
    hmac_cleanup(&d);
}

TEST(Hmac, RefusesMisuse)
{
    hmac_ctx c{};
    unsigned char out[64];
    size_t n;
    // Neither failed init may leave the context looking keyed: the restart, update and final that
    // follow must all be refused. A null key is an error here because its length is 5.
    EXPECT_FALSE(hmac_init(&c, nullptr, "k", 1));
    EXPECT_FALSE(hmac_init(&c, hash_core_sha1(), nullptr, 5));
    EXPECT_FALSE(hmac_restart(&c));
    EXPECT_FALSE(hmac_update(&c, "x", 1));
    EXPECT_FALSE(hmac_final(&c, out, sizeof(out), &n));
    // A null key of length 0 is a valid empty key, so this init succeeds. The final after it fails
    // for its null output pointer alone, even though 64 bytes are claimed.
    ASSERT_TRUE(hmac_init(&c, hash_core_sha1(), nullptr, 0));
    EXPECT_FALSE(hmac_final(&c, nullptr, 64, &n));
    hmac_cleanup(&c);
}


/* ---- the TLS record mode ------------------------------------------------ */

const hash_core *(*const kRecordDigests[])() = {hash_core_md5,    hash_core_sha1,   hash_core_sha224,
                                                 hash_core_sha256, hash_core_sha384, hash_core_sha512};

/* Every data length a CBC record of the buffer size can have, plus short
 * ones outside that range, must give the plain MAC of header || data. */
class HmacTlsRecord : public both_paths {};
CRVN_BOTH_PATHS(HmacTlsRecord);

TEST_P(HmacTlsRecord, EqualsPlainMacForEveryLength)
{
    std::mt19937 rng(11);
    for (auto get : kRecordDigests) {
        const hash_core *md = get();
        bytes key = random_bytes(rng, 20), header = random_bytes(rng, kTlsRecordHeaderSize);
        // Keyed once per digest and then used for each buffer and length below without a restart,
        // so a record MAC that disturbed the keyed state would spoil the next comparison.
        hmac_ctx c{};
        ASSERT_TRUE(hmac_init(&c, md, key.data(), key.size()));
        for (size_t buf_len : {0u, 1u, 50u, 64u, 127u, 128u, 333u, 700u}) {
            bytes buf = random_bytes(rng, buf_len);
            // The shortest data a CBC record of this size can hold, once the MAC and at most 256
            // bytes of padding are taken off. For SHA-256 and a 700-byte buffer that is 700 - 32 -
            // 256 = 412. Smaller buffers use 0, since the unsigned subtraction would wrap.
            size_t lower = buf_len > md->md_size + 256 ? buf_len - md->md_size - 256 : 0;
            for (size_t n = 0; n <= buf_len; n++) {
                // With lower at 412, lengths below 372 are tried only at multiples of 37 (0, 37,
                // up to 370), and from 372 on each length is tried. The margin of 40 covers some
                // lengths just below the range in full.
                if (n + 40 < lower && n % 37 != 0)
                    continue;  /* the masked-everything path needs only a sample */
                unsigned char mac[kHashMaxSize];
                size_t maclen = 0;
                ASSERT_TRUE(hmac_tls_record_mac(&c, header.data(), buf.data(), n, buf.size(), mac, &maclen));
                // Only the first n bytes count. The rest of the buffer is random too, so a byte
                // past n that slipped into the record MAC would change the result.
                bytes plain = hmac_bytes(md, key, cat(header, bytes(buf.begin(), buf.begin() + n)));
                ASSERT_EQ(to_hex(mac, maclen), to_hex(plain)) << md->name << " buffer " << buf_len << " data " << n;
            }
        }
        hmac_cleanup(&c);
    }
}

class HmacMacTls : public ::testing::Test {
protected:
    // The digest comes first because setting a key without one fails. The non-zero data size then
    // switches the object to record mode, with all 100 bytes of record as the buffer size.
    void SetUp() override
    {
        hmac_mac_new(&m);
        hmac_mac_set_digest(&m, hash_core_sha256());
        ASSERT_TRUE(hmac_mac_set_key(&m, key.data(), key.size()));
        hmac_mac_set_tls_data_size(&m, record.size());
    }
    void TearDown() override { hmac_mac_free(&m); }

    hmac_mac m;
    bytes key = bytes(32, 0x42);
    // 13 bytes, the full header length that the first update of a record must have.
    bytes header = from_hex("00000000000000011703030040");
    bytes record = bytes(100, 0x17);
};

TEST_F(HmacMacTls, HeaderFirstThenRecord)
{
    // One byte short of a header. The object must go on waiting for one, as the complete header is
    // accepted below.
    EXPECT_FALSE(hmac_mac_update(&m, header.data(), 12));
    ASSERT_TRUE(hmac_mac_init(&m));  /* does nothing in this mode */
    ASSERT_TRUE(hmac_mac_update(&m, header.data(), header.size()));
    // 101 bytes exceed the announced 100 and are refused without using up the record. The next
    // call passes 60 data bytes in the same 100-byte buffer, and the expected MAC covers the
    // header and those 60 alone.
    EXPECT_FALSE(hmac_mac_update(&m, record.data(), record.size() + 1));
    ASSERT_TRUE(hmac_mac_update(&m, record.data(), 60));
    unsigned char out[32];
    size_t n = 0;
    // Too small an output does not spend the record's MAC: the next call still delivers it, and
    // only the one after that is refused.
    EXPECT_FALSE(hmac_mac_final(&m, out, &n, 31));
    ASSERT_TRUE(hmac_mac_final(&m, out, &n, sizeof(out)));
    EXPECT_EQ(to_hex(out, n), to_hex(hmac_bytes(hash_core_sha256(), key, cat(header, bytes(60, 0x17)))));
    EXPECT_FALSE(hmac_mac_final(&m, out, &n, sizeof(out))) << "one MAC per record";

    /* The record mode left the keyed state alone: the plain mode carries on. */
    hmac_mac_set_tls_data_size(&m, 0);
    // No key is set again here. In plain mode the same 13 bytes are an ordinary message, not a
    // record header.
    ASSERT_TRUE(hmac_mac_init(&m));
    ASSERT_TRUE(hmac_mac_update(&m, header.data(), header.size()));
    ASSERT_TRUE(hmac_mac_final(&m, out, &n, sizeof(out)));
    EXPECT_EQ(to_hex(out, n), to_hex(hmac_bytes(hash_core_sha256(), key, header)));
}

TEST_F(HmacMacTls, RefusesLongKeysAndHugeRecords)
{
    // One byte over the limit. Setting such a key and passing the header both succeed, as the key
    // is valid for plain HMAC; the refusal comes only when the record data arrives.
    bytes long_key(kTlsMaxMacKey + 1, 1);
    ASSERT_TRUE(hmac_mac_set_key(&m, long_key.data(), long_key.size()));
    ASSERT_TRUE(hmac_mac_update(&m, header.data(), header.size()));
    EXPECT_FALSE(hmac_mac_update(&m, record.data(), record.size()));

    // After the refused record, setting the key and size again makes the object accept a new
    // header.
    ASSERT_TRUE(hmac_mac_set_key(&m, key.data(), key.size()));
    hmac_mac_set_tls_data_size(&m, kTlsMaxRecordBuffer);
    ASSERT_TRUE(hmac_mac_update(&m, header.data(), header.size()));
    bytes big(kTlsMaxRecordBuffer);
    // The announced buffer size is what counts: a size equal to kTlsMaxRecordBuffer is already
    // refused, although only 10 bytes are data.
    EXPECT_FALSE(hmac_mac_update(&m, big.data(), 10));
}

TEST(HmacMac, PlainModeRestartsWithStoredKeyAndDuplicates)
{
    hmac_mac m, d;
    hmac_mac_new(&m);
    bytes key = str_bytes("Jefe"), msg = str_bytes("what do ya want for nothing?");
    EXPECT_FALSE(hmac_mac_set_key(&m, key.data(), key.size())) << "no digest chosen";
    EXPECT_TRUE(hmac_mac_init(&m)) << "init without a digest does nothing";
    hmac_mac_set_digest(&m, hash_core_sha256());
    EXPECT_FALSE(hmac_mac_init(&m)) << "no key";
    ASSERT_TRUE(hmac_mac_set_key(&m, key.data(), key.size()));
    // The key is set once, before the loop. The second round shows that init alone starts a new
    // message with it.
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(hmac_mac_init(&m));
        ASSERT_TRUE(hmac_mac_update(&m, msg.data(), msg.size()));
        unsigned char out[32];
        size_t n = 0;
        ASSERT_TRUE(hmac_mac_final(&m, out, &n, sizeof(out)));
        EXPECT_EQ(to_hex(out, n), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    }
    /* A changed digest takes effect at the next init, with the stored key. */
    hmac_mac_set_digest(&m, hash_core_sha1());
    // Rekeying for SHA-1 needs the original key bytes, as a state derived for SHA-256 would be of
    // no use.
    ASSERT_TRUE(hmac_mac_init(&m));
    ASSERT_TRUE(hmac_mac_dup(&d, &m));
    // The source is freed before the duplicate is used, so d must hold its own key and state. It
    // was never passed to hmac_mac_new, which leaves hmac_mac_dup to set it up.
    hmac_mac_free(&m);
    ASSERT_TRUE(hmac_mac_update(&d, msg.data(), msg.size()));
    unsigned char out[20];
    size_t n = 0;
    ASSERT_TRUE(hmac_mac_final(&d, out, &n, sizeof(out)));
    EXPECT_EQ(to_hex(out, n), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    hmac_mac_free(&d);
}

}  // namespace

namespace {

/* A state at an address that is 8 modulo 16, copied to another
 * such address, as an allocated provider context may be. */
TEST_P(HmacPaths, StateAtAnyAllocatedAddress)
{
    std::vector<unsigned char> arena(2 * sizeof(hmac_ctx) + 64);
    // Moves up to the next multiple of 16, by 16 if the arena is already aligned: an address
    // ending in 8 gains 8. Adding 8 afterwards gives the wanted offset.
    unsigned char *base = arena.data() + (16 - (reinterpret_cast<uintptr_t>(arena.data()) & 15));
    hmac_ctx *c = new (base + 8) hmac_ctx{};
    // The size is rounded up to a multiple of 16, so that d is also 8 modulo 16 and does not
    // overlap c. A size of 200, for example, gives a step of 208. The 64 spare bytes of the arena
    // cover the alignment, the offset and this rounding.
    hmac_ctx *d = new (base + 8 + 16 * ((sizeof(hmac_ctx) + 15) / 16)) hmac_ctx{};
    const bytes key = str_bytes("Jefe"), msg = str_bytes("what do ya want for nothing?");
    for (const hash_core *md : {hash_core_sha512(), hash_core_sha3_256(), hash_core_sha256()}) {
        // The same two contexts are keyed again for each digest with no cleanup between, so init
        // and copy must also cope with a context that has finished a message under another hash.
        ASSERT_TRUE(hmac_init(c, md, key.data(), key.size()));
        ASSERT_TRUE(hmac_update(c, msg.data(), 5));
        ASSERT_TRUE(hmac_copy(d, c));
        const std::string want = to_hex(hmac_bytes(md, key, msg));
        for (hmac_ctx *x : {c, d}) {
            ASSERT_TRUE(hmac_update(x, msg.data() + 5, msg.size() - 5));
            unsigned char out[64];
            size_t n = 0;
            ASSERT_TRUE(hmac_final(x, out, sizeof(out), &n));
            EXPECT_EQ(to_hex(out, n), want) << md->name;
        }
    }
    // Only the contents are cleaned up. The memory belongs to arena, so neither pointer may be
    // deleted.
    hmac_cleanup(c);
    hmac_cleanup(d);
}

}  // namespace
