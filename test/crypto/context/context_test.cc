/*
 * Exercises library contexts and the extra-data arrays attached to objects. The context tests pass
 * small method tables to the slot lookup, and the constructors and destructors in those tables
 * count calls or fail on demand, so the tests can tell when a slot is built, reused or released.
 * The extra-data tests register callbacks that log signed numbers, which shows their order.
 * Counters and logs are globals shared between tests, so a test that checks one resets it first. A
 * context made a thread's default must be replaced as default before it can be freed.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace {

// Atomic because the constructor may be entered from several threads at once in the racing test.
std::atomic<int> slot_news{0};
std::atomic<int> slot_frees{0};

// The 10 ms sleep holds the constructor open long enough for the other threads to ask for the same
// slot while it is still being built. Without it the first thread could finish before the rest
// start, and the race would go untested.
void *counting_new(CRVN_LIB_CTX *ctx)
{
    slot_news++;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return CRVN_zalloc(16);
}

void counting_free(void *data)
{
    slot_frees++;
    CRVN_free(data);
}

const CRVN_LIB_CTX_METHOD counting_method = {counting_new, counting_free};

TEST(LibCtx, SlotIsCreatedOnceUnderRacingThreads)
{
    slot_news = slot_frees = 0;
    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    ASSERT_NE(ctx, nullptr);
    std::vector<std::thread> threads;
    std::vector<void *> seen(8);
    // The index i is captured by value because the loop changes it while threads run. The rest is
    // by reference, and no two threads write the same element of seen, so the vector needs no
    // lock.
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&, i] { seen[i] = crvn_lib_ctx_get_data(ctx, 3, &counting_method); });
    for (auto &t : threads)
        t.join();
    // Eight lookups of slot 3 must lead to one constructor call, with the other seven callers
    // receiving the same pointer.
    EXPECT_EQ(slot_news.load(), 1);
    ASSERT_NE(seen[0], nullptr);
    for (void *p : seen)
        EXPECT_EQ(p, seen[0]);
    CRVN_LIB_CTX_free(ctx);
    // Freeing the context runs the slot's destructor, once for the single object that was built.
    EXPECT_EQ(slot_frees.load(), 1);
}

TEST(LibCtx, SlotsAreIndependentPerContext)
{
    CRVN_LIB_CTX *a = CRVN_LIB_CTX_new(), *b = CRVN_LIB_CTX_new();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    void *da = crvn_lib_ctx_get_data(a, 0, &counting_method);
    void *db = crvn_lib_ctx_get_data(b, 0, &counting_method);
    EXPECT_NE(da, db);
    // A second lookup in the same context returns the existing object instead of building another.
    EXPECT_EQ(crvn_lib_ctx_get_data(a, 0, &counting_method), da);
    // Valid indexes end at CRVN_LIB_CTX_MAX_INDEXES - 1, so the limit itself yields null.
    EXPECT_EQ(crvn_lib_ctx_get_data(a, CRVN_LIB_CTX_MAX_INDEXES, &counting_method), nullptr);
    CRVN_LIB_CTX_free(a);
    CRVN_LIB_CTX_free(b);
}

TEST(LibCtx, ThreadDefaultOverridesAndCannotBeFreed)
{
    CRVN_LIB_CTX *global = crvn_lib_ctx_get_concrete(nullptr);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(crvn_lib_ctx_get_descriptor(nullptr), "Global default library context");

    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    ASSERT_NE(ctx, nullptr);
    EXPECT_STREQ(crvn_lib_ctx_get_descriptor(ctx), "Non-default library context");
    /* With no override, the previous default is the global one. */
    EXPECT_EQ(CRVN_LIB_CTX_set0_default(ctx), global);
    // From here a null context resolves to ctx on this thread, while the descriptor of the global
    // context asked for by pointer stays the same.
    EXPECT_EQ(crvn_lib_ctx_get_concrete(nullptr), ctx);
    EXPECT_TRUE(crvn_lib_ctx_is_default(ctx));
    EXPECT_STREQ(crvn_lib_ctx_get_descriptor(nullptr), "Thread-local default library context");
    EXPECT_STREQ(crvn_lib_ctx_get_descriptor(global), "Global default library context");

    /* Another thread still sees the global default. */
    CRVN_LIB_CTX *other = nullptr;
    // The temporary thread is joined in the same statement, so other is written before it is read.
    std::thread([&] { other = crvn_lib_ctx_get_concrete(nullptr); }).join();
    EXPECT_EQ(other, global);

    CRVN_LIB_CTX_free(ctx); /* our own default: ignored */
    // Building a fresh object in slot 5 shows that the context still works after the ignored free.
    void *d = crvn_lib_ctx_get_data(ctx, 5, &counting_method);
    EXPECT_NE(d, nullptr);
    // Passing null removes the override and returns the context that was in force. This has to
    // come before the next free, which would otherwise be ignored like the first.
    EXPECT_EQ(CRVN_LIB_CTX_set0_default(nullptr), ctx);
    EXPECT_EQ(crvn_lib_ctx_get_concrete(nullptr), global);
    CRVN_LIB_CTX_free(ctx);
    CRVN_LIB_CTX_free(global); /* the global default is never freed */
    EXPECT_TRUE(crvn_lib_ctx_is_global_default(nullptr));
}

