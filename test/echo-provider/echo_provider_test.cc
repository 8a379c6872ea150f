/* zendle loaded from disk by name, through the dispatch tables only. */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/params.h>
#include <corvane/provider.h>

#include "internal/provider.h"

namespace {

#if defined(_WIN32)
constexpr const char *kModuleFile = "zendle.dll";
#else
constexpr const char *kModuleFile = "zendle.so";
#endif

// 43 characters, so 44 bytes with the terminator; the sizes in the tests below follow from this.
const char kGreeting[] = "Hello Corvane 3.0.0, greetings from zendle!";

// Gives each test its own library context that looks for modules in the test directory. A test
// stores its provider in prov, and TearDown unloads it before the context it was loaded into is
// freed.
class EchoProvider : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx = CRVN_LIB_CTX_new();
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, CRVN_TEST_MODULES_DIR), 1);
    }
    void TearDown() override
    {
        CRVN_PROVIDER_unload(prov);
        CRVN_LIB_CTX_free(ctx);
        ERR_clear_error();
    }
    /* The greeting into a buffer of `size` bytes; returns get_params' result. */
    int greet(size_t size, std::string *out, size_t *return_size)
    {
        // One byte more than the provider is told about. It must still be '#' after the call,
        // which shows that the size was respected.
        std::vector<char> buf(size + 1, '#');
        CRVN_PARAM params[] = {CRVN_PARAM_utf8_string("greeting", buf.data(), size), CRVN_PARAM_END};
        // The text is taken from the buffer only on success, as a refused call need not leave a
        // terminated string there.
        int r = CRVN_PROVIDER_get_params(prov, params);
        *return_size = params[0].return_size;
        *out = r == 1 ? std::string(buf.data()) : std::string();
        EXPECT_EQ(buf[size], '#') << "written beyond the buffer";
        return r;
    }
    CRVN_LIB_CTX *ctx = nullptr;
    CRVN_PROVIDER *prov = nullptr;
};

TEST_F(EchoProvider, GreetsWithTheVersionAndItsName)
{
    prov = CRVN_PROVIDER_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    static_assert(sizeof(kGreeting) - 1 == 43);
    std::string greeting;
    size_t rsize = 0;
    // 44 is the smallest size that works, and return_size counts the terminator too.
    EXPECT_EQ(greet(44, &greeting, &rsize), 1);
    EXPECT_EQ(greeting, kGreeting);
    EXPECT_EQ(rsize, 44u);

    /* One byte short: refused, with the size needed. */
    EXPECT_EQ(greet(43, &greeting, &rsize), 0);
    EXPECT_EQ(rsize, 44u);

    // A null buffer is a size query: it succeeds and reports 44, whereas the short buffer above
    // reports 44 but fails.
    CRVN_PARAM size_query[] = {CRVN_PARAM_utf8_string("greeting", nullptr, 0), CRVN_PARAM_END};
    EXPECT_EQ(CRVN_PROVIDER_get_params(prov, size_query), 1);
    EXPECT_EQ(size_query[0].return_size, 44u);
}

