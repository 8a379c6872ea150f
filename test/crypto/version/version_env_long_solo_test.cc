/* A value too long for the override is ignored (the processor is probed)
 * but still quoted, cut so that the whole text fits 128 bytes. */
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

namespace {

TEST(InfoEnv, LongValueIsCutToTheTextSize)
{
    std::string value = "0x10:" + std::string(200, '7');
#ifdef _WIN32
    _putenv_s("CORVANE_ia32cap", value.c_str());
#else
    setenv("CORVANE_ia32cap", value.c_str(), 1);
#endif
    std::string text = Corvane_version(9);
    EXPECT_EQ(text.size(), 127u);
    std::smatch m;
    const std::regex shape("CPUINFO: CORVANE_ia32cap=0x[0-9a-f]+:0x[0-9a-f]+ env:(.*)");
    ASSERT_TRUE(std::regex_match(text, m, shape)) << text;
    EXPECT_EQ(value.rfind(m[1].str(), 0), 0u) << "a prefix of the value";
    EXPECT_NE(std::string(CORVANE_info(1008)), "CORVANE_ia32cap=0x410:0x0") << "probed, not parsed";
}

}  // namespace
