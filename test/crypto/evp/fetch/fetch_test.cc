/* The generic fetch over built-in test providers. */
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/properr.h>
#include <corvane/provider.h>

#include "../../property/raised_errors.h"
#include "fetch_test_provider.h"
#include "internal/core.h"
#include "internal/evp_fetch.h"
#include "internal/namemap.h"

namespace {

using crvn_test::drain_raised;
using crvn_test::raised;
using fetch_test::fake_method;

/* A context with the test providers registered; loads switch the fallback off. */
class Fetch : public ::testing::Test {
protected:
    // Each test gets a library context of its own, so name numbers, cached methods and default
    // properties do not carry over. The providers are only registered here; a test activates those
    // it wants through load.
    void SetUp() override
    {
        ERR_clear_error();
        ctx_ = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx_, nullptr);
        ASSERT_TRUE(fetch_test::add_test_providers(ctx_));
    }
    // The order matters: providers are unloaded while their context still exists, and methods are
    // counted only after the context, whose store holds references to them, is gone. A test that
    // forgets to free a fetched method fails here.
    void TearDown() override
    {
        for (CRVN_PROVIDER *p : loaded_)
            CRVN_PROVIDER_unload(p);
        CRVN_LIB_CTX_free(ctx_);
        EXPECT_EQ(fetch_test::live_methods, 0);
        ERR_clear_error();
    }
    // Remembers the provider for TearDown, so tests must not unload what they obtained here.
    CRVN_PROVIDER *load(const char *name)
    {
        CRVN_PROVIDER *p = CRVN_PROVIDER_load(ctx_, name);
        EXPECT_NE(p, nullptr) << name;
        if (p != nullptr)
            loaded_.push_back(p);
        return p;
    }
    // The caller owns one reference to a non-null result and gives it back with free_method, even
    // when the same object is returned several times.
    fake_method *fetch(const char *name, const char *props, int op = CRVN_OPERATION_DIGEST)
    {
        return static_cast<fake_method *>(crvn_evp_generic_fetch(ctx_, op, name, props, fetch_test::new_method,
                                                                 fetch_test::up_ref_method, fetch_test::free_method));
    }
    /* The provider name of what a fetch returns, or "none". */
    std::string fetched_from(const char *name, const char *props)
    {
        fake_method *m = fetch(name, props);
        if (m == nullptr)
            return "none";
        // The name is copied before the method is released, because the provider is reached
        // through it.
        std::string n = CRVN_PROVIDER_name(m->prov);
        fetch_test::free_method(m);
        return n;
    }
    // Gives 0 for a name the context does not know.
    int number_of(const char *name) { return crvn_namemap_name2num(crvn_namemap_stored(ctx_), name); }

    CRVN_LIB_CTX *ctx_ = nullptr;
    // Kept in load order; a test may pick a provider by index.
    std::vector<CRVN_PROVIDER *> loaded_;
};

// Builds the expected form of an error from the EVP library. The mask keeps the low 23 bits of the
// reason, the part that is compared with drained errors.
raised evp_error(int reason, const std::string &text) { return {ERR_LIB_EVP, reason & 0x7FFFFF, text}; }

