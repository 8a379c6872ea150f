/* Trace categories, channels, callbacks, prefixes and the setters' lock. */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>
#include <corvane/trace.h>

namespace {

std::string mem_text(BIO *b)
{
    char *p = nullptr;
    long n = BIO_get_mem_data(b, &p);
    // p points into the channel's own buffer, so the text is copied out. Reading does not consume
    // it, but the channel must still be attached.
    return n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::string ptr_text(const void *p)
{
    char buf[64];
    BIO_snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

/*
 * The setters announce themselves on "TRACE", which falls back to "ALL":
 * the tests give "TRACE" a sink of its own so that "ALL" shows only what
 * they write.  Every test leaves the process-wide table empty again.
 */
class Trace : public ::testing::Test {
protected:
    void SetUp() override { trace_log_ = attach_mem(CRVN_TRACE_CATEGORY_TRACE); }
    void TearDown() override
    {
        // Counts down so that TRACE (1) and ALL (0) go last: the other categories' removals are
        // still announced on a live channel. Passing null removes whatever is set.
        for (int c = CRVN_TRACE_CATEGORY_NUM - 1; c >= 0; c--) {
            EXPECT_TRUE(CRVN_trace_set_prefix(c, nullptr));
            EXPECT_TRUE(CRVN_trace_set_suffix(c, nullptr));
            EXPECT_TRUE(CRVN_trace_set_channel(c, nullptr));
        }
    }
    /* A memory channel owned by category c; returns it for reading. */
    BIO *attach_mem(int c)
    {
        // Once attached, the channel belongs to the trace table. The returned pointer is valid
        // only until the category's channel is replaced or removed.
        BIO *b = BIO_new(BIO_s_mem());
        EXPECT_NE(b, nullptr);
        EXPECT_TRUE(CRVN_trace_set_channel(c, b));
        return b;
    }
    static void write_line(int c, const char *text)
    {
        // Returns null when neither the category nor ALL has a channel. The end call is made in
        // both cases, since it accepts null.
        BIO *out = CRVN_trace_begin(c);
        if (out != nullptr)
            BIO_puts(out, text);
        CRVN_trace_end(c, out);
    }
    // Dangles as soon as the TRACE channel is replaced or removed.
    BIO *trace_log_ = nullptr;
};

TEST_F(Trace, CategoriesByNameAndNumber)
{
    const char *names[] = {"ALL",     "TRACE",         "INIT",           "TLS",           "TLS_CIPHER", "CONF",
                           "ENGINE_TABLE", "ENGINE_REF_COUNT", "PKCS5V2", "PKCS12_KEYGEN", "PKCS12_DECRYPT",
                           "X509V3_POLICY", "BN_CTX"};
    // The first thirteen numbers are consecutive; 13 has no name, and naming resumes at 14.
    for (int i = 0; i < 13; i++) {
        EXPECT_STREQ(CRVN_trace_get_category_name(i), names[i]);
        EXPECT_EQ(CRVN_trace_get_category_num(names[i]), i);
    }
    EXPECT_STREQ(CRVN_trace_get_category_name(14), "STORE");
    EXPECT_STREQ(CRVN_trace_get_category_name(15), "DECODER");
    EXPECT_STREQ(CRVN_trace_get_category_name(16), "ENCODER");
    // Lookup ignores case but needs the whole name, so "CON" and "CONFX" fail below.
    EXPECT_EQ(CRVN_trace_get_category_num("conf"), 5);
    EXPECT_EQ(CRVN_trace_get_category_num("Tls_Cipher"), 4);
    EXPECT_EQ(CRVN_trace_get_category_num("encoder"), 16);
    EXPECT_EQ(CRVN_trace_get_category_name(13), nullptr);
    EXPECT_EQ(CRVN_trace_get_category_name(17), nullptr);
    EXPECT_EQ(CRVN_trace_get_category_name(-1), nullptr);
    for (const char *bad : {"", "CON", "CONFX", "13", "TLS "})
        EXPECT_EQ(CRVN_trace_get_category_num(bad), -1) << bad;
    EXPECT_EQ(CRVN_trace_get_category_num(nullptr), -1);
}

TEST_F(Trace, InvalidCategories)
{
    // With ALL attached, a valid category would get a channel here, so the null results show that
    // invalid numbers do not fall back to it.
    BIO *all = attach_mem(CRVN_TRACE_CATEGORY_ALL);
    EXPECT_EQ(CRVN_trace_begin(17), nullptr);
    EXPECT_EQ(CRVN_trace_begin(-1), nullptr);
    EXPECT_FALSE(CRVN_trace_enabled(17));
    EXPECT_FALSE(CRVN_trace_set_channel(17, nullptr));
    EXPECT_FALSE(CRVN_trace_set_prefix(-1, "x"));
    EXPECT_FALSE(CRVN_trace_set_callback(17, nullptr, nullptr));
    CRVN_trace_end(17, nullptr); /* a NULL channel is always fine */
    EXPECT_EQ(mem_text(all), "");
}

TEST_F(Trace, AllServesEveryCategoryUntilOneHasItsOwn)
{
    // TRACE already has a channel from the fixture, but only ALL acts as a fallback.
    EXPECT_FALSE(CRVN_trace_enabled(CRVN_TRACE_CATEGORY_CONF));
    EXPECT_EQ(CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF), nullptr);
    BIO *all = attach_mem(CRVN_TRACE_CATEGORY_ALL);
    EXPECT_TRUE(CRVN_trace_enabled(CRVN_TRACE_CATEGORY_CONF));
    // Category 13 is served although it has no name.
    EXPECT_TRUE(CRVN_trace_enabled(13));
    write_line(CRVN_TRACE_CATEGORY_CONF, "conf 1\n");
    write_line(CRVN_TRACE_CATEGORY_TLS, "tls 1\n");

    BIO *conf = attach_mem(CRVN_TRACE_CATEGORY_CONF);
    write_line(CRVN_TRACE_CATEGORY_CONF, "conf 2\n");
    write_line(CRVN_TRACE_CATEGORY_TLS, "tls 2\n");
    // "conf 2" is missing here: a category with its own channel no longer writes to ALL as well.
    EXPECT_EQ(mem_text(all), "conf 1\ntls 1\ntls 2\n");
    EXPECT_EQ(mem_text(conf), "conf 2\n");
}

TEST_F(Trace, AnnouncementsWithoutATraceChannelGoToAll)
{
    // Frees the fixture's sink, so trace_log_ must not be read in this test.
    ASSERT_TRUE(CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_TRACE, nullptr));
    BIO *all = attach_mem(CRVN_TRACE_CATEGORY_ALL);
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_ALL, "["));
    // Each change takes effect before it is announced. The new channel therefore carries its own
    // "Attach" line, and the prefix "[" already stands in front of the message that reports it.
    EXPECT_EQ(mem_text(all), "Attach channel " + ptr_text(all) + " to category 'ALL'\n"
                             "[\nAttach prefix \"[\" to category 'ALL'\n");
}

