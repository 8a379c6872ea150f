/* Channel objects: life cycle, dispatch, callbacks, method tables and chains. */
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "testutil/testutil.h"

namespace {

// The tests exercise the channel layer itself: reference counts, the errors for missing methods,
// the adapters between old and size-based slots, callbacks and the linking of chains. Small method
// tables defined here stand in for real channels where a certain answer is needed, and callbacks
// record what they see in g_events, which tests clear between steps. This helper empties the error
// queue and returns the reason of the newest entry, or 0 if there was none. Each use therefore
// covers just the errors since the last drain, and tests drain first where older entries could
// interfere.
unsigned long last_reason()
{
    auto errs = crvn_test::drain_errors();
    return errs.empty() ? 0 : static_cast<unsigned long>(ERR_GET_REASON(errs.back()));
}

/* ---- a channel whose destroy frees itself again ------------------------- */

int g_inner_free_result = -99;

// Runs inside BIO_free, when the count has already dropped to zero, so the inner call must be
// refused rather than start a second destruction. Its result is kept for the test to read, because
// the channel is gone by then.
int selfish_destroy(BIO *b)
{
    g_inner_free_result = BIO_free(b);
    return 1;
}

TEST(Lifecycle, FreeOfAChannelWithNoReferenceLeftFailsCleanly)
{
    BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "selfish");
    ASSERT_NE(m, nullptr);
    BIO_meth_set_destroy(m, selfish_destroy);
    BIO *b = BIO_new(m);
    ASSERT_NE(b, nullptr);
    // The queue is emptied here so that the single error expected below can only come from the
    // free.
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_free(b), 1);
    // The starting value -99 is neither 0 nor 1, so a destroy that never ran would be noticed.
    EXPECT_EQ(g_inner_free_result, 0);
    auto errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(ERR_GET_LIB(errs[0]), ERR_LIB_BIO);
    EXPECT_EQ(ERR_GET_REASON(errs[0]), BIO_R_REFCOUNT_ERROR);
    BIO_meth_free(m);
}

TEST(Lifecycle, ReferencesAndVetoedFree)
{
    BIO *b = BIO_new(BIO_s_mem());
    ASSERT_NE(b, nullptr);
    // The count is now 2: the first free drops it to 1 and the channel must stay usable.
    EXPECT_EQ(BIO_up_ref(b), 1);
    EXPECT_EQ(BIO_free(b), 1); /* one reference left */
    EXPECT_EQ(BIO_write(b, "x", 1), 1);

    /* A free callback that says no keeps the channel and its reference. */
    BIO_set_callback_ex(b, [](BIO *, int oper, const char *, size_t, int, long, int ret, size_t *) -> long {
        // Other operations get their incoming ret back, which lets the BIO_pending call below go
        // through while the callback is set.
        return oper == BIO_CB_FREE ? 0 : ret;
    });
    // The callback's 0 becomes the result, and the byte written earlier is still there.
    EXPECT_EQ(BIO_free(b), 0);
    EXPECT_EQ(BIO_pending(b), 1);
    // The veto has to be lifted first, or the last free would be refused too and the channel would
    // leak.
    BIO_set_callback_ex(b, nullptr);
    EXPECT_EQ(BIO_free(b), 1);
    EXPECT_EQ(BIO_free(nullptr), 0);
    BIO_vfree(nullptr);
}

TEST(Lifecycle, CreateFailureIsInitFail)
{
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_SOURCE_SINK | 200, "refuses");
    // A create that returns 0 makes BIO_new give up: the caller gets null, and the newest error is
    // the initialization failure.
    BIO_meth_set_create(m, [](BIO *) { return 0; });
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_new(m), nullptr);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(ERR_R_INIT_FAIL));
    EXPECT_EQ(BIO_new(nullptr), nullptr);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(ERR_R_PASSED_NULL_PARAMETER));
    BIO_meth_free(m);
}

/* ---- dispatch errors ---------------------------------------------------- */

