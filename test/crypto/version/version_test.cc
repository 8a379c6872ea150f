/*
 * Pins down the version numbers, the texts chosen by a type number, and the table of build and
 * platform facts. Values fixed by the source are compared exactly, directories come from the build
 * header, and texts that vary with the build are matched only by their shape. The processor text
 * is rebuilt from the capability vector and compared with what the library returns. A death test
 * covers the fatal error message.
 */
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "internal/buildinf.h"
#include "internal/cryptlib.h"

namespace {

TEST(Version, Numbers)
{
    EXPECT_EQ(CORVANE_version_major(), 3u);
    EXPECT_EQ(CORVANE_version_minor(), 0u);
    EXPECT_EQ(CORVANE_version_patch(), 0u);
    EXPECT_STREQ(CORVANE_version_pre_release(), "-alpha12-dev");
    EXPECT_STREQ(CORVANE_version_build_metadata(), "");
    // Major version 3 sits in bits 28 and up; minor and patch are 0, and the pre-release tag adds
    // nothing to the number.
    EXPECT_EQ(Corvane_version_num(), 0x30000000ul);
}

TEST(Version, FixedTexts)
{
    struct {
        int type;
        std::string text;
    } cases[] = {
        {0, "Corvane 3.0.0-alpha12-dev "},
        {4, std::string("CORVANEDIR: \"") + CRVN_BUILDINF_DEFAULT_DIR + "\""},
        {5, std::string("ENGINESDIR: \"") + CRVN_BUILDINF_ENGINES_DIR + "\""},
        {6, "3.0.0"},
        {7, "3.0.0-alpha12-dev"},
        {8, std::string("MODULESDIR: \"") + CRVN_BUILDINF_MODULES_DIR + "\""},
        {-1, "not available"},
        {10, "not available"},
        {1008, "not available"},
    };
    // Unknown types give a text, never null. 1008 is among them because it is a number for
    // CORVANE_info, not for Corvane_version.
    for (const auto &c : cases)
        EXPECT_EQ(Corvane_version(c.type), c.text) << "type " << c.type;
}

TEST(Version, BuildTexts)
{
    EXPECT_TRUE(std::regex_match(Corvane_version(2), std::regex("built on: \\d\\d [A-Z][a-z]{2} \\d{4}")))
        << Corvane_version(2);
    for (auto [type, prefix] : {std::pair{1, "compiler: "}, std::pair{3, "platform: "}}) {
        std::string text = Corvane_version(type);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
        EXPECT_GT(text.size(), std::strlen(prefix)) << text;
    }
#ifdef _WIN32
    EXPECT_STREQ(Corvane_version(3), "platform: mingw");
#endif
}

TEST(Info, Table)
{
#ifdef _WIN32
    const char *ext = ".dll", *dirsep = "\\", *listsep = ";";
#else
    const char *ext = ".so", *dirsep = "/", *listsep = ":";
#endif
    EXPECT_STREQ(CORVANE_info(1001), CRVN_BUILDINF_DEFAULT_DIR);
    EXPECT_STREQ(CORVANE_info(1002), CRVN_BUILDINF_ENGINES_DIR);
    EXPECT_STREQ(CORVANE_info(1003), CRVN_BUILDINF_DEFAULT_DIR);
    EXPECT_STREQ(CORVANE_info(1004), ext);
    EXPECT_STREQ(CORVANE_info(1005), dirsep);
    EXPECT_STREQ(CORVANE_info(1006), listsep);
    EXPECT_STREQ(CORVANE_info(1007), "os-specific");
    // Unlike Corvane_version, an unknown number gives null here; that includes 9, which is valid
    // there.
    for (int other : {0, 1, 9, 1000, 1009, -1})
        EXPECT_EQ(CORVANE_info(other), nullptr) << other;
    EXPECT_EQ(CORVANE_isservice(), 1);
}

/* The processor text shows the vector the base stage filled: words 0-1 and
 * 2-3 as one 64-bit number each, word 0 and word 2 in the low halves. */
TEST(Info, CpuSettingsShowTheVector)
{
    const char *info = CORVANE_info(1008);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(Corvane_version(9)), std::string("CPUINFO: ") + info);
    // Compares the pointers, not the characters: the second call must return the same text object.
    EXPECT_EQ(CORVANE_info(1008), info) << "built once";

    const unsigned int *cap = corvane::ia32cap;
    EXPECT_NE(cap[0] & (1u << 10), 0u) << "the base stage ran";
    char expect[128];
    // Each word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
    // The comparison is exact, so CORVANE_ia32cap must not be set in the environment of this test.
    std::snprintf(expect, sizeof expect, "CORVANE_ia32cap=0x%llx:0x%llx",
                  static_cast<unsigned long long>(cap[0]) | static_cast<unsigned long long>(cap[1]) << 32,
                  static_cast<unsigned long long>(cap[2]) | static_cast<unsigned long long>(cap[3]) << 32);
    EXPECT_STREQ(info, expect) << "no env: part without the variable";
}

#if GTEST_HAS_DEATH_TEST
TEST(DieDeathTest, ReportsWhereAndEnds)
{
    // The statement runs in a child process, and the pattern is matched against what it writes to
    // stderr.
    EXPECT_DEATH(CORVANE_die("assertion failed: n > 0", "crypto/x.c", 42),
                 "crypto/x\\.c:42: Corvane internal error: assertion failed: n > 0");
}
#endif

}  // namespace
