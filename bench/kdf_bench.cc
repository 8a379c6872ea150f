/*
 * PBKDF2-HMAC-SHA256 with 10,000 iterations for a 32-byte key, through the
 * operation layer (an EVP_KDF context set up and run per key, and
 * PKCS5_PBKDF2_HMAC) and through Nettle's pbkdf2_hmac_sha256, in the same
 * process.  Every benchmark runs several times; the summary compares the
 * best time of each and prints Corvane's speed as a multiple of Nettle's
 * (above 1 is faster).
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/core_dispatch_kdf.h>
#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/evp_kdf.h>
#include <corvane/params.h>

#include <nettle/pbkdf2.h>

namespace {

const unsigned char kPass[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kSalt[16] = {'s', 'a', 'l', 't', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr int kIterations = 10000;
constexpr int kRepetitions = 7;

// Fetched in main and used by evp_kdf() and pkcs5(), so the cost of the fetch stays out of the
// timings.
EVP_KDF *g_pbkdf2 = nullptr;
EVP_MD *g_sha256 = nullptr;

// Creates and frees a context for each key, so that cost is part of the figure. Return codes are
// dropped here; main checks the output once against Nettle before timing starts.
void evp_kdf(unsigned char *out)
{
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(g_pbkdf2);
    // iter and digest are handed over by address, so they have to stay alive until the parameters
    // have been applied.
    uint64_t iter = kIterations;
    char digest[] = "SHA2-256";
    CRVN_PARAM params[] = {
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_PASSWORD, const_cast<unsigned char *>(kPass), sizeof(kPass)),
        CRVN_PARAM_construct_octet_string(CRVN_KDF_PARAM_SALT, const_cast<unsigned char *>(kSalt), sizeof(kSalt)),
        CRVN_PARAM_construct_uint64(CRVN_KDF_PARAM_ITER, &iter),
        CRVN_PARAM_construct_utf8_string(CRVN_KDF_PARAM_DIGEST, digest, 0),
        CRVN_PARAM_construct_end(),
    };
    (void)EVP_KDF_CTX_set_params(ctx, params);
    (void)EVP_KDF_derive(ctx, out, 32);
    EVP_KDF_CTX_free(ctx);
}

void pkcs5(unsigned char *out)
{
    (void)PKCS5_PBKDF2_HMAC(reinterpret_cast<const char *>(kPass), sizeof(kPass), kSalt, sizeof(kSalt), kIterations,
                            g_sha256, 32, out);
}

// Nettle puts each length before its buffer, and the iteration count before the salt. The 32
// output bytes are exactly one SHA-256 block of PBKDF2, so a key costs one chain of 10,000 HMACs.
void nettle(unsigned char *out) { pbkdf2_hmac_sha256(sizeof(kPass), kPass, kIterations, sizeof(kSalt), kSalt, 32, out); }

using kdf_fn = void (*)(unsigned char *);

// The first part of each pair is the full benchmark name and also the key into best_of. main
// searches for the Nettle entry by a literal copy of its name, so the two must be changed
// together.
const std::pair<const char *, kdf_fn> kRuns[] = {
    {"PBKDF2-SHA256-10000/EVP_KDF", evp_kdf},
    {"PBKDF2-SHA256-10000/PKCS5_PBKDF2_HMAC", pkcs5},
    {"PBKDF2-SHA256-10000/nettle", nettle},
};

void bm_kdf(benchmark::State &state, kdf_fn fn)
{
    unsigned char out[32];
    for (auto _ : state) {
        fn(out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // Keeps the fastest repetition, computed by the "min" statistic registered in main, as
            // nanoseconds per derived key.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

}  // namespace

int main(int argc, char **argv)
{
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    g_pbkdf2 = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    g_sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    unsigned char a[32], b[32], c[32];
    // One untimed run of each implementation. With the same password, salt and iteration count all
    // three must give the same 32 bytes, or the speeds would compare different work.
    evp_kdf(a);
    pkcs5(b);
    nettle(c);
    // A failed fetch ends here too, with the same message and exit status.
    if (g_pbkdf2 == nullptr || g_sha256 == nullptr || std::memcmp(a, c, 32) != 0 || std::memcmp(b, c, 32) != 0) {
        std::fputs("PBKDF2 results disagree with Nettle's\n", stderr);
        return 1;
    }
    for (const auto &[name, fn] : kRuns) {
        // MinTime is in seconds per repetition. One key takes 10,000 HMACs, so the minimum is set
        // high enough for a repetition to cover more than a few derivations on a fast machine.
        benchmark::RegisterBenchmark(name, bm_kdf, fn)
            ->Repetitions(kRepetitions)
            ->ReportAggregatesOnly(true)
            ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
            ->MinTime(0.1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Looked up once as the baseline for each line. If a filter left Nettle out, the loop prints
    // nothing.
    auto nettle_best = reporter.best.find("PBKDF2-SHA256-10000/nettle");
    std::printf("\nBest of %d repetitions, Corvane speed / Nettle speed:\n", kRepetitions);
    for (const auto &[name, fn] : kRuns) {
        auto r = reporter.best.find(name);
        if (r == reporter.best.end() || nettle_best == reporter.best.end())
            continue;
        // 1e9 divided by nanoseconds per key gives keys per second: 2,000,000 ns is 500 keys/s.
        // Nettle's own line is compared with itself and shows 1.00.
        std::printf("  %-40s %8.1f keys/s  ratio %.2f\n", name, 1e9 / r->second, nettle_best->second / r->second);
    }
    EVP_KDF_free(g_pbkdf2);
    EVP_MD_free(g_sha256);
    benchmark::Shutdown();
    return 0;
}
