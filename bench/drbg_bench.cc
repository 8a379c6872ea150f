/*
 * The DRBG cores beside GnuTLS's generator and AES-CTR, in the same process.
 * Corvane's side is a public-style CTR-DRBG (AES-256, derivation function,
 * reseeding every 65536 requests) under a locked primary under SEED-SRC, as
 * the default hierarchy builds it; 32-byte requests measure the cost per
 * call, 16 KiB requests the bulk rate, which is set against the AES-256-CTR
 * key stream of Corvane's own kernel and of Nettle.  Every benchmark runs
 * several times and the summary compares the best time of each pair.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/crypto.h>

#include "internal/drbg.h"
#include "internal/hash_core.h"
#include "internal/seed_src.h"

#if CRVN_HAVE_NETTLE
#include <nettle/aes.h>
#include <nettle/ctr.h>
#endif
#if CRVN_HAVE_GNUTLS
#include <gnutls/crypto.h>
#endif

namespace {

constexpr int kRepetitions = 7;
const size_t kSizes[] = {32, 16384};

// Owns a chain of three: pub has primary as its parent, and primary has seed. It is built from the
// top down, so that a parent is instantiated before its child.
struct hierarchy {
    corvane::seed_src *seed = nullptr;
    corvane::drbg *primary = nullptr;
    corvane::drbg *pub = nullptr;

    /* mech: 0 CTR (AES-256), 1 HASH (SHA-256), 2 HMAC (SHA-256) for the public generator. */
    explicit hierarchy(int mech)
    {
        seed = corvane::seed_src_new(nullptr);
        (void)corvane::seed_src_instantiate(seed, 0, 0, nullptr, 0);
        // The parent is passed as an untyped pointer, so the function table beside it must fit its
        // real type: seed_src_parent_fns for the seed source, drbg_parent_of_drbg for a generator.
        primary = ctr(seed, &corvane::seed_src_parent_fns);
        (void)corvane::drbg_enable_locking(primary);
        (void)corvane::drbg_instantiate(primary, 0, 0, nullptr, 0);
        if (mech == 0) {
            pub = ctr(primary, &corvane::drbg_parent_of_drbg);
        } else {
            // Any mech other than 0 and 1 ends up as HMAC. The digest is set before the generator
            // is instantiated below, as ctr() does with its cipher.
            pub =
                corvane::drbg_new(nullptr, primary, &corvane::drbg_parent_of_drbg, nullptr,
                                  mech == 1 ? &corvane::drbg_hash_mechanism : &corvane::drbg_hmac_mechanism);
            (void)(mech == 1 ? corvane::drbg_hash_set_digest(pub, corvane::hash_core_sha256())
                             : corvane::drbg_hmac_set_digest(pub, corvane::hash_core_sha256()));
        }
        // Set on pub alone; the primary keeps the values it was created with. A run of more than
        // 65536 requests includes reseeds, so their cost is part of the mean.
        pub->reseed_interval = 65536;
        pub->reseed_time_interval = 420;
        (void)corvane::drbg_instantiate(pub, 0, 0, nullptr, 0);
    }
    // Children go first, because each one holds a pointer to its parent.
    ~hierarchy()
    {
        corvane::drbg_free(pub);
        corvane::drbg_free(primary);
        corvane::seed_src_free(seed);
    }
    // Returns a generator with its cipher chosen but not yet instantiated; that step is left to
    // the caller, who also owns the result. Shared by the primary and the CTR form of pub.
    static corvane::drbg *ctr(void *parent, const corvane::drbg_parent_fns *fns)
    {
        corvane::drbg *d = corvane::drbg_new(nullptr, parent, fns, nullptr, &corvane::drbg_ctr_mechanism);
        (void)corvane::drbg_ctr_set_cipher(d, corvane::drbg_ctr_aes_cipher("AES-256-CTR"));
        return d;
    }
};

