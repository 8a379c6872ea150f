/* The random generators through the operation layer: fetched from the
 * default provider, chained to a TEST-RAND parent, and checked against
 * NIST CAVP records, their limits and their errors. */
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/evp_rand.h>
#include <corvane/params.h>
#include <corvane/proverr.h>
#include <corvane/randerr.h>

#include "internal/evp_rand.h"
#include "testutil/testutil.h"

using crvn_test::drain_errors;
using crvn_test::from_hex;
using crvn_test::to_hex;

namespace {

using bytes = std::vector<unsigned char>;

// With these deleters a failed assertion, which returns from the test early, still releases what
// it holds. unique_ptr does not call them for null.
struct rand_deleter {
    void operator()(EVP_RAND *r) const { EVP_RAND_free(r); }
};
struct ctx_deleter {
    void operator()(EVP_RAND_CTX *c) const { EVP_RAND_CTX_free(c); }
};
using rand_ptr = std::unique_ptr<EVP_RAND, rand_deleter>;
using ctx_ptr = std::unique_ptr<EVP_RAND_CTX, ctx_deleter>;

// Builds a provider error code for queue_has, which ignores everything but library and reason.
unsigned long prov_err(int r) { return ERR_PACK(ERR_LIB_PROV, 0, r); }

// Looks through the whole list, because one failure can queue an error from the provider and
// another from the operation layer. Only library and reason are compared.
bool queue_has(const std::vector<unsigned long> &errs, unsigned long code)
{
    for (unsigned long e : errs)
        if (ERR_GET_LIB(e) == ERR_GET_LIB(code) && ERR_GET_REASON(e) == ERR_GET_REASON(code))
            return true;
    return false;
}

// The fetched method is released on return, so the context must hold its own reference. A failed
// fetch is recorded without stopping the test and yields null, which callers have to check.
ctx_ptr new_ctx(const char *name, EVP_RAND_CTX *parent)
{
    rand_ptr r(EVP_RAND_fetch(nullptr, name, nullptr));
    EXPECT_TRUE(r) << name;
    return ctx_ptr(r ? EVP_RAND_CTX_new(r.get(), parent) : nullptr);
}

/* A TEST-RAND replaying entropy and nonce at the given strength. */
ctx_ptr test_parent(unsigned int strength, const bytes &entropy, const bytes &nonce = {})
{
    ctx_ptr t = new_ctx("TEST-RAND", nullptr);
    if (!t)
        return t;
    // Points at the by-value strength argument, which lives long enough because the parameters are
    // used before this function returns.
    std::vector<CRVN_PARAM> p = {CRVN_PARAM_construct_uint(CRVN_RAND_PARAM_STRENGTH, &strength)};
    // An empty entropy or nonce is left out altogether instead of being passed as a zero length
    // string.
    if (!entropy.empty())
        p.push_back(CRVN_PARAM_construct_octet_string(CRVN_RAND_PARAM_TEST_ENTROPY,
                                                      const_cast<unsigned char *>(entropy.data()), entropy.size()));
    if (!nonce.empty())
        p.push_back(CRVN_PARAM_construct_octet_string(CRVN_RAND_PARAM_TEST_NONCE,
                                                      const_cast<unsigned char *>(nonce.data()), nonce.size()));
    p.push_back(CRVN_PARAM_construct_end());
    // The replay data must be set before instantiating. If either step fails the context is
    // dropped, so a non-null result is ready to serve a child.
    if (!EVP_RAND_set_ctx_params(t.get(), p.data()) || !EVP_RAND_instantiate(t.get(), 0, 0, nullptr, 0))
        t.reset();
    return t;
}

bool set_string(EVP_RAND_CTX *ctx, const char *key, const char *value)
{
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_utf8_string(key, const_cast<char *>(value), 0), CRVN_PARAM_END};
    return EVP_RAND_set_ctx_params(ctx, p) == 1;
}

