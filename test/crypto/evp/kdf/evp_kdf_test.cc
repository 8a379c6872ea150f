/* The EVP_KDF layer: fetching and naming methods, contexts, copies, reset,
 * the output size and the parameter lists. */
#include <cstdint>
#include <set>

#include <corvane/proverr.h>

#include "kdf_testutil.h"

using namespace crvn_test;

namespace {

TEST(EvpKdf, FetchesEveryPublishedKdfByNameAndAlias)
{
    // Each pair holds the name to fetch by and a second name the same method must answer to. Four
    // pairs differ: X942KDF-CONCAT and X963KDF, X942KDF and X942KDF-ASN1, id-scrypt and SCRYPT,
    // and krb5kdf, which differs from KRB5KDF in case alone and so shows that lookup ignores case.
    const std::pair<const char *, const char *> names[] = {
        {"HKDF", "HKDF"},           {"SSKDF", "SSKDF"},           {"PBKDF2", "PBKDF2"},
        {"PKCS12KDF", "PKCS12KDF"}, {"SSHKDF", "SSHKDF"},         {"X942KDF-CONCAT", "X963KDF"},
        {"TLS1-PRF", "TLS1-PRF"},   {"KBKDF", "KBKDF"},           {"X942KDF", "X942KDF-ASN1"},
        {"id-scrypt", "SCRYPT"},    {"krb5kdf", "KRB5KDF"},
    };
    for (const auto &n : names) {
        EVP_KDF *kdf = EVP_KDF_fetch(nullptr, n.first, nullptr);
        ASSERT_NE(kdf, nullptr) << n.first;
        /* The name reported is one of the method's own. */
        ASSERT_NE(EVP_KDF_name(kdf), nullptr);
        EXPECT_TRUE(EVP_KDF_is_a(kdf, EVP_KDF_name(kdf)));
        EXPECT_TRUE(EVP_KDF_is_a(kdf, n.first));
        EXPECT_TRUE(EVP_KDF_is_a(kdf, n.second));
        EXPECT_FALSE(EVP_KDF_is_a(kdf, "HMAC"));
        EXPECT_NE(EVP_KDF_number(kdf), 0);
        EXPECT_NE(EVP_KDF_provider(kdf), nullptr);
        EXPECT_NE(EVP_KDF_settable_ctx_params(kdf), nullptr);
        EXPECT_NE(EVP_KDF_gettable_ctx_params(kdf), nullptr);
        // The parameters belong to a context, not to the method, so there is no list here; a get
        // with an empty array still succeeds.
        EXPECT_EQ(EVP_KDF_gettable_params(kdf), nullptr);
        CRVN_PARAM none[] = {CRVN_PARAM_construct_end()};
        EXPECT_EQ(EVP_KDF_get_params(kdf, none), 1);
        EVP_KDF_free(kdf);
    }
    EXPECT_EQ(EVP_KDF_fetch(nullptr, "NO-SUCH-KDF", nullptr), nullptr);
    drain_errors();
    // The name is known, as the loop above showed, so here the property query alone makes the
    // fetch fail.
    EXPECT_EQ(EVP_KDF_fetch(nullptr, "HKDF", "provider=base"), nullptr);
    drain_errors();
}

// arg is the caller's std::set<std::string>, handed through unchanged. KRB5KDF gets no mapping
// here, so the lookup in the next test needs that name to be reported in upper case.
void collect(EVP_KDF *kdf, void *arg)
{
    /* Each method once, under a name that stays put for the two-name ones. */
    std::string name = EVP_KDF_name(kdf);
    if (EVP_KDF_is_a(kdf, "X963KDF"))
        name = "X963KDF";
    if (EVP_KDF_is_a(kdf, "SCRYPT"))
        name = "SCRYPT";
    if (EVP_KDF_is_a(kdf, "X942KDF-ASN1"))
        name = "X942KDF-ASN1";
    static_cast<std::set<std::string> *>(arg)->insert(name);
}
void collect_name(const char *name, void *arg) { static_cast<std::set<std::string> *>(arg)->insert(name); }

TEST(EvpKdf, DoAllProvidedAndNames)
{
    std::set<std::string> all;
    EVP_KDF_do_all_provided(nullptr, collect, &all);
    // The eight names looked up below and the three that collect() maps make 11, one for each pair
    // in the fetch test.
    EXPECT_EQ(all.size(), 11u);
    for (const char *name : {"HKDF", "SSKDF", "PBKDF2", "PKCS12KDF", "SSHKDF", "TLS1-PRF", "KBKDF", "KRB5KDF"})
        EXPECT_EQ(all.count(name), 1u) << name;
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "SCRYPT", nullptr);
    std::set<std::string> names;
    EXPECT_EQ(EVP_KDF_names_do_all(kdf, collect_name, &names), 1);
    EXPECT_EQ(names, (std::set<std::string>{"SCRYPT", "id-scrypt"}));
    // The caller now holds two references, one from the fetch and one from this call, and gives
    // back both; freeing nullptr does nothing.
    EXPECT_EQ(EVP_KDF_up_ref(kdf), 1);
    EVP_KDF_free(kdf);
    EVP_KDF_free(kdf);
    EVP_KDF_free(nullptr);
}