TEST_F(Fetch, SelectionByQuery)
{
    // The provider that sorts second is loaded first, so load order cannot explain why
    // "fetchtest-a" wins below.
    load("fetchtest-b");
    load("fetchtest-a");
    /* Without a query the provider whose name sorts first wins. */
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "fetchtest-a");
    EXPECT_EQ(fetched_from("FAKE-256", "provider=fetchtest-b"), "fetchtest-b");
    // The question mark makes the clause a preference: it decides here because b offers the
    // algorithm, while the unknown provider two lines down rules nothing out and a wins by name
    // again.
    EXPECT_EQ(fetched_from("FAKE-256", "?provider=fetchtest-b"), "fetchtest-b");
    EXPECT_EQ(fetched_from("FAKE-256", "provider!=fetchtest-a"), "fetchtest-b");
    EXPECT_EQ(fetched_from("FAKE-256", "?provider=elsewhere"), "fetchtest-a");
    EXPECT_EQ(fetched_from("ONLY-A", "fips=yes"), "fetchtest-a");
    // Draining also empties the queue, so the comparison further down sees only the error of the
    // failing fetch.
    EXPECT_TRUE(drain_raised().size() >= 1); /* BADDEF's definition and CLASH's names */

    EXPECT_EQ(fetched_from("FAKE-256", "provider=elsewhere"), "none");
    // The name is known although the query matched nothing, so the error text carries its real
    // number and not 0.
    int n = number_of("FAKE-256");
    EXPECT_EQ(drain_raised(), (std::vector<raised>{evp_error(
                                  ERR_R_UNSUPPORTED, "Non-default library context, Algorithm (FAKE-256 : " +
                                                         std::to_string(n) + "), Properties (provider=elsewhere)")}));
}

TEST_F(Fetch, AliasesShareTheNameNumber)
{
    load("fetchtest-a");
    // The spellings differ in case and by alias, and the last query is empty where the others are
    // null; none of that may lead to a second method.
    fake_method *a = fetch("fake256", nullptr);
    fake_method *b = fetch("FAKE-256", nullptr);
    fake_method *c = fetch("Fake-Alias", "");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->name_number, b->name_number);
    EXPECT_EQ(a, b); /* one implementation, one method object */
    EXPECT_EQ(a, c);
    EXPECT_EQ(a->name_number, number_of("FAKE256"));
    EXPECT_TRUE(crvn_evp_is_a(a->prov, a->name_number, nullptr, "FAKE-ALIAS"));
    EXPECT_FALSE(crvn_evp_is_a(a->prov, a->name_number, nullptr, "ONLY-A"));
    // A name nobody registered is simply no match.
    EXPECT_FALSE(crvn_evp_is_a(a->prov, a->name_number, nullptr, "unheard-of"));
    // A set, because the order in which the names are visited is not part of what is checked.
    std::set<std::string> names;
    EXPECT_TRUE(crvn_evp_names_do_all(
        a->prov, a->name_number, [](const char *nm, void *d) { static_cast<std::set<std::string> *>(d)->insert(nm); },
        &names));
    // The names keep the spelling they were registered with: "fake-alias" stays in lower case
    // although it was fetched as "Fake-Alias".
    EXPECT_EQ(names, (std::set<std::string>{"FAKE-256", "FAKE256", "fake-alias"}));
    // Any of the three names may come first; the check only demands that it is one of them.
    EXPECT_EQ(names.count(crvn_evp_first_name(a->prov, a->name_number)), 1u);
    // All three pointers are equal, but each fetch took its own reference, so the object is
    // released three times.
    for (fake_method *m : {a, b, c})
        fetch_test::free_method(m);
}

