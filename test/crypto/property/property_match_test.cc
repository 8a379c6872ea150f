/* Scoring of queries against definitions, merging, and the definition cache. */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "internal/property.h"
#include "raised_errors.h"

namespace {

// Lets the tests return early from a failed assertion without leaking a list.
struct list_deleter {
    void operator()(CRVN_PROP_LIST *l) const { crvn_property_free(l); }
};
using list_ptr = std::unique_ptr<CRVN_PROP_LIST, list_deleter>;

class Match : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx_, nullptr);
    }
    void TearDown() override
    {
        CRVN_LIB_CTX_free(ctx_);
        ERR_clear_error();
    }
    list_ptr defn(const char *d)
    {
        list_ptr l(crvn_parse_property(ctx_, d));
        // ASSERT_NE cannot be used in a function that returns a value, so a failed parse is
        // recorded here and the null list goes back to the caller.
        EXPECT_NE(l, nullptr) << d;
        return l;
    }
    list_ptr query(const char *q)
    {
        list_ptr l(crvn_parse_query(ctx_, q));
        EXPECT_NE(l, nullptr) << q;
        return l;
    }
    int score(const char *q, const char *d)
    {
        // The definition must be parsed first. It creates the names and values it mentions, while
        // a query only looks them up and would otherwise hold 0 for them.
        list_ptr dl = defn(d);
        list_ptr ql = query(q);
        // A score is -1 or a count from 0 upwards, so -99 cannot be mistaken for one when a parse
        // failed.
        return dl && ql ? crvn_propq_score(ql.get(), dl.get()) : -99;
    }
    CRVN_LIB_CTX *ctx_ = nullptr;
};

struct score_case {
    const char *definition;
    const char *query;
    int score;
};

// Combines the fixture's context and helpers with the table, so each row is scored in a fresh
// context and no row depends on names interned by another.
class Score : public Match, public ::testing::WithParamInterface<score_case> {};

TEST_P(Score, Table)
{
    const score_case &c = GetParam();
    // The helper takes the query first, whereas the rows list the definition first.
    EXPECT_EQ(score(c.query, c.definition), c.score) << "query \"" << c.query << "\" on \"" << c.definition << "\"";
}

// A failed mandatory clause gives -1 whatever else matches. Otherwise the score is the number of
// clauses that hold, optional ones included: against provider=default,fips=yes, the query
// "?fips,?provider=other" meets the first clause and misses the second, giving 1.
INSTANTIATE_TEST_SUITE_P(
    Definitions, Score,
    ::testing::Values(
        score_case{"provider=default", "provider=default", 1}, score_case{"provider=default", "provider=base", -1},
        score_case{"provider=default", "?provider=base", 0}, score_case{"provider=default", "provider!=base", 1},
        score_case{"provider=default", "provider!=default", -1}, score_case{"provider=default", "", 0},
        /* An absent property reads as "no". */
        score_case{"provider=default", "fips!=yes", 1}, score_case{"provider=default", "fips=yes", -1},
        score_case{"provider=default", "fips", -1}, score_case{"provider=default", "fips=no", 1},
        score_case{"provider=default", "fips!=no", -1},
        score_case{"provider=default", "?provider=base,?fips=yes", 0},
        score_case{"provider=default,fips=yes", "fips=yes,provider=default", 2},
        score_case{"provider=default,fips=yes", "?fips,?provider=other", 1},
        /* Case survives quoting only. */
        score_case{"provider='Default'", "provider=default", -1},
        score_case{"provider='Default'", "provider='Default'", 1},
        score_case{"Provider = Default", "provider=default", 1},
        /* Numbers compare by value whatever their base; strings never equal numbers. */
        score_case{"version=16", "version=0x10", 1}, score_case{"version=0x10", "version=020", 1},
        score_case{"version=16", "version=17", -1}, score_case{"version=16", "version!=17", 1},
        score_case{"version=16", "version='16'", -1}, score_case{"version=16", "version!='16'", 1},
        /* An absent number never matches, not even by inequality. */
        score_case{"provider=default", "version=1", -1}, score_case{"provider=default", "version!=1", -1},
        score_case{"provider=default", "?version=1", 0},
        /* A clause without a value holds only as an inequality. */
        score_case{"provider=default", "version=", -1}, score_case{"provider=default", "version!=", 1},
        score_case{"provider=default", "provider=", -1}, score_case{"provider=default", "provider!=", 1},
        /* Overrides never count. */
        score_case{"provider=default", "-provider", 0}, score_case{"fips=yes", "-fips,provider!=x", 1}));

TEST_F(Match, NamesAQueryNeverSawMatchNothing)
{
    // Both queries are deliberately parsed before the definition exists. Their clauses store
    // number 0 for the unknown name and keep it, even after the definition has created that name.
    list_ptr q = query("myprov.colour=red");
    list_ptr ne = query("myprov.colour!=red");
    list_ptr d = defn("myprov.colour=red");
    EXPECT_EQ(crvn_propq_score(q.get(), d.get()), -1);
    // The name is unknown to the query, so the property counts as absent. An inequality with a
    // string then holds, although the definition does say red.
    EXPECT_EQ(crvn_propq_score(ne.get(), d.get()), 1);
    /* Parsed after the definition, the same query matches. */
    EXPECT_EQ(score("myprov.colour=red", "myprov.colour=red"), 1);
}

TEST_F(Match, RepeatedQueryNamesAreAllChecked)
{
    EXPECT_EQ(score("provider!=a,provider!=b", "provider=c"), 2);
    // The first clause holds and the second does not, so stopping after one clause per name would
    // wrongly accept this definition.
    EXPECT_EQ(score("provider!=a,provider!=c", "provider=c"), -1);
}

