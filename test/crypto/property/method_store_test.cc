/* The method store: registration, selection by query, and the query cache. */
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "internal/property.h"

namespace {

// The tag identifies the selected method in failure messages. The count starts at 1 for the
// fixture's own reference, and reaching zero would free nothing.
struct fake_method {
    const char *tag;
    std::atomic<int> refs{1};
};

int fake_up_ref(void *m)
{
    static_cast<fake_method *>(m)->refs++;
    return 1;
}
void fake_free(void *m) { static_cast<fake_method *>(m)->refs--; }
// Stands for a method whose reference cannot be taken; the store must then refuse the
// registration.
int refuse_up_ref(void *) { return 0; }

/* The store compares providers by address only. */
CRVN_PROVIDER *const prov_a = reinterpret_cast<CRVN_PROVIDER *>(0x1000);
// Neither address has an object behind it, so these values may be compared but not dereferenced.
CRVN_PROVIDER *const prov_b = reinterpret_cast<CRVN_PROVIDER *>(0x2000);

// This is 0x701, or 1793: 7 above the low eight bits and 1 within them. Adding 256 changes only
// the upper part.
constexpr int nid = (7 << 8) | 1;

class MethodStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx_, nullptr);
        store_ = crvn_method_store_new(ctx_);
        ASSERT_NE(store_, nullptr);
    }
    void TearDown() override
    {
        // The store goes first because it was created on the context, and because the counts below
        // are only final once it has released its references.
        crvn_method_store_free(store_);
        /* Freeing the store dropped every reference it held. */
        for (fake_method *m : {&m1_, &m2_, &m3_})
            EXPECT_EQ(m->refs, 1) << m->tag;
        CRVN_LIB_CTX_free(ctx_);
        ERR_clear_error();
    }
    int add(CRVN_PROVIDER *prov, const char *defn, fake_method *m, int n = nid)
    {
        return crvn_method_store_add(store_, prov, n, defn, m, fake_up_ref, fake_free);
    }
    /* The tag of the fetched method, or "none". */
    std::string fetch(const char *query, int n = nid)
    {
        // A successful fetch gives the caller a reference, which is returned at once so that tests
        // can compare counts without allowing for it. Reading the tag afterwards is fine because
        // the method is a fixture member and is not destroyed.
        void *m = nullptr;
        if (!crvn_method_store_fetch(store_, n, query, &m))
            return "none";
        auto *fm = static_cast<fake_method *>(m);
        fake_free(fm);
        return fm->tag;
    }
    // Asks the query cache alone, with no fallback to selection, so "none" means there is no entry
    // even when an implementation would match.
    std::string cached(const char *query)
    {
        void *m = nullptr;
        if (!crvn_method_store_cache_get(store_, nid, query, &m))
            return "none";
        auto *fm = static_cast<fake_method *>(m);
        fake_free(fm);
        return fm->tag;
    }
    int cache(const char *query, fake_method *m)
    {
        return crvn_method_store_cache_set(store_, nid, query, m, fake_up_ref, fake_free);
    }

    CRVN_LIB_CTX *ctx_ = nullptr;
    CRVN_METHOD_STORE *store_ = nullptr;
    fake_method m1_{"m1"}, m2_{"m2"}, m3_{"m3"};
};

TEST_F(MethodStore, AddTakesAReferenceAndRefusesDuplicates)
{
    // The store takes its reference through the callback: one for the fixture and one for the
    // store make 2.
    EXPECT_EQ(add(prov_a, "provider=default", &m1_), 1);
    EXPECT_EQ(m1_.refs, 2);
    /* The same provider with the same definition string adds nothing. */
    EXPECT_EQ(add(prov_a, "provider=default", &m2_), 0);
    // A duplicate is recognised by provider and definition, not by the method pointer, and a
    // refused add must leave the new method's count unchanged.
    EXPECT_EQ(m2_.refs, 1);
    EXPECT_EQ(add(prov_b, "provider=default", &m2_), 1);
    EXPECT_EQ(add(prov_a, "colour=red", &m3_), 0); /* does not parse */
    EXPECT_EQ(m3_.refs, 1);
    // A refusing callback, number 0, a null method and a null store each make the add fail. The
    // count below shows that none of these calls kept a reference.
    EXPECT_EQ(crvn_method_store_add(store_, prov_a, nid, "", &m3_, refuse_up_ref, fake_free), 0);
    EXPECT_EQ(crvn_method_store_add(store_, prov_a, 0, "", &m3_, fake_up_ref, fake_free), 0);
    EXPECT_EQ(crvn_method_store_add(store_, prov_a, nid, "", nullptr, fake_up_ref, fake_free), 0);
    EXPECT_EQ(crvn_method_store_add(nullptr, prov_a, nid, "", &m3_, fake_up_ref, fake_free), 0);
    EXPECT_EQ(m3_.refs, 1);
}

