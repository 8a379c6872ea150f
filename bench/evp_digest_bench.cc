/*
 * SHA-256 through EVP (a fetched method on a reused context) against the
 * hash core called directly and against Nettle, in the same process, on
 * 64-byte and 16 KiB messages; then SHA-1, SHA-512, SHA3-256 and MD5
 * through EVP against Nettle.  Each benchmark runs several times; the
 * summary compares best times: the EVP overhead over the core, and
 * Corvane's EVP time over Nettle's (above 1 is slower).
 */
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>
#include <corvane/evp.h>

#include "internal/sha.h"

namespace crvn {

// Both are set up in main before the benchmarks run and freed after the last one. evp() and
// bm_evp_md() work on the same g_ctx, so these benchmarks have to stay single-threaded.
EVP_MD *g_sha256 = nullptr;
EVP_MD_CTX *g_ctx = nullptr;

// Each message begins with a full init on the shared context, so nothing carries over from the
// previous message or from another digest that bm_evp_md() ran on it. A failed call aborts, since
// timing an early error return would look like a very fast digest.
void evp(const unsigned char *p, size_t n, unsigned char *md)
{
    unsigned int len = 0;
    if (!EVP_DigestInit_ex(g_ctx, g_sha256, nullptr) || !EVP_DigestUpdate(g_ctx, p, n)
        || !EVP_DigestFinal_ex(g_ctx, md, &len))
        std::abort();
}
// Uses the fetched g_sha256 but not g_ctx, so whatever context the digest needs is found inside
// the call and counts towards its time.
void evp_oneshot(const unsigned char *p, size_t n, unsigned char *md)
{
    if (!EVP_Digest(p, n, md, nullptr, g_sha256, nullptr))
        std::abort();
}
// Has to stay above the Nettle includes: those headers define names such as sha256_init and
// sha256_update as macros, which would rewrite these calls too.
void core(const unsigned char *p, size_t n, unsigned char *md)
{
    corvane::sha256_ctx c;
    corvane::sha256_init(&c);
    corvane::sha256_update(&c, p, n);
    corvane::sha256_final(&c, md);
}

}  // namespace crvn

#include <nettle/nettle-meta.h>
#include <nettle/sha2.h>

namespace ntl {

void sha256(const unsigned char *p, size_t n, unsigned char *md)
{
    sha256_ctx c;
    sha256_init(&c);
    // Nettle takes the length before the data, the reverse of the digest_fn order.
    sha256_update(&c, n, p);
    sha256_digest(&c, 32, md);
}

}  // namespace ntl

