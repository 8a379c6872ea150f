/* The reason texts of the random library and the random generators. */
#include "rand_fixture.h"

using namespace crvn_test;

namespace {

// Loads the RAND strings, then looks up packed codes from the RAND and provider libraries and
// compares the texts exactly, including their capitals.
TEST(RandErr, ReasonTextsAreLoaded)
{
    ASSERT_EQ(ERR_load_RAND_strings(), 1);
    struct {
        unsigned long code;
        const char *text;
    } cases[] = {
        {rand_err(RAND_R_ENTROPY_OUT_OF_RANGE), "entropy out of range"},
        {rand_err(RAND_R_ENTROPY_INPUT_TOO_LONG), "entropy input too long"},
        {rand_err(RAND_R_FUNC_NOT_IMPLEMENTED), "Function not implemented"},
        {rand_err(RAND_R_NOT_A_REGULAR_FILE), "Not a regular file"},
        {prov_err(PROV_R_INSUFFICIENT_DRBG_STRENGTH), "insufficient drbg strength"},
        {prov_err(PROV_R_REQUEST_TOO_LARGE_FOR_DRBG), "request too large for drbg"},
        {prov_err(PROV_R_REQUIRE_CTR_MODE_CIPHER), "require ctr mode cipher"},
        {prov_err(PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT), "seed sources must not have a parent"},
    };
    for (const auto &c : cases) {
        // A code without a registered text yields null, so the assertion stops the test before the
        // string comparison and names the text that was expected.
        const char *got = ERR_reason_error_string(c.code);
        ASSERT_NE(got, nullptr) << c.text;
        EXPECT_STREQ(got, c.text);
    }
}

}  // namespace
