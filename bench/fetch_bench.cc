/*
 * The generic fetch over the test tree's built-in providers: a repeated
 * fetch of one name and query string (a cache hit: one name lookup and one
 * cache lookup), the same without a query (no cache: the store's selection
 * runs each time), and the cache hit from 8 threads at once on one context.
 * No other library has this operation, so there is no peer to compare
 * with; the figures are reported as ns per fetch (for 8 threads, wall time
 * per fetch of all threads together).
 */
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>
#include <corvane/provider.h>

#include "../test/crypto/evp/fetch/fetch_test_provider.h"
#include "internal/evp_fetch.h"

namespace {

/* One context shared by every benchmark and thread, with both providers
 * loaded and the methods already built. */
CRVN_LIB_CTX *bench_ctx()
{
    static CRVN_LIB_CTX *ctx = [] {
        CRVN_LIB_CTX *c = CRVN_LIB_CTX_new();
        if (c == nullptr || !fetch_test::add_test_providers(c) || CRVN_PROVIDER_load(c, "fetchtest-a") == nullptr
            || CRVN_PROVIDER_load(c, "fetchtest-b") == nullptr)
            return static_cast<CRVN_LIB_CTX *>(nullptr);
        ERR_clear_error();
        return c;
    }();
    return ctx;
}

void fetch_loop(benchmark::State &state, const char *name, const char *query)
{
    CRVN_LIB_CTX *ctx = bench_ctx();
    if (ctx == nullptr) {
        state.SkipWithError("no context");
        return;
    }
    for (auto _ : state) {
        void *m = crvn_evp_generic_fetch(ctx, CRVN_OPERATION_DIGEST, name, query, fetch_test::new_method,
                                         fetch_test::up_ref_method, fetch_test::free_method);
        if (m == nullptr) {
            state.SkipWithError("fetch failed");
            return;
        }
        benchmark::DoNotOptimize(m);
        fetch_test::free_method(m);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FetchCacheHit(benchmark::State &state) { fetch_loop(state, "FAKE-256", "provider=fetchtest-b"); }
void BM_FetchNoQuery(benchmark::State &state) { fetch_loop(state, "FAKE-256", nullptr); }
void BM_FetchCacheHitContended(benchmark::State &state) { fetch_loop(state, "fake256", "?provider=fetchtest-b"); }

/* The machines are noisy: the best of the repetitions is the figure to read. */
double best(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_FetchCacheHit)->Repetitions(7)->ComputeStatistics("best", best)->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchNoQuery)->Repetitions(7)->ComputeStatistics("best", best)->ReportAggregatesOnly(true);
BENCHMARK(BM_FetchCacheHitContended)
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime()
    ->Repetitions(7)
    ->ComputeStatistics("best", best)
    ->ReportAggregatesOnly(true);
