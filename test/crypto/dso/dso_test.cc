/*
 * Tests the shared-library layer, from file names to loading, symbol binding and unloading.
 * Parameterised tests feed name conversion and path merging through both the Windows and the dlfcn
 * method, since neither touches a real file and both can run on one platform. The remaining tests
 * cover flags, reference counts and a real module built for the purpose. Failures are checked
 * through drain, which empties the error queue into plain records, so a test that expects errors
 * should drain them before the next check looks at the queue.
 */
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/dso.h>

#include "internal/cryptlib.h"
#include "internal/dso.h"
#include "testutil/testutil.h"

namespace {

// One queued error in comparable form. The data text is copied into a string, so it does not
// depend on the queue entry it came from.
struct raised {
    int lib;
    int reason;
    std::string data;
};

// Reads until the queue returns 0 and keeps the order of retrieval, so errs[0] is the first error
// handed out. Draining also leaves the queue empty for the next check.
std::vector<raised> drain()
{
    std::vector<raised> out;
    const char *data = nullptr;
    int flags = 0;
    unsigned long e;
    // The data pointer is used only when the flags mark it as a string. Otherwise an empty string
    // is recorded.
    while ((e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) != 0)
        out.push_back({ERR_GET_LIB(e), ERR_GET_REASON(e), (flags & ERR_TXT_STRING) != 0 ? data : ""});
    return out;
}

// Takes ownership of a string returned by the library and frees it after copying. A null becomes
// "<null>", because building a std::string from null is undefined, and the comparison then fails
// with a readable message.
std::string take(char *s)
{
    std::string r = s != nullptr ? s : "<null>";
    CRVN_free(s);
    return r;
}

// The result contains a slash, so the loader uses it unchanged. That is why the platform's
// extension has to be added here.
std::string module_path(const char *stem)
{
    std::string dir = CRVN_TEST_MODULES_DIR;
#if defined(_WIN32)
    return dir + "/" + stem + ".dll";
#else
    return dir + "/" + stem + ".so";
#endif
}

// One conversion: the flags are set on a fresh object of the given method, then in must turn into
// out.
struct convert_case {
    const DSO_METHOD *(*method)();
    int flags;
    const char *in;
    const char *out;
};

// Whatever is not the Windows method is labelled dlfcn, so a third method would need its own label
// here.
const char *method_label(const DSO_METHOD *(*method)()) { return method == crvn_dso_win32_method ? "win32" : "dlfcn"; }

// The index keeps names unique within a suite, as GoogleTest requires, giving win32_0, win32_1 and
// so on.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(method_label(info.param.method)) + "_" + std::to_string(info.index);
}

void PrintTo(const convert_case &c, std::ostream *os)
{
    *os << method_label(c.method) << " flags " << c.flags << " \"" << c.in << "\"";
}

class DsoConvert : public ::testing::TestWithParam<convert_case> {};

TEST_P(DsoConvert, Converts)
{
    const convert_case &c = GetParam();
    // The method is chosen explicitly instead of taking the platform default, so both naming rules
    // are checked on every system.
    DSO *dso = crvn_dso_new_method(c.method());
    ASSERT_NE(dso, nullptr);
    DSO_ctrl(dso, DSO_CTRL_SET_FLAGS, c.flags, nullptr);
    EXPECT_EQ(take(DSO_convert_filename(dso, c.in)), c.out);
    DSO_free(dso);
}

