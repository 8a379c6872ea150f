/* The published cipher table's order and constants, the NULL cipher and
 * AES-CBC with ciphertext stealing. */
#include <algorithm>
#include <cstring>

#include "prov_cipher_util.h"

namespace {

using namespace crvn_test;

// The match is a case-sensitive substring search over the whole name list, so one hit in any alias
// is enough. "ChaCha20-Poly1305" is dropped because of "Poly1305", while plain "ChaCha20" stays
// in.
bool authenticated(const std::string &names)
{
    for (const char *m : {"GCM", "CCM", "OCB", "SIV", "Poly1305", "HMAC"})
        if (names.find(m) != std::string::npos)
            return true;
    return false;
}

/* Every entry but the authenticated ones, in publication order. */
TEST(CipherTable, OrderOfTheBlockAndStreamCiphers)
{
    std::vector<std::string> got;
    // The table ends at the entry whose name pointer is null, so no count is needed. The full
    // colon-joined string is kept, which makes the comparison cover the aliases and their order as
    // well as the main name.
    for (const CRVN_ALGORITHM *a = crvn_deflt_ciphers(); a->algorithm_names != nullptr; ++a)
        if (!authenticated(a->algorithm_names))
            got.emplace_back(a->algorithm_names);
    std::vector<std::string> want = {"NULL"};
    // Appends to want by reference, so the order of the calls below is the expected table order.
    // "AES-#-CBC:AES#" adds "AES-256-CBC:AES256", then the 192 and 128 forms.
    auto sizes = [&](const char *fmt) {
        for (const char *k : {"256", "192", "128"}) {
            std::string s = fmt;
            // A format can hold several '#' marks, one for each alias, so the search repeats until
            // none is left. It ends because the text put in has no '#' itself.
            for (size_t p; (p = s.find('#')) != std::string::npos;)
                s.replace(p, 1, k);
            want.push_back(s);
        }
    };
    sizes("AES-#-ECB");
    sizes("AES-#-CBC:AES#");
    // The CTS entries run from the smallest key to the largest, the reverse of what sizes()
    // yields, so they are spelled out.
    want.insert(want.end(), {"AES-128-CBC-CTS", "AES-192-CBC-CTS", "AES-256-CBC-CTS"});
    // The temporary string lives until the call returns, and sizes() copies the text, so passing
    // c_str() is sound here and below.
    for (const char *m : {"OFB", "CFB", "CFB1", "CFB8", "CTR"})
        sizes((std::string("AES-#-") + m).c_str());
    // XTS has no 192-bit entry, so sizes() would add one name too many.
    want.insert(want.end(), {"AES-256-XTS", "AES-128-XTS"});
    sizes("AES-#-WRAP:id-aes#-wrap:AES#-WRAP");
    sizes("AES-#-WRAP-PAD:id-aes#-wrap-pad:AES#-WRAP-PAD");
    sizes("AES-#-WRAP-INV:AES#-WRAP-INV");
    sizes("AES-#-WRAP-PAD-INV:AES#-WRAP-PAD-INV");
    for (const char *fam : {"ARIA", "CAMELLIA"}) {
        std::string f = fam;
        sizes((f + "-#-ECB").c_str());
        sizes((f + "-#-CBC:" + f + "#").c_str());
        for (const char *m : {"OFB", "CFB", "CFB1", "CFB8", "CTR"})
            sizes((f + "-#-" + m).c_str());
    }
    want.insert(want.end(), {"DES-EDE3-ECB:DES-EDE3", "DES-EDE3-CBC:DES3", "DES-EDE3-OFB", "DES-EDE3-CFB",
                             "DES-EDE3-CFB8", "DES-EDE3-CFB1", "DES3-WRAP:id-smime-alg-CMS3DESwrap",
                             "DES-EDE-ECB:DES-EDE", "DES-EDE-CBC", "DES-EDE-OFB", "DES-EDE-CFB", "SM4-ECB",
                             "SM4-CBC:SM4", "SM4-CTR", "SM4-OFB:SM4-OFB128", "SM4-CFB:SM4-CFB128", "ChaCha20"});
    EXPECT_EQ(got, want);
}

// One row of expected constants. The name is both the lookup key and the source of the test's own
// name; the three lengths are in bytes, and flags is the value the implementation itself must
// report.
struct constants_case {
    const char *name;
    unsigned int mode;
    unsigned long flags;
    size_t keylen, blocksize, ivlen;
};

// GoogleTest finds this by argument-dependent lookup and prints the cipher name for a failing row
// instead of the raw bytes of the struct.
void PrintTo(const constants_case &c, std::ostream *os) { *os << c.name; }

class CipherConstants : public ::testing::TestWithParam<constants_case> {};

TEST_P(CipherConstants, ThroughEvp)
{
    const constants_case &c = GetParam();
    evp_cipher_ptr ci(EVP_CIPHER_fetch(nullptr, c.name, nullptr));
    ASSERT_NE(ci, nullptr) << c.name;
    EXPECT_EQ(EVP_CIPHER_mode(ci.get()), c.mode);
    /* The flags as the implementation reports them (the operation layer adds
     * its own bits). */
    prov_cipher impl(c.name);
    // The parameter below holds the address of this variable and get_params() writes through it,
    // so its type has to match the ulong constructor.
    unsigned long flags = 0;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_ulong("flags", &flags), CRVN_PARAM_construct_end()};
    ASSERT_EQ(impl.get_params(p), 1);
    EXPECT_EQ(flags, c.flags);
    // The casts put both sides in size_t, the type of the expected fields. A negative result would
    // turn into a huge value and fail the comparison.
    EXPECT_EQ(size_t(EVP_CIPHER_key_length(ci.get())), c.keylen);
    EXPECT_EQ(size_t(EVP_CIPHER_block_size(ci.get())), c.blocksize);
    EXPECT_EQ(size_t(EVP_CIPHER_iv_length(ci.get())), c.ivlen);
}

