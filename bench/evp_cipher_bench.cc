/* AES (CTR, CBC both ways, ECB) and ChaCha20 through the cipher operation
 * layer at 16 KiB, beside the same kernel called directly and beside
 * Nettle, in one process.  The summary gives the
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
#include <nettle/chacha.h>
#include <nettle/ctr.h>
/* Nettle names its functions through macros that would rename the kernels'
 * members. */
#undef cbc_encrypt
#undef cbc_decrypt

#include <corvane/evp.h>
#include <corvane/modes.h>

#include "internal/aes.h"
#include "internal/chacha.h"
#include "internal/cryptlib.h"

namespace {

// A whole number of AES blocks, 16384 / 16 = 1024, which lets CBC and ECB run without padding.
constexpr size_t kLen = 16 * 1024;

// Input, key and IV are the same fixed patterns for each benchmark. A 128-bit cipher uses the
// first half of the 32-byte key.
struct buffers {
    std::vector<unsigned char> in = std::vector<unsigned char>(kLen, 0x5a),
                               out = std::vector<unsigned char>(kLen + 32);
    unsigned char key[32], iv[16];
    buffers()
    {
        // The largest value is 31 * 7 + 1 = 218, so no key byte wraps.
        for (int i = 0; i < 32; ++i)
            key[i] = (unsigned char)(i * 7 + 1);
        for (int i = 0; i < 16; ++i)
            iv[i] = (unsigned char)(i * 3);
    }
};

void set_bytes(benchmark::State &st) { st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kLen)); }

/* Each message restarts the IV on the initialised context, as a caller
 * encrypting many records with one key does. */
