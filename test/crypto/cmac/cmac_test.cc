/* CMAC over AES and triple DES: the NIST and Wycheproof data, RFC 4493's
 * examples in every split, and the state's restart and size rules. */
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "crypto/mac_testutil.h"
#include "internal/cmac.h"

using namespace corvane;
using namespace crvn_test;

namespace {

// Checks CMAC both as a single call and as a state that is initialised, updated, finished,
// restarted and copied. The file-driven tests compare tags with recorded ones, including records
// that must not match. The tests on the CmacKernels fixture repeat under each AES path the
// processor can run, since the capability vector is forced around the test body. A state needs a
// successful init first, and after a final it takes more data only once it has been restarted.
bytes cmac_bytes(const block_core *bc, const bytes &key, const bytes &msg)
{
    bytes out(bc->block_size);
    size_t n = 0;
    // This is EXPECT because ASSERT returns without a value and cannot be used in a function that
    // returns bytes.
    EXPECT_TRUE(cmac_oneshot(bc, key.data(), key.size(), msg.data(), msg.size(), out.data(), out.size(), &n));
    return out;
}

/* The CAVS key: Key, or Key1..Key3 for triple DES. */
bytes cavs_key(const cavs_record &r)
{
    if (r.has("Key"))
        return r.hex("Key");
    return cat(cat(r.hex("Key1"), r.hex("Key2")), r.hex("Key3"));
}

// The cipher is kept as a function and called in the test body, so no block core is fetched while
// the parameters are being registered.
struct nist_file {
    const char *file;
    const block_core *(*cipher)();
};

class CmacNist : public ::testing::TestWithParam<nist_file> {};

TEST_P(CmacNist, Generate)
{
    CRVN_REQUIRE_VECTORS();
    auto recs = read_cavs(nist_path(std::string("cmac/") + GetParam().file));
    // An unreadable or cut file would otherwise leave the loop with nothing to check and pass.
    ASSERT_GT(recs.size(), 10u);
    for (const auto &r : recs) {
        bytes msg = r.hex("Msg");
        // Mlen decides the message length: with Mlen = 0 the message is empty whatever Msg holds.
        msg.resize((size_t)r.num("Mlen"));
        bytes mac = cmac_bytes(GetParam().cipher(), cavs_key(r), msg);
        // A short tag is the leading part of the full one, so Tlen = 4 compares the first four
        // bytes.
        mac.resize((size_t)r.num("Tlen"));
        bool match = to_hex(mac) == r.fields.at("Mac");
        // Records without a Result must match. Where there is one, a tag marked as failing must
        // differ from the computed one, so a mismatch is then the expected outcome.
        bool pass = !r.has("Result") || r.fields.at("Result")[0] == 'P';
        EXPECT_EQ(match, pass) << GetParam().file << " Count " << r.fields.at("Count");
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CmacNist,
                         ::testing::Values(nist_file{"CMACGenAES128.rsp", block_core_aes128},
                                           nist_file{"CMACGenAES192.rsp", block_core_aes192},
                                           nist_file{"CMACGenAES256.rsp", block_core_aes256},
                                           nist_file{"CMACGenTDES2.rsp", block_core_des_ede3},
                                           nist_file{"CMACGenTDES3.rsp", block_core_des_ede3},
                                           nist_file{"CMACVerAES128.rsp", block_core_aes128},
                                           nist_file{"CMACVerAES256.rsp", block_core_aes256},
                                           nist_file{"CMACVerTDES2.rsp", block_core_des_ede3}));

// Returns null for a length that is no AES key size, and the caller must handle that.
const block_core *aes_for_key(size_t len)
{
    return len == 16 ? block_core_aes128() : len == 24 ? block_core_aes192() : len == 32 ? block_core_aes256() : nullptr;
}

/* Every AES kernel this processor can run: their CBC paths carry the
 * whole blocks of a message. */
class CmacKernels : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { scope_ = std::make_unique<cap_scope>(kernel_by_name(GetParam()).w); }
    void TearDown() override { scope_.reset(); }
    std::unique_ptr<cap_scope> scope_;
};
INSTANTIATE_TEST_SUITE_P(Aes, CmacKernels,
                         ::testing::ValuesIn(kernel_names({"portable", "ssse3", "aesni", "vaes"})),
                         kernel_name_printer());

/* Keys of other sizes must be refused, not padded or cut. */
TEST_P(CmacKernels, Wycheproof)
{
    CRVN_REQUIRE_VECTORS();
    json doc = read_json(wycheproof_path("aes_cmac_test.json"));
    size_t n = for_each_wycheproof(doc, [&](const json &g, const json &t) {
        bytes key = from_hex(t["key"].str), msg = from_hex(t["msg"].str);
        const block_core *bc = aes_for_key(key.size());
        unsigned char out[16];
        size_t outlen = 0;
        cmac_ctx c{};
        // A key of an odd size is offered to the AES-128 core, where init has to refuse it. The
        // chain stops at the first failure, so out is read below only after a successful final.
        bool ok = cmac_init(&c, bc != nullptr ? bc : block_core_aes128(), key.data(), key.size()) &&
                  cmac_update(&c, msg.data(), msg.size()) && cmac_final(&c, out, sizeof(out), &outlen);
        // tagSize is in bits, so 128 compares 16 bytes.
        bool match = ok && to_hex(out, (size_t)g["tagSize"].as_int() / 8) == t["tag"].str;
        EXPECT_EQ(match, t["result"].str == "valid") << "tcId " << t["tcId"].as_int();
    });
    // A missing file parses to a null value and gives zero tests, which this catches.
    EXPECT_GT(n, 100u);
}

const bytes kRfcKey = from_hex("2b7e151628aed2a6abf7158809cf4f3c");
// The examples below use the first 0, 16, 40 and 64 bytes of this message.
const bytes kRfcMsg = from_hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710");

TEST_P(CmacKernels, Rfc4493SubkeysAndExamplesInEverySplit)
{
    cmac_ctx c{};
    ASSERT_TRUE(cmac_init(&c, block_core_aes128(), kRfcKey.data(), kRfcKey.size()));
    EXPECT_EQ(to_hex(c.k1, 16), "fbeed618357133667c85e08f7236a8de");
    // K2 is K1 shifted left by one bit, with 0x87 XORed into the last byte because the top bit of
    // K1 was set: 0xde becomes 0xbc, then 0x3b.
    EXPECT_EQ(to_hex(c.k2, 16), "f7ddac306ae266ccf90bc11ee46d513b");
    // Lengths 16 and 64 end on a full block and use K1; 0 and 40 need padding and use K2.
    struct {
        size_t len;
        const char *mac;
    } examples[] = {{0, "bb1d6929e95937287fa37d129b756746"},
                    {16, "070a16b46b4d4144f79bdd9dd04a287c"},
                    {40, "dfa66747de9ae63030ca32611497c827"},
                    {64, "51f0bebf7e3b9d92fc49741779363cfe"}};
    for (const auto &e : examples) {
        // Both ends are included, so either update may be empty. When the first update ends on a
        // block edge, the state cannot know yet whether that block is the last, which takes a
        // subkey, so it must hold it back.
        for (size_t split = 0; split <= e.len; split++) {
            // Restart returns to the start of a message under the same key, so one init serves all
            // splits.
            ASSERT_TRUE(cmac_restart(&c));
            ASSERT_TRUE(cmac_update(&c, kRfcMsg.data(), split));
            ASSERT_TRUE(cmac_update(&c, kRfcMsg.data() + split, e.len - split));
            unsigned char out[16];
            size_t n = 0;
            ASSERT_TRUE(cmac_final(&c, out, sizeof(out), &n));
            EXPECT_EQ(to_hex(out, n), e.mac) << e.len << " split at " << split;
        }
    }
    cmac_cleanup(&c);
}

TEST(Cmac, FinalChecksSizeAndInitAfterFinalRestarts)
{
    cmac_ctx c{}, d{};
    ASSERT_TRUE(cmac_init(&c, block_core_aes128(), kRfcKey.data(), kRfcKey.size()));
    ASSERT_TRUE(cmac_update(&c, kRfcMsg.data(), 20));
    // The copy is taken with one whole block and four bytes of the next absorbed, before anything
    // is finished.
    cmac_copy(&d, &c);
    unsigned char out[16];
    std::memset(out, 0xee, sizeof(out));
    size_t n = 0;
    // A 15-byte buffer is too small for the tag. The call must fail without writing to out and
    // without ending the message, so the next update can go on to 40 bytes.
    EXPECT_FALSE(cmac_final(&c, out, 15, &n));
    EXPECT_EQ(out[0], 0xee);
    ASSERT_TRUE(cmac_update(&c, kRfcMsg.data() + 20, 20));
    ASSERT_TRUE(cmac_final(&c, out, sizeof(out), &n));
    EXPECT_EQ(to_hex(out, n), "dfa66747de9ae63030ca32611497c827");
    // A finished state refuses data until it is restarted.
    EXPECT_FALSE(cmac_update(&c, kRfcMsg.data(), 1));
    ASSERT_TRUE(cmac_restart(&c));
    // No data follows the restart, so this is the tag of the empty message.
    ASSERT_TRUE(cmac_final(&c, out, sizeof(out), &n));
    EXPECT_EQ(to_hex(out, n), "bb1d6929e95937287fa37d129b756746");
    /* The copy carries on from where the original was. */
    ASSERT_TRUE(cmac_update(&d, kRfcMsg.data() + 20, 20));
    ASSERT_TRUE(cmac_final(&d, out, sizeof(out), &n));
    EXPECT_EQ(to_hex(out, n), "dfa66747de9ae63030ca32611497c827");
    EXPECT_FALSE(cmac_init(&c, block_core_aes128(), kRfcKey.data(), 15));
    // The failed init must not leave the earlier key usable, so restart fails as well.
    EXPECT_FALSE(cmac_restart(&c));
}

TEST(BlockCore, NamesIgnoreCaseAndMode)
{
    // The CBC or ECB suffix is optional and does not change the core that is returned.
    EXPECT_EQ(block_core_by_name("AES-128-CBC"), block_core_aes128());
    EXPECT_EQ(block_core_by_name("aes-256-ecb"), block_core_aes256());
    EXPECT_EQ(block_core_by_name("AES192"), block_core_aes192());
    EXPECT_EQ(block_core_by_name("DES-EDE3-CBC"), block_core_des_ede3());
    // The whole name has to match: another mode, a cut suffix or a cut key size gives null.
    EXPECT_EQ(block_core_by_name("AES-128-GCM"), nullptr);
    EXPECT_EQ(block_core_by_name("AES-128-CB"), nullptr);
    EXPECT_EQ(block_core_by_name("AES-1"), nullptr);
}

}  // namespace

