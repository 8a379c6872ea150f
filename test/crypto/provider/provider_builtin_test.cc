/* The built-in providers' parameters, queries and the TLS-GROUP capability. */
#include <cstring>
#include <string>

#include <corvane/params.h>

#include "probe_provider.h"

namespace {

using crvn_test::ProviderTest;

// Runs each case once per provider name, each time with the fresh context that ProviderTest::SetUp
// makes.
class BuiltinTest : public ProviderTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BuiltinTest, AnswersItsFourParameters)
{
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, GetParam());
    ASSERT_NE(prov, nullptr);
    const CRVN_PARAM *types = CRVN_PROVIDER_gettable_params(prov);
    ASSERT_NE(types, nullptr);
    std::string keys;
    // The key list ends at a null key. Each key is followed by a space, so one comparison checks
    // the names, their number and their order.
    for (const CRVN_PARAM *p = types; p->key != nullptr; p++)
        keys += std::string(p->key) + " ";
    EXPECT_EQ(keys, "name version buildinfo status ");

    const char *name = nullptr, *version = nullptr, *buildinfo = nullptr;
    unsigned int status = 0; /* asked as unsigned: the value converts */
    CRVN_PARAM params[] = {
        CRVN_PARAM_utf8_ptr("name", &name, 0),
        CRVN_PARAM_utf8_ptr("version", &version, 0),
        CRVN_PARAM_utf8_ptr("buildinfo", &buildinfo, 0),
        CRVN_PARAM_uint("status", &status),
        CRVN_PARAM_END,
    };
    ASSERT_EQ(CRVN_PROVIDER_get_params(prov, params), 1);
    // For "base" this builds "Corvane Base Provider". A name other than "default" or "base" is
    // taken to be "null".
    const std::string expect = std::string("Corvane ") + (std::strcmp(GetParam(), "default") == 0 ? "Default"
                                                          : std::strcmp(GetParam(), "base") == 0  ? "Base"
                                                                                                  : "Null")
                               + " Provider";
    EXPECT_EQ(std::string(name), expect);
    EXPECT_STREQ(version, "3.0.0");
    EXPECT_STREQ(buildinfo, "3.0.0-alpha12-dev");
    EXPECT_EQ(status, 1u);

    /* A record that cannot take its value fails the call. */
    char small[4];
    // Four bytes cannot hold even the shortest of the names, "Corvane Null Provider".
    CRVN_PARAM wrong[] = {CRVN_PARAM_utf8_string("name", small, sizeof(small)), CRVN_PARAM_END};
    EXPECT_EQ(CRVN_PROVIDER_get_params(prov, wrong), 0);

    /* Of these, only the default provider publishes digests. */
    int digest_no_cache = 7;
    // The 7 is a marker: finding 0 afterwards shows that the query wrote the flag, even when it
    // returned no table.
    EXPECT_EQ(CRVN_PROVIDER_query_operation(prov, CRVN_OPERATION_DIGEST, &digest_no_cache) != nullptr,
              std::string(GetParam()) == "default");
    EXPECT_EQ(digest_no_cache, 0);
    // Neither of these operations is answered by the three providers, yet the flag must still be
    // written.
    for (int op : {6, CRVN_OPERATION_STORE}) {
        int no_cache = 7;
        EXPECT_EQ(CRVN_PROVIDER_query_operation(prov, op, &no_cache), nullptr);
        EXPECT_EQ(no_cache, 0);
    }
    CRVN_PROVIDER_unload(prov);
}

INSTANTIATE_TEST_SUITE_P(Providers, BuiltinTest, ::testing::Values("default", "base", "null"));

// The callback has no state of its own, so its counters and its stopping point travel through the
// void pointer.
struct group_walk {
    int calls = 0;
    int stop_at = 0; /* 0: never stop */
    std::string first_name;
    unsigned int last_id = 0;
    int last_min_dtls = 0;
};

// Nonzero asks for the next group, zero ends the walk. With stop_at 3, calls 1 and 2 return 1 and
// call 3 returns 0.
int visit_group(const CRVN_PARAM params[], void *arg)
{
    auto *w = static_cast<group_walk *>(arg);
    w->calls++;
    const char *name = nullptr;
    // The name is taken from the first group alone, while the id and the DTLS minimum below are
    // overwritten on each call and end up holding the last group's values.
    if (w->calls == 1 && CRVN_PARAM_get_utf8_string_ptr(CRVN_PARAM_locate_const(params, "tls-group-name"), &name))
        w->first_name = name;
    CRVN_PARAM_get_uint(CRVN_PARAM_locate_const(params, "tls-group-id"), &w->last_id);
    CRVN_PARAM_get_int(CRVN_PARAM_locate_const(params, "tls-min-dtls"), &w->last_min_dtls);
    return w->stop_at == 0 || w->calls < w->stop_at;
}

TEST_F(ProviderTest, DefaultEnumeratesTheTlsGroups)
{
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "default");
    ASSERT_NE(prov, nullptr);
    group_walk all;
    // Asked in lower case here and in upper case below: the capability name is matched without
    // regard to case.
    EXPECT_EQ(CRVN_PROVIDER_get_capabilities(prov, "tls-group", visit_group, &all), 1);
    EXPECT_EQ(all.calls, 35);
    EXPECT_EQ(all.first_name, "sect163k1");
    // The first name and the last id together pin both ends of the list, so a reordering at either
    // end shows up here.
    EXPECT_EQ(all.last_id, 260u); /* ffdhe8192 */
    EXPECT_EQ(all.last_min_dtls, -1);

    group_walk stopped;
    stopped.stop_at = 3;
    // A walk ended by the callback reports 0, unlike a full one.
    EXPECT_EQ(CRVN_PROVIDER_get_capabilities(prov, "TLS-GROUP", visit_group, &stopped), 0);
    EXPECT_EQ(stopped.calls, 3);

    group_walk other;
    // An unknown capability also gives 0, and the untouched call count tells it apart from a
    // stopped walk.
    EXPECT_EQ(CRVN_PROVIDER_get_capabilities(prov, "TLS-SIGALG", visit_group, &other), 0);
    EXPECT_EQ(other.calls, 0);
    CRVN_PROVIDER_unload(prov);
}

}  // namespace