TEST_F(Fetch, ProvidersAreAskedOncePerOperationAndResultsCached)
{
    CRVN_PROVIDER *a = load("fetchtest-a");
    fetch_test::counters &count = fetch_test::counters_of(a);
    fake_method *m = fetch("FAKE-256", "provider=fetchtest-a");
    ASSERT_NE(m, nullptr);
    // The fetch asked the provider for its digests only; ciphers wait until someone wants one.
    EXPECT_EQ(count.queried[CRVN_OPERATION_DIGEST], 1);
    EXPECT_EQ(count.queried[CRVN_OPERATION_CIPHER], 0);

    /* The query string is cached: the same fetch is a cache hit. */
    void *hit = nullptr;
    // The cache key combines name and operation, which keeps a digest and a cipher of the same
    // name apart.
    int nid = CRVN_METHOD_NUMBER(m->name_number, CRVN_OPERATION_DIGEST);
    ASSERT_TRUE(crvn_method_store_cache_get(crvn_evp_method_store(ctx_), nid, "provider=fetchtest-a", &hit));
    EXPECT_EQ(hit, m);
    // The cache lookup handed out a reference as well, so the hit is released like a fetched
    // method.
    fetch_test::free_method(static_cast<fake_method *>(hit));
    fake_method *again = fetch("FAKE-256", "provider=fetchtest-a");
    EXPECT_EQ(again, m);

    /* Other names of the operation come from the store, not the provider. */
    fake_method *other = fetch("ONLY-A", nullptr);
    EXPECT_NE(other, nullptr);
    EXPECT_EQ(fetch("NOPE", nullptr), nullptr);
    // Still one query after a second name that was found and a third that was not: a miss does not
    // send the fetch back to a provider that has already answered.
    EXPECT_EQ(count.queried[CRVN_OPERATION_DIGEST], 1);
    fake_method *cipher = fetch("FAKE-CIPHER", nullptr, CRVN_OPERATION_CIPHER);
    EXPECT_NE(cipher, nullptr);
    EXPECT_EQ(count.queried[CRVN_OPERATION_CIPHER], 1);
    /* An operation with the same name number is still another method. */
    EXPECT_EQ(fetch("FAKE-256", nullptr, CRVN_OPERATION_CIPHER), nullptr);
    // Releases the four fetched references; the failed fetches returned null and own nothing.
    for (fake_method *x : {m, again, other, cipher})
        fetch_test::free_method(x);
}

TEST_F(Fetch, ProvidersThatDeclineCachingGoThroughATemporaryStore)
{
    CRVN_PROVIDER *nc = load("fetchtest-nocache");
    fetch_test::counters &count = fetch_test::counters_of(nc);
    // Without caching every fetch has to ask again, so the query count follows the round number:
    // 1, 2, 3.
    for (int i = 1; i <= 3; i++) {
        fake_method *m = fetch("NOCACHE-ALG", "provider=fetchtest-nocache");
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(CRVN_PROVIDER_name(m->prov), "fetchtest-nocache");
        /* Nothing was kept: the only reference is the caller's. */
        EXPECT_EQ(m->refs, 1);
        fetch_test::free_method(m);
        EXPECT_EQ(count.queried[CRVN_OPERATION_DIGEST], i);
    }
    void *m = nullptr;
    // Looks in the context's permanent store directly. The name has a number by now, but no method
    // was left under it.
    EXPECT_FALSE(crvn_method_store_fetch(crvn_evp_method_store(ctx_),
                                         CRVN_METHOD_NUMBER(number_of("NOCACHE-ALG"), CRVN_OPERATION_DIGEST), nullptr,
                                         &m));
}

TEST_F(Fetch, ExactErrorTexts)
{
    load("fetchtest-a");
    // The first digest fetch builds the provider's whole digest table and raises errors for its
    // unusable entries. Doing it here and clearing the queue gets them out of the way.
    fake_method *m = fetch("FAKE-256", nullptr);
    ASSERT_NE(m, nullptr);
    fetch_test::free_method(m);
    ERR_clear_error();
    EXPECT_EQ(fetch("NOPE", nullptr), nullptr);
    std::vector<raised> errs = drain_raised();
    ASSERT_FALSE(errs.empty());
    // The last error is the fetch's own. An unknown name has number 0, and a null query is printed
    // as "<null>".
    EXPECT_EQ(errs.back(), evp_error(ERR_R_UNSUPPORTED,
                                     "Non-default library context, Algorithm (NOPE : 0), Properties (<null>)"));

    /* The provider's table for BROKEN is refused when the method is built. */
    CRVN_LIB_CTX *fresh = CRVN_LIB_CTX_new();
    // A fresh context, because in ctx_ the provider has already been asked for digests. Only a
    // fetch that builds the table itself can report that building BROKEN failed.
    ASSERT_TRUE(fetch_test::add_test_providers(fresh));
    CRVN_PROVIDER *a = CRVN_PROVIDER_load(fresh, "fetchtest-a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(crvn_evp_generic_fetch(fresh, CRVN_OPERATION_DIGEST, "BROKEN", "x=1", fetch_test::new_method,
                                     fetch_test::up_ref_method, fetch_test::free_method),
              nullptr);
    int broken = crvn_namemap_name2num(crvn_namemap_stored(fresh), "BROKEN");
    // The name was entered in the name map even though no method came of it.
    EXPECT_GT(broken, 0);
    errs = drain_raised();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(errs.back(), evp_error(ERR_R_FETCH_FAILED, "Non-default library context, Algorithm (BROKEN : " +
                                                             std::to_string(broken) + "), Properties (x=1)"));
    /* By number, the name comes from the name map. */
    EXPECT_EQ(crvn_evp_generic_fetch_by_number(fresh, CRVN_OPERATION_DIGEST, broken, nullptr,
                                               fetch_test::new_method, fetch_test::up_ref_method,
                                               fetch_test::free_method),
              nullptr);
    // The same algorithm now reports unsupported instead of fetch failed: the provider has already
    // been asked, so nothing is built this time and the store simply has no match.
    EXPECT_EQ(drain_raised().back(), evp_error(ERR_R_UNSUPPORTED, "Non-default library context, Algorithm (BROKEN : " +
                                                                      std::to_string(broken) + "), Properties (<null>)"));
    // This context is outside the fixture, so the test must unload and free it itself, in the same
    // order as TearDown.
    CRVN_PROVIDER_unload(a);
    CRVN_LIB_CTX_free(fresh);
}