// The parameter refers to the local copy of value, so it is valid only for the duration of this
// call.
bool set_int(EVP_RAND_CTX *ctx, const char *key, int value)
{
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_int(key, &value), CRVN_PARAM_END};
    return EVP_RAND_set_ctx_params(ctx, p) == 1;
}

unsigned int get_uint(EVP_RAND_CTX *ctx, const char *key)
{
    // The getter writes through the parameter into v. On failure 0 is returned along with a
    // recorded test failure.
    unsigned int v = 0;
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_uint(key, &v), CRVN_PARAM_END};
    EXPECT_EQ(EVP_RAND_get_ctx_params(ctx, p), 1) << key;
    return v;
}

std::string get_string(EVP_RAND_CTX *ctx, const char *key)
{
    // Zeroed first, so a getter that fails leaves an empty string and not stray bytes.
    char buf[64] = {0};
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_utf8_string(key, buf, sizeof(buf)), CRVN_PARAM_END};
    EXPECT_EQ(EVP_RAND_get_ctx_params(ctx, p), 1) << key;
    return buf;
}

/* ---- NIST CAVP samples ----------------------------------------------------- */

std::string trim(const std::string &s)
{
    // Strips carriage returns as well, so files with either line ending parse alike. A blank line
    // finds no first character and becomes empty; otherwise a last character is sure to exist. For
    // example, "  Nonce = 01\r" becomes "Nonce = 01".
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* The first record of the section whose bracket line is `mechanism`, as
 * its fields in file order. */
std::vector<std::pair<std::string, std::string>> first_record(const std::string &path, const std::string &mechanism)
{
    // A file that cannot be opened yields no lines and so an empty record, the same result as a
    // missing section; the caller asserts that it is not empty.
    std::ifstream in(crvn_test::vectors_dir() + "/" + path);
    std::vector<std::pair<std::string, std::string>> fields;
    std::string line;
    bool in_section = false;
    while (std::getline(in, line)) {
        line = trim(line);
        // Bracket lines containing '=' give parameters within a section and leave in_section
        // alone. Any other bracket line starts a section, and the flag then tells whether it is
        // the wanted one.
        if (!line.empty() && line[0] == '[' && line.find('=') == std::string::npos)
            in_section = line == "[" + mechanism + "]";
        if (!in_section || line.empty() || line[0] == '[' || line[0] == '#') {
            // A blank line ends the record only once fields have been read, so blank lines between
            // the section heading and the first field are passed over.
            if (in_section && line.empty() && !fields.empty())
                return fields;
            continue;
        }
        // Splits at the first '='. A field with nothing after it is kept with an empty value, so
        // repeated names keep their positions.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    // Reached at the end of the file, with the fields of a last record that has no blank line
    // after it, or with none.
    return fields;
}

struct kat_case {
    const char *mechanism; /* the section of the response file */
    const char *rand;      /* EVP_RAND name */
    const char *key;       /* "cipher" or "digest" */
    const char *value;
    int use_df;            /* CTR only; -1 otherwise */
};

class EvpRandKat : public ::testing::TestWithParam<kat_case> {};

/* Instantiate, reseed, generate twice: the second output is the answer. */
TEST_P(EvpRandKat, FirstRecordOfReseedingResponsesMatches)
{
    CRVN_REQUIRE_VECTORS();
    const kat_case &c = GetParam();
    // Picks the response file by letters of the generator name: a leading C means CTR-DRBG, a
    // second letter A means HASH-DRBG, and what remains is HMAC-DRBG.
    auto rec = first_record("nist/drbg/pr_false/" + std::string(c.rand[0] == 'C'   ? "CTR_DRBG.rsp"
                                                                  : c.rand[1] == 'A' ? "Hash_DRBG.rsp"
                                                                                     : "HMAC_DRBG.rsp"),
                            c.mechanism);
    ASSERT_FALSE(rec.empty()) << c.mechanism;
    // Finds the nth field of a given name, counting from 0. The counter drops only on a name
    // match: for nth 1 the first match compares 1 with 0 and fails, the second compares 0 and is
    // returned. An absent field gives empty bytes.
    auto field = [&](const std::string &k, int nth = 0) {
        for (auto &f : rec)
            if (f.first == k && nth-- == 0)
                return from_hex(f.second);
        return bytes();
    };
    // The parent replays one continuous stream, so the reseed entropy is appended to the initial
    // entropy: instantiate uses up the first part and reseed takes the rest.
    bytes entropy = field("EntropyInput"), more = field("EntropyInputReseed");
    entropy.insert(entropy.end(), more.begin(), more.end());
    // The strength of 1024 is well above what the child needs, so the parent is not refused as too
    // weak.
    ctx_ptr parent = test_parent(1024, entropy, field("Nonce"));
    ASSERT_TRUE(parent);
    ctx_ptr d = new_ctx(c.rand, parent.get());
    ASSERT_TRUE(d);
    // Only the counter generator has this setting; -1 skips it for the others.
    if (c.use_df >= 0) {
        ASSERT_TRUE(set_int(d.get(), CRVN_DRBG_PARAM_USE_DF, c.use_df));
    }
    ASSERT_TRUE(set_string(d.get(), c.key, c.value));

    const bytes pers = field("PersonalizationString");
    const unsigned char none = 0;
    // Asks for the strength the context itself reports, which is 0 until the cipher or digest is
    // set, so that has to come first. An empty personalization string is passed as a real pointer
    // with length 0.
    ASSERT_EQ(EVP_RAND_instantiate(d.get(), EVP_RAND_strength(d.get()), 0, pers.empty() ? &none : pers.data(),
                                   pers.size()),
              1);
    const bytes adin_reseed = field("AdditionalInputReseed");
    // Prediction resistance is off and no entropy is passed in, so the fresh entropy comes from
    // the parent.
    ASSERT_EQ(EVP_RAND_reseed(d.get(), 0, nullptr, 0, adin_reseed.empty() ? nullptr : adin_reseed.data(),
                              adin_reseed.size()),
              1);
    const bytes expect = field("ReturnedBits");
    bytes out(expect.size());
    // Both rounds write to the same buffer, so only the second output is compared. The record
    // holds AdditionalInput twice, and round i uses the ith one.
    for (int i = 0; i < 2; i++) {
        bytes adin = field("AdditionalInput", i);
        ASSERT_EQ(EVP_RAND_generate(d.get(), out.data(), out.size(), 0, 0, adin.empty() ? nullptr : adin.data(),
                                    adin.size()),
                  1);
    }
    EXPECT_EQ(to_hex(out), to_hex(expect));
    EXPECT_EQ(EVP_RAND_state(d.get()), EVP_RAND_STATE_READY);
    EXPECT_TRUE(drain_errors().empty());
}

// One cipher name is in lower case on purpose, so the case-insensitive lookup is covered too.
INSTANTIATE_TEST_SUITE_P(
    Cavp, EvpRandKat,
    ::testing::Values(kat_case{"AES-256 use df", "CTR-DRBG", "cipher", "AES-256-CTR", 1},
                      kat_case{"AES-128 no df", "CTR-DRBG", "cipher", "aes-128-ctr", 0},
                      kat_case{"SHA-1", "HASH-DRBG", "digest", "SHA1", -1},
                      kat_case{"SHA-512", "HASH-DRBG", "digest", "SHA2-512", -1},
                      kat_case{"SHA-256", "HMAC-DRBG", "digest", "SHA2-256", -1}),
    [](const auto &info) {
        // googletest accepts only letters, digits and underscores in test names, so
        // "CTR-DRBG_AES-256 use df" becomes "CTR_DRBG_AES_256_use_df".
        std::string n = std::string(info.param.rand) + "_" + info.param.mechanism;
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

/* ---- methods ------------------------------------------------------------------ */

TEST(EvpRand, DefaultProviderPublishesTheFiveGenerators)
{
    std::vector<std::string> names;
    EVP_RAND_do_all_provided(
        nullptr, [](EVP_RAND *r, void *arg) { static_cast<std::vector<std::string> *>(arg)->push_back(EVP_RAND_name(r)); },
        &names);
    // Compares the full list in order, so adding, removing or reordering a generator in the
    // provider requires a change here.
    EXPECT_EQ(names, (std::vector<std::string>{"CTR-DRBG", "HASH-DRBG", "HMAC-DRBG", "SEED-SRC", "TEST-RAND"}));

    rand_ptr r(EVP_RAND_fetch(nullptr, "ctr-drbg", "provider=default"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(EVP_RAND_is_a(r.get(), "CTR-DRBG"));
    EXPECT_FALSE(EVP_RAND_is_a(r.get(), "HASH-DRBG"));
    EXPECT_STREQ(EVP_RAND_name(r.get()), "CTR-DRBG");
    EXPECT_NE(EVP_RAND_number(r.get()), 0);
    EXPECT_NE(EVP_RAND_provider(r.get()), nullptr);
    EXPECT_NE(EVP_RAND_gettable_ctx_params(r.get()), nullptr);
    EXPECT_NE(EVP_RAND_settable_ctx_params(r.get()), nullptr);
    CRVN_PARAM none[1] = {CRVN_PARAM_END};
    EXPECT_EQ(EVP_RAND_get_params(r.get(), none), 1); /* no method parameters: success */
    EXPECT_EQ(EVP_RAND_fetch(nullptr, "NO-SUCH-DRBG", nullptr), nullptr);
    drain_errors();
}

TEST(EvpRand, NullMethodIsRefused)
{
    drain_errors();
    EXPECT_EQ(EVP_RAND_CTX_new(nullptr, nullptr), nullptr);
    EXPECT_TRUE(queue_has(drain_errors(), ERR_PACK(ERR_LIB_RAND, 0, RAND_R_INVALID_NULL_ALGORITHM)));
}

/* ---- limits and errors ---------------------------------------------------------- */

struct strength_case {
    const char *rand, *key, *value;
    unsigned int strength;
};

class EvpRandStrength : public ::testing::TestWithParam<strength_case> {};

// Runs on a context without a parent that is never instantiated, so the strength can come only
// from the cipher or digest chosen.
TEST_P(EvpRandStrength, FollowsThePrimitive)
{
    const strength_case &c = GetParam();
    ctx_ptr d = new_ctx(c.rand, nullptr);
    ASSERT_TRUE(d);
    EXPECT_EQ(EVP_RAND_strength(d.get()), 0u); /* nothing set yet */
    ASSERT_TRUE(set_string(d.get(), c.key, c.value));
    EXPECT_EQ(EVP_RAND_strength(d.get()), c.strength);
    EXPECT_EQ(get_string(d.get(), c.key), c.value);
}

// For the digests the strength is not simply half the output: SHA1 with 160 bits gives 128 and
// SHA2-224 gives 192, while SHA2-512 gives 256.
INSTANTIATE_TEST_SUITE_P(Mechanisms, EvpRandStrength,
                         ::testing::Values(strength_case{"CTR-DRBG", "cipher", "AES-128-CTR", 128},
                                           strength_case{"CTR-DRBG", "cipher", "AES-256-CTR", 256},
                                           strength_case{"HASH-DRBG", "digest", "SHA1", 128},
                                           strength_case{"HASH-DRBG", "digest", "SHA2-512", 256},
                                           strength_case{"HMAC-DRBG", "digest", "SHA2-224", 192}),
                         [](const auto &info) {
                             std::string n = std::string(info.param.rand) + "_" + info.param.value;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

/* A generator with a TEST-RAND parent holding plenty of entropy. */
ctx_ptr seeded_ctr(ctx_ptr *parent, const char *cipher = "AES-256-CTR")
{
    // The fill is a fixed pattern, starting 7, 38, 69 and repeating every 256 bytes, so runs are
    // repeatable. 4096 bytes leave enough for several reseeds after the first seeding.
    bytes entropy(4096);
    for (size_t i = 0; i < entropy.size(); i++)
        entropy[i] = static_cast<unsigned char>(i * 31 + 7);
    *parent = test_parent(256, entropy, bytes(16, 0x5a));
    // The parent goes back through the pointer so that a test can alter or release it; on failure
    // both it and the result are null.
    if (!*parent)
        return nullptr;
    ctx_ptr d = new_ctx("CTR-DRBG", parent->get());
    // The cipher must be set before instantiating. The parent's strength of 256 just covers the
    // default AES-256.
    if (d && (!set_string(d.get(), "cipher", cipher) || !EVP_RAND_instantiate(d.get(), 0, 0, nullptr, 0)))
        d.reset();
    return d;
}

TEST(EvpRand, LargeRequestsAreSplitAndPredictionResistanceAppliesOnce)
{
    // Declared before the child, so the child is destroyed first.
    ctx_ptr parent;
    ctx_ptr d = seeded_ctr(&parent);
    ASSERT_TRUE(d);
    /* The implementation itself refuses more than max_request... */
    bytes out(65537);
    drain_errors();
    // Calls the provider function directly, bypassing the splitting in EVP_RAND_generate. 65537
    // bytes is one more than a single request may have.
    EXPECT_EQ(d->meth->generate(d->algctx, out.data(), out.size(), 0, 0, nullptr, 0), 0);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_REQUEST_TOO_LARGE_FOR_DRBG)));
    /* ...while the operation layer serves it in two pieces, with a single
     * reseed for the prediction resistance asked for. */
    const unsigned int before = get_uint(d.get(), CRVN_DRBG_PARAM_RESEED_COUNTER);
    ASSERT_EQ(EVP_RAND_generate(d.get(), out.data(), out.size(), 0, 1, nullptr, 0), 1);
    // The request is served as 65536 bytes and then 1. A reseed for each piece would raise the
    // counter by 2, so a rise of exactly 1 shows that only one of them reseeded.
    EXPECT_EQ(get_uint(d.get(), CRVN_DRBG_PARAM_RESEED_COUNTER), before + 1);
    // Compares the start of the first piece with its last 16 bytes. The buffer began as zeros, so
    // they would be equal if nothing had been written.
    EXPECT_NE(to_hex(out.data(), 16), to_hex(out.data() + 65536 - 16, 16));
}

TEST(EvpRand, CtrNeedsACounterModeCipher)
{
    ctx_ptr d = new_ctx("CTR-DRBG", nullptr);
    ASSERT_TRUE(d);
    drain_errors();
    // This cipher can be found but has the wrong mode; the next name has the right mode but cannot
    // be found. The two cases have different reasons.
    EXPECT_FALSE(set_string(d.get(), "cipher", "AES-256-CBC"));
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_REQUIRE_CTR_MODE_CIPHER)));
    EXPECT_FALSE(set_string(d.get(), "cipher", "CAMELLIA-128-CTR"));
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_UNABLE_TO_FIND_CIPHERS)));
    // Neither refused name was kept, so the context still has no cipher to start with.
    EXPECT_EQ(EVP_RAND_instantiate(d.get(), 0, 0, nullptr, 0), 0);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_MISSING_CIPHER)));
}