namespace {

using digest_fn = void (*)(const unsigned char *, size_t, unsigned char *);

// The labels go into the benchmark names, and main looks the results up by the same strings. A
// label changed only here makes the SHA-256 summary lines disappear.
const std::pair<const char *, digest_fn> kWays[] = {
    {"evp", crvn::evp},
    {"evp-oneshot", crvn::evp_oneshot},
    {"core", crvn::core},
    {"nettle", ntl::sha256},
};
const size_t kSizes[] = {64, 16384};

/* The other digests, each through EVP beside Nettle's generic interface. */
struct other_digest {
    const char *label;
    const char *evp_name;
    const nettle_hash *nettle;
    // Null until main fetches it by evp_name; the table then holds the reference until main frees
    // it.
    EVP_MD *md;
};
other_digest kOthers[] = {
    {"SHA-1", "SHA1", &nettle_sha1, nullptr},
    {"SHA-512", "SHA2-512", &nettle_sha512, nullptr},
    {"SHA3-256", "SHA3-256", &nettle_sha3_256, nullptr},
    {"MD5", "MD5", &nettle_md5, nullptr},
};
constexpr int kRepetitions = 7;

void bm_digest(benchmark::State &state, digest_fn fn, size_t size)
{
    std::vector<unsigned char> msg(size);
    // The cast keeps the low byte, so i = 36 gives 253 and i = 37 gives 260 - 256 = 4. The pattern
    // repeats every 256 bytes.
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = (unsigned char)(i * 7 + 1);
    unsigned char md[64];
    for (auto _ : state) {
        fn(msg.data(), msg.size(), md);
        // The digest is never read, so these two calls keep the compiler from dropping the work or
        // moving it out of the loop.
        benchmark::DoNotOptimize(md);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

std::vector<unsigned char> message(size_t size)
{
    std::vector<unsigned char> msg(size);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = (unsigned char)(i * 7 + 1);
    return msg;
}

void bm_evp_md(benchmark::State &state, const EVP_MD *md, size_t size)
{
    std::vector<unsigned char> msg = message(size);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    for (auto _ : state) {
        if (!EVP_DigestInit_ex(crvn::g_ctx, md, nullptr) || !EVP_DigestUpdate(crvn::g_ctx, msg.data(), msg.size())
            || !EVP_DigestFinal_ex(crvn::g_ctx, out, &len))
            std::abort();
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

void bm_nettle_hash(benchmark::State &state, const nettle_hash *h, size_t size)
{
    std::vector<unsigned char> msg = message(size);
    // Nettle's hashes differ in context size, so the storage is sized at run time, once, outside
    // the timed loop.
    std::vector<unsigned char> ctx(h->context_size);
    // 64 bytes holds the longest digest in kOthers, SHA-512.
    unsigned char out[64];
    for (auto _ : state) {
        h->init(ctx.data());
        h->update(ctx.data(), msg.size(), msg.data());
        h->digest(ctx.data(), h->digest_size, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

template <class Fn, class Arg>
void register_best_of(const std::string &name, Fn fn, Arg arg, size_t size)
{
    // The library hands the lambda one value per repetition, so "min" is the fastest of the seven.
    // MinTime is in seconds and applies to each repetition.
    benchmark::RegisterBenchmark(name.c_str(), fn, arg, size)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->MinTime(0.05);
}

class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // Only the "min" aggregate is kept; mean, median and the rest still reach the console
            // through the base class. function_name is the registered name without the suffixes
            // the library adds for repetitions and minimum time, so it matches bench_name().
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Registration and summary both build their keys here, for example "SHA-256/evp/64", so the two
// cannot drift apart.
std::string bench_name(const char *who, size_t size, const char *alg = "SHA-256")
{
    return std::string(alg) + "/" + who + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char **argv)
{
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    // Fetched once up front, so the loops time hashing and not the lookup of the method.
    crvn::g_sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    crvn::g_ctx = EVP_MD_CTX_new();
    if (crvn::g_sha256 == nullptr || crvn::g_ctx == nullptr)
        return 1;
    for (other_digest &o : kOthers)
        if ((o.md = EVP_MD_fetch(nullptr, o.evp_name, nullptr)) == nullptr)
            return 1;
    for (size_t size : kSizes)
        for (auto [who, fn] : kWays)
            register_best_of(bench_name(who, size), bm_digest, fn, size);
    // This loop must follow the fetches above, because the value of o.md is captured at
    // registration.
    for (const other_digest &o : kOthers) {
        for (size_t size : kSizes) {
            register_best_of(bench_name("evp", size, o.label), bm_evp_md, static_cast<const EVP_MD *>(o.md), size);
            register_best_of(bench_name("nettle", size, o.label), bm_nettle_hash, o.nettle, size);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBest of %d repetitions (time ratios; above 1 means the first is slower):\n", kRepetitions);
    for (size_t size : kSizes) {
        auto get = [&](const char *who) {
            auto it = reporter.best.find(bench_name(who, size));
            // A benchmark left out by a filter on the command line has no entry; 0.0 marks that,
            // and the size is then skipped instead of being divided by zero.
            return it == reporter.best.end() ? 0.0 : it->second;
        };
        double evp = get("evp"), one = get("evp-oneshot"), core = get("core"), nettle = get("nettle");
        if (evp == 0 || core == 0 || nettle == 0 || one == 0)
            continue;
        std::printf("  SHA-256 %6zu bytes  EVP/core %.3f  one-shot/core %.3f  EVP/nettle %.3f  one-shot/nettle %.3f\n",
                    size, evp / core, one / core, evp / nettle, one / nettle);
    }
    for (const other_digest &o : kOthers) {
        for (size_t size : kSizes) {
            auto e = reporter.best.find(bench_name("evp", size, o.label));
            auto n = reporter.best.find(bench_name("nettle", size, o.label));
            if (e != reporter.best.end() && n != reporter.best.end() && n->second > 0)
                std::printf("  %-8s %6zu bytes  EVP/nettle %.3f\n", o.label, size, e->second / n->second);
        }
    }
    // Safe to release only now: the registered benchmarks hold these raw pointers until the run is
    // over.
    for (other_digest &o : kOthers)
        EVP_MD_free(o.md);
    EVP_MD_CTX_free(crvn::g_ctx);
    EVP_MD_free(crvn::g_sha256);
    benchmark::Shutdown();
    return 0;
}