TEST(Dispatch, MissingPiecesGiveTheirErrors)
{
    char buf[4];
    crvn_test::drain_errors();
    EXPECT_EQ(BIO_read(nullptr, buf, 1), -1);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(ERR_R_PASSED_NULL_PARAMETER));
    EXPECT_EQ(BIO_ctrl(nullptr, BIO_CTRL_FLUSH, 0, nullptr), -1);
    // The exact count of six errors below depends on an empty queue at this point.
    crvn_test::drain_errors();

    // This table has no slots filled in, so creation works but every operation on the channel
    // finds nothing to call.
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_SOURCE_SINK | 201, "empty");
    BIO *b = BIO_new(m);
    ASSERT_NE(b, nullptr);
    // The six calls run in the order written while the array is initialized. Each gives -2, to be
    // told from the -1 for a null channel above, and each queues one error.
    struct {
        int got;
    } rows[] = {{BIO_read(b, buf, 1)}, {BIO_write(b, "x", 1)}, {BIO_puts(b, "x")}, {BIO_gets(b, buf, 4)},
                {static_cast<int>(BIO_ctrl(b, BIO_CTRL_FLUSH, 0, nullptr))},
                {static_cast<int>(BIO_callback_ctrl(b, BIO_CTRL_SET_CALLBACK, nullptr))}};
    for (auto &r : rows)
        EXPECT_EQ(r.got, -2);
    auto errs = crvn_test::drain_errors();
    ASSERT_EQ(errs.size(), 6u);
    for (auto e : errs)
        EXPECT_EQ(ERR_GET_REASON(e), BIO_R_UNSUPPORTED_METHOD);
    BIO_free(b);
    BIO_meth_free(m);

    /* A negative length is no request at all. */
    BIO *mem = BIO_new(BIO_s_mem());
    EXPECT_EQ(BIO_write(mem, "abc", -1), 0);
    EXPECT_EQ(BIO_read(mem, buf, -1), 0);
    /* Only the info-callback command goes through BIO_callback_ctrl. */
    BIO *conn = BIO_new(BIO_s_connect());
    // The command is refused although a connect channel is used, so the -2 here is about the
    // command and not about an empty table.
    EXPECT_EQ(BIO_callback_ctrl(conn, BIO_CTRL_FLUSH, nullptr), -2);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(BIO_R_UNSUPPORTED_METHOD));
    BIO_free(conn);
    BIO_free(mem);
}

int old_read(BIO *b, char *out, int len)
{
    /* Ten bytes on the first call, then end of input. */
    int *calls = static_cast<int *>(BIO_get_data(b));
    // The counter belongs to the test and is reached through the channel's data pointer; it must
    // be set before the first read.
    if ((*calls)++ > 0)
        return 0;
    int n = len < 10 ? len : 10;
    memset(out, 'r', static_cast<size_t>(n));
    return n;
}

// Takes at most three bytes, so a longer write is a partial one.
int old_write(BIO *, const char *, int len) { return len > 3 ? 3 : len; }

// Claims one byte more than the buffer can hold, without touching the buffer, to see whether the
// caller checks the count.
int greedy_read(BIO *, char *, size_t len, size_t *readbytes)
{
    *readbytes = len + 1;
    return 1;
}

