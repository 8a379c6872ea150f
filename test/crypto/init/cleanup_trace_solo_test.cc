/* Cleanup announces each of its steps on the INIT trace category. */
#include <string>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/trace.h>

namespace {

std::string seen;

// Gathers the text of write commands in seen and ignores other commands. Returning n reports the
// whole piece as taken.
size_t collect(const char *buf, size_t n, int category, int cmd, void *)
{
    if (cmd == CRVN_TRACE_CTRL_WRITE)
        seen.append(buf, n);
    return n;
}

TEST(CleanupTrace, StepsAreAnnouncedInOrder)
{
    ASSERT_EQ(CORVANE_init_crypto(CORVANE_INIT_NO_EXIT_HANDLER, nullptr), 1);
    ASSERT_EQ(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_INIT, collect, nullptr), 1);
    CORVANE_cleanup();
    size_t stop = seen.find("CORVANE_cleanup: crvn_thread_stop()\n");
    size_t ctx = seen.find("CORVANE_cleanup: crvn_lib_ctx_default_deinit()\n");
    size_t err = seen.find("CORVANE_cleanup: err_cleanup()\n");
    // Each step must be found before positions are compared: npos is the largest size_t, so a
    // missing later step would pass the order checks.
    ASSERT_NE(stop, std::string::npos) << seen;
    ASSERT_NE(ctx, std::string::npos) << seen;
    ASSERT_NE(err, std::string::npos) << seen;
    EXPECT_LT(stop, ctx);
    EXPECT_LT(ctx, err);
}

}  // namespace