TEST(EvpRand, HashDrbgRefusesExtendableOutput)
{
    ctx_ptr d = new_ctx("HASH-DRBG", nullptr);
    ASSERT_TRUE(d);
    drain_errors();
    EXPECT_FALSE(set_string(d.get(), "digest", "SHAKE-256"));
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_XOF_DIGESTS_NOT_ALLOWED)));
    ctx_ptr h = new_ctx("HMAC-DRBG", nullptr);
    ASSERT_TRUE(h);
    // The mac parameter accepts HMAC only, and again in either case.
    EXPECT_FALSE(set_string(h.get(), "mac", "CMAC"));
    EXPECT_TRUE(set_string(h.get(), "mac", "hmac"));
    drain_errors();
}

TEST(EvpRand, StateMachineErrors)
{
    ctx_ptr parent;
    ctx_ptr d = seeded_ctr(&parent);
    ASSERT_TRUE(d);
    drain_errors();
    EXPECT_EQ(EVP_RAND_instantiate(d.get(), 0, 0, nullptr, 0), 0);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_ALREADY_INSTANTIATED)));

    // The refused second instantiate did no harm to the running generator, which can still be shut
    // down in the ordinary way.
    ASSERT_EQ(EVP_RAND_uninstantiate(d.get()), 1);
    EXPECT_EQ(EVP_RAND_state(d.get()), EVP_RAND_STATE_UNINITIALISED);
    EXPECT_EQ(EVP_RAND_verify_zeroization(d.get()), 1);
    unsigned char out[16];
    EXPECT_EQ(EVP_RAND_generate(d.get(), out, sizeof(out), 0, 0, nullptr, 0), 0);
    // Kept in a variable because draining empties the queue, and two errors are expected from this
    // one call: the provider's reason and the operation layer's own.
    auto errs = drain_errors();
    EXPECT_TRUE(queue_has(errs, prov_err(PROV_R_NOT_INSTANTIATED)));
    EXPECT_TRUE(queue_has(errs, ERR_PACK(ERR_LIB_EVP, 0, EVP_R_GENERATE_ERROR)));

    // A generator that was shut down may be started again, drawing further entropy from the same
    // parent.
    ASSERT_EQ(EVP_RAND_instantiate(d.get(), 256, 0, nullptr, 0), 1);
    // 512 bits is more than the 256 this generator was instantiated with.
    EXPECT_EQ(EVP_RAND_generate(d.get(), out, sizeof(out), 512, 0, nullptr, 0), 0);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_INSUFFICIENT_DRBG_STRENGTH)));
}

