/* Whichever of the skip and load bits of a stage comes first decides it for the process. */
#include <gtest/gtest.h>

#include "internal/cryptlib.h"

TEST(InitStages, SkipBeforeLoadMeansNoErrorStrings)
{
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_SKIP_ERROR_STRINGS, nullptr), 1);
    EXPECT_EQ(CORVANE_init_crypto(CORVANE_INIT_ERROR_STRINGS, nullptr), 1);
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_CRYPTO, 0, ERR_R_MALLOC_FAILURE)), nullptr);
}
