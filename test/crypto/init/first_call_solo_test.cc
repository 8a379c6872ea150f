/* A first call that asks for no option still runs the unconditional stages. */
#include <gtest/gtest.h>

#include "internal/cryptlib.h"

TEST(InitFirstCall, ZeroOptionsRunsTheBaseStage)
{
    EXPECT_FALSE(crvn_init_base_done());
    EXPECT_EQ(CORVANE_init_crypto(0, nullptr), 1);
    EXPECT_TRUE(crvn_init_base_done());
    /* Bit 10 of word 0 is forced on by every probe. */
    EXPECT_NE(corvane::ia32cap[0] & (1u << 10), 0u);
}
