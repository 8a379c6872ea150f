/* The store: built-in providers, the fallback step, counts, loading and
 * unloading, concurrent activation. */
#include <thread>
#include <vector>

#include "probe_provider.h"

namespace {

using crvn_test::activated_names;
using crvn_test::drain_raised;
using crvn_test::ProviderTest;
using Names = std::vector<std::string>;

// A hit carries a reference that the caller must give back with crvn_provider_free.
CRVN_PROVIDER *find(CRVN_LIB_CTX *ctx, const char *name) { return crvn_provider_find(ctx, name, 1); }

// Reads the state into a local before giving up the reference, so the provider is not used after
// its release. Looking it up this way does not run the fallback step.
bool is_activated(CRVN_LIB_CTX *ctx, const char *name)
{
    CRVN_PROVIDER *prov = find(ctx, name);
    bool on = crvn_provider_is_activated(prov) != 0;
    crvn_provider_free(prov);
    return on;
}

TEST_F(ProviderTest, BuiltinsAreInEveryStoreButNotActivated)
{
    for (const char *name : {"default", "base", "null"}) {
        CRVN_PROVIDER *prov = find(ctx, name);
        ASSERT_NE(prov, nullptr) << name;
        EXPECT_STREQ(CRVN_PROVIDER_name(prov), name);
        EXPECT_EQ(crvn_provider_libctx(prov), ctx);
        EXPECT_EQ(crvn_provider_is_activated(prov), 0);
        EXPECT_EQ(crvn_provider_reference_count(prov), 2); /* the store's and ours */
        crvn_provider_free(prov);
    }
    // A plain lookup of an unknown name is not an error: it returns null and leaves the queue
    // empty.
    EXPECT_EQ(find(ctx, "nonesuch"), nullptr);
    EXPECT_TRUE(drain_raised().empty());
}

TEST_F(ProviderTest, FirstIterationActivatesOnlyTheDefaultFallback)
{
    // Nothing has been activated yet, so the walk itself activates the fallback before it starts.
    EXPECT_EQ(activated_names(ctx), Names{"default"});
    EXPECT_FALSE(is_activated(ctx, "base"));
    EXPECT_FALSE(is_activated(ctx, "null"));
    /* The fallback runs once: a second walk does not activate it again. */
    EXPECT_EQ(activated_names(ctx), Names{"default"});
    CRVN_PROVIDER *deflt = find(ctx, "default");
    // Two walks have run by now. A count of 2 would mean that the second had activated the
    // provider again.
    EXPECT_EQ(crvn_provider_activation_count(deflt), 1);
    crvn_provider_free(deflt);
}

TEST_F(ProviderTest, AvailableRunsTheFallbackStep)
{
    // The query runs the fallback even though it asks about another provider. That activates
    // "default" alone, so "base" still answers 0.
    EXPECT_EQ(CRVN_PROVIDER_available(ctx, "base"), 0);
    EXPECT_EQ(CRVN_PROVIDER_available(ctx, "default"), 1);
    EXPECT_EQ(CRVN_PROVIDER_available(ctx, "nonesuch"), 0);
}

TEST_F(ProviderTest, ExplicitActivationSwitchesTheFallbackOff)
{
    // Activated before any walk or query, so the fallback step has not run when the store is first
    // asked.
    CRVN_PROVIDER *null = CRVN_PROVIDER_try_load(ctx, "null");
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(activated_names(ctx), Names{"null"});
    // The provider is still in the store, but being there does not make it available.
    EXPECT_EQ(CRVN_PROVIDER_available(ctx, "default"), 0);
    EXPECT_EQ(CRVN_PROVIDER_unload(null), 1);
    /* Unloading does not bring the fallback back. */
    EXPECT_EQ(activated_names(ctx), Names{});
}

TEST_F(ProviderTest, LoadSwitchesTheFallbackOffEvenWhenItFails)
{
    // The directory is a real one and only the module is missing, so the failure comes from the
    // name.
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, crvn_test::modules_dir().c_str()), 1);
    // The difference from CRVN_PROVIDER_try_load: the fallback is given up by the attempt itself,
    // whatever its outcome, so the walk below finds nothing activated.
    EXPECT_EQ(CRVN_PROVIDER_load(ctx, "crvn-no-such-module"), nullptr);
    EXPECT_FALSE(drain_raised().empty());
    EXPECT_EQ(activated_names(ctx), Names{});
}