// Number of coming flaky_new calls that return null. It is a plain int because only one thread
// uses it.
int flaky_failures_left = 0;
void *flaky_new(CRVN_LIB_CTX *)
{
    if (flaky_failures_left > 0) {
        flaky_failures_left--;
        return nullptr;
    }
    return CRVN_zalloc(8);
}
void flaky_free(void *data) { CRVN_free(data); }
const CRVN_LIB_CTX_METHOD flaky_method = {flaky_new, flaky_free};

TEST(LibCtx, FailedSlotCreationIsRetried)
{
    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    ASSERT_NE(ctx, nullptr);
    // With one failure armed, the first lookup lowers the counter to 0 and gets null. The second
    // runs the constructor again and succeeds, so a failure is not remembered in the slot, and the
    // third returns the stored object.
    flaky_failures_left = 1;
    EXPECT_EQ(crvn_lib_ctx_get_data(ctx, 7, &flaky_method), nullptr);
    void *d = crvn_lib_ctx_get_data(ctx, 7, &flaky_method);
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(crvn_lib_ctx_get_data(ctx, 7, &flaky_method), d);
    CRVN_LIB_CTX_free(ctx);
}

std::vector<int> ctx_stops;
void ctx_stop_handler(void *arg) { ctx_stops.push_back(arg == nullptr ? 0 : 1); }

TEST(LibCtx, ThreadStopExRunsOnlyThatContextsHandlers)
{
    ctx_stops.clear();
    CRVN_LIB_CTX *global = crvn_lib_ctx_get_concrete(nullptr);
    CRVN_LIB_CTX *ctx = CRVN_LIB_CTX_new();
    // The registrations and stop calls share one fresh thread, since stop handlers belong to the
    // thread that registered them. The join also lets ctx_stops do without a lock.
    std::thread([&] {
        crvn_init_thread_start(nullptr, global, ctx_stop_handler);
        crvn_init_thread_start(nullptr, ctx, ctx_stop_handler);
        crvn_init_thread_start(nullptr, global, ctx_stop_handler);
        CORVANE_thread_stop_ex(nullptr); /* resolves to the global default */
        // Three handlers were registered, two of them for the global context, so the first stop
        // runs two. The one for ctx waits for the full stop, which brings the total to 3.
        EXPECT_EQ(ctx_stops.size(), 2u);
        CORVANE_thread_stop();
        EXPECT_EQ(ctx_stops.size(), 3u);
    }).join();
    CRVN_LIB_CTX_free(ctx);
}

/* ---- extra data ---- */