// Several rows use an alias instead of the first name, such as "DES3" for DES-EDE3-CBC, so lookup
// by alias is exercised too. The CFB1 and OFB rows expect a block size of 1, and the "DES-EDE"
// row, an alias of the ECB entry, expects an IV length of 8.
INSTANTIATE_TEST_SUITE_P(
    Published, CipherConstants,
    ::testing::Values(constants_case{"NULL", 0, 0, 0, 1, 0},
                      constants_case{"AES-192-CBC-CTS", 0x2, 0x4000, 24, 16, 16},
                      constants_case{"id-aes256-wrap-pad", 0x10002, 0x10032, 32, 8, 4},
                      constants_case{"AES128-WRAP-PAD-INV", 0x10002, 0x8010032, 16, 8, 4},
                      constants_case{"DES3", 0x2, 0x200, 24, 8, 8},
                      constants_case{"DES-EDE3-CFB1", 0x3, 0x200, 24, 1, 8},
                      constants_case{"id-smime-alg-CMS3DESwrap", 0x10002, 0x10012, 24, 8, 0},
                      constants_case{"DES-EDE", 0x1, 0x200, 16, 8, 8},
                      constants_case{"DES-EDE-OFB", 0x4, 0x200, 16, 1, 8}),
    [](const auto &info) {
        // GoogleTest does not accept hyphens in parameterized test names, so "DES-EDE3-CFB1"
        // becomes "DES_EDE3_CFB1". The resulting names must stay unique within the suite.
        std::string s = info.param.name;
        std::replace(s.begin(), s.end(), '-', '_');
        return s;
    });

/* ---- NULL --------------------------------------------------------------- */