TEST_F(Match, MergeKeepsTheFirstListsClauses)
{
    list_ptr a = query("fips=no,?output=x");
    list_ptr b = query("fips=yes,provider=default,input=y");
    // Both lists are ordered by name number, and so is the result: provider 1, fips 3, output 4,
    // input 5. The shared name fips appears once, with the first list's value "no", which leaves 4
    // clauses out of 5.
    list_ptr m(crvn_propq_merge(a.get(), b.get()));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->num_properties, 4);
    // The flag comes from the optional output clause in the first list and has to survive the
    // merge.
    EXPECT_EQ(m->has_optional, 1);
    EXPECT_EQ(m->properties[0].name_idx, CRVN_PROPERTY_NAME_PROVIDER);
    EXPECT_EQ(m->properties[1].name_idx, CRVN_PROPERTY_NAME_FIPS);
    EXPECT_EQ(m->properties[1].value, CRVN_PROPERTY_FALSE);
    EXPECT_EQ(m->properties[2].name_idx, CRVN_PROPERTY_NAME_OUTPUT);
    EXPECT_EQ(m->properties[3].name_idx, CRVN_PROPERTY_NAME_INPUT);

    // With the same list on both sides every name collides, so each clause must come through once,
    // giving 3 and not 6.
    list_ptr none(crvn_propq_merge(b.get(), b.get()));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->num_properties, 3);
    EXPECT_EQ(none->has_optional, 0);
}

TEST_F(Match, OverrideRemovesAGlobalClause)
{
    // Parsed before the queries so that the value "default" is already interned when they look it
    // up.
    list_ptr d = defn("provider=default");
    list_ptr global = query("fips=yes,provider=default");
    list_ptr caller = query("-fips");
    list_ptr m(crvn_propq_merge(caller.get(), global.get()));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(crvn_propq_score(global.get(), d.get()), -1);
    // The override wins over the global fips=yes and is not counted itself, so only the provider
    // clause adds to the score.
    EXPECT_EQ(crvn_propq_score(m.get(), d.get()), 1);
    EXPECT_EQ(crvn_propq_is_enabled(ctx_, "fips", m.get()), 0);
}

struct enabled_case {
    const char *query;
    int enabled;
};

class Enabled : public Match, public ::testing::WithParamInterface<enabled_case> {};

// Enabled means a mandatory clause that demands "yes", directly or as "not no". An optional clause
// does not count, and fips=1 is a number, not the string "yes".
TEST_P(Enabled, Table)
{
    list_ptr q = query(GetParam().query);
    EXPECT_EQ(crvn_propq_is_enabled(ctx_, "fips", q.get()), GetParam().enabled) << GetParam().query;
}

INSTANTIATE_TEST_SUITE_P(Fips, Enabled,
                         ::testing::Values(enabled_case{"fips=yes", 1}, enabled_case{"fips", 1},
                                           enabled_case{"fips=no", 0}, enabled_case{"fips!=yes", 0},
                                           enabled_case{"fips!=no", 1}, enabled_case{"?fips=yes", 0},
                                           enabled_case{"-fips", 0}, enabled_case{"fips=1", 0},
                                           enabled_case{"provider=default", 0}, enabled_case{"", 0}));

TEST_F(Match, DefinitionCacheParsesOnce)
{
    // The pointer stays with the cache, so it is held raw here and not freed.
    const CRVN_PROP_LIST *a = crvn_propdef_cache_fetch(ctx_, "provider=default");
    ASSERT_NE(a, nullptr);
    // The same address proves that the stored list was returned and not a second parse. The plain
    // get that follows only looks up, whereas fetch parses on a miss.
    EXPECT_EQ(crvn_propdef_cache_fetch(ctx_, "provider=default"), a);
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "provider=default"), a);
    /* Exact strings: another spelling is another entry. */
    EXPECT_NE(crvn_propdef_cache_fetch(ctx_, "provider = default"), a);

    // A null definition is treated as the empty string and shares its entry, as the lookup by ""
    // shows.
    const CRVN_PROP_LIST *empty = crvn_propdef_cache_fetch(ctx_, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->num_properties, 0);
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, ""), empty);

    EXPECT_EQ(crvn_propdef_cache_fetch(ctx_, "colour=red"), nullptr);
    // A definition that fails to parse leaves no entry behind.
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "colour=red"), nullptr);
    ERR_clear_error();
}

TEST_F(Match, DefinitionCacheSetReplacesAndRemoves)
{
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "fips"), nullptr);
    CRVN_PROP_LIST *first = crvn_parse_property(ctx_, "fips");
    // The cache takes the list over, so the test frees neither this one nor its replacement, and
    // the first must not be read once it has been replaced.
    ASSERT_EQ(crvn_propdef_cache_set(ctx_, "fips", first), 1);
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "fips"), first);
    CRVN_PROP_LIST *second = crvn_parse_property(ctx_, "fips=yes");
    // The key is just the string passed in. It is not compared with the text the list was parsed
    // from, which here is "fips=yes".
    ASSERT_EQ(crvn_propdef_cache_set(ctx_, "fips", second), 1);
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "fips"), second);
    // Setting null removes the entry and still reports success.
    EXPECT_EQ(crvn_propdef_cache_set(ctx_, "fips", nullptr), 1);
    EXPECT_EQ(crvn_propdef_cache_get(ctx_, "fips"), nullptr);
}

}  // namespace