TEST_F(ProviderTest, FailedTryLoadKeepsTheFallback)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, crvn_test::modules_dir().c_str()), 1);
    // The counterpart to the test above. After the same failure the first walk still activates
    // "default".
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "crvn-no-such-module"), nullptr);
    drain_raised();
    EXPECT_EQ(activated_names(ctx), Names{"default"});
}

TEST_F(ProviderTest, ReferenceAndActivationCountsFollowLoadAndUnload)
{
    ASSERT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    CRVN_PROVIDER *a = CRVN_PROVIDER_try_load(ctx, "probe");
    ASSERT_NE(a, nullptr);
    CRVN_PROVIDER *b = CRVN_PROVIDER_try_load(ctx, "probe");
    ASSERT_EQ(a, b);
    // The store holds one reference and each load adds one, giving 3. Activations count the loads
    // alone, giving 2, and init has run just once.
    EXPECT_EQ(crvn_provider_reference_count(a), 3);
    EXPECT_EQ(crvn_provider_activation_count(a), 2);
    EXPECT_EQ(probe::seen.inits.load(), 1);

    // An unload gives back one reference and one activation, so the provider stays active for the
    // other load.
    EXPECT_EQ(CRVN_PROVIDER_unload(b), 1);
    EXPECT_EQ(crvn_provider_reference_count(a), 2);
    EXPECT_EQ(crvn_provider_is_activated(a), 1);
    EXPECT_EQ(CRVN_PROVIDER_unload(a), 1);
    // A null provider is refused with 0, so cleanup code may pass a load result unchecked.
    EXPECT_EQ(CRVN_PROVIDER_unload(nullptr), 0);

    // The provider stays in the store at zero activations. The lookup finds the same object and
    // takes a new reference to it.
    CRVN_PROVIDER *c = find(ctx, "probe");
    ASSERT_EQ(c, a);
    EXPECT_EQ(crvn_provider_activation_count(c), 0);
    EXPECT_EQ(crvn_provider_is_activated(c), 0);
    EXPECT_EQ(crvn_provider_deactivate(c), 0); /* never below zero */
    /* Deactivation leaves the provider initialised: teardown waits for the
     * last reference, which the store drops when the context goes. */
    EXPECT_EQ(probe::seen.teardowns.load(), 0);
    // Our reference goes first, which leaves the store's as the last one when the context is
    // freed.
    crvn_provider_free(c);
    CRVN_LIB_CTX_free(ctx);
    // Without this, TearDown would free the context a second time.
    ctx = nullptr;
    EXPECT_EQ(probe::seen.teardowns.load(), 1);
}

TEST_F(ProviderTest, AddBuiltinRefusesDuplicatesAndNulls)
{
    EXPECT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    // The second call changes nothing in the store and raises a single error naming the provider.
    EXPECT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 0);
    auto errs = drain_raised();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_CRYPTO);
    EXPECT_EQ(errs[0].reason, CRYPTO_R_PROVIDER_ALREADY_EXISTS);
    EXPECT_EQ(errs[0].data, "name=probe");

    // "default" is in the store from the start, so it counts as a duplicate without having been
    // added here.
    EXPECT_EQ(CRVN_PROVIDER_add_builtin(ctx, "default", probe::init), 0);
    EXPECT_EQ(CRVN_PROVIDER_add_builtin(ctx, nullptr, probe::init), 0);
    EXPECT_EQ(CRVN_PROVIDER_add_builtin(ctx, "x", nullptr), 0);
    errs = drain_raised();
    // One error per refused call, in call order: the duplicate first, then the missing name and
    // the missing init function.
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].reason, CRYPTO_R_PROVIDER_ALREADY_EXISTS);
    EXPECT_EQ(errs[1].reason, ERR_R_PASSED_NULL_PARAMETER);
    EXPECT_EQ(errs[2].reason, ERR_R_PASSED_NULL_PARAMETER);
}

TEST_F(ProviderTest, FailedInitRaisesInitFailAndIsRetried)
{
    ASSERT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    probe::config.fail_init = true;
    // A built-in provider has no module to load, so the failed init leaves one error where a bad
    // module leaves three.
    EXPECT_EQ(CRVN_PROVIDER_try_load(ctx, "probe"), nullptr);
    auto errs = drain_raised();
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].lib, ERR_LIB_CRYPTO);
    EXPECT_EQ(errs[0].reason, ERR_R_INIT_FAIL);
    EXPECT_EQ(errs[0].data, "name=probe");
    // The lookup inside relies on the failed provider still being in the store.
    EXPECT_FALSE(is_activated(ctx, "probe"));

    probe::config.fail_init = false;
    // No second add is needed. The provider is still there, and since it was not initialised its
    // init runs again, making two attempts in total.
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "probe");
    ASSERT_NE(prov, nullptr);
    EXPECT_EQ(probe::seen.inits.load(), 2);
    CRVN_PROVIDER_unload(prov);
}