TEST_F(Fetch, UnusableAlgorithmsAreLeftOutWithTheirErrors)
{
    load("fetchtest-a");
    // A successful fetch still leaves errors in the queue, because the other entries of the table
    // are processed along with the one asked for.
    fake_method *m = fetch("FAKE-256", nullptr);
    ASSERT_NE(m, nullptr);
    int fake = m->name_number;
    // Read before the errors are checked, since the expected text below contains this number.
    int only_a = number_of("ONLY-A");
    std::vector<raised> errs = drain_raised();
    /* BADDEF's definition does not parse; CLASH joins two numbers. */
    EXPECT_NE(std::find(errs.begin(), errs.end(),
                        raised{ERR_LIB_PROP, PROP_R_PARSE_FAILED, "Unknown name HERE-->colour=red"}),
              errs.end());
    EXPECT_NE(std::find(errs.begin(), errs.end(),
                        raised{ERR_LIB_CRYPTO, CRYPTO_R_CONFLICTING_NAMES,
                               "\"ONLY-A\" has an existing different identity " + std::to_string(only_a) +
                                   " (from \"CLASH:FAKE-256:ONLY-A\")"}),
              errs.end());
    // The two names really are different algorithms, which is what makes an entry that claims both
    // a conflict.
    EXPECT_NE(fake, only_a);
    // The entry is refused as a whole: not even its one new name is registered.
    EXPECT_EQ(number_of("CLASH"), 0);
    EXPECT_EQ(fetch("BADDEF", nullptr), nullptr);
    EXPECT_EQ(fetch("CLASH", nullptr), nullptr);
    fetch_test::free_method(m);
}

TEST_F(Fetch, FallbackActivatesDefaultOnlyWhenNothingWasLoaded)
{
    // Tells whether a provider is active in a context. The reference from the find is dropped
    // before returning, so the check keeps nothing alive.
    auto activated = [](CRVN_LIB_CTX *ctx, const char *name) {
        CRVN_PROVIDER *p = crvn_provider_find(ctx, name, 1);
        int on = crvn_provider_is_activated(p);
        crvn_provider_free(p);
        return on;
    };
    // Creating the context activates nothing; the fallback waits for the first fetch.
    EXPECT_FALSE(activated(ctx_, "default"));
    // The fetch fails, yet it is what triggers the fallback seen on the next line.
    EXPECT_EQ(fetch("FAKE-256", nullptr), nullptr); /* the test providers are not active */
    EXPECT_TRUE(activated(ctx_, "default"));
    EXPECT_FALSE(activated(ctx_, "base"));
    EXPECT_FALSE(activated(ctx_, "null"));
    EXPECT_FALSE(activated(ctx_, "fetchtest-a"));

    // The counterpart: with one provider loaded explicitly, a fetch must leave the default
    // provider inactive.
    CRVN_LIB_CTX *other = CRVN_LIB_CTX_new();
    ASSERT_TRUE(fetch_test::add_test_providers(other));
    CRVN_PROVIDER *a = CRVN_PROVIDER_load(other, "fetchtest-a");
    ASSERT_NE(a, nullptr);
    void *m = crvn_evp_generic_fetch(other, CRVN_OPERATION_DIGEST, "FAKE-256", nullptr, fetch_test::new_method,
                                     fetch_test::up_ref_method, fetch_test::free_method);
    EXPECT_NE(m, nullptr);
    fetch_test::free_method(m);
    EXPECT_FALSE(activated(other, "default"));
    CRVN_PROVIDER_unload(a);
    CRVN_LIB_CTX_free(other);
}