// A name with a separator, or with a colon under the Windows method, counts as a path and is left
// alone. A bare name gets the extension, and under dlfcn also the lib prefix: mod becomes
// libmod.so, or mod.so with DSO_FLAG_EXT_ONLY.
INSTANTIATE_TEST_SUITE_P(
    Names, DsoConvert,
    ::testing::Values(convert_case{crvn_dso_win32_method, 0, "mod", "mod.dll"},
                      /* No separator, so the extension is added again. */
                      convert_case{crvn_dso_win32_method, 0, "mod.dll", "mod.dll.dll"},
                      convert_case{crvn_dso_win32_method, 0, "dir/mod", "dir/mod"},
                      convert_case{crvn_dso_win32_method, 0, "dir\\mod", "dir\\mod"},
                      convert_case{crvn_dso_win32_method, 0, "C:mod", "C:mod"},
                      convert_case{crvn_dso_win32_method, DSO_FLAG_EXT_ONLY, "mod", "mod.dll"},
                      convert_case{crvn_dso_win32_method, DSO_FLAG_KEEP_NAME, "mod", "mod"},
                      convert_case{crvn_dso_dlfcn_method, 0, "mod", "libmod.so"},
                      convert_case{crvn_dso_dlfcn_method, DSO_FLAG_EXT_ONLY, "mod", "mod.so"},
                      convert_case{crvn_dso_dlfcn_method, 0, "dir/mod", "dir/mod"},
                      convert_case{crvn_dso_dlfcn_method, DSO_FLAG_KEEP_NAME, "mod", "mod"}),
    case_name<convert_case>);

// One merge of a file with a directory, where dir may be null. The reason is looked at only when
// out is null.
struct merge_case {
    const DSO_METHOD *(*method)();
    const char *file;
    const char *dir;
    const char *out; /* NULL: refused with `reason` */
    int reason;
};

void PrintTo(const merge_case &c, std::ostream *os)
{
    *os << method_label(c.method) << " \"" << c.file << "\" + \"" << (c.dir != nullptr ? c.dir : "(null)") << "\"";
}

class DsoMerge : public ::testing::TestWithParam<merge_case> {};

TEST_P(DsoMerge, Merges)
{
    const merge_case &c = GetParam();
    DSO *dso = crvn_dso_new_method(c.method());
    ASSERT_NE(dso, nullptr);
    char *merged = DSO_merge(dso, c.file, c.dir);
    // A successful merge must leave the error queue empty, while a refused one returns null and
    // raises exactly one error.
    if (c.out != nullptr) {
        EXPECT_EQ(take(merged), c.out);
        EXPECT_TRUE(drain().empty());
    } else {
        EXPECT_EQ(merged, nullptr);
        auto errs = drain();
        ASSERT_EQ(errs.size(), 1u);
        EXPECT_EQ(errs[0].lib, ERR_LIB_DSO);
        EXPECT_EQ(errs[0].reason, c.reason);
    }
    DSO_free(dso);
}

// Under the Windows method a file with its own drive or host ignores the directory, and a rooted
// file takes only the drive: /x/mod.dll with C:/lib gives C:\x\mod.dll. Slashes come out as
// backslashes, and a colon anywhere but after a drive letter is a syntax error. Under dlfcn an
// absolute file wins, and a trailing slash on the directory is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Paths, DsoMerge,
    ::testing::Values(
        merge_case{crvn_dso_win32_method, "mod.dll", "C:/lib/modules", "C:\\lib\\modules\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "sub/mod.dll", "C:/lib", "C:\\lib\\sub\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "D:/x/mod.dll", "C:/lib", "D:\\x\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "/x/mod.dll", "C:/lib", "C:\\x\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "mod.dll", "C:\\Program Files\\Corvane",
                   "C:\\Program Files\\Corvane\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "mod.dll", "//host/share", "\\\\host\\share\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "//host/share/mod.dll", "C:/lib", "\\\\host\\share\\mod.dll", 0},
        merge_case{crvn_dso_win32_method, "mod.dll", nullptr, "mod.dll", 0},
        merge_case{crvn_dso_win32_method, "a:b:mod.dll", "C:/lib", nullptr, DSO_R_INCORRECT_FILE_SYNTAX},
        merge_case{crvn_dso_win32_method, "dir/x:mod.dll", "C:/lib", nullptr, DSO_R_INCORRECT_FILE_SYNTAX},
        merge_case{crvn_dso_win32_method, "mod.dll", "C:/a:b", nullptr, DSO_R_INCORRECT_FILE_SYNTAX},
        merge_case{crvn_dso_win32_method, "", "", nullptr, DSO_R_EMPTY_FILE_STRUCTURE},
        merge_case{crvn_dso_dlfcn_method, "mod.so", "/usr/lib", "/usr/lib/mod.so", 0},
        merge_case{crvn_dso_dlfcn_method, "mod.so", "/usr/lib/", "/usr/lib/mod.so", 0},
        merge_case{crvn_dso_dlfcn_method, "sub/mod.so", "/opt", "/opt/sub/mod.so", 0},
        merge_case{crvn_dso_dlfcn_method, "/abs/mod.so", "/usr/lib", "/abs/mod.so", 0},
        merge_case{crvn_dso_dlfcn_method, "mod.so", nullptr, "mod.so", 0},
        merge_case{crvn_dso_dlfcn_method, "mod.so", "", "mod.so", 0}),
    case_name<merge_case>);