TEST(EvpRand, ParentWeakerThanChildIsRefused)
{
    ctx_ptr parent;
    ctx_ptr d = seeded_ctr(&parent);
    ASSERT_TRUE(d);
    unsigned int weak = 128;
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_uint(CRVN_RAND_PARAM_STRENGTH, &weak), CRVN_PARAM_END};
    // Lowered only after the child was seeded, so the refusal must come from a check made at
    // reseeding and not just at instantiation.
    ASSERT_EQ(EVP_RAND_set_ctx_params(parent.get(), p), 1);
    drain_errors();
    EXPECT_EQ(EVP_RAND_reseed(d.get(), 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_PARENT_STRENGTH_TOO_WEAK)));
    // A failed reseed leaves the generator in the error state, not in its earlier ready state.
    EXPECT_EQ(EVP_RAND_state(d.get()), EVP_RAND_STATE_ERROR);
}

TEST(EvpRand, TestRandReplaysAndStopsEarly)
{
    const bytes ten = from_hex("00112233445566778899");
    ctx_ptr t = test_parent(256, ten, from_hex("a1a2a3"));
    ASSERT_TRUE(t);
    unsigned char out[16];
    // The marker shows which bytes get written: 16 are asked for and 10 are available, so the call
    // succeeds and byte 10 keeps 0xEE.
    memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(EVP_RAND_generate(t.get(), out, sizeof(out), 0, 0, nullptr, 0), 1);
    EXPECT_EQ(to_hex(out, 10), to_hex(ten));
    EXPECT_EQ(out[10], 0xEE);
    unsigned char nonce[3];
    // The nonce is stored apart from the entropy, so it is still complete after the entropy has
    // run out.
    ASSERT_EQ(EVP_RAND_nonce(t.get(), nonce, sizeof(nonce)), 1);
    EXPECT_EQ(to_hex(nonce, 3), "a1a2a3");
    /* A TEST-RAND takes no parent. */
    rand_ptr r(EVP_RAND_fetch(nullptr, "TEST-RAND", nullptr));
    EXPECT_EQ(EVP_RAND_CTX_new(r.get(), t.get()), nullptr);
    drain_errors();
}

