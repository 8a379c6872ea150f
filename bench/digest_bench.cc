/*
 * The hash cores against Nettle, in the same process, on 64-byte and
 * 16 KiB messages: a full init, update and final per iteration.  Every
 * benchmark runs several times; the summary at the end compares the best
 * time of each pair and prints Corvane's throughput as a multiple of
 * Nettle's (above 1 is faster).
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>

#include "internal/keccak.h"
#include "internal/md5.h"
#include "internal/sha.h"

/* Corvane's side first: Nettle's headers rename sha1_init and friends with macros. */
namespace crvn {

// These wrappers give the cores one common signature, digest_fn, so the benchmark can call either
// library through the same kind of pointer. md must have room for the full digest, here 20 bytes.
void sha1(const unsigned char *p, size_t n, unsigned char *md)
{
    corvane::sha1_ctx c;
    corvane::sha1_init(&c);
    corvane::sha1_update(&c, p, n);
    corvane::sha1_final(&c, md);
}
void sha256(const unsigned char *p, size_t n, unsigned char *md)
{
    corvane::sha256_ctx c;
    corvane::sha256_init(&c);
    corvane::sha256_update(&c, p, n);
    corvane::sha256_final(&c, md);
}
void sha512(const unsigned char *p, size_t n, unsigned char *md)
{
    corvane::sha512_ctx c;
    corvane::sha512_init(&c);
    corvane::sha512_update(&c, p, n);
    corvane::sha512_final(&c, md);
}
void sha3_256(const unsigned char *p, size_t n, unsigned char *md)
{
    // The same size is given in two units below: 256 bits to the init call, 32 bytes to the final
    // one.
    corvane::keccak_ctx c;
    (void)corvane::sha3_init(&c, 256);
    (void)corvane::keccak_update(&c, p, n);
    (void)corvane::keccak_final(&c, md, 32);
}
void md5(const unsigned char *p, size_t n, unsigned char *md)
{
    corvane::md5_ctx c;
    corvane::md5_init(&c);
    corvane::md5_update(&c, p, n);
    corvane::md5_final(&c, md);
}

}  // namespace crvn

#include <nettle/md5.h>
#include <nettle/sha1.h>
#include <nettle/sha2.h>
#include <nettle/sha3.h>

namespace ntl {

// Turns three Nettle functions into one digest_fn. They are template arguments, so each
// instantiation calls them directly and the single indirect call is the one Corvane's wrappers
// also pay. Nettle takes the length before the data, so the arguments swap places here. Len is the
// digest size in bytes.
template <class Ctx, void (*Init)(Ctx *), void (*Update)(Ctx *, size_t, const uint8_t *),
          void (*Digest)(Ctx *, size_t, uint8_t *), size_t Len>
void run(const unsigned char *p, size_t n, unsigned char *md)
{
    Ctx c;
    Init(&c);
    Update(&c, n, p);
    Digest(&c, Len, md);
}

}  // namespace ntl

namespace {

using digest_fn = void (*)(const unsigned char *, size_t, unsigned char *);

// Both pointers must compute the same hash, or the ratio means nothing.
struct algo {
    const char *name;
    digest_fn corvane, nettle;
};

// The unqualified names are Nettle's; Corvane's own are reached through the crvn wrappers.
const algo kAlgos[] = {
    {"SHA-1", crvn::sha1, ntl::run<sha1_ctx, sha1_init, sha1_update, sha1_digest, 20>},
    {"SHA-256", crvn::sha256, ntl::run<sha256_ctx, sha256_init, sha256_update, sha256_digest, 32>},
    {"SHA-512", crvn::sha512, ntl::run<sha512_ctx, sha512_init, sha512_update, sha512_digest, 64>},
    {"SHA3-256", crvn::sha3_256, ntl::run<sha3_256_ctx, sha3_256_init, sha3_256_update, sha3_256_digest, 32>},
    {"MD5", crvn::md5, ntl::run<md5_ctx, md5_init, md5_update, md5_digest, 16>},
};

// The short size shows the fixed cost. For SHA-256, with 64-byte blocks, 64 bytes take two blocks
// because the padding needs its own, while 16384 bytes take 257, so there the padding hardly
// counts.
const size_t kSizes[] = {64, 16384};
constexpr int kRepetitions = 7;

void bm_digest(benchmark::State &state, digest_fn fn, size_t size)
{
    std::vector<unsigned char> msg(size);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = (unsigned char)(i * 7 + 1);
    // Room for the longest digest in the table, SHA-512's 64 bytes.
    unsigned char md[64];
    for (auto _ : state) {
        fn(msg.data(), msg.size(), md);
        benchmark::DoNotOptimize(md);
        // Makes the compiler assume that memory has changed, so it cannot drop or merge hashes of
        // the same message.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

/* Collects the "min" aggregate of every benchmark: its best time per
 * iteration across the repetitions. */
class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // The name must match the statistic registered in main. A benchmark yields one such
            // row, so plain assignment is enough.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Used both to register and to look up, so the keys agree, as in "SHA-256/corvane/16384".
std::string bench_name(const algo &a, const char *who, size_t size)
{
    return std::string(a.name) + "/" + who + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char **argv)
{
    /* The base stage fills the capability vector the block functions read. */
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    for (const algo &a : kAlgos) {
        for (size_t size : kSizes) {
            for (auto [who, fn] : {std::pair{"corvane", a.corvane}, std::pair{"nettle", a.nettle}}) {
                benchmark::RegisterBenchmark(bench_name(a, who, size).c_str(), bm_digest, fn, size)
                    ->Repetitions(kRepetitions)
                    ->ReportAggregatesOnly(true)
                    ->ComputeStatistics("min", [](const std::vector<double> &v) {
                        // v has one entry per repetition, 7 here, so it is not empty and the
                        // result can be dereferenced.
                        return *std::min_element(v.begin(), v.end());
                    })
                    ->MinTime(0.05);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; anything left over, such as a mistyped flag, ends
    // the program before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBest of %d repetitions, Corvane throughput / Nettle throughput:\n", kRepetitions);
    for (const algo &a : kAlgos) {
        for (size_t size : kSizes) {
            auto c = reporter.best.find(bench_name(a, "corvane", size));
            auto n = reporter.best.find(bench_name(a, "nettle", size));
            // A command-line filter may have left out either side.
            if (c == reporter.best.end() || n == reporter.best.end())
                continue;
            // Times are in nanoseconds, so bytes / time * 1e3 is MB/s: 16384 bytes in 8192 ns is 2
            // bytes per ns, or 2000 MB/s. The ratio divides Nettle's time by Corvane's, as less
            // time means more throughput.
            double bytes = (double)size;
            std::printf("  %-9s %6zu bytes  corvane %8.1f MB/s  nettle %8.1f MB/s  ratio %.2f\n", a.name, size,
                        bytes / c->second * 1e3, bytes / n->second * 1e3, n->second / c->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