TEST_F(Trace, PrefixAndSuffixFrameABracket)
{
    BIO *all = attach_mem(CRVN_TRACE_CATEGORY_ALL);
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_ALL, "BEGIN"));
    ASSERT_TRUE(CRVN_trace_set_suffix(CRVN_TRACE_CATEGORY_ALL, "END"));
    write_line(CRVN_TRACE_CATEGORY_INIT, "body\n");
    // INIT has neither channel nor texts of its own, so it uses those of ALL. Each text is given
    // its own line.
    EXPECT_EQ(mem_text(all), "BEGIN\nbody\nEND\n");
}

struct call {
    std::string text;
    int category;
    int cmd;
    // Needed to compare whole vectors of calls with EXPECT_EQ.
    bool operator==(const call &o) const { return text == o.text && category == o.category && cmd == o.cmd; }
};

struct recorder {
    std::vector<call> calls;
    size_t answer = SIZE_MAX; /* SIZE_MAX: the byte count */
};

size_t record(const char *buf, size_t count, int category, int cmd, void *data)
{
    auto *r = static_cast<recorder *>(data);
    // Copies the bytes, so nothing depends on buf after the callback returns. There is no lock
    // here; the threaded test relies on the trace bracket to keep calls apart.
    r->calls.push_back({std::string(buf, count), category, cmd});
    return r->answer == SIZE_MAX ? count : r->answer;
}

TEST_F(Trace, CallbackSeesBeginWritesAndEnd)
{
    recorder r;
    ASSERT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_CONF, record, &r));
    BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(BIO_puts(out, "one"), 3);
    // The formatted text reaches the callback as one write of 6 bytes, not one per conversion.
    EXPECT_EQ(BIO_printf(out, "%s=%d\n", "two", 2), 6);
    EXPECT_EQ(BIO_write(out, "three", 5), 5);
    CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, out);
    // The begin and end notifications carry no text, and 5 is the number of CONF.
    EXPECT_EQ(r.calls, (std::vector<call>{{"", 5, CRVN_TRACE_CTRL_BEGIN},
                                         {"one", 5, CRVN_TRACE_CTRL_WRITE},
                                         {"two=2\n", 5, CRVN_TRACE_CTRL_WRITE},
                                         {"three", 5, CRVN_TRACE_CTRL_WRITE},
                                         {"", 5, CRVN_TRACE_CTRL_END}}));

    /* A callback that takes nothing makes the write fail. */
    r.answer = 0;
    // The begin notification is answered with 0 too, yet the bracket still opens; only the writes
    // fail.
    out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(BIO_puts(out, "lost"), -1);
    EXPECT_LE(BIO_write(out, "lost", 4), 0);
    CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, out);
    // Clears any errors left by the failed writes.
    ERR_clear_error();
}