void evp_run(benchmark::State &st, const char *name, bool enc)
{
    // Runs ahead of the fetch and the inits, so that CPU detection is done before an
    // implementation is chosen.
    corvane::cpuid_setup();
    buffers b;
    EVP_CIPHER *c = EVP_CIPHER_fetch(nullptr, name, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Padding is turned off so that output and input lengths agree. With it on, CBC encryption
    // would add a 16-byte block, and CBC decryption would look for valid padding in what is just a
    // fill pattern.
    if (c == nullptr || ctx == nullptr || !EVP_CipherInit_ex(ctx, c, nullptr, b.key, b.iv, enc) ||
        !EVP_CIPHER_CTX_set_padding(ctx, 0)) {
        st.SkipWithError("init");
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(c);
        return;
    }
    for (auto _ : st) {
        int n = 0, f = 0;
        // The -1 keeps the direction of the first init, so the same loop serves encryption and
        // decryption; the null cipher and key keep the key schedule.
        if (!EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, b.iv, -1) ||
            !EVP_CipherUpdate(ctx, b.out.data(), &n, b.in.data(), int(kLen)) ||
            !EVP_CipherFinal_ex(ctx, b.out.data() + n, &f)) {
            // SkipWithError() does not leave the loop by itself, hence the break. Control then
            // still reaches the frees below.
            st.SkipWithError("cipher");
            break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(c);
}

enum class op { ctr, cbc_enc, cbc_dec, ecb };

/* The kernel the provider would pick, called directly. */
void core_aes(benchmark::State &st, op o, int bits)
{
    corvane::cpuid_setup();
    buffers b;
    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    corvane::aes_key_schedule ks;
    // Only CBC decryption runs the block cipher backwards. CTR encrypts counter blocks in either
    // direction, so it takes the encryption schedule as CBC encryption and ECB do.
    if ((o == op::cbc_dec ? k->set_decrypt_key : k->set_encrypt_key)(b.key, bits, &ks) != 0) {
        st.SkipWithError("key");
        return;
    }
    unsigned char ec[16];
    for (auto _ : st) {
        unsigned char iv[16];
        // CTR and CBC advance the IV in place, so each message works on a fresh copy and b.iv
        // stays as it was.
        std::memcpy(iv, b.iv, 16);
        // The offset into the keystream block held in ec. Zero means no keystream is left over
        // from the message before.
        unsigned int num = 0;
        // The CTR helper counts in bytes, while the kernel's CBC and ECB functions count in
        // blocks: kLen / 16 = 1024.
        switch (o) {
        case op::ctr:
            CRYPTO_ctr128_encrypt_ctr32(b.in.data(), b.out.data(), kLen, &ks, iv, ec, &num, k->ctr32);
            break;
        case op::cbc_enc: k->cbc_encrypt(b.in.data(), b.out.data(), kLen / 16, &ks, iv); break;
        case op::cbc_dec: k->cbc_decrypt(b.in.data(), b.out.data(), kLen / 16, &ks, iv); break;
        case op::ecb: k->ecb_encrypt(b.in.data(), b.out.data(), kLen / 16, &ks); break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    // Shows in the report which kernel was selected on this machine.
    st.SetLabel(k->name);
}

void core_chacha(benchmark::State &st)
{
    corvane::cpuid_setup();
    buffers b;
    corvane::chacha20_stream s;
    for (auto _ : st) {
        // Initialising inside the loop restarts the stream for each message, to match the IV reset
        // in evp_run().
        corvane::chacha20_stream_init(&s, b.key, b.iv);
        corvane::chacha20_stream_xor(&s, b.out.data(), b.in.data(), kLen);
        benchmark::DoNotOptimize(b.out.data());
    }
    corvane::chacha20_stream_cleanse(&s);
    set_bytes(st);
    st.SetLabel(corvane::chacha20_select_kernel()->name);
}

void nettle_aes(benchmark::State &st, op o, int bits)
{
    // The schedules are set up ahead of the loop, whichever o is asked for, so none of that work
    // is timed. bits matters for CTR alone; the CBC and ECB cases use the 128-bit contexts.
    buffers b;
    aes128_ctx e128, d128;
    aes256_ctx e256;
    aes128_set_encrypt_key(&e128, b.key);
    aes128_set_decrypt_key(&d128, b.key);
    aes256_set_encrypt_key(&e256, b.key);
    for (auto _ : st) {
        unsigned char iv[16];
        std::memcpy(iv, b.iv, 16);
        switch (o) {
        case op::ctr:
            if (bits == 256)
                ctr_crypt(&e256, (nettle_cipher_func *)aes256_encrypt, 16, iv, kLen, b.out.data(), b.in.data());
            else
                ctr_crypt(&e128, (nettle_cipher_func *)aes128_encrypt, 16, iv, kLen, b.out.data(), b.in.data());
            break;
        case op::cbc_enc: cbc_aes128_encrypt(&e128, iv, kLen, b.out.data(), b.in.data()); break;
        case op::cbc_dec:
            nettle_cbc_decrypt(&d128, (nettle_cipher_func *)aes128_decrypt, 16, iv, kLen, b.out.data(),
                               b.in.data());
            break;
        case op::ecb: aes128_encrypt(&e128, kLen, b.out.data(), b.in.data()); break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

void nettle_chacha(benchmark::State &st)
{
    buffers b;
    chacha_ctx c;
    chacha_set_key(&c, b.key);
    for (auto _ : st) {
        // This setter takes a 12-byte nonce, so it reads iv[4] to iv[15], and it sets the block
        // counter back to zero for each message.
        chacha_set_nonce96(&c, b.iv + 4);
        chacha_crypt32(&c, kLen, b.out.data(), b.in.data());
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

// Gives the order of the summary lines. Each entry must equal the part after the slash in the
// names registered in main(), or its line is left out.
const char *const kCiphers[] = {"aes-128-ctr", "aes-256-ctr", "aes-128-cbc-encrypt", "aes-128-cbc-decrypt",
                                "aes-128-ecb", "chacha20"};

// Prints the normal console report while remembering the lowest time per benchmark name, from
// which print_ratios() works after the runs.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &r : runs) {
            // With repetitions the library also reports aggregates such as mean and median; those
            // are no single run and must not compete for the best.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            // Time per iteration in the benchmark's time unit. The unit cancels out in the ratios
            // as long as all benchmarks use the same one.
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
        for (const char *cipher : kCiphers) {
            auto evp = best_.find(std::string("evp/") + cipher), core = best_.find(std::string("core/") + cipher),
                 nettle = best_.find(std::string("nettle/") + cipher);
            // A ratio needs all three times, so a cipher with one of them filtered out is passed
            // over.
            if (evp == best_.end() || core == best_.end() || nettle == best_.end())
                continue;
            // Throughput is the inverse of time, so the division is turned round. With core at
            // 5.0, EVP at 5.1 and Nettle at 10.2, this prints evp/core 0.980x, overhead 2.0% and
            // evp/nettle 2.00x.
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
    // One row drives three registrations: evp and enc go to evp_run(), o and bits to the two
    // direct versions. The CBC rows share a cipher name and differ in direction.
    const struct {
        const char *cipher, *evp;
        bool enc;
        op o;
        int bits;
    } aes[] = {
        {"aes-128-ctr", "AES-128-CTR", true, op::ctr, 128},
        {"aes-256-ctr", "AES-256-CTR", true, op::ctr, 256},
        {"aes-128-cbc-encrypt", "AES-128-CBC", true, op::cbc_enc, 128},
        {"aes-128-cbc-decrypt", "AES-128-CBC", false, op::cbc_dec, 128},
        {"aes-128-ecb", "AES-128-ECB", true, op::ecb, 128},
    };
    for (const auto &a : aes) {
        std::string c = a.cipher;
        benchmark::RegisterBenchmark(("evp/" + c).c_str(), evp_run, a.evp, a.enc);
        benchmark::RegisterBenchmark(("core/" + c).c_str(), core_aes, a.o, a.bits);
        benchmark::RegisterBenchmark(("nettle/" + c).c_str(), nettle_aes, a.o, a.bits);
    }
    benchmark::RegisterBenchmark("evp/chacha20", evp_run, "ChaCha20", true);
    benchmark::RegisterBenchmark("core/chacha20", core_chacha);
    benchmark::RegisterBenchmark("nettle/chacha20", nettle_chacha);
    std::vector<char *> args(argv, argv + argc);
    // Kept in a named string because the argument list needs a writable char pointer that stays
    // valid through Initialize().
    std::string reps = "--benchmark_repetitions=7";
    bool has_reps = false;
    // 23 is the length of the flag without its value, so "--benchmark_repetitions=3" matches and
    // the default of 7 is not added.
    for (int i = 1; i < argc; ++i)
        has_reps = has_reps || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    if (!has_reps)
        args.push_back(reps.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    ratio_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    // Must follow the runs, which fill the reporter's table.
    rep.print_ratios();
    benchmark::Shutdown();
    return 0;
}
