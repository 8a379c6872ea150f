/* AES through the cipher operation layer at 16 KiB, beside the same kernel
 * called directly and beside Nettle, in one process.  The summary gives the
 * best repetition of each as ratios: EVP over the direct call (the layer's
 * overhead) and EVP over Nettle. */
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/ctr.h>

#include <corvane/evp.h>
#include <corvane/modes.h>

#include "internal/aes.h"
#include "internal/cryptlib.h"

namespace {

constexpr size_t kLen = 16 * 1024;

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

/* Each message restarts the IV on the initialised context, as a caller
 * encrypting many records with one key does. */
void evp_aes(benchmark::State &st, const char *name)
{
    corvane::cpuid_setup();
    buffers b;
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    if (c == nullptr || ctx == nullptr || !EVP_EncryptInit_ex(ctx, c, nullptr, b.key, b.iv) ||
        !EVP_CIPHER_CTX_set_padding(ctx, 0)) {
        st.SkipWithError("init");
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(c);
        return;
    }
    for (auto _ : st) {
        int n = 0, f = 0;
        if (!EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, b.iv) ||
            !EVP_EncryptUpdate(ctx, b.out.data(), &n, b.in.data(), int(kLen)) ||
            !EVP_EncryptFinal_ex(ctx, b.out.data() + n, &f)) {
            st.SkipWithError("cipher");
            break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
}

void core_aes(benchmark::State &st, bool ctr)
{
    corvane::cpuid_setup();
    buffers b;
    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    corvane::aes_key_schedule ks;
    if (k->set_encrypt_key(b.key, 128, &ks) != 0) {
        st.SkipWithError("key");
        return;
    }
    unsigned char ec[16];
    for (auto _ : st) {
        unsigned char iv[16];
        std::memcpy(iv, b.iv, 16);
        unsigned int num = 0;
        if (ctr)
            CRYPTO_ctr128_encrypt_ctr32(b.in.data(), b.out.data(), kLen, &ks, iv, ec, &num, k->ctr32);
        else
            k->cbc_encrypt(b.in.data(), b.out.data(), kLen / 16, &ks, iv);
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    st.SetLabel(k->name);
}

void nettle_aes(benchmark::State &st, bool ctr)
{
    buffers b;
    aes128_ctx e128;
    aes128_set_encrypt_key(&e128, b.key);
    for (auto _ : st) {
        unsigned char iv[16];
        std::memcpy(iv, b.iv, 16);
        if (ctr)
            ctr_crypt(&e128, (nettle_cipher_func *)aes128_encrypt, 16, iv, kLen, b.out.data(), b.in.data());
        else
            cbc_aes128_encrypt(&e128, iv, kLen, b.out.data(), b.in.data());
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &r : runs) {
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
        for (const char *cipher : {"aes-128-ctr", "aes-128-cbc-encrypt"}) {
            auto evp = best_.find(std::string("evp/") + cipher), core = best_.find(std::string("core/") + cipher),
                 nettle = best_.find(std::string("nettle/") + cipher);
            if (evp == best_.end() || core == best_.end() || nettle == best_.end())
                continue;
            std::printf("  %-22s evp/core %.3fx (overhead %.1f%%)   evp/nettle %.2fx\n", cipher,
                        core->second / evp->second, (evp->second / core->second - 1) * 100,
                        nettle->second / evp->second);
        }
    }

  private:
    std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("evp/aes-128-ctr", evp_aes, "AES-128-CTR");
    benchmark::RegisterBenchmark("core/aes-128-ctr", core_aes, true);
    benchmark::RegisterBenchmark("nettle/aes-128-ctr", nettle_aes, true);
    benchmark::RegisterBenchmark("evp/aes-128-cbc-encrypt", evp_aes, "AES-128-CBC");
    benchmark::RegisterBenchmark("core/aes-128-cbc-encrypt", core_aes, false);
    benchmark::RegisterBenchmark("nettle/aes-128-cbc-encrypt", nettle_aes, false);
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=7";
    bool has_reps = false;
    for (int i = 1; i < argc; ++i)
        has_reps = has_reps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!has_reps)
        args.push_back(reps.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    ratio_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    rep.print_ratios();
    benchmark::Shutdown();
    return 0;
}
