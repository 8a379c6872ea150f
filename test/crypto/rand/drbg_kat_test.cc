/* The NIST CAVP DRBG responses (no reseed, and reseed without prediction
 * resistance), every record, run through the whole frame with TEST-RAND as
 * the parent that supplies the entropy and nonce. */
#include <fstream>
#include <map>
#include <utility>

#include "rand_fixture.h"

using namespace crvn_test;

namespace {

struct drbg_record {
    std::string mechanism; /* "AES-128 use df", "SHA-256", ... */
    std::vector<std::pair<std::string, std::string>> fields; /* in file order */
    int line = 0;

    bytes first(const std::string &key) const
    {
        for (const auto &f : fields)
            if (f.first == key)
                return from_hex(f.second);
        return {};
    }
    bool has(const std::string &key) const
    {
        for (const auto &f : fields)
            if (f.first == key)
                return true;
        return false;
    }
    std::vector<bytes> all(const std::string &key) const
    {
        std::vector<bytes> out;
        for (const auto &f : fields)
            if (f.first == key)
                out.push_back(from_hex(f.second));
        return out;
    }
};

std::string trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

/* The bracket line without "=" names the mechanism; the others only repeat
 * lengths the records carry themselves. */
std::vector<drbg_record> read_drbg_rsp(const std::string &relpath)
{
    std::vector<drbg_record> out;
    std::ifstream in(vectors_dir() + "/" + relpath);
    std::string line, mechanism;
    drbg_record cur;
    int n = 0;
    auto flush = [&] {
        if (!cur.fields.empty())
            out.push_back(cur);
        cur = drbg_record();
    };
    while (std::getline(in, line)) {
        ++n;
        line = trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#')
            continue;
        if (line.front() == '[') {
            flush();
            if (line.find('=') == std::string::npos)
                mechanism = line.substr(1, line.size() - 2);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (cur.fields.empty()) {
            cur.mechanism = mechanism;
            cur.line = n;
        }
        cur.fields.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    flush();
    return out;
}

enum class kind { ctr, hash, hmac };

/* The DRBG a record's mechanism label asks for, or nullptr when it is one
 * this library does not offer (CTR-DRBG over triple DES). */
drbg_ptr drbg_for(kind k, const std::string &label, corvane::test_rand *parent)
{
    if (k == kind::ctr) {
        static const std::map<std::string, const char *> ciphers = {
            {"AES-128", "AES-128-CTR"}, {"AES-192", "AES-192-CTR"}, {"AES-256", "AES-256-CTR"}};
        auto it = ciphers.find(label.substr(0, 7));
        if (it == ciphers.end())
            return nullptr;
        bool use_df = label.find("use df") != std::string::npos;
        return make_ctr(parent, &corvane::test_rand_parent_fns, it->second, use_df);
    }
    const corvane::hash_core *md = corvane::hash_core_by_name(label.c_str());
    EXPECT_NE(md, nullptr) << label;
    return md == nullptr ? nullptr : make_hash(parent, &corvane::test_rand_parent_fns, md, k == kind::hmac);
}

/* Instantiate, reseed when the record has reseed data, generate twice; the
 * second output is the answer. */
void run_record(kind k, const drbg_record &r, int *run)
{
    SCOPED_TRACE("line " + std::to_string(r.line) + " [" + r.mechanism + "]");
    bytes entropy = r.first("EntropyInput");
    const bool reseeds = r.has("EntropyInputReseed");
    if (reseeds) {
        bytes more = r.first("EntropyInputReseed");
        entropy.insert(entropy.end(), more.begin(), more.end());
    }
    test_rand_ptr parent = make_test_rand(1024, entropy, r.first("Nonce"));
    ASSERT_TRUE(parent);
    drbg_ptr d = drbg_for(k, r.mechanism, parent.get());
    if (!d && k == kind::ctr && r.mechanism.rfind("AES", 0) != 0)
        return;
    ASSERT_TRUE(d);

    /* An empty personalisation string is given as such, not left out. */
    const bytes pers = r.first("PersonalizationString");
    const unsigned char none = 0;
    ASSERT_EQ(
        corvane::drbg_instantiate(d.get(), d->strength, 0, pers.empty() ? &none : pers.data(), pers.size()),
        1);
    if (reseeds) {
        const bytes adin = r.first("AdditionalInputReseed");
        ASSERT_EQ(
            corvane::drbg_reseed(d.get(), 0, nullptr, 0, adin.empty() ? nullptr : adin.data(), adin.size()),
            1);
    }
    const bytes expect = r.first("ReturnedBits");
    const std::vector<bytes> adins = r.all("AdditionalInput");
    ASSERT_EQ(adins.size(), 2u);
    bytes out;
    for (const bytes &adin : adins) {
        out = generate(d.get(), expect.size(), adin);
        ASSERT_EQ(out.size(), expect.size());
    }
    EXPECT_EQ(to_hex(out), to_hex(expect));
    ++*run;
}

struct kat_file {
    const char *path;
    kind k;
    int expected_records; /* the ones this library runs */
};

class DrbgKat : public ::testing::TestWithParam<kat_file> {};

TEST_P(DrbgKat, EveryRecordMatches)
{
    CRVN_REQUIRE_VECTORS();
    drain_errors();
    const kat_file &f = GetParam();
    std::vector<drbg_record> records = read_drbg_rsp(f.path);
    ASSERT_FALSE(records.empty()) << f.path;
    int run = 0;
    for (const drbg_record &r : records) {
        run_record(f.k, r, &run);
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(run, f.expected_records);
    EXPECT_TRUE(drain_errors().empty());
}

/* CTR: 6 AES variants x 16 groups x 15 records (the triple-DES groups are
 * skipped); Hash and HMAC: 7 digests x 16 groups x 15 records. */
INSTANTIATE_TEST_SUITE_P(Cavp, DrbgKat,
                         ::testing::Values(kat_file{"nist/drbg/no_reseed/CTR_DRBG.rsp", kind::ctr, 1440},
                                           kat_file{"nist/drbg/pr_false/CTR_DRBG.rsp", kind::ctr, 1440},
                                           kat_file{"nist/drbg/no_reseed/Hash_DRBG.rsp", kind::hash, 1680},
                                           kat_file{"nist/drbg/pr_false/Hash_DRBG.rsp", kind::hash, 1680},
                                           kat_file{"nist/drbg/no_reseed/HMAC_DRBG.rsp", kind::hmac, 1680},
                                           kat_file{"nist/drbg/pr_false/HMAC_DRBG.rsp", kind::hmac, 1680}),
                         [](const auto &info) {
                             std::string p = info.param.path;
                             std::string name =
                                 p.find("pr_false") != std::string::npos ? "PrFalse_" : "NoReseed_";
                             std::string file = p.substr(p.rfind('/') + 1);
                             return name + file.substr(0, file.find('_'));
                         });

}  // namespace
