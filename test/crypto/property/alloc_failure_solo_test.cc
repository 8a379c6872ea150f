/*
 * Allocation failures at every step of parsing, name registration, the
 * method store and a first fetch: each either succeeds or fails cleanly,
 * and nothing leaks (the sanitizer build checks).
 */
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "../buffer/recording_alloc.h"
#include "../evp/fetch/fetch_test_provider.h"
#include "internal/evp_fetch.h"
#include "internal/namemap.h"
#include "internal/property.h"

namespace {

namespace ra = recording_alloc;

/* Runs op with the n-th allocation failing, for n = 0, 1, ... until op no
 * longer meets a failure.  op returns whether it succeeded. */
template <typename Op>
void sweep(Op op)
{
    // The cap turns an operation that meets a failure on every run into a test failure instead of
    // an endless loop. Sweeps normally end through the return below, on the first run that meets
    // no failure.
    for (long n = 0; n < 10000; n++) {
        ra::fail_after(n);
        bool ok = op();
        // This is read before the reset and the error clearing, so it describes only what happened
        // while op ran.
        bool hit = ra::state.fail_in == 0;
        ra::reset();
        ERR_clear_error();
        // A run that met a failure may return either result, since an operation may tolerate a
        // lost allocation. Only the run without one is required to succeed, and it ends the sweep.
        if (!hit) {
            EXPECT_TRUE(ok) << "without a failure at step " << n;
            return;
        }
    }
    ADD_FAILURE() << "never ran without an allocation failure";
}

class AllocFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ra::install()); }
    void SetUp() override
    {
        // No failure is armed here. The context then outlives every round of a sweep, so names
        // interned by one round are still known in the next.
        ctx_ = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override { CRVN_LIB_CTX_free(ctx_); }
    CRVN_LIB_CTX *ctx_ = nullptr;
};

// The count starts at 1 for the test's own reference. Any other value once the store is gone means
// a reference was lost or released twice.
struct fake {
    int refs = 1;
};
int fake_up(void *m)
{
    static_cast<fake *>(m)->refs++;
    return 1;
}
// Objects live on the test's stack, so this only counts down and frees nothing.
void fake_down(void *m) { static_cast<fake *>(m)->refs--; }

TEST_F(AllocFailure, Parsing)
{
    const std::string longer = "provider='" + std::string(300, 'x') + "'";
    sweep([&] {
        // The definition is parsed before the query because definitions create names such as a.b,
        // which a plain query only looks up. The 300-character value stays below the parser's
        // limit of 999.
        CRVN_PROP_LIST *d = crvn_parse_property(ctx_, ("a.b=1,provider=dflt,fips,version=3," + longer).c_str());
        CRVN_PROP_LIST *q = crvn_parse_query(ctx_, "?provider=dflt,fips!=no,-version,a.b=1,output=x");
        // The merge needs both lists, so a failed parse skips it, while the other list must still
        // be released below.
        CRVN_PROP_LIST *m = d != nullptr && q != nullptr ? crvn_propq_merge(q, d) : nullptr;
        bool ok = m != nullptr;
        crvn_property_free(m);
        crvn_property_free(q);
        crvn_property_free(d);
        return ok;
    });
}

TEST_F(AllocFailure, Names)
{
    const std::string longer(200, 'L');
    int round = 0;
    sweep([&] {
        CRVN_NAMEMAP *nm = crvn_namemap_new();
        if (nm == nullptr)
            return false;
        std::string list = "A" + std::to_string(round++) + ":B:c:" + longer;
        int n = crvn_namemap_add_names(nm, 0, list.c_str(), ':');
        // The chain stops at the first failure. The 200-character name must lead back to the same
        // number, and a further name joining that number must return it too.
        bool ok = n != 0 && crvn_namemap_name2num(nm, longer.c_str()) == n && crvn_namemap_add_name(nm, n, "D") == n;
        crvn_namemap_free(nm);
        return ok;
    });
}