TEST(EvpRand, SeedSourceReportsItsLimitsAndTakesNoParent)
{
    ctx_ptr s = new_ctx("SEED-SRC", nullptr);
    ASSERT_TRUE(s);
    // The strength is known before the source is instantiated.
    EXPECT_EQ(EVP_RAND_strength(s.get()), 1024u);
    size_t max_request = 0;
    CRVN_PARAM p[2] = {CRVN_PARAM_construct_size_t(CRVN_RAND_PARAM_MAX_REQUEST, &max_request), CRVN_PARAM_END};
    ASSERT_EQ(EVP_RAND_get_ctx_params(s.get(), p), 1);
    EXPECT_EQ(max_request, 128u);
    ASSERT_EQ(EVP_RAND_instantiate(s.get(), 0, 0, nullptr, 0), 1);
    // 300 bytes exceed the limit of 128 per request, so the operation layer has to split each
    // call, into 128, 128 and 44.
    unsigned char a[300], b[300];
    ASSERT_EQ(EVP_RAND_generate(s.get(), a, sizeof(a), 256, 0, nullptr, 0), 1);
    ASSERT_EQ(EVP_RAND_generate(s.get(), b, sizeof(b), 256, 0, nullptr, 0), 1);
    EXPECT_NE(to_hex(a, sizeof(a)), to_hex(b, sizeof(b)));

    rand_ptr r(EVP_RAND_fetch(nullptr, "SEED-SRC", nullptr));
    drain_errors();
    EXPECT_EQ(EVP_RAND_CTX_new(r.get(), s.get()), nullptr);
    EXPECT_TRUE(queue_has(drain_errors(), prov_err(PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT)));
}

