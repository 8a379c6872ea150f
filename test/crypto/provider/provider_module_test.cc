/* Provider modules: where they are looked for and how a bad one fails. */
#include <string>

#include <corvane/dso.h>

#include "internal/buildinf.h"
#include "probe_provider.h"

namespace {

using crvn_test::drain_raised;
using crvn_test::modules_dir;
using crvn_test::ProviderTest;
using crvn_test::set_env;

#if defined(_WIN32)
constexpr const char *kExt = ".dll";
#else
constexpr const char *kExt = ".so";
#endif

/* The file name the loader tried, from its "filename(...)" text. */
std::string tried_file(const std::vector<crvn_test::raised> &errs)
{
    // The first matching record wins, and the result is empty if there is none. The prefix has 9
    // characters and the closing bracket 1, so "filename(/a/b.so)" with 17 characters yields the 7
    // from position 9, "/a/b.so".
    for (const auto &e : errs)
        if (e.lib == ERR_LIB_DSO && e.reason == DSO_R_LOAD_FAILED && e.data.rfind("filename(", 0) == 0)
            return e.data.substr(9, e.data.size() - 10);
    return "";
}

/* Directories merge differently per platform; compare up to separators. */
std::string slashes(std::string s)
{
    // Works on its own copy, since s is passed by value, so callers can pass temporaries and keep
    // their strings unchanged.
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return s;
}

TEST_F(ProviderTest, LoadsAModuleByNameFromTheSearchPath)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, modules_dir().c_str()), 1);
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    // The file name is made of the directory, the provider's name and the platform's extension.
    EXPECT_EQ(slashes(crvn_provider_module_name(prov)), slashes(modules_dir() + "/zendle" + kExt));
    CRVN_PROVIDER_unload(prov);
}

TEST_F(ProviderTest, SearchPathThenEnvironmentThenCompiledInDirectory)
{
    /* The store's path wins over the environment. */
    set_env("CORVANE_MODULES", modules_dir().c_str());
    // The environment names a directory where the module does exist, so the failure below proves
    // that a set search path is not followed by a second try there.
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, "/crvn/nowhere"), 1);
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "zendle"), nullptr);
    auto errs = drain_raised();
    // The path comes from the error text, the only trace of where a failed load looked.
    EXPECT_EQ(slashes(tried_file(errs)), std::string("/crvn/nowhere/zendle") + kExt);
    ASSERT_FALSE(errs.empty());
    // Errors are drained oldest first, so the last one is the summary added after the loader's own
    // errors.
    EXPECT_EQ(errs.back().lib, ERR_LIB_CRYPTO);
    EXPECT_EQ(errs.back().reason, ERR_R_INIT_FAIL);
    EXPECT_EQ(errs.back().data, "name=zendle");

    /* Without a search path, the environment is used. */
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, nullptr), 1);
    // A null search path clears the earlier setting, and the same name now loads from the
    // environment's directory.
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "zendle");
    ASSERT_NE(prov, nullptr);
    CRVN_PROVIDER_unload(prov);

    /* Without either, the compiled-in directory. */
    set_env("CORVANE_MODULES", nullptr);
    // This name is not expected in the compiled-in directory, so the load fails and its error
    // shows which directory was used. restore_env brings the variable back in TearDown.
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "crvn-elsewhere"), nullptr);
    EXPECT_EQ(slashes(tried_file(drain_raised())),
              slashes(std::string(CRVN_BUILDINF_MODULES_DIR) + "/crvn-elsewhere" + kExt));
}

TEST_F(ProviderTest, ModuleWithoutEntryPointGivesBindAndInitErrors)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, modules_dir().c_str()), 1);
    // The file is found and loaded, and the failure comes when the entry point is looked up. That
    // is why the errors speak of a symbol and not of a file.
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "noinit"), nullptr);
    auto errs = drain_raised();
    // The exact count matters: the lookup leaves two DSO records with the same reason, and the
    // failed activation adds one that names the provider.
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[0].reason, DSO_R_SYM_FAILURE);
    EXPECT_EQ(errs[0].data, "symname(CRVN_provider_init)");
    EXPECT_EQ(errs[1].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[1].reason, DSO_R_SYM_FAILURE);
    EXPECT_EQ(errs[2].lib, ERR_LIB_CRYPTO);
    EXPECT_EQ(errs[2].reason, ERR_R_INIT_FAIL);
    EXPECT_EQ(errs[2].data, "name=noinit");

    // The reason texts are loaded explicitly, so the two lookups below do not depend on what ran
    // earlier in the process.
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_DSO, 0, DSO_R_SYM_FAILURE)),
                 "could not bind to the requested symbol name");
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_CRYPTO, 0, ERR_R_INIT_FAIL)), "init fail");
}

TEST_F(ProviderTest, MissingModuleGivesLoadAndInitErrors)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, modules_dir().c_str()), 1);
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "crvn-no-such-module"), nullptr);
    auto errs = drain_raised();
    // The same shape as for a missing entry point, two DSO records and one naming the provider,
    // but with the load reason in the first two.
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].reason, DSO_R_LOAD_FAILED);
    EXPECT_EQ(slashes(tried_file(errs)), slashes(modules_dir() + "/crvn-no-such-module" + kExt));
    EXPECT_EQ(errs[1].reason, DSO_R_LOAD_FAILED);
    EXPECT_EQ(errs[2].reason, ERR_R_INIT_FAIL);
    EXPECT_EQ(errs[2].data, "name=crvn-no-such-module");
}

/* A configured module path is taken relative to the directory, and names
 * the file for a provider of any name. */
TEST_F(ProviderTest, ModulePathNamesTheFileRelativeToTheDirectory)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, modules_dir().c_str()), 1);
    // The provider's name shares nothing with the file's, so a load that built the file name from
    // "greeter" would fail.
    CRVN_PROVIDER *prov = crvn_provider_new(ctx, "greeter", nullptr, 1);
    ASSERT_NE(prov, nullptr);
    // Set before activation, because activating is what loads the module.
    ASSERT_EQ(crvn_provider_set_module_path(prov, (std::string("zendle") + kExt).c_str()), 1);
    EXPECT_STREQ(crvn_provider_module_path(prov), (std::string("zendle") + kExt).c_str());
    ASSERT_EQ(crvn_provider_activate(prov), 1);
    // The configured path stays relative, as checked above, while the module name is the full
    // merged path.
    EXPECT_EQ(slashes(crvn_provider_module_name(prov)), slashes(modules_dir() + "/zendle" + kExt));
    // Built with crvn_provider_new and activated by hand, so the activation and the reference are
    // given back in two steps instead of by one unload.
    EXPECT_EQ(crvn_provider_deactivate(prov), 1);
    crvn_provider_free(prov);
}

}  // namespace