TEST_F(Fetch, ProvidersLoadedLaterAreAskedToo)
{
    load("fetchtest-b");
    // By now the digest operation has been queried once. The provider loaded next must still be
    // asked, and this miss must not be remembered against it.
    EXPECT_EQ(fetched_from("FAKE-256", "provider=fetchtest-a"), "none");
    load("fetchtest-a");
    EXPECT_EQ(fetched_from("FAKE-256", "provider=fetchtest-a"), "fetchtest-a");
}

TEST(FetchGlobal, UnknownNameInTheGlobalDefaultContext)
{
    ERR_clear_error();
    // A null context means the global default one, and the error text names it differently from a
    // context made by the caller.
    EXPECT_EQ(crvn_evp_generic_fetch(nullptr, CRVN_OPERATION_DIGEST, "NOPE", nullptr, fetch_test::new_method,
                                     fetch_test::up_ref_method, fetch_test::free_method),
              nullptr);
    std::vector<raised> errs = drain_raised();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(errs.back(), evp_error(ERR_R_UNSUPPORTED,
                                     "Global default library context, Algorithm (NOPE : 0), Properties (<null>)"));
}

TEST_F(Fetch, DefaultPropertiesApplyToEveryFetch)
{
    load("fetchtest-a");
    // Puts a result for the empty query into the cache before the default changes.
    fake_method *m = fetch("FAKE-256", "");
    ASSERT_NE(m, nullptr);
    fetch_test::free_method(m);
    ERR_clear_error();

    ASSERT_TRUE(EVP_set_default_properties(ctx_, "fips=yes"));
    /* The cached result for "" was chosen under the old query. */
    EXPECT_EQ(fetched_from("FAKE-256", ""), "none");
    // The default is merged into a null query too, and FAKE-256 does not satisfy fips=yes while
    // ONLY-A does.
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "none");
    EXPECT_EQ(fetched_from("ONLY-A", nullptr), "fetchtest-a");
    // A fetch can override the default for itself: "-fips" drops the clause, and on the next line
    // "fips=no" replaces it.
    EXPECT_EQ(fetched_from("FAKE-256", "-fips"), "fetchtest-a");
    EXPECT_EQ(fetched_from("FAKE-256", "fips=no"), "fetchtest-a");
    EXPECT_TRUE(EVP_default_properties_is_fips_enabled(ctx_));
    // Null removes the default again, and the fetch that failed above succeeds once more.
    ASSERT_TRUE(EVP_set_default_properties(ctx_, nullptr));
    EXPECT_EQ(fetched_from("FAKE-256", ""), "fetchtest-a");
    EXPECT_FALSE(EVP_default_properties_is_fips_enabled(ctx_));
    ERR_clear_error();

    // The clause is complete before the stray "x", which makes the whole string invalid.
    EXPECT_FALSE(EVP_set_default_properties(ctx_, "provider=fetchtest-a x"));
    std::vector<raised> errs = drain_raised();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(errs.back(), (raised{ERR_LIB_EVP, EVP_R_DEFAULT_QUERY_PARSE_ERROR, ""}));
}

