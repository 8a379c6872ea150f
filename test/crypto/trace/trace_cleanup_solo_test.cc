/* Clean-up removes every category's texts and channel, announcing each, and
 * "TRACE" last. */
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/crypto.h>
#include <corvane/trace.h>

namespace {

std::string ptr_text(const void *p)
{
    char buf[64];
    // Uses the library's own formatter, because the look of %p differs between C libraries and the
    // result is compared with text the library printed.
    BIO_snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

size_t collect(const char *buf, size_t count, int, int cmd, void *data)
{
    // Begin and end notifications are ignored, so the log holds only the written text.
    if (cmd == CRVN_TRACE_CTRL_WRITE)
        static_cast<std::string *>(data)->append(buf, count);
    // Returning the full count tells the channel that everything was accepted.
    return count;
}

BIO *channel_of(int category)
{
    // The bracket is opened only to learn the channel's address, and closed at once because it
    // holds a lock.
    BIO *b = CRVN_trace_begin(category);
    CRVN_trace_end(category, b);
    return b;
}

TEST(TraceCleanup, AnnouncesAndRemovesEverything)
{
    ASSERT_TRUE(CORVANE_init_crypto(0, nullptr));
    std::string log;
    // Cleanup still writes to log through this callback, so log has to live until after it.
    ASSERT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_TRACE, collect, &log));
    BIO *conf = BIO_new(BIO_s_mem());
    ASSERT_TRUE(CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_CONF, conf));
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_CONF, "p"));
    ASSERT_TRUE(CRVN_trace_set_suffix(CRVN_TRACE_CATEGORY_CONF, "s"));
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_ALL, "a"));
    BIO *trace = channel_of(CRVN_TRACE_CATEGORY_TRACE);
    // Drops the "Attach" lines produced by the setup.
    log.clear();

    CORVANE_cleanup();
    // The order is by category, then prefix, suffix and channel. conf is gone by now; only its
    // address is printed.
    EXPECT_EQ(log, "Detach prefix \"a\" from category 'ALL'\n"
                   "Detach prefix \"p\" from category 'CONF'\n"
                   "Detach suffix \"s\" from category 'CONF'\n"
                   "Detach channel " + ptr_text(conf) + " from category 'CONF'\n"
                   "Detach channel " + ptr_text(trace) + " from category 'TRACE'\n");
    EXPECT_FALSE(CRVN_trace_enabled(CRVN_TRACE_CATEGORY_CONF));
    // After cleanup the setters refuse new texts.
    EXPECT_FALSE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_CONF, "late"));
}

}  // namespace