TEST(NullCipher, CopiesAndSplitsOffTheTlsMac)
{
    // The message has 21 bytes, no multiple of 8 or 16, so any padding or block rounding would
    // show as a difference from the input.
    const bytes msg = from_hex("000102030405060708090a0b0c0d0e0f1011121314");
    bytes out;
    ASSERT_TRUE(evp_crypt("NULL", true, {}, {}, msg, out, {3, 7}));
    EXPECT_EQ(out, msg);

    prov_cipher c("NULL");
    ASSERT_TRUE(c.found());
    prov_ctx ctx(c);
    ASSERT_TRUE(ctx.init(false, {}));
    // The MAC size stays set on the context and governs both updates below.
    ASSERT_TRUE(ctx.set_size("tls-mac-size", 5));
    // The update runs in place on this copy, which leaves msg unchanged for the size check that
    // follows.
    bytes rec = msg;
    size_t n = 0;
    ASSERT_EQ(c.update(ctx.get(), rec.data(), &n, rec.size(), rec.data(), rec.size()), 1);
    // Of the 21 bytes, the last 5 are the MAC, so 16 are reported as payload.
    EXPECT_EQ(n, msg.size() - 5);
    // The MAC comes back as a pointer and not as a copy. It has to point into rec at offset 16, so
    // rec must outlive its use; the length, 5, arrives in return_size.
    unsigned char *mac = nullptr;
    CRVN_PARAM p[] = {CRVN_PARAM_construct_octet_ptr("tls-mac", reinterpret_cast<void **>(&mac), 0),
                      CRVN_PARAM_construct_end()};
    ASSERT_EQ(c.get_ctx_params(ctx.get(), p), 1);
    EXPECT_EQ(mac, rec.data() + n);
    EXPECT_EQ(p[0].return_size, 5u);

    /* A record shorter than its MAC is refused. */
    bytes tiny(4);
    EXPECT_EQ(c.update(ctx.get(), tiny.data(), &n, tiny.size(), tiny.data(), tiny.size()), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));

    // Both start at 1 so that a getter which succeeds without writing anything would fail the
    // checks for zero.
    size_t keylen = 1, ivlen = 1;
    CRVN_PARAM q[] = {CRVN_PARAM_construct_size_t("keylen", &keylen),
                      CRVN_PARAM_construct_size_t("ivlen", &ivlen), CRVN_PARAM_construct_end()};
    ASSERT_EQ(c.get_ctx_params(ctx.get(), q), 1);
    EXPECT_EQ(keylen, 0u);
    EXPECT_EQ(ivlen, 0u);
}

/* ---- ciphertext stealing ------------------------------------------------ */

const char *const kChicken = "I would like the General Gau's Chicken, please, and wonton soup.";

// len is the number of leading characters of kChicken to encrypt, and ct is the expected output in
// hex. Stealing adds no padding, so ct has exactly 2 * len digits; the longest row uses all 64
// characters.
struct rfc3962_case {
    size_t len;
    const char *ct;
};

/* RFC 3962 appendix B: AES-128, key "chicken teriyaki", IV zero; the
 * Kerberos form is CS3. */
const rfc3962_case kRfc3962[] = {
    {17, "c6353568f2bf8cb4d8a580362da7ff7f97"},
    {31, "fc00783e0efdb2c1d445d4c8eff7ed2297687268d6ecccc0c07b25e25ecfe5"},
    {32, "39312523a78662d5be7fcbcc98ebf5a897687268d6ecccc0c07b25e25ecfe584"},
    {47, "97687268d6ecccc0c07b25e25ecfe584b3fffd940c16a18c1b5549d2f838029e39312523a78662d5be7fcbcc98ebf5"},
    {48, "97687268d6ecccc0c07b25e25ecfe5849dad8bbb96c4cdc03bc103e1a194bbd839312523a78662d5be7fcbcc98ebf5a8"},
    {64, "97687268d6ecccc0c07b25e25ecfe58439312523a78662d5be7fcbcc98ebf5a84807efe836ee89a526730dbc2f7bc840"
         "9dad8bbb96c4cdc03bc103e1a194bbd8"},
};

// Runs one whole message through the operation layer with the stealing mode given at init. The
// data goes in as a single update because the cipher takes only one per init. False means that the
// fetch, init, update or final step failed, and out is then not a usable result.
bool cts_crypt(const char *name, const char *mode, bool enc, const bytes &key, const bytes &iv,
               const bytes &in, bytes &out)
{
    evp_cipher_ptr c(EVP_CIPHER_fetch(nullptr, name, nullptr));
    evp_ctx_ptr ctx(EVP_CIPHER_CTX_new());
    CRVN_PARAM p[] = {CRVN_PARAM_construct_utf8_string("cts_mode", const_cast<char *>(mode), 0),
                      CRVN_PARAM_construct_end()};
    // The null check comes first, so a failed fetch ends here before the cipher pointer is used.
    if (c == nullptr || !EVP_CipherInit_ex2(ctx.get(), c.get(), key.data(), iv.data(), enc, p))
        return false;
    // The buffer has one block more than the input and is cut back below to what was really
    // written.
    out.assign(in.size() + 16, 0);
    int n = 0, f = 0;
    // Final writes directly behind the n bytes of the update, and is skipped when the update
    // fails.
    if (!EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), int(in.size())) ||
        !EVP_CipherFinal_ex(ctx.get(), out.data() + n, &f))
        return false;
    out.resize(size_t(n + f));
    return true;
}