TEST(EvpRand, WithoutParentTheCoreSeedsTheGenerator)
{
    // Two generators set up identically, so only their seeds can make the outputs differ.
    ctx_ptr a = new_ctx("HMAC-DRBG", nullptr), b = new_ctx("HMAC-DRBG", nullptr);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(set_string(a.get(), "digest", "SHA2-256") && set_string(b.get(), "digest", "SHA2-256"));
    ASSERT_EQ(EVP_RAND_instantiate(a.get(), 256, 0, nullptr, 0), 1);
    ASSERT_EQ(EVP_RAND_instantiate(b.get(), 256, 0, nullptr, 0), 1);
    unsigned char x[32], y[32];
    // Prediction resistance is requested, so seeding without a parent has to work for a reseed as
    // well as at the start.
    ASSERT_EQ(EVP_RAND_generate(a.get(), x, sizeof(x), 256, 1, nullptr, 0), 1);
    ASSERT_EQ(EVP_RAND_generate(b.get(), y, sizeof(y), 256, 1, nullptr, 0), 1);
    EXPECT_NE(to_hex(x, 32), to_hex(y, 32));
}

TEST(EvpRand, ChildFreedLastReleasesItsParent)
{
    ctx_ptr parent;
    ctx_ptr d = seeded_ctr(&parent);
    ASSERT_TRUE(d);
    // Kept for the identity check below; this pointer owns nothing.
    EVP_RAND_CTX *p = parent.get();
    // release() gives up ownership first, so the smart pointer does not drop a second reference at
    // the end of the test.
    EVP_RAND_CTX_free(parent.release()); /* the child's reference keeps it */
    unsigned char out[8];
    // With prediction resistance on, the child must fetch entropy from the parent, which shows
    // that the parent is still alive and working.
    EXPECT_EQ(EVP_RAND_generate(d.get(), out, sizeof(out), 0, 1, nullptr, 0), 1);
    EXPECT_EQ(d->parent, p);
    d.reset(); /* frees both; the sanitizers see a leak otherwise */
}

}  // namespace