TEST(Dso, KeepNameStopsMergingAndNullsAreRefused)
{
    DSO *dso = DSO_new();
    ASSERT_NE(dso, nullptr);
    EXPECT_EQ(DSO_merge(nullptr, "a", "b"), nullptr);
    EXPECT_EQ(DSO_merge(dso, nullptr, "b"), nullptr);
    // Both calls with a null argument must have raised an error, hence two entries.
    auto errs = drain();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].reason, ERR_R_PASSED_NULL_PARAMETER);

    DSO_ctrl(dso, DSO_CTRL_OR_FLAGS, DSO_FLAG_KEEP_NAME, nullptr);
    // With the name to be kept, merging returns null without an error, so callers cannot take null
    // alone as a failure.
    EXPECT_EQ(DSO_merge(dso, "mod", "/dir"), nullptr);
    EXPECT_TRUE(drain().empty());
    DSO_free(dso);
}

TEST(Dso, ConvertsItsOwnFilenameWhenGivenNone)
{
    DSO *dso = crvn_dso_new_method(crvn_dso_win32_method());
    ASSERT_NE(dso, nullptr);
    // With no name given and none stored in the object, there is nothing to convert and an error
    // is raised.
    EXPECT_EQ(DSO_convert_filename(dso, nullptr), nullptr);
    auto errs = drain();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].reason, DSO_R_NO_FILENAME);

    ASSERT_EQ(DSO_set_filename(dso, "engine"), 1);
    // Converting the stored name returns a new string. The stored name itself has no extension
    // added.
    EXPECT_STREQ(DSO_get_filename(dso), "engine");
    EXPECT_EQ(take(DSO_convert_filename(dso, nullptr)), "engine.dll");
    DSO_free(dso);
}

TEST(Dso, ControlsTheFlags)
{
    DSO *dso = DSO_new();
    ASSERT_NE(dso, nullptr);
    EXPECT_EQ(DSO_ctrl(dso, DSO_CTRL_GET_FLAGS, 0, nullptr), 0);
    // SET replaces the whole flag word and OR adds to it. After SET and OR both flags are present,
    // and the second SET leaves only DSO_FLAG_KEEP_NAME.
    EXPECT_EQ(DSO_ctrl(dso, DSO_CTRL_SET_FLAGS, DSO_FLAG_EXT_ONLY, nullptr), 0);
    EXPECT_EQ(DSO_ctrl(dso, DSO_CTRL_OR_FLAGS, DSO_FLAG_KEEP_LOADED, nullptr), 0);
    EXPECT_EQ(DSO_flags(dso), DSO_FLAG_EXT_ONLY | DSO_FLAG_KEEP_LOADED);
    EXPECT_EQ(DSO_ctrl(dso, DSO_CTRL_SET_FLAGS, DSO_FLAG_KEEP_NAME, nullptr), 0);
    EXPECT_EQ(DSO_ctrl(dso, DSO_CTRL_GET_FLAGS, 0, nullptr), DSO_FLAG_KEEP_NAME);

    // An unknown command returns -1, which tells it apart from the 0 of a successful SET or OR.
    EXPECT_EQ(DSO_ctrl(dso, 4, 0, nullptr), -1);
    auto errs = drain();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[0].reason, DSO_R_UNSUPPORTED);
    DSO_free(dso);
}