TEST(Methods, OldStyleSlotsGoThroughTheAdapters)
{
    BIO_METHOD *m = BIO_meth_new(BIO_TYPE_SOURCE_SINK | 202, "old");
    ASSERT_NE(m, nullptr);
    BIO_meth_set_read(m, old_read);
    BIO_meth_set_write(m, old_write);
    // Setting the old slot fills both: the old function is kept as given, and the size-based slot
    // is no longer null.
    EXPECT_EQ(BIO_meth_get_read(m), old_read);
    EXPECT_NE(BIO_meth_get_read_ex(m), nullptr);
    BIO *b = BIO_new(m);
    int calls = 0;
    BIO_set_data(b, &calls);
    char buf[32];
    size_t got = 0;
    // The old function's return value of 10 is split into a success result of 1 and a separate
    // count.
    EXPECT_EQ(BIO_read_ex(b, buf, sizeof(buf), &got), 1);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(BIO_read(b, buf, 4), 0);
    size_t written = 0;
    // A partial write still counts as success; the caller learns from written that only 3 of 6
    // bytes went.
    EXPECT_EQ(BIO_write_ex(b, "abcdef", 6, &written), 1);
    EXPECT_EQ(written, 3u);
    EXPECT_STREQ(BIO_method_name(b), "old");
    BIO_free(b);

    /* A size-based slot replaces the old one. */
    BIO_meth_set_read_ex(m, greedy_read);
    // The two forms exclude each other in this direction: the old getter must not return a
    // function that is no longer used.
    EXPECT_EQ(BIO_meth_get_read(m), nullptr);
    b = BIO_new(m);
    crvn_test::drain_errors();
    // The slot reports 5 bytes for a request of 4, which has to end as an internal error instead
    // of a count beyond the buffer.
    EXPECT_EQ(BIO_read(b, buf, 4), -1);
    EXPECT_EQ(last_reason(), static_cast<unsigned long>(ERR_R_INTERNAL_ERROR));
    BIO_free(b);
    BIO_meth_free(m);
}

TEST(Methods, NewIndicesAreHandedOutAboveTheBuiltIns)
{
    int a = BIO_get_new_index();
    int b = BIO_get_new_index();
    // The counter is shared by the whole process and other tests draw from it, so only the lower
    // bound and the step of one are checked.
    EXPECT_GT(a, BIO_TYPE_START);
    EXPECT_EQ(b, a + 1);
}

/* ---- callbacks ---------------------------------------------------------- */

struct event {
    int oper;
    size_t len;
    // For the extended form this is the success result, for the old form the byte count.
    long ret;
};
std::vector<event> g_events;

// Before an operation the answer 1 lets it proceed; afterwards ret is passed through, except that
// a read of more than two bytes is cut to 2 in the count.
long record_ex(BIO *, int oper, const char *, size_t len, int, long, int ret, size_t *processed)
{
    g_events.push_back({oper, len, ret});
    if (oper == (BIO_CB_READ | BIO_CB_RETURN) && processed != nullptr && *processed > 2) {
        *processed = 2; /* the observer's answer replaces the count */
        return 1;
    }
    return (oper & BIO_CB_RETURN) ? ret : 1;
}

// Passes results through like the extended recorder, but turns a write result above 1 into 1.
long record_old(BIO *, int oper, const char *, int argi, long, long ret)
{
    g_events.push_back({oper, static_cast<size_t>(argi), ret});
    if (oper == (BIO_CB_WRITE | BIO_CB_RETURN) && ret > 1)
        return 1; /* claims that one byte went */
    return (oper & BIO_CB_RETURN) ? ret : 1;
}

TEST(Callbacks, BothFormsSeeEveryOperationAndTheirAnswersCount)
{
    BIO *b = BIO_new(BIO_s_mem());
    BIO_write(b, "abcdef", 6);
    g_events.clear();
    BIO_set_callback_ex(b, record_ex);
    char buf[8];
    // Five bytes are read, the callback lowers the count to 2, and that is what the caller sees.
    EXPECT_EQ(BIO_read(b, buf, 5), 2);
    EXPECT_EQ(BIO_pending(b), 1); /* the channel itself consumed 5 */
    // The BIO_pending call above went through the callback too, so there are more than the two
    // events of the read.
    ASSERT_GE(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].oper, BIO_CB_READ);
    EXPECT_EQ(g_events[0].len, 5u);
    EXPECT_EQ(g_events[1].oper, BIO_CB_READ | BIO_CB_RETURN);
    EXPECT_EQ(g_events[1].ret, 1);

    /* With both set, only the extended one is called. */
    BIO_set_callback(b, record_old);
    g_events.clear();
    // The full count of 3 comes back because record_ex alters reads only.
    EXPECT_EQ(BIO_puts(b, "xyz"), 3);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].oper, BIO_CB_PUTS);

    BIO_set_callback_ex(b, nullptr);
    g_events.clear();
    // All three bytes are written, but the old callback's answer of 1 replaces the count.
    EXPECT_EQ(BIO_write(b, "abc", 3), 1);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].oper, BIO_CB_WRITE);
    EXPECT_EQ(g_events[0].len, 3u);
    EXPECT_EQ(g_events[1].ret, 3); /* the old form sees the count */
    g_events.clear();
    BIO_ctrl(b, BIO_CTRL_PENDING, 0, nullptr);
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].oper, BIO_CB_CTRL);
    EXPECT_EQ(g_events[1].oper, BIO_CB_CTRL | BIO_CB_RETURN);
    BIO_set_callback(b, nullptr);
    BIO_free(b);
}