TEST_F(AllocFailure, MethodStore)
{
    fake m;
    sweep([&] {
        CRVN_METHOD_STORE *st = crvn_method_store_new(ctx_);
        if (st == nullptr)
            return false;
        // Both implementations share the number and the null provider, so only the differing
        // definition strings keep the second from being refused as a duplicate.
        bool ok = crvn_method_store_add(st, nullptr, 0x101, "provider=x,fips=yes", &m, fake_up, fake_down)
                  && crvn_method_store_add(st, nullptr, 0x101, "provider=y", &m, fake_up, fake_down);
        for (int i = 0; ok && i < 3; i++)
            ok = crvn_method_store_cache_set(st, 0x101, ("q" + std::to_string(i)).c_str(), &m, fake_up, fake_down);
        void *got = nullptr;
        ok = ok && crvn_method_store_fetch(st, 0x101, "?provider=y", &got);
        // A successful fetch hands the caller a reference of its own, which must go back before
        // the count is checked.
        if (got != nullptr)
            fake_down(got);
        crvn_method_store_free(st);
        // A full run holds 1 + 2 implementations + 3 cache entries + 1 fetched = 7 references at
        // its peak. Wherever a run stops, freeing the store must bring this back to 1.
        EXPECT_EQ(m.refs, 1);
        return ok;
    });
}

/* The halving moves the survivors to a new table; a failure there drops
 * entries (a cache may) but never loses a reference. */
TEST_F(AllocFailure, CacheHalving)
{
    fake m;
    CRVN_METHOD_STORE *st = crvn_method_store_new(ctx_);
    ASSERT_NE(st, nullptr);
    ASSERT_TRUE(crvn_method_store_add(st, nullptr, 0x101, "", &m, fake_up, fake_down));
    for (long fail_at : {0L, 1L, 2L, 10L, 60L, 150L}) {
        // Filling runs with no failure armed and is driven by the count, so each round starts its
        // halving from exactly the limit.
        for (int i = 0; crvn_method_store_cache_count(st) < CRVN_METHOD_STORE_CACHE_LIMIT; i++)
            ASSERT_TRUE(crvn_method_store_cache_set(st, 0x101, ("q" + std::to_string(i)).c_str(), &m, fake_up,
                                                    fake_down));
        ASSERT_TRUE(crvn_method_store_cache_flush_due(st));
        ra::fail_after(fail_at);
        (void)crvn_method_store_cache_set(st, 0x101, "trigger", &m, fake_up, fake_down);
        ra::reset();
        EXPECT_LT(crvn_method_store_cache_count(st), 400u) << fail_at;
        // One reference is the test's, one the implementation's, and each surviving entry holds
        // one: 250 survivors would give 252.
        EXPECT_EQ(m.refs, static_cast<int>(2 + crvn_method_store_cache_count(st))) << fail_at;
        // Passing 0 keeps the implementation, so the next round starts with an empty cache and a
        // count of 2.
        crvn_method_store_flush_cache(st, 0);
    }
    crvn_method_store_free(st);
    EXPECT_EQ(m.refs, 1);
}

TEST_F(AllocFailure, FirstFetchInAFreshContext)
{
    // Each round builds its own context, so the work done once per context is swept as well. The
    // fixture's context would already have done it after the first round.
    sweep([] {
        CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
        if (ctx == nullptr)
            return false;
        bool ok = false;
        if (fetch_test::add_test_providers(ctx)) {
            CRVN_PROVIDER *a = CRVN_PROVIDER_load(ctx, "fetchtest-a");
            void *m = a == nullptr ? nullptr
                                   : crvn_evp_generic_fetch(ctx, CRVN_OPERATION_DIGEST, "FAKE-256",
                                                            "provider=fetchtest-a", fetch_test::new_method,
                                                            fetch_test::up_ref_method, fetch_test::free_method);
            ok = m != nullptr;
            // The method is null when the load or the fetch failed, so this function has to accept
            // null. The order is method, provider, then context.
            fetch_test::free_method(m);
            CRVN_PROVIDER_unload(a);
        }
        CRVN_LIB_CTX_free(ctx);
        EXPECT_EQ(fetch_test::live_methods, 0);
        return ok;
    });
}

}  // namespace