TEST_F(MethodStore, SelectionByQuery)
{
    ASSERT_EQ(add(prov_a, "provider=default", &m1_), 1);
    ASSERT_EQ(add(prov_b, "provider=other", &m2_), 1);
    // Without a query both implementations are equally good, so the one registered first wins.
    EXPECT_EQ(fetch(nullptr), "m1");
    EXPECT_EQ(fetch(""), "m1");
    EXPECT_EQ(fetch("provider=other"), "m2");
    EXPECT_EQ(fetch("provider!=default"), "m2");
    EXPECT_EQ(fetch("?provider=other"), "m2");
    // An unmet optional clause scores 0 instead of ruling an implementation out, so both tie and
    // the first is taken. The mandatory form on the next line leaves nothing.
    EXPECT_EQ(fetch("?provider=nowhere"), "m1");
    EXPECT_EQ(fetch("provider=nowhere"), "none");
    EXPECT_EQ(fetch("fips=yes"), "none");
    EXPECT_EQ(fetch(nullptr, nid + 1), "none");
    /* A query that does not parse selects nothing. */
    EXPECT_EQ(fetch("provider=default x"), "none");
    ERR_clear_error();
    void *m = nullptr;
    // Number 0 and a missing output pointer are both rejected before there is anything to select.
    EXPECT_EQ(crvn_method_store_fetch(store_, 0, nullptr, &m), 0);
    EXPECT_EQ(crvn_method_store_fetch(store_, nid, nullptr, nullptr), 0);
}

TEST_F(MethodStore, MandatoryQueriesTakeTheFirstMatchOptionalOnesTheBest)
{
    ASSERT_EQ(add(prov_a, "provider=a", &m1_), 1);
    // The same provider may register again under the same number as long as the definition string
    // differs.
    ASSERT_EQ(add(prov_a, "provider=b,fips=yes", &m2_), 1);
    ASSERT_EQ(add(prov_b, "provider=b,fips=yes,output=pem", &m3_), 1);
    // The first method scores -1 here and the other two 1 each, so the earlier of those two is
    // returned.
    EXPECT_EQ(fetch("fips=yes"), "m2");
    // The scores are 0, 1 and 2, so the last one registered wins. Stopping at the first match, as
    // a purely mandatory query may, would give the wrong answer.
    EXPECT_EQ(fetch("?fips=yes,?output=pem"), "m3");
    EXPECT_EQ(fetch("?provider=b,?fips=yes"), "m2"); /* a tie keeps the earlier */
    EXPECT_EQ(fetch("?output=der"), "m1");
    // The first definition has no fips property, which reads as "no" and satisfies the inequality.
    EXPECT_EQ(fetch("fips!=yes"), "m1");
}

TEST_F(MethodStore, GlobalQueryIsMergedUnderTheCallers)
{
    ASSERT_EQ(add(prov_a, "provider=default", &m1_), 1);
    ASSERT_EQ(add(prov_b, "provider=other,fips=yes", &m2_), 1);
    // The parsed list is handed over to the context, and the test does not free it.
    ASSERT_TRUE(crvn_global_properties_set(ctx_, 0, crvn_parse_query(ctx_, "fips=yes")));
    EXPECT_EQ(fetch(nullptr), "m2");
    // The merged query asks for both fips=yes and provider=default. The first method fails the one
    // and the second fails the other.
    EXPECT_EQ(fetch("provider=default"), "none");
    // The override cancels the global clause without adding a condition, so both methods tie at 0
    // and the first wins. The next query replaces the clause instead, and only the first method
    // meets it.
    EXPECT_EQ(fetch("-fips"), "m1");
    EXPECT_EQ(fetch("fips=no"), "m1");
    ASSERT_TRUE(crvn_global_properties_set(ctx_, 0, nullptr));
    EXPECT_EQ(fetch(nullptr), "m1");
}