TEST(AesCts, Rfc3962IsCs3)
{
    // The text has exactly 16 characters, so its bytes serve as the AES-128 key without any
    // derivation.
    const std::string k = "chicken teriyaki";
    const bytes key(k.begin(), k.end()), iv(16, 0);
    for (const auto &c : kRfc3962) {
        const bytes pt(kChicken, kChicken + c.len);
        bytes ct, back;
        /* The mode name is matched without regard to case. */
        ASSERT_TRUE(cts_crypt("AES-128-CBC-CTS", "cs3", true, key, iv, pt, ct)) << c.len;
        EXPECT_EQ(to_hex(ct), c.ct) << c.len;
        ASSERT_TRUE(cts_crypt("AES-128-CBC-CTS", "CS3", false, key, iv, ct, back)) << c.len;
        EXPECT_EQ(back, pt) << c.len;
    }
}

/* CS1 is CBC for whole blocks and keeps the partial block in place; CS2 is
 * CS1 for whole blocks and CS3 otherwise; CS3 swaps the last two blocks. */
TEST(AesCts, VariantsAgreeWithEachOtherAndCbc)
{
    // The fixed seed repeats the same keys, IVs and messages on every run, so a failing length can
    // be reproduced.
    std::mt19937 rng(3962);
    for (const char *name : {"AES-128-CBC-CTS", "AES-192-CBC-CTS", "AES-256-CBC-CTS"}) {
        evp_cipher_ptr ci(EVP_CIPHER_fetch(nullptr, name, nullptr));
        const bytes key = random_bytes(rng, size_t(EVP_CIPHER_key_length(ci.get()))),
                    iv = random_bytes(rng, 16);
        // The range goes from one block to five and passes through every possible partial length
        // on the way.
        for (size_t len = 16; len <= 80; ++len) {
            const bytes pt = random_bytes(rng, len);
            bytes c1, c2, c3, back;
            ASSERT_TRUE(cts_crypt(name, "CS1", true, key, iv, pt, c1));
            ASSERT_TRUE(cts_crypt(name, "CS2", true, key, iv, pt, c2));
            // The size of the last plaintext block, counting a full one as 16: length 33 gives 1
            // and length 32 gives 16.
            const size_t m = len % 16 == 0 ? 16 : len % 16;
            if (len % 16 == 0) {
                bytes cbc;
                // The first 11 characters of "AES-128-CBC-CTS" are "AES-128-CBC", the plain CBC
                // cipher with the same key size.
                std::string cbc_name = std::string(name).substr(0, 11);
                // The CBC output must come without padding; a padded one would be a block longer
                // than the CS1 output and could not equal it.
                ASSERT_TRUE(evp_crypt(cbc_name, true, key, iv, pt, cbc, {}, false));
                EXPECT_EQ(c1, cbc) << name << " " << len;
                EXPECT_EQ(c2, c1) << len;
            }
            // A single block has no neighbour to swap with, and CS3 refuses it, so length 16 is
            // left out.
            if (len > 16) {
                ASSERT_TRUE(cts_crypt(name, "CS3", true, key, iv, pt, c3));
                /* CS1 ends in C(n-1)* (m bytes) then Cn; CS3 in Cn then C(n-1)*. */
                bytes swapped(c1.begin(), c1.end() - long(m + 16));
                // For length 33, m is 1: bytes 0 to 15 stay, bytes 17 to 32 come next, and byte 16
                // goes last.
                swapped.insert(swapped.end(), c1.end() - 16, c1.end());
                swapped.insert(swapped.end(), c1.end() - long(m + 16), c1.end() - 16);
                EXPECT_EQ(c3, swapped) << name << " " << len;
                // With whole blocks CS2 equals CS1, which was checked above, so it is compared
                // with CS3 only when there is a partial block.
                if (len % 16 != 0) {
                    EXPECT_EQ(c2, c3) << len;
                }
            }
            // The third character of the mode name picks the matching ciphertext. CS3 decryption
            // is not run here; Rfc3962IsCs3 does it for AES-128.
            for (const char *mode : {"CS1", "CS2"}) {
                ASSERT_TRUE(cts_crypt(name, mode, false, key, iv, mode[2] == '1' ? c1 : c2, back));
                EXPECT_EQ(back, pt) << name << " " << mode << " " << len;
            }
        }
    }
}

