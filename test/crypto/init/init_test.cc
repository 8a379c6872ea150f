/*
 * Exercises library start-up and the thread primitives beneath it: run-once, atomics, locks,
 * thread-local values and per-thread stop handlers. Threads report through atomics, or through
 * plain variables that the main thread reads only after join. Initialisation is process-wide and
 * may already have happened in an earlier test, so the tests here check results that hold either
 * way. The stop handlers write to one shared vector, which each of their tests clears first.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"
#include "testutil/testutil.h"

namespace {

std::atomic<int> once_calls{0};
CRYPTO_ONCE racing_once = CRYPTO_ONCE_STATIC_INIT;

void count_once()
{
    /* Hold the running state long enough for the other threads to pile up. */
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    once_calls++;
}

TEST(RunOnce, RacingThreadsRunTheInitialiserOnce)
{
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    // Each successful call adds 1, so a total of 16 means that the threads which lost the race
    // also got success.
    for (int i = 0; i < 16; i++)
        threads.emplace_back([&] { ok += CRYPTO_THREAD_run_once(&racing_once, count_once); });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(once_calls.load(), 1);
    EXPECT_EQ(ok.load(), 16);
    // 2 is the state of a once control whose initialiser has finished.
    EXPECT_EQ(racing_once, 2u);
}

TEST(Init, RacingThreadsAllSucceed)
{
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 8; i++)
        threads.emplace_back([&] {
            ok += CORVANE_init_crypto(CORVANE_INIT_NO_EXIT_HANDLER, nullptr);
            // Run on the worker itself, since the stop acts on the calling thread.
            CORVANE_thread_stop();
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(ok.load(), 8);
    EXPECT_TRUE(crvn_init_base_done());
}

TEST(Init, ForkHandlersAreRefused)
{
    EXPECT_EQ(CORVANE_init_crypto(CORVANE_INIT_FORK_HANDLERS, nullptr), 0);
    /* The refusal does not poison the other stages. */
    EXPECT_EQ(CORVANE_init_crypto(0, nullptr), 1);
}

TEST(Init, SettingsCopyTheirStrings)
{
    CORVANE_INIT_SETTINGS *s = CORVANE_INIT_new();
    ASSERT_NE(s, nullptr);
    char name[] = "corvane.cnf";
    EXPECT_EQ(CORVANE_INIT_set_config_filename(s, name), 1);
    // Changing the caller's buffer after the set must do no harm, as the settings hold a copy. The
    // array also lives on the stack, so CORVANE_INIT_free must not be releasing the caller's
    // pointer.
    name[0] = 'X';
    EXPECT_EQ(CORVANE_INIT_set_config_appname(s, "app"), 1);
    EXPECT_EQ(CORVANE_INIT_set_config_appname(s, nullptr), 1);
    CORVANE_INIT_set_config_file_flags(s, 0);
    CORVANE_INIT_free(s);
    CORVANE_INIT_free(nullptr);
}

TEST(Atomics, AddOrLoad)
{
    int v = 5, r = 0;
    EXPECT_EQ(CRYPTO_atomic_add(&v, -7, &r, nullptr), 1);
    EXPECT_EQ(r, -2);
    // A value above 32 bits shows that the or and the load work on the full 64-bit word.
    uint64_t w = 0x100000000ULL, rw = 0;
    EXPECT_EQ(CRYPTO_atomic_or(&w, 0x3, &rw, nullptr), 1);
    EXPECT_EQ(rw, 0x100000003ULL);
    EXPECT_EQ(CRYPTO_atomic_load(&w, &rw, nullptr), 1);
    EXPECT_EQ(rw, 0x100000003ULL);
}

TEST(Locks, AreRecursive)
{
    CRYPTO_RWLOCK *l = CRYPTO_THREAD_lock_new();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(CRYPTO_THREAD_write_lock(l), 1);
    // The thread already holds the write lock, so a lock that is not recursive would block or fail
    // here. Each acquisition needs its own unlock.
    EXPECT_EQ(CRYPTO_THREAD_read_lock(l), 1);
    EXPECT_EQ(CRYPTO_THREAD_unlock(l), 1);
    EXPECT_EQ(CRYPTO_THREAD_unlock(l), 1);
    CRYPTO_THREAD_lock_free(l);
    CRYPTO_THREAD_lock_free(nullptr);
}

TEST(ThreadLocal, ValuesArePerThread)
{
    CRYPTO_THREAD_LOCAL key;
    ASSERT_EQ(CRYPTO_THREAD_init_local(&key, nullptr), 1);
    int a = 1, b = 2;
    ASSERT_EQ(CRYPTO_THREAD_set_local(&key, &a), 1);
    // Starts as a non-null pointer, so the null seen afterwards must have come from the new
    // thread's own empty slot.
    void *seen = &b;
    std::thread([&] {
        seen = CRYPTO_THREAD_get_local(&key);
        CRYPTO_THREAD_set_local(&key, &b);
    }).join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(CRYPTO_THREAD_get_local(&key), &a);
    EXPECT_EQ(CRYPTO_THREAD_cleanup_local(&key), 1);
}

TEST(ThreadId, DiffersBetweenThreads)
{
    CRYPTO_THREAD_ID me = CRYPTO_THREAD_get_current_id(), other = me;
    std::thread([&] { other = CRYPTO_THREAD_get_current_id(); }).join();
    EXPECT_TRUE(CRYPTO_THREAD_compare_id(me, CRYPTO_THREAD_get_current_id()));
    EXPECT_FALSE(CRYPTO_THREAD_compare_id(me, other));
}

std::vector<int> stop_order;
// Takes no lock: one worker at a time runs handlers, and the vector is read after its join.
void record_stop(void *arg) { stop_order.push_back(*static_cast<int *>(arg)); }

TEST(ThreadStop, HandlersRunNewestFirstOnce)
{
    stop_order.clear();
    int one = 1, two = 2;
    ASSERT_TRUE(CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr));
    std::thread([&] {
        ASSERT_EQ(crvn_init_thread_start(nullptr, &one, record_stop), 1);
        ASSERT_EQ(crvn_init_thread_start(nullptr, &two, record_stop), 1);
        CORVANE_thread_stop();
        // The first stop has used up the list, so a second must add nothing to stop_order.
        CORVANE_thread_stop();
    }).join();
    EXPECT_EQ(stop_order, (std::vector<int>{2, 1}));
}

TEST(ThreadStop, DeregisterRemovesFromEveryThreadWithoutRunning)
{
    stop_order.clear();
    int owner = 0, three = 3, four = 4;
    // 1 means that the worker has registered its handlers, 2 that the main thread has deregistered
    // the owner. The worker waits in between, so the removal reaches the list of another thread
    // that is still running.
    std::atomic<int> phase{0};
    ASSERT_TRUE(CORVANE_init_crypto(CORVANE_INIT_BASE_ONLY, nullptr));
    std::thread t([&] {
        crvn_init_thread_start(&owner, &three, record_stop);
        crvn_init_thread_start(nullptr, &four, record_stop);
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        CORVANE_thread_stop();
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    crvn_init_thread_deregister(&owner);
    phase = 2;
    t.join();
    // The handler registered under &owner is gone without having run, while the one with a null
    // owner still runs at the stop.
    EXPECT_EQ(stop_order, (std::vector<int>{4}));
}

}  // namespace
