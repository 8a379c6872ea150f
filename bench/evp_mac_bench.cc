/*
 * MACs through EVP_MAC against Nettle, in the same process: HMAC-SHA256 on
 * 64 bytes and 16 KiB, Poly1305 on 16 KiB and CMAC-AES128 on 16 KiB.  Each
 * message is keyed afresh on both sides (EVP: set "key", init, update,
 * final on a context made once); "samekey" runs further messages under a
 * key set once (EVP: init, update, final).  Nettle's Poly1305 is its Poly1305-AES,
 * which adds one AES block per message.  Every benchmark runs several
 * times; the summary compares the best time of each pair and prints
 * Corvane's speed as a multiple of Nettle's (above 1 is faster).
 */
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/core_dispatch_mac.h>
#include <corvane/crypto.h>
#include <corvane/evp.h>
#include <corvane/params.h>

#include <nettle/cmac.h>
#include <nettle/hmac.h>
#include <nettle/poly1305.h>

namespace {

// Sixteen set bytes followed by sixteen zeros; HMAC and Poly1305 use all 32, CMAC the first 16. It
// is not const because the parameter constructor is given it without a cast.
unsigned char kKey[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const unsigned char kNonce[16] = {9, 9, 9};

/* One EVP_MAC context per algorithm, made once. */
struct evp_mac {
    EVP_MAC_CTX *ctx = nullptr;
    std::vector<CRVN_PARAM> key_params;
    // Failure is not reported here: ctx is left null, and run() or again() aborts on first use.
    // Digest and cipher are set once, so the timed calls pass no algorithm names.
    evp_mac(const char *alg, const char *digest, const char *cipher, size_t keylen)
    {
        EVP_MAC *mac = EVP_MAC_fetch(nullptr, alg, nullptr);
        ctx = mac != nullptr ? EVP_MAC_CTX_new(mac) : nullptr;
        // The method is needed only to create the context; from here on the object works through
        // ctx alone.
        EVP_MAC_free(mac);
        std::vector<CRVN_PARAM> setup;
        if (digest != nullptr)
            setup.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_DIGEST, const_cast<char *>(digest), 0));
        if (cipher != nullptr)
            setup.push_back(CRVN_PARAM_construct_utf8_string(CRVN_MAC_PARAM_CIPHER, const_cast<char *>(cipher), 0));
        // The list needs its end marker even when it is otherwise empty, as for Poly1305, which
        // has neither digest nor cipher.
        setup.push_back(CRVN_PARAM_construct_end());
        if (ctx != nullptr && !EVP_MAC_CTX_set_params(ctx, setup.data())) {
            EVP_MAC_CTX_free(ctx);
            ctx = nullptr;
        }
        // Built once and reused by each run(), so the timed path does not include constructing the
        // parameters.
        key_params = {CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, kKey, keylen),
                      CRVN_PARAM_construct_end()};
    }
    /* A new message under the key already set. */
    void again(const unsigned char *p, size_t n, unsigned char *out)
    {
        // Relies on an earlier run() having set the key. The 64 passed to final is the room the
        // caller must provide in out, which matches the buffer in bm_mac().
        size_t outl = 0;
        if (ctx == nullptr || !EVP_MAC_init(ctx) || !EVP_MAC_update(ctx, p, n) || !EVP_MAC_final(ctx, out, &outl, 64))
            std::abort();
    }
    void run(const unsigned char *p, size_t n, unsigned char *out)
    {
        size_t outl = 0;
        // The key has to be set before init, which starts the message with it. The || chain stops
        // at the first failing step, and the abort keeps a broken path from being reported as a
        // fast one.
        if (ctx == nullptr || !EVP_MAC_CTX_set_params(ctx, key_params.data()) || !EVP_MAC_init(ctx)
            || !EVP_MAC_update(ctx, p, n) || !EVP_MAC_final(ctx, out, &outl, 64))
            std::abort();
    }
};

// A function-local static is built on the first call, after main has initialised the library; a
// namespace-scope object would be built before main. That first call also pays for the fetch and
// setup.
evp_mac &evp_hmac()
{
    static evp_mac m("HMAC", "SHA2-256", nullptr, 32);
    return m;
}
evp_mac &evp_poly1305()
{
    static evp_mac m("POLY1305", nullptr, nullptr, 32);
    return m;
}
evp_mac &evp_cmac()
{
    static evp_mac m("CMAC", nullptr, "AES-128-CBC", 16);
    return m;
}

void crvn_hmac_sha256(const unsigned char *p, size_t n, unsigned char *out) { evp_hmac().run(p, n, out); }
void crvn_hmac_sha256_again(const unsigned char *p, size_t n, unsigned char *out)
{
    // The static initialiser runs once: it sets the key by computing a MAC over zero bytes, whose
    // output the call below overwrites. The comma expression only supplies a value for the flag.
    // crvn_hmac_sha256() shares this context but sets the same key, so the order of the benchmarks
    // does not matter.
    static bool keyed = (evp_hmac().run(p, 0, out), true);
    (void)keyed;
    evp_hmac().again(p, n, out);
}
void crvn_poly1305(const unsigned char *p, size_t n, unsigned char *out) { evp_poly1305().run(p, n, out); }
void crvn_cmac_aes128(const unsigned char *p, size_t n, unsigned char *out) { evp_cmac().run(p, n, out); }