TEST(AesCts, OneUpdatePerInitAndLengthRules)
{
    prov_cipher c("AES-128-CBC-CTS");
    ASSERT_TRUE(c.found());
    const bytes key(16, 1), iv(16, 2), pt(33, 3);
    prov_ctx ctx(c);
    ASSERT_TRUE(ctx.init(true, key, iv));
    size_t n = 0;
    /* No output buffer: the length only. */
    ASSERT_EQ(c.update(ctx.get(), nullptr, &n, 0, pt.data(), pt.size()), 1);
    EXPECT_EQ(n, pt.size());
    bytes out;
    // 32 bytes of room for a 33-byte result. The refusal must not use up the one update allowed,
    // since the next full-size call has to succeed without a new init.
    EXPECT_FALSE(ctx.update(out, pt, pt.size() - 1));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL));
    ASSERT_TRUE(ctx.update(out, pt, pt.size()));
    // The same arguments worked a moment ago; only the finished update makes this call fail.
    EXPECT_FALSE(ctx.update(out, pt, pt.size()));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    /* A new init allows a new message. */
    ASSERT_TRUE(ctx.init(true, key, iv));
    // Less than one block leaves nothing to steal from, so 15 bytes are refused whatever the
    // variant.
    EXPECT_FALSE(ctx.update(out, bytes(15), 15));
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED));
    ASSERT_TRUE(ctx.set_string("cts_mode", "Cs3"));
    EXPECT_FALSE(ctx.update(out, bytes(16), 16)) << "CS3 needs more than one block";
    drain_errors();
    // The mode may still change between init and update. That this last update works also shows
    // that the two refusals before it left the context usable.
    ASSERT_TRUE(ctx.set_string("cts_mode", "cs1"));
    EXPECT_TRUE(ctx.update(out, bytes(16), 16));
}

TEST(AesCts, ModeParameter)
{
    prov_cipher c("AES-256-CBC-CTS");
    prov_ctx ctx(c);
    char name[8] = {0};
    CRVN_PARAM get[] = {CRVN_PARAM_construct_utf8_string("cts_mode", name, sizeof name),
                        CRVN_PARAM_construct_end()};
    ASSERT_EQ(c.get_ctx_params(ctx.get(), get), 1);
    // No key has been set and no mode chosen, so this is the default of a new context.
    EXPECT_STREQ(name, "CS1");
    ASSERT_TRUE(ctx.set_string("cts_mode", "cs2"));
    ASSERT_EQ(c.get_ctx_params(ctx.get(), get), 1);
    // The name is reported in upper case although it was set as "cs2".
    EXPECT_STREQ(name, "CS2");
    // "CS" and "CS22" make sure that the whole name is compared and not just a prefix.
    for (const char *bad : {"CS4", "CS", "", "CS22"}) {
        EXPECT_FALSE(ctx.set_string("cts_mode", bad)) << bad;
        EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER)) << bad;
    }
    // An integer is refused because of its type, even though its value, 2, would be the number of
    // a real variant.
    unsigned int wrong = 2;
    CRVN_PARAM typed[] = {CRVN_PARAM_construct_uint("cts_mode", &wrong), CRVN_PARAM_construct_end()};
    EXPECT_EQ(c.set_ctx_params(ctx.get(), typed), 0);
    EXPECT_TRUE(has_reason(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER));
    // The parameter must also be advertised to callers; the list ends at a null key.
    bool listed = false;
    for (const CRVN_PARAM *p = c.settable_ctx(nullptr); p->key != nullptr; ++p)
        listed = listed || std::strcmp(p->key, "cts_mode") == 0;
    EXPECT_TRUE(listed);
}

}  // namespace
