/* The override reaches the vector through the base stage, and the processor
 * text quotes the variable.  Both are built once per process, so the
 * variable is set before anything runs. */
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>

namespace {

TEST(InfoEnv, OverrideIsShownWithTheVariable)
{
#ifdef _WIN32
    _putenv_s("CORVANE_ia32cap", "0x10:~0x20");
#else
    setenv("CORVANE_ia32cap", "0x10:~0x20", 1);
#endif
    EXPECT_STREQ(CORVANE_info(1008), "CORVANE_ia32cap=0x410:0x0 env:0x10:~0x20");
    EXPECT_STREQ(Corvane_version(9), "CPUINFO: CORVANE_ia32cap=0x410:0x0 env:0x10:~0x20");
}

}  // namespace