TEST_F(Trace, SettersAnnounceThemselvesOnTrace)
{
    BIO *log = trace_log_;
    BIO *conf = BIO_new(BIO_s_mem());
    ASSERT_TRUE(CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_CONF, conf));
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_CONF, "pre"));
    // Replacing a text is announced as two steps, first the removal of "pre" and then the
    // attachment of "fix".
    ASSERT_TRUE(CRVN_trace_set_prefix(CRVN_TRACE_CATEGORY_CONF, "fix"));
    ASSERT_TRUE(CRVN_trace_set_suffix(CRVN_TRACE_CATEGORY_CONF, "post"));
    // A null text only removes, so a single "Detach" line follows.
    ASSERT_TRUE(CRVN_trace_set_suffix(CRVN_TRACE_CATEGORY_CONF, nullptr));
    recorder r;
    // Also drops the memory channel, so conf is used afterwards only as an address to print.
    ASSERT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_CONF, record, &r));
    // The callback is wrapped in a channel made by the library, and opening a bracket is how the
    // test gets its address.
    BIO *cb = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
    CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, cb);
    ASSERT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_CONF, nullptr, nullptr));
    EXPECT_FALSE(CRVN_trace_enabled(CRVN_TRACE_CATEGORY_CONF));

    EXPECT_EQ(mem_text(log), "Attach channel " + ptr_text(log) + " to category 'TRACE'\n"
                             "Attach channel " + ptr_text(conf) + " to category 'CONF'\n"
                             "Attach prefix \"pre\" to category 'CONF'\n"
                             "Detach prefix \"pre\" from category 'CONF'\n"
                             "Attach prefix \"fix\" to category 'CONF'\n"
                             "Attach suffix \"post\" to category 'CONF'\n"
                             "Detach suffix \"post\" from category 'CONF'\n"
                             "Detach channel " + ptr_text(conf) + " from category 'CONF'\n"
                             "Attach channel " + ptr_text(cb) + " to category 'CONF' (with callback)\n"
                             "Detach channel " + ptr_text(cb) + " from category 'CONF'\n");
}

TEST_F(Trace, ASetterWaitsForTheBracketBeingWritten)
{
    BIO *conf = attach_mem(CRVN_TRACE_CATEGORY_CONF);
    // From here until CRVN_trace_end this thread holds the lock that setters need.
    BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
    ASSERT_EQ(out, conf);
    std::atomic<bool> started{false}, detached{false};
    std::thread setter([&] {
        started = true;
        EXPECT_TRUE(CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_CONF, nullptr));
        detached = true;
    });
    // Waits until the thread is running, so that the pause gives it time to reach the setter. If
    // it is slower than that, the check below still passes.
    while (!started)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    /* The channel is still ours: the setter cannot free it mid-bracket. */
    EXPECT_FALSE(detached);
    EXPECT_EQ(BIO_puts(out, "still mine\n"), 11);
    // Read before the bracket ends, because the waiting setter may free the channel right after.
    EXPECT_EQ(mem_text(out), "still mine\n");
    CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, out);
    // Joining first makes certain that detached has been set.
    setter.join();
    EXPECT_TRUE(detached);
    EXPECT_FALSE(CRVN_trace_enabled(CRVN_TRACE_CATEGORY_CONF));
}

TEST_F(Trace, BracketsOfThreadsNeverInterleave)
{
    recorder r;
    ASSERT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_ALL, record, &r));
    r.calls.clear();
    // Each thread writes its own number twice per bracket, so a foreign write between the two
    // would show up as unequal texts.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; i++) {
                BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_TLS);
                ASSERT_NE(out, nullptr);
                BIO_printf(out, "%d", t);
                BIO_printf(out, "%d", t);
                CRVN_trace_end(CRVN_TRACE_CATEGORY_TLS, out);
            }
        });
    for (auto &th : threads)
        th.join();
    // 4 threads times 50 brackets times 4 calls (begin, two writes, end) makes 800.
    ASSERT_EQ(r.calls.size(), 4u * 50 * 4);
    // Steps through one bracket at a time; this works only if all four calls of a bracket are
    // adjacent.
    for (size_t i = 0; i < r.calls.size(); i += 4) {
        EXPECT_EQ(r.calls[i].cmd, CRVN_TRACE_CTRL_BEGIN);
        EXPECT_EQ(r.calls[i + 1].text, r.calls[i + 2].text);
        EXPECT_EQ(r.calls[i + 3].cmd, CRVN_TRACE_CTRL_END);
    }
    // Detached while r still exists, since TearDown runs after the locals of the test body are
    // gone.
    EXPECT_TRUE(CRVN_trace_set_callback(CRVN_TRACE_CATEGORY_ALL, nullptr, nullptr));
}

#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
TEST_F(Trace, EndingAnotherChannelStopsTheProcess)
{
    // Runs the death test in a newly started process instead of continuing straight after a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child process, so its channels and the held lock do not touch the
    // parent's trace table.
    EXPECT_DEATH(
        {
            BIO *conf = BIO_new(BIO_s_mem());
            CRVN_trace_set_channel(CRVN_TRACE_CATEGORY_CONF, conf);
            BIO *out = CRVN_trace_begin(CRVN_TRACE_CATEGORY_CONF);
            BIO *other = BIO_new(BIO_s_mem());
            CRVN_trace_end(CRVN_TRACE_CATEGORY_CONF, other == out ? nullptr : other);
        },
        "Assertion failed: channel == current_channel");
}
#endif

}  // namespace