namespace {

/* Contexts the provider allocates have only the allocator's alignment: a
 * CMAC state at an address that is 8 but not 16 modulo 64, and a copy of
 * it at yet another offset, must give the same MACs on every kernel. */
TEST_P(CmacKernels, StateAtAnyAllocatedAddress)
{
    std::vector<unsigned char> arena(3 * sizeof(cmac_ctx) + 256);
    // Moves up to the next multiple of 64, by 1 to 64 bytes. The two states and their gaps need at
    // most 96 bytes beyond their own sizes, which the arena covers.
    unsigned char *base = arena.data() + (64 - (reinterpret_cast<uintptr_t>(arena.data()) & 63));
    // Placement new puts the state inside the arena, which keeps ownership of the memory, so
    // neither pointer may be deleted.
    cmac_ctx *c = new (base + 8) cmac_ctx{};
    cmac_ctx *d = new (base + 8 + sizeof(cmac_ctx) + 24) cmac_ctx{};
    ASSERT_TRUE(cmac_init(c, block_core_aes128(), kRfcKey.data(), kRfcKey.size()));
    ASSERT_TRUE(cmac_update(c, kRfcMsg.data(), 20));
    cmac_copy(d, c);
    unsigned char out[16];
    size_t n = 0;
    // Each state has 20 bytes and gets the other 44, giving the tag of the full 64-byte message.
    for (cmac_ctx *x : {c, d}) {
        ASSERT_TRUE(cmac_update(x, kRfcMsg.data() + 20, 44));
        ASSERT_TRUE(cmac_final(x, out, sizeof(out), &n));
        EXPECT_EQ(to_hex(out, n), "51f0bebf7e3b9d92fc49741779363cfe");
        // The first state is cleaned up before the copy is used, so a copy that still pointed into
        // it would give a wrong tag.
        cmac_cleanup(x);
    }
}

}  // namespace