TEST_F(ProviderTest, IterationStopsAtTheFirstZero)
{
    // Two providers are activated so that a count of 1 below proves the walk stopped early.
    CRVN_PROVIDER *base = CRVN_PROVIDER_try_load(ctx, "base");
    CRVN_PROVIDER *null = CRVN_PROVIDER_try_load(ctx, "null");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(null, nullptr);
    int calls = 0;
    // A lambda without captures converts to the plain function pointer the walk takes, so the
    // counter goes through arg.
    auto stop = [](CRVN_PROVIDER *, void *arg) {
        ++*static_cast<int *>(arg);
        return 0;
    };
    EXPECT_EQ(CRVN_PROVIDER_do_all(ctx, stop, &calls), 0);
    EXPECT_EQ(calls, 1);
    // A null callback also gives 0, with providers there to visit.
    EXPECT_EQ(CRVN_PROVIDER_do_all(ctx, nullptr, nullptr), 0);
    drain_raised();
    CRVN_PROVIDER_unload(base);
    CRVN_PROVIDER_unload(null);
}

/* A callback may use the store it is called from: add a provider and
 * activate it.  The walk goes over the providers activated when it began. */
TEST_F(ProviderTest, CallbacksMayReenterTheStore)
{
    // Carries the context and the visited names into the callback, which cannot capture them.
    struct state {
        CRVN_LIB_CTX *ctx;
        std::vector<std::string> seen;
    } st{ctx, {}};
    auto reenter = [](CRVN_PROVIDER *prov, void *arg) {
        auto *s = static_cast<state *>(arg);
        s->seen.push_back(CRVN_PROVIDER_name(prov));
        // A second visit would fail here, because the name would already be taken. The result of 1
        // from the walk therefore also shows that the callback ran once.
        if (CRVN_PROVIDER_add_builtin(s->ctx, "aaa-probe", probe::init) != 1)
            return 0;
        // If the walk held the store's lock while calling back, this step could block or fail.
        CRVN_PROVIDER *added = CRVN_PROVIDER_try_load(s->ctx, "aaa-probe");
        int ok = added != nullptr;
        // The result was saved first, because the pointer may be null here and is not ours to use
        // after the unload.
        CRVN_PROVIDER_unload(added);
        return ok;
    };
    // The walk's fallback step activates "default", the one provider it visits. "aaa-probe",
    // activated during the walk, is not visited.
    ASSERT_EQ(CRVN_PROVIDER_do_all(ctx, reenter, &st), 1);
    EXPECT_EQ(st.seen, Names{"default"});
    EXPECT_EQ(probe::seen.inits.load(), 1);
}

TEST_F(ProviderTest, RacingActivationsInitialiseOnce)
{
    ASSERT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    // The 20 ms pause keeps the first thread inside init while the others arrive, so a missing
    // lock would show as a second init.
    probe::config.slow_init = true;
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    // Sized in advance and written at one index per thread, so the threads need no lock. Growing
    // it while they run would break that.
    std::vector<CRVN_PROVIDER *> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            ready++;
            // A starting gate: no thread goes on before all eight have counted themselves in.
            while (ready.load() < kThreads)
                std::this_thread::yield();
            got[i] = CRVN_PROVIDER_try_load(ctx, "probe");
            CORVANE_thread_stop();
        });
    // The results are read only after the joins, which make the threads' writes visible here.
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(probe::seen.inits.load(), 1);
    for (CRVN_PROVIDER *p : got)
        EXPECT_EQ(p, got[0]);
    ASSERT_NE(got[0], nullptr);
    // One init but eight activations, one for each load, and so eight unloads below.
    EXPECT_EQ(crvn_provider_activation_count(got[0]), kThreads);
    for (CRVN_PROVIDER *p : got)
        CRVN_PROVIDER_unload(p);
}

/* Loading one module name from many threads: the first creates the provider,
 * the others find it; nobody sees "provider already exists". */