TEST(EvpKdf, NullArgumentsAreHarmless)
{
    // An error left over from earlier calls would spoil the check for an empty queue two lines
    // down.
    drain_errors();
    EXPECT_EQ(EVP_KDF_CTX_new(nullptr), nullptr);
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(EVP_KDF_CTX_dup(nullptr), nullptr);
    EXPECT_EQ(EVP_KDF_CTX_get_kdf_size(nullptr), 0u);
    EXPECT_EQ(EVP_KDF_derive(nullptr, nullptr, 0), 0);
    EXPECT_EQ(EVP_KDF_CTX_kdf(nullptr), nullptr);
    EVP_KDF_CTX_reset(nullptr);
    EVP_KDF_CTX_free(nullptr);
    EXPECT_EQ(EVP_KDF_name(nullptr), nullptr);
    EXPECT_EQ(EVP_KDF_is_a(nullptr, "HKDF"), 0);
}

TEST(EvpKdf, SizeFollowsTheKdfAndItsMode)
{
    // SIZE_MAX means that the caller picks the output length. The other sizes follow the chosen
    // algorithm: a SHA2-384 digest is 48 bytes, SHA1 20, and an AES-256-CBC key 32. HKDF appears
    // twice because its mode decides: extract_only yields exactly one digest.
    struct {
        const char *kdf;
        kdf_params p;
        size_t size;
    } cases[] = {
        {"HKDF", {}, SIZE_MAX},
        {"HKDF", kdf_params().str("digest", "SHA2-384").str("mode", "extract_only"), 48},
        {"PBKDF2", {}, SIZE_MAX},
        {"SCRYPT", {}, SIZE_MAX},
        {"KBKDF", {}, SIZE_MAX},
        {"TLS1-PRF", {}, SIZE_MAX},
        {"SSKDF", kdf_params().str("digest", "SHA1"), 20},
        {"X963KDF", kdf_params().str("digest", "SHA2-512"), 64},
        {"X942KDF-ASN1", kdf_params().str("digest", "SHA2-256"), 32},
        {"KRB5KDF", kdf_params().str("cipher", "AES-256-CBC"), 32},
    };
    for (auto &c : cases) {
        kdf_ctx_ptr ctx = new_kdf_ctx(c.kdf);
        ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), c.p.get()), 1) << c.kdf;
        EXPECT_EQ(EVP_KDF_CTX_get_kdf_size(ctx.get()), c.size) << c.kdf;
    }
    /* Without a digest the digest-sized KDFs cannot answer. */
    kdf_ctx_ptr x963 = new_kdf_ctx("X963KDF");
    // The size is fixed by a digest that is not chosen yet, so the answer is 0 with an error, not
    // SIZE_MAX.
    EXPECT_EQ(EVP_KDF_CTX_get_kdf_size(x963.get()), 0u);
    EXPECT_LAST_ERROR(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
}