TEST_F(Fetch, DefaultQuerySetBeforeAnyProviderRegisteredStillMatches)
{
    /* No definition has named "fetchtest-b" in this context yet. */
    ASSERT_TRUE(EVP_set_default_properties(ctx_, "provider=fetchtest-b"));
    load("fetchtest-a");
    load("fetchtest-b");
    // Without the default query "fetchtest-a" would win by name, so this result shows that the
    // query was kept and matched a provider that came later.
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "fetchtest-b");
}

TEST_F(Fetch, FipsShortcutGoesInFrontOfTheDefaultQuery)
{
    load("fetchtest-a");
    // Has the effect of a default "fips=yes", which FAKE-256 does not meet.
    ASSERT_TRUE(EVP_default_properties_enable_fips(ctx_, 1));
    EXPECT_TRUE(EVP_default_properties_is_fips_enabled(ctx_));
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "none");
    ERR_clear_error();

    ASSERT_TRUE(EVP_set_default_properties(ctx_, "fips=yes,provider=fetchtest-a"));
    // Switching off removes only the fips clause, and the rest of the default query has to
    // survive.
    ASSERT_TRUE(EVP_default_properties_enable_fips(ctx_, 0));
    EXPECT_FALSE(EVP_default_properties_is_fips_enabled(ctx_));
    /* "-fips" removed the clause; provider=fetchtest-a stays. */
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "fetchtest-a");
    ASSERT_TRUE(EVP_default_properties_enable_fips(ctx_, 1));
    EXPECT_TRUE(EVP_default_properties_is_fips_enabled(ctx_));
    // With the clause back in front, both conditions apply together, and ONLY-A of "fetchtest-a"
    // meets them.
    EXPECT_EQ(fetched_from("ONLY-A", nullptr), "fetchtest-a");
}

TEST_F(Fetch, DoAllBuildsEveryUsableAlgorithmEveryTime)
{
    CRVN_PROVIDER *a = load("fetchtest-a");
    load("fetchtest-b");
    // A multiset, so that a method visited twice would show up in the count.
    std::multiset<std::string> seen;
    // Records each method as first name, "@" and provider name, such as "ONLY-A@fetchtest-a". It
    // takes no reference, so it must not keep the pointer.
    auto collect = [](void *m, void *arg) {
        auto *fm = static_cast<fake_method *>(m);
        std::string first = crvn_evp_first_name(fm->prov, fm->name_number);
        static_cast<std::multiset<std::string> *>(arg)->insert(first + "@" + CRVN_PROVIDER_name(fm->prov));
    };
    crvn_evp_generic_do_all(ctx_, CRVN_OPERATION_DIGEST, collect, &seen, fetch_test::new_method,
                            fetch_test::free_method);
    /* FAKE-256's first name depends on the table order; count by provider. */
    EXPECT_EQ(seen.size(), 4u); /* FAKE-256 and ONLY-A of a, BADDEF too (not stored), FAKE-256 of b */
    EXPECT_EQ(seen.count("ONLY-A@fetchtest-a"), 1u);
    EXPECT_EQ(seen.count("BADDEF@fetchtest-a"), 1u);
    crvn_evp_generic_do_all(ctx_, CRVN_OPERATION_DIGEST, collect, &seen, fetch_test::new_method,
                            fetch_test::free_method);
    // One query for each walk: unlike a fetch, the walk asks the provider again every time.
    EXPECT_EQ(fetch_test::counters_of(a).queried[CRVN_OPERATION_DIGEST], 2);
    // Zero while the context is still alive, so the walk released every method it built and stored
    // none.
    EXPECT_EQ(fetch_test::live_methods, 0);
    ERR_clear_error();
}