TEST(Dso, ReferencesKeepTheObject)
{
    DSO *dso = DSO_new();
    ASSERT_NE(dso, nullptr);
    // The count goes to 2, so the first free only lowers it and the object can still be given a
    // name. The second free releases it, and freeing null also reports success.
    EXPECT_EQ(DSO_up_ref(dso), 1);
    EXPECT_EQ(DSO_free(dso), 1);
    EXPECT_EQ(DSO_set_filename(dso, "still-here"), 1);
    EXPECT_EQ(DSO_free(dso), 1);
    EXPECT_EQ(DSO_free(nullptr), 1);
}

TEST(Dso, MissingFileGivesTheLoadErrors)
{
    // DSO_FLAG_EXT_ONLY leaves out the lib prefix, so the name tried is the given one plus the
    // platform's extension, as the error data shows.
    ASSERT_EQ(DSO_load(nullptr, "crvn-no-such-module", nullptr, DSO_FLAG_EXT_ONLY), nullptr);
    auto errs = drain();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[0].reason, DSO_R_LOAD_FAILED);
#if defined(_WIN32)
    EXPECT_EQ(errs[0].data, "filename(crvn-no-such-module.dll)");
#else
    EXPECT_EQ(errs[0].data, "filename(crvn-no-such-module.so)");
#endif
    // The failure is reported twice with the same reason, and only the first entry is checked for
    // the file name.
    EXPECT_EQ(errs[1].lib, ERR_LIB_DSO);
    EXPECT_EQ(errs[1].reason, DSO_R_LOAD_FAILED);

    // The texts are loaded explicitly first, so that the lookups below do not depend on earlier
    // tests.
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
    EXPECT_STREQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_DSO, 0, DSO_R_LOAD_FAILED)),
                 "could not load the shared library");
    EXPECT_STREQ(ERR_lib_error_string(ERR_PACK(ERR_LIB_DSO, 0, 0)), "DSO support routines");
}

TEST(Dso, LoadsBindsAndRefusesASecondLoad)
{
    const std::string path = module_path("noinit");
    DSO *dso = DSO_load(nullptr, path.c_str(), nullptr, 0);
    ASSERT_NE(dso, nullptr) << path;
    EXPECT_STREQ(DSO_get_filename(dso), path.c_str());
    // The path has a separator and is not converted, so the requested and the loaded name are
    // equal.
    EXPECT_STREQ(crvn_dso_get_loaded_filename(dso), path.c_str());

    auto marker = reinterpret_cast<int (*)()>(DSO_bind_func(dso, "crvn_noinit_marker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker(), 42);

    // The module lacks this symbol, so binding returns null and raises two errors, the first
    // naming the symbol.
    EXPECT_EQ(DSO_bind_func(dso, "CRVN_provider_init"), nullptr);
    auto errs = drain();
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_EQ(errs[0].reason, DSO_R_SYM_FAILURE);
    EXPECT_EQ(errs[0].data, "symname(CRVN_provider_init)");
    EXPECT_EQ(errs[1].reason, DSO_R_SYM_FAILURE);

    // An object holds at most one module. A second load into it is refused, and so is renaming it,
    // while the first module stays loaded until the free.
    EXPECT_EQ(DSO_load(dso, path.c_str(), nullptr, 0), nullptr);
    errs = drain();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].reason, DSO_R_DSO_ALREADY_LOADED);
    EXPECT_EQ(DSO_set_filename(dso, "other"), 0);
    drain();
    EXPECT_EQ(DSO_free(dso), 1);
}

TEST(Dso, BindingNeedsALoadedModule)
{
    DSO *dso = DSO_new();
    ASSERT_NE(dso, nullptr);
    EXPECT_EQ(DSO_bind_func(dso, "anything"), nullptr);
    auto errs = drain();
    ASSERT_EQ(errs.size(), 2u);
    // The missing module is reported first, followed by the general binding failure. A null symbol
    // name is refused earlier and raises a single error.
    EXPECT_EQ(errs[0].reason, DSO_R_NULL_HANDLE);
    EXPECT_EQ(errs[1].reason, DSO_R_SYM_FAILURE);
    EXPECT_EQ(DSO_bind_func(dso, nullptr), nullptr);
    errs = drain();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].reason, ERR_R_PASSED_NULL_PARAMETER);
    DSO_free(dso);
}