TEST_F(EchoProvider, ConfiguredGreetingIsReturnedUnchanged)
{
    // Creating and activating are separate steps here, so that the greeting can be added as a
    // configuration parameter before the provider starts.
    CRVN_PROVIDER *p = crvn_provider_new(ctx, "zendle", nullptr, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(crvn_provider_add_parameter(p, "greeting", "Good evening, operator."), 1);
    ASSERT_EQ(crvn_provider_activate(p), 1);
    // Handed to the fixture only once active, so TearDown unloads nothing that was merely created.
    prov = p;
    std::string greeting;
    size_t rsize = 0;
    EXPECT_EQ(greet(64, &greeting, &rsize), 1);
    EXPECT_EQ(greeting, "Good evening, operator.");
}

TEST_F(EchoProvider, OtherKeysAreLeftAlone)
{
    prov = CRVN_PROVIDER_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    char buf[8] = "keep";
    // "greetings" differs from the real key by one letter at the end, so a match on the prefix
    // alone would overwrite buf. Unknown keys do not make the call fail.
    CRVN_PARAM params[] = {CRVN_PARAM_utf8_string("greetings", buf, sizeof(buf)),
                           CRVN_PARAM_utf8_string("name", buf, sizeof(buf)), CRVN_PARAM_END};
    EXPECT_EQ(CRVN_PROVIDER_get_params(prov, params), 1);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(params[0].return_size, CRVN_PARAM_NOT_SET);

    /* A greeting record of another type is refused rather than written. */
    const char *ptr = nullptr;
    // This record asks for a pointer to the text instead of a copy, a type the provider does not
    // serve for this key.
    CRVN_PARAM wrong[] = {CRVN_PARAM_utf8_ptr("greeting", &ptr, 0), CRVN_PARAM_END};
    EXPECT_EQ(CRVN_PROVIDER_get_params(prov, wrong), 0);
    EXPECT_EQ(ptr, nullptr);
}

TEST_F(EchoProvider, ListsOneGettableParameter)
{
    prov = CRVN_PROVIDER_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    const CRVN_PARAM *types = CRVN_PROVIDER_gettable_params(prov);
    ASSERT_NE(types, nullptr);
    EXPECT_STREQ(types[0].key, "greeting");
    EXPECT_EQ(types[0].data_type, static_cast<unsigned int>(CRVN_PARAM_TYPE_UTF8_STRING));
    // A null key ends the list, so "greeting" is its only entry.
    EXPECT_EQ(types[1].key, nullptr);
    EXPECT_EQ(CRVN_PROVIDER_query_operation(prov, CRVN_OPERATION_DIGEST, nullptr), nullptr);
}

TEST_F(EchoProvider, ItsReasonTextIsRegisteredUnderItsOwnLibrary)
{
    prov = CRVN_PROVIDER_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    // The provider's library number is read at run time, not assumed; it lies at or above
    // ERR_LIB_USER, apart from the built-in ones. Reason 1 is then looked up under that number.
    int lib = crvn_provider_error_library(prov);
    ASSERT_GE(lib, ERR_LIB_USER);
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(lib, 0, 1)), "dummy reason string");
    EXPECT_STREQ(ERR_lib_error_string(ERR_PACK(lib, 0, 1)), "zendle");
    std::string module = crvn_provider_module_name(prov);
    // Only the end is compared, as the module name may carry a directory in front.
    EXPECT_EQ(module.substr(module.size() - std::strlen(kModuleFile)), kModuleFile);
}

/* A name too long for the 256-byte greeting is cut, never overrun. */
TEST_F(EchoProvider, LongProviderNamesAreCutToTheGreetingBuffer)
{
    const std::string name(300, 'z');
    CRVN_PROVIDER *p = crvn_provider_new(ctx, name.c_str(), nullptr, 1);
    ASSERT_NE(p, nullptr);
    // The provider's name no longer matches a file on disk, so the module has to be named
    // explicitly before activation.
    ASSERT_EQ(crvn_provider_set_module_path(p, kModuleFile), 1);
    ASSERT_EQ(crvn_provider_activate(p), 1);
    prov = p;
    std::string greeting;
    size_t rsize = 0;
    // The buffer of 512 bytes is ample, so the cut comes from the provider's own limit.
    EXPECT_EQ(greet(512, &greeting, &rsize), 1);
    // 255 characters and the terminator fill the 256 bytes. The fixed text before the name takes
    // 36, which leaves 219 of the 300 letters and no room for the closing '!'.
    EXPECT_EQ(greeting.size(), 255u);
    EXPECT_EQ(rsize, 256u);
    EXPECT_EQ(greeting.rfind("Hello Corvane 3.0.0, greetings from zzz", 0), 0u);
}

TEST_F(EchoProvider, ThreadsMayAskForTheGreetingAtOnce)
{
    prov = CRVN_PROVIDER_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    std::vector<std::thread> threads;
    // Sized before the threads start, with one element for each, so that no two threads write the
    // same counter and no lock is needed.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; i++) {
                char buf[64];
                CRVN_PARAM params[] = {CRVN_PARAM_utf8_string("greeting", buf, sizeof(buf)), CRVN_PARAM_END};
                if (CRVN_PROVIDER_get_params(prov, params) == 1 && std::strcmp(buf, kGreeting) == 0)
                    good[t]++;
            }
            // Runs on the worker itself before it ends, while the provider and its context are
            // still loaded.
            CORVANE_thread_stop();
        });
    for (auto &t : threads)
        t.join();
    // The counters are read only after every thread has been joined; 200 means that no call failed
    // or returned a mixed text.
    for (int g : good)
        EXPECT_EQ(g, 200);
}

}  // namespace