TEST_F(ProviderTest, RacingLoadsOfOneModuleShareOneProvider)
{
    ASSERT_EQ(CRVN_PROVIDER_set_default_search_path(ctx, crvn_test::modules_dir().c_str()), 1);
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<CRVN_PROVIDER *> got(kThreads);
    // The error queue belongs to the thread, so each thread has to drain its own and leave just
    // the count for the main thread.
    std::vector<size_t> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++)
        threads.emplace_back([&, i] {
            ready++;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            got[i] = CRVN_PROVIDER_try_load(ctx, "zendle");
            // Drained before the thread's state is released by the call below.
            errors[i] = drain_raised().size();
            CORVANE_thread_stop();
        });
    for (auto &t : threads)
        t.join();
    // Checked first, since eight equal null pointers would pass the comparison in the loop.
    ASSERT_NE(got[0], nullptr);
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(got[i], got[0]);
        EXPECT_EQ(errors[i], 0u);
    }
    for (CRVN_PROVIDER *p : got)
        CRVN_PROVIDER_unload(p);
}

TEST_F(ProviderTest, OperationBitsGrowAndReadZeroBeyondTheirEnd)
{
    CRVN_PROVIDER *prov = find(ctx, "null");
    ASSERT_NE(prov, nullptr);
    // Starts at a value that no bit can have, so reading 0 shows that the call wrote its result.
    int r = -1;
    ASSERT_EQ(crvn_provider_test_operation_bit(prov, 1, &r), 1);
    EXPECT_EQ(r, 0);
    // Set with wide gaps, so the storage has to grow between calls without losing the earlier
    // bits.
    for (size_t bit : {1u, 22u, 100u})
        ASSERT_EQ(crvn_provider_set_operation_bit(prov, bit), 1);
    // The neighbours of each set bit catch a shift by one, and 5000 lies far past the highest bit
    // set. Reading there succeeds with 0.
    for (size_t bit : {0u, 1u, 2u, 21u, 22u, 23u, 99u, 100u, 101u, 5000u}) {
        ASSERT_EQ(crvn_provider_test_operation_bit(prov, bit, &r), 1);
        EXPECT_EQ(r, bit == 1 || bit == 22 || bit == 100 ? 1 : 0) << bit;
    }
    // A missing result pointer fails the call even for a bit that is set.
    EXPECT_EQ(crvn_provider_test_operation_bit(prov, 1, nullptr), 0);
    drain_raised();
    crvn_provider_free(prov);
}

TEST_F(ProviderTest, ProviderWithoutFunctionsAnswersTheDefaults)
{
    // With no reasons configured, init returns the table that has just teardown and self-test, so
    // the calls below show the defaults for the rest.
    ASSERT_EQ(CRVN_PROVIDER_add_builtin(ctx, "probe", probe::init), 1);
    CRVN_PROVIDER *prov = CRVN_PROVIDER_try_load(ctx, "probe");
    ASSERT_NE(prov, nullptr);
    EXPECT_EQ(CRVN_PROVIDER_gettable_params(prov), nullptr);
    CRVN_PARAM none[] = {CRVN_PARAM_END};
    // Without the function the call fails even for an empty request.
    EXPECT_EQ(CRVN_PROVIDER_get_params(prov, none), 0);
    // With no function to enumerate anything the answer is 1, and the null callback is not
    // reached.
    EXPECT_EQ(CRVN_PROVIDER_get_capabilities(prov, "TLS-GROUP", nullptr, nullptr), 1);
    int no_cache = 7;
    EXPECT_EQ(CRVN_PROVIDER_query_operation(prov, CRVN_OPERATION_DIGEST, &no_cache), nullptr);
    // The context is the pointer that init stored through provctx, passed on unchanged.
    EXPECT_EQ(CRVN_PROVIDER_get0_provider_ctx(prov), &probe::seen);
    EXPECT_EQ(CRVN_PROVIDER_self_test(prov), 1);
    // self_test reads the setting on each call, so the change shows without a reload.
    probe::config.self_test_result = 0;
    EXPECT_EQ(CRVN_PROVIDER_self_test(prov), 0);
    CRVN_PROVIDER_unload(prov);

    EXPECT_EQ(CRVN_PROVIDER_name(nullptr), nullptr);
    EXPECT_EQ(CRVN_PROVIDER_get0_provider_ctx(nullptr), nullptr);
}

}  // namespace
