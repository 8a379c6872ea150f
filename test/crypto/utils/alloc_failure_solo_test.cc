/* The allocating hexadecimal conversions report allocation failures. */
#include <gtest/gtest.h>

#include <corvane/err.h>
#include <corvane/strutil.h>

#include "../buffer/recording_alloc.h"

namespace {

namespace ra = recording_alloc;

TEST(HexAlloc, AllocationFailuresAreCryptoMallocFailures)
{
    ASSERT_TRUE(ra::install());
    ERR_clear_error();
    const unsigned char bytes[] = {1, 2, 3};
    // An arbitrary start value that shows the failed conversion does not write the length.
    long len = 7;
    ra::fail_after(0);
    EXPECT_EQ(CORVANE_buf2hexstr(bytes, 3), nullptr);
    // Even zero bytes need an allocated result string.
    EXPECT_EQ(CORVANE_buf2hexstr(bytes, 0), nullptr);
    EXPECT_EQ(CORVANE_hexstr2buf("0102", &len), nullptr);
    // Allocation is restored before the checks, which may need memory themselves.
    ra::reset();
    EXPECT_EQ(len, 7);
    for (int i = 0; i < 3; i++) {
        unsigned long e = ERR_get_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO) << i;
        EXPECT_EQ(ERR_GET_REASON(e), ERR_GET_REASON(ERR_R_MALLOC_FAILURE)) << i;
    }
    // Exactly one error per failed call.
    EXPECT_EQ(ERR_get_error(), 0u);
}

}  // namespace