TEST_F(MethodStore, CacheHoldsAReferencePerEntry)
{
    // The number needs an implementation before it can have a cache; without this add, the cache
    // insertions below would be refused.
    ASSERT_EQ(add(prov_a, "", &m1_), 1);
    EXPECT_EQ(cached("x"), "none");
    ASSERT_EQ(cache("x", &m1_), 1);
    // This method was never registered as an implementation, which the cache does not check.
    ASSERT_EQ(cache("", &m2_), 1);
    // The first method has its own reference, the implementation's and one cache entry's, giving
    // 3. The second has no implementation, giving 2.
    EXPECT_EQ(m1_.refs, 3);
    EXPECT_EQ(m2_.refs, 2);
    EXPECT_EQ(cached("x"), "m1");
    EXPECT_EQ(cached(nullptr), "m2"); /* no query is the empty query */
    EXPECT_EQ(crvn_method_store_cache_count(store_), 2u);

    /* Replacing keeps the count; removing lowers it. */
    ASSERT_EQ(cache("x", &m3_), 1);
    EXPECT_EQ(m1_.refs, 2);
    EXPECT_EQ(cached("x"), "m3");
    EXPECT_EQ(crvn_method_store_cache_count(store_), 2u);
    // A null method means removal, and the callbacks may then be null as well.
    ASSERT_EQ(crvn_method_store_cache_set(store_, nid, "x", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(cached("x"), "none");
    EXPECT_EQ(m3_.refs, 1);
    EXPECT_EQ(crvn_method_store_cache_count(store_), 1u);

    /* A NULL query caches nothing; an unknown number has no cache. */
    EXPECT_EQ(crvn_method_store_cache_set(store_, nid, nullptr, &m3_, fake_up_ref, fake_free), 1);
    EXPECT_EQ(crvn_method_store_cache_set(store_, nid + 1, "x", &m3_, fake_up_ref, fake_free), 0);
    // Neither the ignored insertion nor the refused one took a reference.
    EXPECT_EQ(m3_.refs, 1);
}

TEST_F(MethodStore, AddingEmptiesThatNumbersCache)
{
    const int other = nid + 256;
    ASSERT_EQ(add(prov_a, "", &m1_), 1);
    // Registrations are kept per number, so the same provider, definition and method are no
    // duplicate here.
    ASSERT_EQ(add(prov_a, "", &m1_, other), 1);
    ASSERT_EQ(cache("q", &m1_), 1);
    ASSERT_EQ(crvn_method_store_cache_set(store_, other, "q", &m1_, fake_up_ref, fake_free), 1);
    // An answer cached earlier might no longer be the best once another implementation exists, so
    // the number's whole cache goes. The count of 1 below is the other number's entry, which must
    // survive.
    ASSERT_EQ(add(prov_b, "", &m2_), 1);
    EXPECT_EQ(cached("q"), "none");
    EXPECT_EQ(crvn_method_store_cache_count(store_), 1u);
}

TEST_F(MethodStore, FlushKeepsOrDropsImplementations)
{
    ASSERT_EQ(add(prov_a, "", &m1_), 1);
    ASSERT_EQ(cache("q", &m1_), 1);
    crvn_method_store_flush_cache(store_, 0);
    EXPECT_EQ(cached("q"), "none");
    EXPECT_EQ(crvn_method_store_cache_count(store_), 0u);
    EXPECT_EQ(fetch(nullptr), "m1");
    // Passing 1 drops the implementations along with the cache, which returns the store's last
    // reference to the method.
    crvn_method_store_flush_cache(store_, 1);
    EXPECT_EQ(fetch(nullptr), "none");
    EXPECT_EQ(m1_.refs, 1);
    /* The store works on after a full flush. */
    ASSERT_EQ(add(prov_a, "", &m1_), 1);
    EXPECT_EQ(fetch(nullptr), "m1");
}

TEST_F(MethodStore, CacheIsBoundedByARandomHalving)
{
    ASSERT_EQ(add(prov_a, "", &m1_), 1);
    for (int i = 0; i < CRVN_METHOD_STORE_CACHE_LIMIT - 1; i++)
        ASSERT_EQ(cache(("q" + std::to_string(i)).c_str(), &m1_), 1);
    // The loop stored q0 to q498, which is 499 entries and one short of the limit. The flush
    // becomes due on reaching 500, not on passing it.
    EXPECT_FALSE(crvn_method_store_cache_flush_due(store_));
    ASSERT_EQ(cache("q499", &m1_), 1);
    EXPECT_TRUE(crvn_method_store_cache_flush_due(store_));
    EXPECT_EQ(crvn_method_store_cache_count(store_), 500u);

    /* The next insertion flushes first, then adds itself. */
    ASSERT_EQ(cache("last", &m1_), 1);
    EXPECT_FALSE(crvn_method_store_cache_flush_due(store_));
    size_t kept = crvn_method_store_cache_count(store_);
    // If each of 500 entries survives with chance one half, about 250 remain with a standard
    // deviation near 11. These bounds lie about nine deviations away, so chance alone will
    // practically never break the test.
    EXPECT_GT(kept, 150u);
    EXPECT_LT(kept, 350u);
    EXPECT_EQ(cached("last"), "m1");
    /* Every dropped entry gave its reference back: the method's count is
     * its own, the implementation's and one per surviving entry. */
    EXPECT_EQ(m1_.refs, static_cast<int>(2 + kept));
    int hits = 0;
    for (int i = 0; i < 500; i++)
        hits += cached(("q" + std::to_string(i)).c_str()) == "m1";
    // The lookups cover q0 to q499 only, so one is added for "last". Agreement shows that the
    // count matches the entries that can really be found.
    EXPECT_EQ(static_cast<size_t>(hits + 1), kept);
}

}  // namespace