TEST(Callbacks, APreCallbackCanStopTheOperation)
{
    BIO *b = BIO_new(BIO_s_mem());
    BIO_set_callback_ex(b, [](BIO *, int oper, const char *, size_t, int, long, int ret, size_t *) -> long {
        return oper == BIO_CB_WRITE ? -7 : ((oper & BIO_CB_RETURN) ? ret : 1);
    });
    // A negative answer before the write both stops it and becomes its result, so the -7 arrives
    // unchanged.
    EXPECT_EQ(BIO_write(b, "abc", 3), -7);
    BIO_set_callback_ex(b, nullptr);
    EXPECT_EQ(BIO_pending(b), 0);
    BIO_free(b);
}

TEST(Callbacks, DebugCallbackPrintsToItsChannel)
{
    BIO *out = BIO_new(BIO_s_mem());
    BIO *b = BIO_new(BIO_s_mem());
    BIO_set_callback_ex(b, BIO_debug_callback_ex);
    // The debug callbacks print to the channel given as callback argument. It must outlive b,
    // since freeing b prints as well.
    BIO_set_callback_arg(b, reinterpret_cast<char *>(out));
    BIO_write(b, "hello", 5);
    BIO_set_callback_ex(b, nullptr);
    BIO_set_callback(b, BIO_debug_callback);
    char buf[8];
    BIO_read(b, buf, 5);
    BIO_free(b);
    char *text = nullptr;
    long n = BIO_get_mem_data(out, &text);
    std::string log(text, static_cast<size_t>(n));
    EXPECT_NE(log.find("write(-1,5) - memory buffer"), std::string::npos) << log;
    // The extended form shows the success result and the byte count separately.
    EXPECT_NE(log.find("write return 1 processed: 5"), std::string::npos) << log;
    EXPECT_NE(log.find("read(-1,5) - memory buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("Free - memory buffer"), std::string::npos) << log;
    BIO_free(out);
}

/* ---- chains ------------------------------------------------------------- */

TEST(Chains, PushPopFindAndNext)
{
    BIO *f1 = BIO_new(BIO_f_null());
    BIO *f2 = BIO_new(BIO_f_buffer());
    BIO *sink = BIO_new(BIO_s_mem());
    EXPECT_EQ(BIO_push(nullptr, sink), sink);
    // The inner push runs first and returns f2, so the chain reads f1, f2, sink.
    BIO *top = BIO_push(f1, BIO_push(f2, sink));
    EXPECT_EQ(top, f1);
    EXPECT_EQ(BIO_next(f1), f2);
    EXPECT_EQ(BIO_next(f2), sink);

    EXPECT_EQ(BIO_find_type(top, BIO_TYPE_MEM), sink);
    EXPECT_EQ(BIO_find_type(top, BIO_TYPE_BUFFER), f2);
    EXPECT_EQ(BIO_find_type(top, BIO_TYPE_SOURCE_SINK), sink); /* class only */
    // A bare class matches the first channel of that class from the top, which is f1 and not f2.
    EXPECT_EQ(BIO_find_type(top, BIO_TYPE_FILTER), f1);
    // A full type must match exactly; sharing the source/sink class with the memory channel is not
    // enough.
    EXPECT_EQ(BIO_find_type(top, BIO_TYPE_SOCKET), nullptr);

    /* Popping a middle channel closes the gap. */
    EXPECT_EQ(BIO_pop(f2), sink);
    EXPECT_EQ(BIO_next(f1), sink);
    EXPECT_EQ(BIO_next(f2), nullptr);
    // After the pop f2 is outside the chain, so freeing from top would miss it.
    BIO_free(f2);
    BIO_free_all(top);
}

TEST(Chains, FreeAllStopsAtASharedChannel)
{
    BIO *top = BIO_new(BIO_f_null());
    BIO *mid = BIO_new(BIO_f_null());
    BIO *sink = BIO_new(BIO_s_mem());
    BIO_push(top, BIO_push(mid, sink));
    // With this second reference the free below only lowers the count of mid and must stop there,
    // leaving sink alone.
    BIO_up_ref(mid);
    BIO_free_all(top);
    /* mid and everything under it survive. */
    EXPECT_EQ(BIO_next(mid), sink);
    EXPECT_EQ(BIO_write(sink, "ok", 2), 2);
    BIO_free_all(mid);
}

TEST(Chains, DupChainCopiesMethodStateAndFlags)
{
    BIO *buf = BIO_new(BIO_f_buffer());
    ASSERT_EQ(BIO_set_write_buffer_size(buf, 8192), 1);
    BIO *conn = BIO_new_connect("example.invalid:443");
    BIO_push(buf, conn);
    // The flag is set by hand so that its presence in the copy shows that flags are carried over.
    BIO_set_flags(conn, BIO_FLAGS_IN_EOF);
    BIO *copy = BIO_dup_chain(buf);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(BIO_next(copy), nullptr);
    EXPECT_EQ(BIO_method_type(copy), BIO_TYPE_BUFFER);
    EXPECT_STREQ(BIO_get_conn_hostname(BIO_next(copy)), "example.invalid");
    EXPECT_STREQ(BIO_get_conn_port(BIO_next(copy)), "443");
    EXPECT_TRUE(BIO_test_flags(BIO_next(copy), BIO_FLAGS_IN_EOF));
    /* A copy owns its own state. */
    BIO_free_all(buf);
    // The original chain is gone, so a copy that merely shared the host name would now point at
    // freed memory.
    EXPECT_STREQ(BIO_get_conn_hostname(BIO_next(copy)), "example.invalid");
    BIO_free_all(copy);
}

TEST(Chains, RetryStateTravelsUp)
{
    BIO *top = BIO_new(BIO_f_null());
    BIO *sink = BIO_new(BIO_s_mem());
    BIO_push(top, sink);
    char c;
    // The empty sink asks for a read retry, and the filter has to show the same state to a caller
    // who knows only top.
    EXPECT_EQ(BIO_read(top, &c, 1), -1);
    EXPECT_TRUE(BIO_should_retry(top));
    EXPECT_TRUE(BIO_should_read(top));
    int reason = -1;
    // The search goes down to the channel that caused the retry; reason starts at -1 so that the 0
    // is seen to be stored.
    EXPECT_EQ(BIO_get_retry_BIO(top, &reason), sink);
    EXPECT_EQ(reason, 0);
    BIO_set_retry_reason(sink, BIO_RR_CONNECT);
    // Changing the sink does not reach top by itself; this call pulls the retry flags and the
    // reason up one level.
    BIO_copy_next_retry(top);
    EXPECT_EQ(BIO_get_retry_reason(top), BIO_RR_CONNECT);
    EXPECT_EQ(BIO_retry_type(top), BIO_FLAGS_READ);
    BIO_free_all(top);
}

TEST(Misc, IndentAndExtraData)
{
    BIO *b = BIO_new(BIO_s_mem());
    EXPECT_EQ(BIO_indent(b, 40, 35), 1);
    EXPECT_EQ(BIO_indent(b, -3, 10), 1);
    // 40 is cut to the maximum of 35 and -3 counts as none, so 35 spaces are written in all.
    EXPECT_EQ(BIO_pending(b), 35);
    int idx = BIO_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GE(idx, 0);
    int value = 5;
    EXPECT_EQ(BIO_set_ex_data(b, idx, &value), 1);
    // The pointer itself is stored, not a copy of the value, so the same address must come back.
    EXPECT_EQ(BIO_get_ex_data(b, idx), &value);
    BIO_free(b);
}

}  // namespace