/* A copy carries every input and then lives on its own. */
TEST(EvpKdf, DupIsIndependent)
{
    kdf_ctx_ptr a = new_kdf_ctx("HKDF");
    kdf_params p;
    p.str("digest", "SHA256").hex("key", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b")
        .hex("salt", "000102030405060708090a0b0c").hex("info", "f0f1f2f3f4f5f6f7f8f9");
    ASSERT_EQ(EVP_KDF_CTX_set_params(a.get(), p.get()), 1);
    kdf_ctx_ptr b(EVP_KDF_CTX_dup(a.get()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(EVP_KDF_CTX_kdf(b.get()), EVP_KDF_CTX_kdf(a.get()));
    // The source gets another key and digest and is then freed. If the copy shared a buffer with
    // it, the derive below would give a different result or read freed memory.
    kdf_params other;
    other.hex("key", "00").str("digest", "SHA1");
    ASSERT_EQ(EVP_KDF_CTX_set_params(a.get(), other.get()), 1);
    a.reset();
    bytes out(42);
    ASSERT_EQ(EVP_KDF_derive(b.get(), out.data(), out.size()), 1);
    EXPECT_EQ(to_hex(out), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(EvpKdf, ResetReturnsToTheDefaults)
{
    kdf_ctx_ptr ctx = new_kdf_ctx("PBKDF2");
    kdf_params p;
    // The salt has 4 bytes and the count is 2, both under the bounds that pkcs5 = 0 turns on. The
    // array is refused even though they stand before that entry.
    p.str("digest", "SHA256").text("pass", "password").text("salt", "salt").u64("iter", 2).i("pkcs5", 0);
    /* pkcs5 = 0 checks the salt length as it is set. */
    EXPECT_EQ(EVP_KDF_CTX_set_params(ctx.get(), p.get()), 0);
    drain_errors();
    kdf_params q;
    q.str("digest", "SHA256").text("pass", "password").text("salt", "salt").u64("iter", 2);
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), q.get()), 1);
    // Reset must drop the inputs as well as the settings. Password and salt are both missing in
    // the next derive, and the password is reported.
    EVP_KDF_CTX_reset(ctx.get());
    bytes out(20);
    EXPECT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 0);
    EXPECT_LAST_ERROR(ERR_LIB_PROV, PROV_R_MISSING_PASS);
    /* The defaults again: SHA-1 and 2048 iterations. */
    kdf_params d;
    // Digest and iteration count are left out: had the reset kept SHA256 and 2 iterations, the
    // output would not match the reference, which spells out both defaults.
    d.text("pass", "password").text("salt", "salt");
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), d.get()), 1);
    ASSERT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 1);
    kdf_params ref;
    ref.str("digest", "SHA1").text("pass", "password").text("salt", "salt").u64("iter", 2048);
    EXPECT_EQ(to_hex(out), kdf_hex("PBKDF2", ref, 20));
}

/* A rejected array leaves the context as it was, even for the entries
 * before the bad one. */
TEST(EvpKdf, RejectedParametersChangeNothing)
{
    kdf_ctx_ptr ctx = new_kdf_ctx("HKDF");
    kdf_params good;
    good.str("digest", "SHA256").hex("key", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b")
        .hex("salt", "000102030405060708090a0b0c").hex("info", "f0f1f2f3f4f5f6f7f8f9");
    ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), good.get()), 1);
    kdf_params bad;
    // The key and digest are valid and come first; mode 3 is out of range. If entries were stored
    // as they were read, the context would now hold key ff and SHA1, and the derive below would
    // give other bytes.
    bad.hex("key", "ff").str("digest", "SHA1").i("mode", 3);
    EXPECT_EQ(EVP_KDF_CTX_set_params(ctx.get(), bad.get()), 0);
    EXPECT_LAST_ERROR(ERR_LIB_PROV, PROV_R_INVALID_MODE);
    bytes out(42);
    ASSERT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 1);
    EXPECT_EQ(to_hex(out), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(EvpKdf, SettableListsConvertTextValues)
{
    kdf_ctx_ptr ctx = new_kdf_ctx("HKDF");
    const CRVN_PARAM *defs = EVP_KDF_CTX_settable_params(ctx.get());
    ASSERT_NE(defs, nullptr);
    CRVN_PARAM p[3];
    int found = 0;
    // The hex prefix has the text decoded, so the four characters 0b0b become a two-byte key,
    // while the digest name is taken as it stands.
    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&p[0], defs, "hexkey", "0b0b", 4, &found), 1);
    ASSERT_EQ(CRVN_PARAM_allocate_from_text(&p[1], defs, "digest", "SHA256", 6, &found), 1);
    p[2] = CRVN_PARAM_construct_end();
    EXPECT_EQ(EVP_KDF_CTX_set_params(ctx.get(), p), 1);
    // The conversion allocated the data of both entries, and the caller must free it once
    // set_params has read it.
    CRVN_free(p[0].data);
    CRVN_free(p[1].data);
    EXPECT_NE(EVP_KDF_CTX_gettable_params(ctx.get()), nullptr);
}

}  // namespace

