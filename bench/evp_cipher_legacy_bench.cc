/* The legacy methods EVP_aes_128_cbc and EVP_aes_128_gcm run on the
 * operation layer's legacy path (as an engine's method), beside the
 * provider implementation and Nettle, at 16 KiB in one process.  The
 * summary gives the best repetition of each as throughput ratios. */
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/gcm.h>

#include <corvane/evp.h>

#include "internal/cryptlib.h"
#include "internal/evp_cipher_local.h"

namespace {

// 1024 AES blocks, so CBC needs no padding.
constexpr size_t kLen = 16 * 1024;

// One 16-byte key serves all benchmarks here. CBC uses the whole IV; GCM uses its first 12 bytes.
struct buffers {
    std::vector<unsigned char> in = std::vector<unsigned char>(kLen, 0x5a),
                               out = std::vector<unsigned char>(kLen + 32);
    unsigned char key[16], iv[16];
    buffers()
    {
        for (int i = 0; i < 16; ++i) {
            key[i] = (unsigned char)(i * 7 + 1);
            iv[i] = (unsigned char)(i * 3);
        }
    }
};

void set_bytes(benchmark::State &st) { st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kLen)); }

/* An engine that offers the predefined method itself: the context then
 * takes the legacy path and runs the method's own functions. */
const EVP_CIPHER *g_method = nullptr;
// Only the address of this variable matters: it stands in as a non-null engine handle, and the
// seam functions never look behind it.
int g_token = 0;
ENGINE *seam_default(int) { return reinterpret_cast<ENGINE *>(&g_token); }
int seam_init(ENGINE *) { return 1; }
void seam_finish(ENGINE *) {}
// Ignores the cipher id and returns g_method, so evp_run() must set that before it initialises a
// context with the seam installed.
const EVP_CIPHER *seam_cipher(ENGINE *, int) { return g_method; }
const crvn_evp_cipher_engine_seam kSeam = {seam_default, seam_init, seam_finish, seam_cipher};

/* One message per iteration on an initialised context, the IV restarted. */
void evp_run(benchmark::State &st, const EVP_CIPHER *cipher, bool legacy, bool gcm)
{
    // Also used for the provider run: legacy decides whether the seam is installed, and gcm
    // whether the tag is read as part of each message.
    corvane::cpuid_setup();
    buffers b;
    g_method = cipher;
    // The previous seam is kept and put back at the end, so one benchmark's choice does not carry
    // over to the next.
    const crvn_evp_cipher_engine_seam *prev = crvn_evp_cipher_set_engine_seam(legacy ? &kSeam : nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // With padding on, CBC would append a block to each message, work that the Nettle loop does
    // not do.
    if (ctx == nullptr || !EVP_EncryptInit_ex(ctx, cipher, nullptr, b.key, b.iv)
        || !EVP_CIPHER_CTX_set_padding(ctx, 0)) {
        st.SkipWithError("init");
    } else {
        unsigned char tag[16];
        // No additional data is passed, in line with nettle_gcm(). The tag is read after final,
        // when it is complete, so its cost is part of the GCM time.
        for (auto _ : st) {
            int n = 0, f = 0;
            if (!EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, b.iv)
                || !EVP_EncryptUpdate(ctx, b.out.data(), &n, b.in.data(), int(kLen))
                || !EVP_EncryptFinal_ex(ctx, b.out.data() + n, &f)
                || (gcm && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag) != 1)) {
                st.SkipWithError("cipher");
                break;
            }
            benchmark::DoNotOptimize(b.out.data());
        }
        set_bytes(st);
    }
    // Both failure paths also come through here. The context is freed while the seam it was set up
    // under is still installed, and the earlier seam returns after that.
    EVP_CIPHER_CTX_free(ctx);
    crvn_evp_cipher_set_engine_seam(prev);
}

void legacy_cbc(benchmark::State &st) { evp_run(st, EVP_aes_128_cbc(), true, false); }
void legacy_gcm(benchmark::State &st) { evp_run(st, EVP_aes_128_gcm(), true, true); }
void provider_cbc(benchmark::State &st)
{
    // The fetched cipher is owned here and lent to evp_run(), so it is freed after the run. The
    // two legacy functions pass predefined methods, which need no free.
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    evp_run(st, c, false, false);
    EVP_CIPHER_free(c);
}

void nettle_cbc(benchmark::State &st)
{
    buffers b;
    aes128_ctx e;
    aes128_set_encrypt_key(&e, b.key);
    for (auto _ : st) {
        unsigned char iv[16];
        // The CBC call leaves the last ciphertext block in iv, so each message starts from a fresh
        // copy.
        std::memcpy(iv, b.iv, 16);
        cbc_aes128_encrypt(&e, iv, kLen, b.out.data(), b.in.data());
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

void nettle_gcm(benchmark::State &st)
{
    buffers b;
    gcm_aes128_ctx g;
    gcm_aes128_set_key(&g, b.key);
    unsigned char tag[16];
    for (auto _ : st) {
        // Setting the IV resets the message state but not the key, so one context serves the whole
        // loop.
        gcm_aes128_set_iv(&g, 12, b.iv);
        gcm_aes128_encrypt(&g, kLen, b.out.data(), b.in.data());
        gcm_aes128_digest(&g, 16, tag);
        benchmark::DoNotOptimize(tag);
    }
    set_bytes(st);
}

class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &r : runs) {
            // Drops aggregates such as the mean, and runs without iterations, which have no time
            // to compare.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            double t = r.GetAdjustedRealTime();
            std::string name = r.run_name.function_name;
            auto it = best_.find(name);
            if (it == best_.end() || t < it->second)
                best_[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        std::printf("\nbest-of-repetitions, 16 KiB (throughput ratios):\n");
        // These names must match the registrations in main() exactly; a pair with an unknown name
        // prints nothing.
        ratio("legacy/aes-128-cbc", "provider/aes-128-cbc");
        ratio("legacy/aes-128-cbc", "nettle/aes-128-cbc");
        ratio("legacy/aes-128-gcm", "nettle/aes-128-gcm");
    }

  private:
    void ratio(const char *a, const char *b) const
    {
        // Either side may be absent after a filter, and the pair is then left out. Dividing b's
        // time by a's gives a's relative throughput: 10 for a and 12 for b prints 1.20x, so above
        // 1 means a is faster.
        auto x = best_.find(a), y = best_.find(b);
        if (x != best_.end() && y != best_.end())
            std::printf("  %-20s / %-22s %.2fx\n", a, b, y->second / x->second);
    }
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("legacy/aes-128-cbc", legacy_cbc);
    benchmark::RegisterBenchmark("provider/aes-128-cbc", provider_cbc);
    benchmark::RegisterBenchmark("nettle/aes-128-cbc", nettle_cbc);
    benchmark::RegisterBenchmark("legacy/aes-128-gcm", legacy_gcm);
    benchmark::RegisterBenchmark("nettle/aes-128-gcm", nettle_gcm);
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=7";
    bool has_reps = false;
    // Compares the flag name without its value, so any count given on the command line replaces
    // the default of 7.
    for (int i = 1; i < argc; ++i)
        has_reps = has_reps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!has_reps)
        args.push_back(reps.data());
    // Initialize() takes the count by address and lowers it as it removes the flags it recognises,
    // so it works on a copy of the arguments.
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    ratio_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.print_ratios();
    benchmark::Shutdown();
    return 0;
}