TEST_F(Fetch, ConcurrentFetchesFromEightThreads)
{
    load("fetchtest-a");
    load("fetchtest-b");
    // Entry q here belongs to entry q of expect below; the two arrays must stay in step.
    const char *queries[] = {nullptr, "", "provider=fetchtest-b", "?provider=fetchtest-b", "provider=fetchtest-a"};
    const char *expect[] = {"fetchtest-a", "fetchtest-a", "fetchtest-b", "fetchtest-b", "fetchtest-a"};
    std::atomic<int> wrong{0};
    // Holds the threads back until all have been created, so that their first fetches compete for
    // the still empty store.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 200; i++) {
                // Each thread starts at a different query and moves through all five: thread 3 in
                // round 4 uses (3 + 4) % 5 = 2, "provider=fetchtest-b".
                int q = (t + i) % 5;
                fake_method *m = fetch(i % 2 ? "FAKE-256" : "fake256", queries[q]);
                if (m == nullptr || std::string(CRVN_PROVIDER_name(m->prov)) != expect[q])
                    wrong++;
                fetch_test::free_method(m);
            }
            // The error queue belongs to the thread, so TearDown cannot clear it from outside.
            ERR_clear_error();
            CORVANE_thread_stop();
        });
    go = true;
    // The threads use locals of this test by reference, so they must end before the counters are
    // read and the test returns.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong, 0);
    // 1600 fetches from eight threads, and the first loaded provider was asked for its digests
    // just once.
    EXPECT_EQ(fetch_test::counters_of(loaded_[0]).queried[CRVN_OPERATION_DIGEST], 1);
}

TEST_F(Fetch, AlgSectionModule)
{
    load("fetchtest-a");
    const CRVN_CONF_PAIR fips_on[] = {{"fips_mode", "yes"}};
    ASSERT_TRUE(crvn_evp_alg_section_load(ctx_, "alg_section", "evp_props", fips_on, 1));
    EXPECT_TRUE(EVP_default_properties_is_fips_enabled(ctx_));
    // The entries take effect together: the query is set, and fips mode is switched off without
    // losing the provider clause. The value is accepted in capitals.
    const CRVN_CONF_PAIR props[] = {{"default_properties", "provider=fetchtest-a"}, {"fips_mode", "OFF"}};
    ASSERT_TRUE(crvn_evp_alg_section_load(ctx_, "alg_section", "evp_props", props, 2));
    EXPECT_FALSE(EVP_default_properties_is_fips_enabled(ctx_));
    EXPECT_EQ(fetched_from("FAKE-256", nullptr), "fetchtest-a");
    ERR_clear_error();

    // One faulty entry and the exact list of errors it must raise, oldest first. A bad query is
    // reported three times: by the parser, by the setter and by the section loader.
    struct bad_case {
        CRVN_CONF_PAIR entry;
        std::vector<raised> expect;
    };
    const bad_case bad[] = {
        {{"fips_mode", "maybe"}, {{ERR_LIB_EVP, EVP_R_INVALID_FIPS_MODE, ""}}},
        {{"colour", "red"}, {{ERR_LIB_EVP, EVP_R_UNKNOWN_OPTION, "name=colour, value=red"}}},
        {{"default_properties", "a=b c"},
         {{ERR_LIB_PROP, PROP_R_TRAILING_CHARACTERS, "HERE-->c"},
          {ERR_LIB_EVP, EVP_R_DEFAULT_QUERY_PARSE_ERROR, ""},
          {ERR_LIB_EVP, EVP_R_SET_DEFAULT_PROPERTY_FAILURE, ""}}},
    };
    for (const bad_case &b : bad) {
        // Each entry is passed as a section of length one, so its errors cannot mix with those of
        // another.
        EXPECT_FALSE(crvn_evp_alg_section_load(ctx_, "alg_section", "evp_props", &b.entry, 1)) << b.entry.name;
        // Draining empties the queue for the next case.
        EXPECT_EQ(drain_raised(), b.expect) << b.entry.name;
    }
    // A section without any entries is an error too, not an empty success.
    EXPECT_FALSE(crvn_evp_alg_section_load(ctx_, "alg_section", "nowhere", nullptr, 0));
    EXPECT_EQ(drain_raised(), (std::vector<raised>{{ERR_LIB_EVP, EVP_R_ERROR_LOADING_SECTION, ""}}));
}

}  // namespace