namespace {

/* The MAC-based KDFs fetch their MAC with the context's query and keep
 * earlier choices across calls. */
TEST(EvpKdfMac, MacIsFetchedWithTheQuery)
{
    kdf_ctx_ptr ctx = new_kdf_ctx("KBKDF");
    kdf_params p;
    // The query stands last in the array, yet it must govern the fetches for the entries before
    // it, which find nothing under provider=base.
    p.str("mac", "HMAC").str("digest", "SHA256").str("properties", "provider=base");
    EXPECT_EQ(EVP_KDF_CTX_set_params(ctx.get(), p.get()), 0);
    drain_errors();
    kdf_ctx_ptr ok = new_kdf_ctx("SSKDF");
    kdf_params q;
    q.str("mac", "HMAC").str("digest", "SHA256").str("properties", "provider=default");
    EXPECT_EQ(EVP_KDF_CTX_set_params(ok.get(), q.get()), 1);
}

TEST(EvpKdfMac, SettingsMayArriveInAnyOrder)
{
    kdf_params all;
    all.str("mac", "HMAC").str("digest", "SHA256").hex("key", "00112233445566778899aabbccddeeff").text("salt", "label")
        .text("info", "context");
    std::string want = kdf_hex("KBKDF", all, 40);
    ASSERT_EQ(want.size(), 80u);
    // Order 0 sends the digest first and the MAC with the rest; order 1 sends the MAC first,
    // before its digest is known. The first call must accept either one alone and keep it for the
    // second.
    for (int order = 0; order < 2; order++) {
        kdf_ctx_ptr ctx = new_kdf_ctx("KBKDF");
        kdf_params first, second;
        (order == 0 ? first : second).str("digest", "SHA256");
        (order == 0 ? second : first).str("mac", "HMAC");
        second.hex("key", "00112233445566778899aabbccddeeff").text("salt", "label").text("info", "context");
        ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), first.get()), 1);
        ASSERT_EQ(EVP_KDF_CTX_set_params(ctx.get(), second.get()), 1);
        bytes out(40);
        ASSERT_EQ(EVP_KDF_derive(ctx.get(), out.data(), out.size()), 1) << order;
        EXPECT_EQ(to_hex(out), want) << order;
    }
}

TEST(EvpKdfMac, DupCopiesTheMacContext)
{
    kdf_ctx_ptr a = new_kdf_ctx("SSKDF");
    kdf_params p;
    p.str("mac", "HMAC").str("digest", "SHA256").text("secret", "z").text("salt", "salt");
    ASSERT_EQ(EVP_KDF_CTX_set_params(a.get(), p.get()), 1);
    kdf_ctx_ptr b(EVP_KDF_CTX_dup(a.get()));
    ASSERT_NE(b, nullptr);
    bytes x(32), y(32);
    // Deriving from the source must not disturb the copy, and the source is freed before the copy
    // derives, so a MAC context shared without its own reference or state would show up here.
    ASSERT_EQ(EVP_KDF_derive(a.get(), x.data(), x.size()), 1);
    a.reset();
    ASSERT_EQ(EVP_KDF_derive(b.get(), y.data(), y.size()), 1);
    EXPECT_EQ(to_hex(x), to_hex(y));
}

}  // namespace