/* Unloading is observed through the address of a symbol: while the module
 * is mapped some module holds it, afterwards none does. */
TEST(Dso, FreeUnloadsUnlessKeptLoaded)
{
    const std::string path = module_path("noinit");
    char buf[512];

    DSO *dso = DSO_load(nullptr, path.c_str(), nullptr, 0);
    ASSERT_NE(dso, nullptr);
    auto addr = reinterpret_cast<void *>(DSO_bind_func(dso, "crvn_noinit_marker"));
    ASSERT_NE(addr, nullptr);
    int len = DSO_pathbyaddr(addr, buf, sizeof(buf));
    ASSERT_GT(len, 0);
    // The returned length includes the terminating zero byte.
    EXPECT_EQ(static_cast<size_t>(len), std::strlen(buf) + 1);
    EXPECT_NE(std::string(buf).find("noinit"), std::string::npos) << buf;

    // Finds the module by address and gives a second object for it. Both objects have to be freed
    // before the address stops resolving.
    DSO *again = DSO_dsobyaddr(addr, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(std::string(DSO_get_filename(again)).find("noinit"), std::string::npos);
    EXPECT_EQ(DSO_free(again), 1);
    EXPECT_EQ(DSO_free(dso), 1);
    EXPECT_EQ(DSO_pathbyaddr(addr, buf, sizeof(buf)), 0);

    // This half must come second: DSO_FLAG_KEEP_LOADED leaves the module mapped for good, so the
    // unload check above would fail after it.
    dso = DSO_load(nullptr, path.c_str(), nullptr, DSO_FLAG_KEEP_LOADED);
    ASSERT_NE(dso, nullptr);
    auto marker = reinterpret_cast<int (*)()>(DSO_bind_func(dso, "crvn_noinit_marker"));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(DSO_free(dso), 1);
    EXPECT_GT(DSO_pathbyaddr(reinterpret_cast<void *>(marker), buf, sizeof(buf)), 0);
    // Calling through the pointer is valid only because the code is still mapped after its object
    // was freed.
    EXPECT_EQ(marker(), 42);
}

TEST(Dso, PathOfThisLibraryIsTruncatedToTheBuffer)
{
    // A null address stands for this library itself, and a size of 0 asks only for the length
    // needed, terminating zero included.
    int len = DSO_pathbyaddr(nullptr, nullptr, 0);
    ASSERT_GT(len, 1);
    std::vector<char> full(static_cast<size_t>(len));
    EXPECT_EQ(DSO_pathbyaddr(nullptr, full.data(), len), len);
    EXPECT_EQ(std::strlen(full.data()) + 1, static_cast<size_t>(len));
    char small[4];
    // The full length is returned even when the text is cut, so a caller can detect truncation by
    // comparing it with the buffer size. Four bytes hold three characters and the terminating
    // zero.
    EXPECT_EQ(DSO_pathbyaddr(nullptr, small, sizeof(small)), len);
    EXPECT_EQ(std::string(small), std::string(full.data(), 3));
}

TEST(Dso, GlobalLookupSearchesEveryModule)
{
    // The symbol malloc comes from the C library, not from a module loaded through a DSO object.
    EXPECT_NE(DSO_global_lookup("malloc"), nullptr);
    EXPECT_EQ(DSO_global_lookup("crvn_no_such_symbol_anywhere"), nullptr);
}

// Checks the default twice, by comparing the method pointer and by the name a plain new object
// produces.
TEST(Dso, PlatformMethodIsTheDefault)
{
    DSO *dso = DSO_new();
    ASSERT_NE(dso, nullptr);
#if defined(_WIN32)
    EXPECT_EQ(DSO_METHOD_corvane(), crvn_dso_win32_method());
    EXPECT_EQ(take(DSO_convert_filename(dso, "x")), "x.dll");
#else
    EXPECT_EQ(DSO_METHOD_corvane(), crvn_dso_dlfcn_method());
    EXPECT_EQ(take(DSO_convert_filename(dso, "x")), "libx.so");
#endif
    DSO_free(dso);
}

}  // namespace
