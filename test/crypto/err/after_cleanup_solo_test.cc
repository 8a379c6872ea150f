/* After CORVANE_cleanup the queue still records why later calls fail, on
 * every thread, with the error library's own texts. */
#include <string>
#include <thread>

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace {

std::string text_of(unsigned long e)
{
    char buf[256];
    ERR_error_string_n(e, buf, sizeof(buf));
    return buf;
}

TEST(ErrAfterCleanup, FailuresAreStillReported)
{
    ERR_raise_data(ERR_LIB_EVP, ERR_R_UNSUPPORTED, "before");
    CORVANE_cleanup();

    auto report = [] {
        EXPECT_EQ(ERR_peek_error(), 0ul); /* the state from before is gone */
        EXPECT_EQ(CORVANE_init_crypto(0, nullptr), 0);
        ERR_add_error_data(1, "late text");
        const char *data;
        int flags;
        unsigned long e = ERR_get_error_line_data(nullptr, nullptr, &data, &flags);
        EXPECT_EQ(e, ERR_PACK(ERR_LIB_CRYPTO, 0, ERR_R_INIT_FAIL));
        EXPECT_STREQ(data, "late text");
        EXPECT_EQ(text_of(e), "error:078C0105:common libcrvcore routines::init fail");
    };
    report();
    std::thread t(report);
    t.join();
    /* Only the error library's own texts remain. */
    EXPECT_EQ(ERR_reason_error_string(ERR_PACK(ERR_LIB_CRYPTO, 0, CRYPTO_R_TOO_SMALL_BUFFER)), nullptr);
    EXPECT_EQ(ERR_load_strings_const(nullptr), 0);
}

}  // namespace