void ntl_hmac_sha256(const unsigned char *p, size_t n, unsigned char *out)
{
    hmac_sha256_ctx c;
    hmac_sha256_set_key(&c, 32, kKey);
    hmac_sha256_update(&c, n, p);
    hmac_sha256_digest(&c, 32, out);
}
void ntl_hmac_sha256_again(const unsigned char *p, size_t n, unsigned char *out)
{
    static hmac_sha256_ctx c;
    // Keys the context on the first call only. This works because Nettle's digest call resets the
    // context to its keyed state, ready for the next message.
    static bool keyed = (hmac_sha256_set_key(&c, 32, kKey), true);
    (void)keyed;
    hmac_sha256_update(&c, n, p);
    hmac_sha256_digest(&c, 32, out);
}
// Nettle derives the final addend by encrypting the nonce with AES, while the EVP side takes it
// from the key, so the two tags are not expected to match.
void ntl_poly1305(const unsigned char *p, size_t n, unsigned char *out)
{
    poly1305_aes_ctx c;
    poly1305_aes_set_key(&c, kKey);
    poly1305_aes_set_nonce(&c, kNonce);
    poly1305_aes_update(&c, n, p);
    poly1305_aes_digest(&c, 16, out);
}
void ntl_cmac_aes128(const unsigned char *p, size_t n, unsigned char *out)
{
    cmac_aes128_ctx c;
    cmac_aes128_set_key(&c, kKey);
    cmac_aes128_update(&c, n, p);
    cmac_aes128_digest(&c, 16, out);
}

using mac_fn = void (*)(const unsigned char *, size_t, unsigned char *);

struct algo {
    const char *name;
    // Both take message, length and output in the same order, so bm_mac() can time either side
    // without knowing which it has.
    mac_fn corvane, nettle;
    std::vector<size_t> sizes;
};

const algo kAlgos[] = {
    {"HMAC-SHA256", crvn_hmac_sha256, ntl_hmac_sha256, {64, 16384}},
    {"HMAC-SHA256-samekey", crvn_hmac_sha256_again, ntl_hmac_sha256_again, {64}},
    {"POLY1305", crvn_poly1305, ntl_poly1305, {16384}},
    {"CMAC-AES128", crvn_cmac_aes128, ntl_cmac_aes128, {16384}},
};

constexpr int kRepetitions = 7;

void bm_mac(benchmark::State &state, mac_fn fn, size_t size)
{
    std::vector<unsigned char> msg(size);
    for (size_t i = 0; i < msg.size(); i++)
        msg[i] = (unsigned char)(i * 7 + 1);
    // Must stay at least 64 bytes, the output size evp_mac passes to final.
    unsigned char out[64];
    for (auto _ : state) {
        fn(msg.data(), msg.size(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)msg.size());
}

class best_of : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            // With aggregates only, this is the single value per benchmark the summary needs. The
            // adjusted time is per iteration, in the benchmark's time unit, which is nanoseconds
            // by default.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                best[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> best;
};

std::string bench_name(const algo &a, const char *who, size_t size)
{
    return std::string(a.name) + "/" + who + "/" + std::to_string(size);
}

}  // namespace

int main(int argc, char **argv)
{
    if (CORVANE_init_crypto(0, nullptr) != 1)
        return 1;
    for (const algo &a : kAlgos) {
        for (size_t size : a.sizes) {
            // std::pair deduces const char * for both labels although the literals differ in
            // length, which gives the two elements the one type a braced list in a range-for
            // needs.
            for (auto [who, fn] : {std::pair{"corvane", a.corvane}, std::pair{"nettle", a.nettle}}) {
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

    std::printf("\nBest of %d repetitions through EVP_MAC, Corvane speed / Nettle speed:\n", kRepetitions);
    for (const algo &a : kAlgos) {
        for (size_t size : a.sizes) {
            auto c = reporter.best.find(bench_name(a, "corvane", size));
            auto n = reporter.best.find(bench_name(a, "nettle", size));
            // Happens when a command-line filter skipped one side; a ratio needs both.
            if (c == reporter.best.end() || n == reporter.best.end())
                continue;
            // Bytes per nanosecond times 1e3 is MB/s: 16384 bytes in 8192 ns is 2 bytes/ns, or
            // 2000 MB/s. Choosing another time unit for the benchmarks would break this scale. The
            // ratio puts Nettle's time on top, so 2000 ns against 1000 ns prints 2.00.
            std::printf("  %-20s %6zu bytes  corvane %8.1f MB/s  nettle %8.1f MB/s  ratio %.2f\n", a.name, size,
                        (double)size / c->second * 1e3, (double)size / n->second * 1e3, n->second / c->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
