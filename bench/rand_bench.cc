/*
 * RAND_bytes through the library context's public generator (CTR-DRBG over
 * AES-256-CTR under a locked primary under SEED-SRC), one thread and eight,
 * beside GnuTLS's gnutls_rnd in the same process; and the bulk rate set
 * against AES-CTR through the cipher operation and Nettle's.  Every
 * benchmark runs several times; the summary compares the best of each pair.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/rand.h>

#if CRVN_HAVE_NETTLE
#include <nettle/aes.h>
#include <nettle/ctr.h>
#endif
#if CRVN_HAVE_GNUTLS
#include <gnutls/crypto.h>
#endif

namespace {

// Seven runs give the "min" statistic seven samples to choose from.
constexpr int kRepetitions = 7;

// With several threads the library runs this function once in each, so every thread fills a buffer
// of its own and the threads share only what RAND_bytes itself shares.
void bm_rand_bytes(benchmark::State &state, size_t size)
{
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        // RAND_bytes takes its length as an int and reports success as 1; the sizes registered in
        // main, 32 and 16384, fit easily.
        if (RAND_bytes(out.data(), static_cast<int>(size)) != 1) {
            state.SkipWithError("RAND_bytes failed");
            break;
        }
        // Making the pointer escape and then clobbering memory forces the compiler to treat the
        // output as read, so the fill cannot be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Fetch and key setup happen once before the loop, so only EVP_EncryptUpdate is timed. Successive
// updates carry on one key stream, since the context is never initialised again.
void bm_evp_ctr(benchmark::State &state, const char *cipher_name, size_t size)
{
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, cipher_name, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Long enough for AES-256; with AES-128-CTR only the first 16 bytes are used as the key.
    unsigned char key[32] = {1, 2, 3}, iv[16] = {0};
    std::vector<unsigned char> in(size), out(size);
    // The failure branch does not return, so the frees after the loop run on every path.
    if (cipher == nullptr || ctx == nullptr || !EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv)) {
        state.SkipWithError("cipher setup failed");
    } else {
        for (auto _ : state) {
            int outl = 0;
            if (!EVP_EncryptUpdate(ctx, out.data(), &outl, in.data(), static_cast<int>(size))) {
                state.SkipWithError("EVP_EncryptUpdate failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

#if CRVN_HAVE_NETTLE
void bm_nettle_ctr(benchmark::State &state, size_t size)
{
    struct aes128_ctx ctx;
    unsigned char key[16] = {1, 2, 3}, ctr[16] = {0};
    aes128_set_encrypt_key(&ctx, key);
    std::vector<unsigned char> in(size), out(size);
    for (auto _ : state) {
        // ctr_crypt advances ctr in place, so each pass continues the key stream as the EVP loop
        // does. The cast is needed because aes128_encrypt takes its own context type, not the void
        // pointer of nettle_cipher_func.
        ctr_crypt(&ctx, (nettle_cipher_func *)aes128_encrypt, AES_BLOCK_SIZE, ctr, size, out.data(), in.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
#endif

#if CRVN_HAVE_GNUTLS
void bm_gnutls_rnd(benchmark::State &state, size_t size)
{
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        // Success is 0 here, unlike the 1 of RAND_bytes.
        if (gnutls_rnd(GNUTLS_RND_RANDOM, out.data(), size) != 0) {
            state.SkipWithError("gnutls_rnd failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}
#endif

// A console reporter that also remembers the smallest time of each benchmark, so that main can
// print ratios once all runs are done.
class best_of : public benchmark::ConsoleReporter {
public:
    // The library names an aggregate by appending "_min" to the run's name. Cutting at the last
    // underscore removes just that suffix and keeps the earlier ones, such as the one in
    // "rand_bytes".
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.benchmark_name().substr(0, r.benchmark_name().rfind('_'))] = r.GetAdjustedRealTime();
        // The base class prints the usual table, which would vanish without this call.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Registers fn under name, with args passed to it after the state. Wall time is used so that runs
// with eight threads are judged by elapsed time, and the "min" statistic added here is the one
// that best_of looks for.
template <class Fn, class... Args>
void add(const std::string &name, int threads, Fn fn, Args... args)
{
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->Threads(threads)
        ->UseRealTime()
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min",
                            [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->MinTime(0.05);
}

// Prints one line for a pair of benchmarks, or nothing if either has no recorded time, as when a
// filter left it out or its library was not compiled in.
void compare(const best_of &r, const std::string &a, const std::string &b)
{
    // Matches by prefix because the library adds settings such as the repetition count to the
    // registered name. This stays unambiguous while no name in use is a prefix of another; thread
    // counts 1 and 8 satisfy that, but 1 and 16 would not.
    auto find = [&](const std::string &n) {
        for (auto &[k, v] : r.best)
            if (k.rfind(n, 0) == 0)
                return v;
        return -1.0;
    };
    double x = find(a), y = find(b);
    if (x <= 0 || y <= 0)
        return;
    // The ratio is the right time over the left: 50 ns against 100 ns gives 2.00.
    std::printf("  %-34s %9.1f ns  %-34s %9.1f ns  speed ratio %.2f\n", a.c_str(), x, b.c_str(), y, y / x);
}

}  // namespace

int main(int argc, char **argv)
{
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    for (size_t size : {size_t(32), size_t(16384)}) {
        for (int threads : {1, 8}) {
            // For example "/32/threads:8"; the comparisons after the run spell these names out
            // again, so both places must change together.
            std::string suffix = "/" + std::to_string(size) + "/threads:" + std::to_string(threads);
            add("rand_bytes" + suffix, threads, bm_rand_bytes, size);
#if CRVN_HAVE_GNUTLS
            add("gnutls_rnd" + suffix, threads, bm_gnutls_rnd, size);
#endif
        }
    }
    add("evp_aes128_ctr/16384/threads:1", 1, bm_evp_ctr, "AES-128-CTR", size_t(16384));
    add("evp_aes256_ctr/16384/threads:1", 1, bm_evp_ctr, "AES-256-CTR", size_t(16384));
#if CRVN_HAVE_NETTLE
    add("nettle_aes128_ctr/16384/threads:1", 1, bm_nettle_ctr, size_t(16384));
#endif
    // Initialize takes the flags it knows out of argv, so whatever is left for the next check is
    // an error.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBest of %d repetitions, wall time per call (speed ratio above 1: the left one is faster):\n",
                kRepetitions);
    for (const char *cfg : {"/32/threads:1", "/32/threads:8", "/16384/threads:1", "/16384/threads:8"})
        compare(reporter, std::string("rand_bytes") + cfg, std::string("gnutls_rnd") + cfg);
    compare(reporter, "rand_bytes/16384/threads:1", "evp_aes128_ctr/16384/threads:1");
    compare(reporter, "rand_bytes/16384/threads:1", "evp_aes256_ctr/16384/threads:1");
    compare(reporter, "evp_aes128_ctr/16384/threads:1", "nettle_aes128_ctr/16384/threads:1");
    benchmark::Shutdown();
    return 0;
}
