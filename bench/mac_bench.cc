/*
 * The MAC cores and PBKDF2 against Nettle, in the same process: HMAC-SHA256
 * on 64 bytes and 16 KiB (keying included), CMAC-AES-128 on 64 bytes and
 * 16 KiB (keying included), and PBKDF2-HMAC-SHA256 with 10,000 iterations
 * for 32 bytes.  Every benchmark runs several times; the summary compares
 * the best time of each pair and prints Corvane's speed as a multiple of
 * Nettle's (above 1 is faster).
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>

#include "internal/cmac.h"
#include "internal/hmac.h"
#include "internal/kdf_cores.h"

/* Corvane's side first: Nettle's headers rename hmac_update and friends. */
namespace crvn {

// Shared by both namespaces, so each pair works on the same key. HMAC takes all 32 bytes; CMAC and
// PBKDF2 take the first 16.
const unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr uint64_t kIterations = 10000;

void hmac_sha256(const unsigned char *p, size_t n, unsigned char *out)
{
    (void)corvane::hmac_oneshot(corvane::hash_core_sha256(), kKey, 32, p, n, out, 32, nullptr);
}
void cmac_aes128(const unsigned char *p, size_t n, unsigned char *out)
{
    (void)corvane::cmac_oneshot(corvane::block_core_aes128(), kKey, 16, p, n, out, 16, nullptr);
}
// Here p and n are the salt, and the key serves as the password. That lets PBKDF2 fit the same
// signature as the MACs.
void pbkdf2_sha256(const unsigned char *p, size_t n, unsigned char *out)
{
    (void)corvane::pbkdf2(corvane::hash_core_sha256(), kKey, 16, p, n, kIterations, false, out, 32);
}

}  // namespace crvn

#include <nettle/cmac.h>
#include <nettle/hmac.h>
#include <nettle/pbkdf2.h>

namespace ntl {

// Sets the key afresh for each message, as the one-shot call on the other side does, so both
// timings include keying.
void hmac_sha256(const unsigned char *p, size_t n, unsigned char *out)
{
    hmac_sha256_ctx c;
    hmac_sha256_set_key(&c, 32, crvn::kKey);
    hmac_sha256_update(&c, n, p);
    hmac_sha256_digest(&c, 32, out);
}
void cmac_aes128(const unsigned char *p, size_t n, unsigned char *out)
{
    cmac_aes128_ctx c;
    cmac_aes128_set_key(&c, crvn::kKey);
    cmac_aes128_update(&c, n, p);
    cmac_aes128_digest(&c, 16, out);
}
void pbkdf2_sha256(const unsigned char *p, size_t n, unsigned char *out)
{
    // Password and salt are passed as length then pointer, with the iteration count between them.
    // The arguments mirror those of crvn::pbkdf2_sha256, so both derive 32 bytes from the same
    // input.
    pbkdf2_hmac_sha256(16, crvn::kKey, crvn::kIterations, n, p, 32, out);
}

}  // namespace ntl

namespace {

using mac_fn = void (*)(const unsigned char *, size_t, unsigned char *);

struct algo {
    const char *name;
    mac_fn corvane, nettle;
    std::vector<size_t> sizes;  /* message, or salt for PBKDF2 */
    // With a 16-byte salt and 10,000 iterations, a rate in bytes would say nothing about the work
    // done.
    bool per_call;              /* report calls per second instead of MB/s */
};

const algo kAlgos[] = {
    {"HMAC-SHA256", crvn::hmac_sha256, ntl::hmac_sha256, {64, 16384}, false},
    {"CMAC-AES128", crvn::cmac_aes128, ntl::cmac_aes128, {64, 16384}, false},
    {"PBKDF2-SHA256-10000", crvn::pbkdf2_sha256, ntl::pbkdf2_sha256, {16}, true},
};

constexpr int kRepetitions = 7;

void bm_mac(benchmark::State &state, mac_fn fn, size_t size)
{
    std::vector<unsigned char> msg(size);
    // A fixed pattern, the same for both sides of a pair. The cast wraps it at 256: i = 37 gives
    // 260, stored as 4.
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = (unsigned char)(i * 7 + 1);
    // Larger than needed: the functions in kAlgos write 16 or 32 bytes.
    unsigned char out[64];
    for (auto _ : state) {
        fn(msg.data(), msg.size(), out);
        // Nothing reads the result, so without these two calls the compiler could discard stores
        // or whole computations.
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // For PBKDF2 this counts salt bytes, so read its calls per second in the summary and not the
    // byte rate in the console table.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // The name "min" has to match the statistic registered in main; otherwise the map
            // stays empty and the summary has no lines. The value is time per call in nanoseconds,
            // the library's default unit.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Used for registering and again for the lookup, with the same "corvane" and "nettle" labels in
// both places, for example "CMAC-AES128/nettle/64".
std::string bench_name(const algo &a, const char *who, size_t size)
{
    return std::string(a.name) + "/" + who + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char **argv)
{
    /* The base stage fills the capability vector the kernels read. */
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    for (const algo &a : kAlgos) {
        for (size_t size : a.sizes) {
            for (auto [who, fn] : {std::pair{"corvane", a.corvane}, std::pair{"nettle", a.nettle}}) {
                // The name is a temporary, which is fine because the library keeps its own copy.
                // The statistic takes the smallest of the seven repetition times, the one least
                // disturbed by other load.
                benchmark::RegisterBenchmark(bench_name(a, who, size).c_str(), bm_mac, fn, size)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true)
                    ->ComputeStatistics("min", [](const std::vector<double> &v) {
                        return *std::min_element(v.begin(), v.end());
                    })
                    ->MinTime(0.05);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBest of %d repetitions, Corvane speed / Nettle speed:\n", kRepetitions);
    for (const algo &a : kAlgos) {
        for (size_t size : a.sizes) {
            auto c = reporter.best.find(bench_name(a, "corvane", size));
            auto n = reporter.best.find(bench_name(a, "nettle", size));
            // Either side can be absent when a filter is given on the command line, and the pair
            // is then left out.
            if (c == reporter.best.end() || n == reporter.best.end())
                continue;
            // Times are in nanoseconds, so 1e9 / 4,000,000 is 250 calls/s, and 64 bytes in 128 ns
            // is 0.5 bytes/ns, or 500 MB/s. The ratio is Nettle's time over Corvane's in both
            // branches, so it reads the same way for each algorithm.
            if (a.per_call)
                std::printf("  %-20s corvane %8.1f calls/s  nettle %8.1f calls/s  ratio %.2f\n", a.name,
                            1e9 / c->second, 1e9 / n->second, n->second / c->second);
            else
                std::printf("  %-20s %6zu bytes  corvane %8.1f MB/s  nettle %8.1f MB/s  ratio %.2f\n", a.name, size,
                            (double)size / c->second * 1e3, (double)size / n->second * 1e3, n->second / c->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