std::vector<int> ex_events;
// Logs argl and stores argl * 10 at the callback's own index, so an index registered with argl 2
// starts out holding 20.
void ex_new(void *parent, void *ptr, CRYPTO_EX_DATA *ad, int idx, long argl, void *argp)
{
    ex_events.push_back(static_cast<int>(argl));
    CRYPTO_set_ex_data(ad, idx, reinterpret_cast<void *>(argl * 10));
}
// Logs the negated argl, which keeps frees apart from creations in the shared log.
void ex_free(void *parent, void *ptr, CRYPTO_EX_DATA *ad, int idx, long argl, void *argp)
{
    ex_events.push_back(-static_cast<int>(argl));
}
// On entry *from_d holds the source value, and what is left there is stored in the copy. Adding 1
// makes a copied value differ from its source, so 10 arrives as 11.
int ex_dup(CRYPTO_EX_DATA *to, const CRYPTO_EX_DATA *from, void **from_d, int idx, long argl, void *argp)
{
    *from_d = reinterpret_cast<void *>(reinterpret_cast<long>(*from_d) + 1);
    return 1;
}

TEST(ExData, IndexesStartAtOneAndCallbacksRunInOrder)
{
    ex_events.clear();
    int i1 = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_APP, 1, nullptr, ex_new, ex_dup, ex_free);
    int i2 = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_APP, 2, nullptr, ex_new, ex_dup, ex_free);
    ASSERT_GE(i1, 1);
    EXPECT_EQ(i2, i1 + 1);

    CRYPTO_EX_DATA ad, copy{};
    ASSERT_EQ(CRYPTO_new_ex_data(CRYPTO_EX_INDEX_APP, nullptr, &ad), 1);
    EXPECT_EQ(ex_events, (std::vector<int>{1, 2}));
    EXPECT_EQ(CRYPTO_get_ex_data(&ad, i2), reinterpret_cast<void *>(20));
    // Reading an index far beyond the stored values gives null instead of failing.
    EXPECT_EQ(CRYPTO_get_ex_data(&ad, 1000), nullptr);

    ASSERT_EQ(CRYPTO_dup_ex_data(CRYPTO_EX_INDEX_APP, &copy, &ad), 1);
    EXPECT_EQ(CRYPTO_get_ex_data(&copy, i1), reinterpret_cast<void *>(11));

    // Once i1 is released its free callback no longer runs, even for objects created while it was
    // registered. Freeing ad and copy therefore logs only -2 for each.
    EXPECT_EQ(CRYPTO_free_ex_index(CRYPTO_EX_INDEX_APP, i1), 1);
    ex_events.clear();
    CRYPTO_free_ex_data(CRYPTO_EX_INDEX_APP, nullptr, &ad);
    CRYPTO_free_ex_data(CRYPTO_EX_INDEX_APP, nullptr, &copy);
    EXPECT_EQ(ex_events, (std::vector<int>{-2, -2}));
    /* A freed index is not handed out again. */
    EXPECT_GT(CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_APP, 3, nullptr, nullptr, nullptr, nullptr), i2);
}

TEST(ExData, SetGrowsTheArray)
{
    CRYPTO_EX_DATA ad;
    ASSERT_EQ(CRYPTO_new_ex_data(CRYPTO_EX_INDEX_BIO, nullptr, &ad), 1);
    int v;
    // Index 40 was never registered for this class, yet setting it succeeds. The array grows to
    // reach it and the gap, such as index 39, reads as null.
    EXPECT_EQ(CRYPTO_set_ex_data(&ad, 40, &v), 1);
    EXPECT_EQ(CRYPTO_get_ex_data(&ad, 40), &v);
    EXPECT_EQ(CRYPTO_get_ex_data(&ad, 39), nullptr);
    CRYPTO_free_ex_data(CRYPTO_EX_INDEX_BIO, nullptr, &ad);
}

TEST(ExData, BadClassIsRejected)
{
    ERR_clear_error();
    EXPECT_EQ(CRYPTO_get_ex_new_index(18, 0, nullptr, nullptr, nullptr, nullptr), -1);
    /* CRYPTO library, common reason 262 without a text of its own. */
    EXPECT_EQ(ERR_get_error(), 0x07880106ul);
    EXPECT_EQ(CRYPTO_get_ex_new_index(-1, 0, nullptr, nullptr, nullptr, nullptr), -1);
    // Drops whatever the second refusal queued, so that it cannot show up in a later test.
    ERR_clear_error();
}

}  // namespace