void bm_drbg(benchmark::State &state, int mech, size_t size)
{
    // Built before the loop, so creating and first seeding the chain is not timed.
    hierarchy h(mech);
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        // 1 means success. After SkipWithError the loop has to be left by hand, hence the break.
        if (corvane::drbg_generate(h.pub, out.data(), size, 0, 0, nullptr, 0) != 1) {
            state.SkipWithError("generate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

/* Corvane's AES-256 counter kernel through the same binding the DRBG uses. */
void bm_aes_ctr_corvane(benchmark::State &state, size_t size)
{
    const corvane::drbg_block_cipher *aes = corvane::drbg_ctr_aes_cipher("AES-256-CTR");
    // The binding states how large its key schedule is, so the buffer follows the cipher. The
    // input is all zeros, which makes the output the bare key stream.
    std::vector<unsigned char> ks(aes->schedule_size), in(size), out(size);
    unsigned char key[32] = {1, 2, 3}, iv[16] = {0};
    (void)aes->set_key(ks.data(), key, sizeof(key));
    for (auto _ : state) {
        // The length is counted in blocks, not bytes: 16384 / 16 = 1024.
        aes->ctr32(in.data(), out.data(), size / 16, ks.data(), iv);
        // In a ctr32 call bytes 12 to 15 of the IV are the 32-bit counter. Byte 11 lies just above
        // it, so each iteration gets another counter range, repeating after 256 iterations when
        // the byte wraps.
        iv[11]++;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}

#if CRVN_HAVE_NETTLE
void bm_aes_ctr_nettle(benchmark::State &state, size_t size)
{
    struct aes256_ctx ctx;
    unsigned char key[32] = {1, 2, 3}, ctr[16] = {0};
    aes256_set_encrypt_key(&ctx, key);
    std::vector<unsigned char> in(size), out(size);
    for (auto _ : state) {
        // Nettle takes the length in bytes and advances ctr itself, so no step by hand is needed
        // between iterations. Key and starting counter equal those on Corvane's side.
        ctr_crypt(&ctx, (nettle_cipher_func *)aes256_encrypt, AES_BLOCK_SIZE, ctr, size, out.data(),
                  in.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
#endif

#if CRVN_HAVE_GNUTLS
void bm_gnutls_rnd(benchmark::State &state, size_t size)
{
    std::vector<unsigned char> out(size);
    for (auto _ : state) {
        // GnuTLS reports success as 0, unlike drbg_generate above, which returns 1.
        if (gnutls_rnd(GNUTLS_RND_RANDOM, out.data(), size) != 0) {
            state.SkipWithError("gnutls_rnd failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
#endif

// Picks up the "min" statistic that add() registers, keyed by benchmark name, for compare() to
// read after the run.
class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

// Registers fn with its extra arguments bound, so one function serves several rows. The "min" it
// computes is the fastest of the 7 repetitions, and the fixed repetition count means the list is
// not empty.
template <class Fn, class... Args>
void add(const std::string &name, Fn fn, Args... args)
{
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
        ->MinTime(0.05);
}

std::string name(const char *what, size_t size) { return std::string(what) + "/" + std::to_string(size); }

// Prints how many times faster a is than b: 100 ns against 250 ns gives 2.50. Both must handle the
// same number of bytes per iteration for this to hold.
void compare(const best_of &r, const std::string &a, const std::string &b, size_t size)
{
    // A name that was filtered out, or not compiled in because its library is absent, is not in
    // the map, and the line is left out. That is why main can ask for the Nettle and GnuTLS pairs
    // without any #if.
    auto x = r.best.find(a), y = r.best.find(b);
    if (x == r.best.end() || y == r.best.end())
        return;
    std::printf("  %-24s %8.1f ns  %-22s %8.1f ns  speed ratio %.2f\n", a.c_str(), x->second, b.c_str(),
                y->second, y->second / x->second);
    (void)size;
}

}  // namespace

int main(int argc, char **argv)
{
    // Library set-up comes before any benchmark, and a failure ends the program with status 1.
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    for (size_t size : kSizes) {
        // The number after the function is the mech argument of hierarchy: 0, 1 and 2 in these
        // three rows.
        add(name("ctr_drbg", size), bm_drbg, 0, size);
        add(name("hash_drbg_sha256", size), bm_drbg, 1, size);
        add(name("hmac_drbg_sha256", size), bm_drbg, 2, size);
#if CRVN_HAVE_GNUTLS
        add(name("gnutls_rnd", size), bm_gnutls_rnd, size);
#endif
    }
    // The plain key stream is registered at the bulk size alone, as the comparisons below use it
    // only there.
    add(name("aes256_ctr_corvane", 16384), bm_aes_ctr_corvane, size_t(16384));
#if CRVN_HAVE_NETTLE
    add(name("aes256_ctr_nettle", 16384), bm_aes_ctr_nettle, size_t(16384));
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    best_of reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nBest of %d repetitions (speed ratio above 1: the left one is faster):\n", kRepetitions);
    for (size_t size : kSizes)
        compare(reporter, name("ctr_drbg", size), name("gnutls_rnd", size), size);
    // Shows what the generator adds on top of the raw cipher; a value below 1 means the DRBG is
    // slower than the key stream.
    compare(reporter, name("ctr_drbg", 16384), name("aes256_ctr_corvane", 16384), 16384);
    compare(reporter, name("ctr_drbg", 16384), name("aes256_ctr_nettle", 16384), 16384);
    compare(reporter, name("aes256_ctr_corvane", 16384), name("aes256_ctr_nettle", 16384), 16384);
    benchmark::Shutdown();
    return 0;
}
