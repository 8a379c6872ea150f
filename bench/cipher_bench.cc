/* Cipher throughput at 16 KiB against Nettle in the same process.  Each
 * pair runs with repetitions; the summary line per cipher is the ratio of
 * the best repetitions (corvane bytes/s over Nettle bytes/s).  The
 * "vaes" rows keep the probed capability vector, so the VAES kernel runs
 * where the processor has it; the others clear the AVX-512 bits, which
 * turns VAES off as CORVANE_ia32cap would. */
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

#include <corvane/modes.h>

#include "internal/aes.h"
#include "internal/chacha.h"
#include "internal/cryptlib.h"

namespace {

// A multiple of the 16-byte AES block, as CBC and ECB need: 1024 blocks per iteration.
constexpr size_t kLen = 16 * 1024;

// Fixed input, key and IV, so both libraries process the same bytes. The 32-byte key serves
// AES-256 and ChaCha20; AES-128 reads its first 16 bytes.
struct buffers {
    std::vector<unsigned char> in = std::vector<unsigned char>(kLen, 0x5a),
                               out = std::vector<unsigned char>(kLen);
    unsigned char key[32], iv[16];
    buffers()
    {
        for (int i = 0; i < 32; ++i)
            key[i] = (unsigned char)(i * 7 + 1);
        for (int i = 0; i < 16; ++i)
            iv[i] = (unsigned char)(i * 3);
    }
};

void set_bytes(benchmark::State &st) { st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(kLen)); }

// The capability vector is shared by the whole process, so a change made here outlasts the
// benchmark that made it. Both Corvane functions therefore call this first, before a kernel is
// picked.
void set_caps(bool vaes)
{
    corvane::cpuid_setup();
    if (!vaes)
        corvane::ia32cap[2] &= ~(1u << 16);
}

enum class op { ctr, cbc_enc, cbc_dec, ecb };

void corvane_aes(benchmark::State &st, op o, int bits, bool vaes)
{
    set_caps(vaes);
    buffers b;
    const corvane::aes_kernel *k = corvane::aes_select_kernel();
    corvane::aes_key_schedule ks;
    // CBC decryption is the one mode here that runs the block cipher backwards. CTR uses the
    // forward direction for both encryption and decryption, and the ECB row encrypts, so they take
    // the encryption schedule.
    if ((o == op::cbc_dec ? k->set_decrypt_key : k->set_encrypt_key)(b.key, bits, &ks) != 0) {
        st.SkipWithError("key");
        return;
    }
    unsigned char ec[16];
    for (auto _ : st) {
        // A fresh copy per iteration keeps b.iv intact, so every pass starts from the same IV.
        // With num at 0 the CTR call starts on a block boundary, with no key stream left over in
        // ec.
        unsigned char iv[16];
        std::memcpy(iv, b.iv, 16);
        unsigned int num = 0;
        switch (o) {
        case op::ctr:
            CRYPTO_ctr128_encrypt_ctr32(b.in.data(), b.out.data(), kLen, &ks, iv, ec, &num, k->ctr32);
            break;
        case op::cbc_enc:
            k->cbc_encrypt(b.in.data(), b.out.data(), kLen / 16, &ks, iv);
            break;
        case op::cbc_dec:
            k->cbc_decrypt(b.in.data(), b.out.data(), kLen / 16, &ks, iv);
            break;
        case op::ecb:
            k->ecb_encrypt(b.in.data(), b.out.data(), kLen / 16, &ks);
            break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    // The label shows which kernel was picked, and so whether a "vaes" row really ran a different
    // one.
    st.SetLabel(k->name);
}

// The unnamed bool keeps the parameter list equal to corvane_aes. Only the CTR case looks at bits;
// the other modes use the 128-bit schedules, which matches the table in register_all.
void nettle_aes(benchmark::State &st, op o, int bits, bool)
{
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
            // ctr_crypt takes a generic block function with an untyped context, hence the cast.
            // The context passed must belong to that function, so the two key sizes need separate
            // calls.
            if (bits == 128)
                ctr_crypt(&e128, (nettle_cipher_func *)aes128_encrypt, 16, iv, kLen, b.out.data(),
                          b.in.data());
            else
                ctr_crypt(&e256, (nettle_cipher_func *)aes256_encrypt, 16, iv, kLen, b.out.data(),
                          b.in.data());
            break;
        case op::cbc_enc:
            cbc_aes128_encrypt(&e128, iv, kLen, b.out.data(), b.in.data());
            break;
        case op::cbc_dec:
            nettle_cbc_decrypt(&d128, (nettle_cipher_func *)aes128_decrypt, 16, iv, kLen, b.out.data(),
                               b.in.data());
            break;
        case op::ecb:
            aes128_encrypt(&e128, kLen, b.out.data(), b.in.data());
            break;
        }
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

// The stream is set up once and carried from one iteration to the next, as in nettle_chacha, so
// key set-up is not timed.
void corvane_chacha(benchmark::State &st, bool)
{
    set_caps(false);
    buffers b;
    corvane::chacha20_stream s;
    corvane::chacha20_stream_init(&s, b.key, b.iv);
    for (auto _ : st) {
        corvane::chacha20_stream_xor(&s, b.out.data(), b.in.data(), kLen);
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
    st.SetLabel(s.kernel->name);
}

void nettle_chacha(benchmark::State &st, bool)
{
    buffers b;
    chacha_ctx c;
    chacha_set_key(&c, b.key);
    // The 16-byte IV is split: bytes 0 to 3 are the block counter and bytes 4 to 15 the nonce. The
    // order matters, because setting a 96-bit nonce resets the counter to zero.
    chacha_set_nonce96(&c, b.iv + 4);
    chacha_set_counter32(&c, b.iv);
    for (auto _ : st) {
        chacha_crypt32(&c, kLen, b.out.data(), b.in.data());
        benchmark::DoNotOptimize(b.out.data());
    }
    set_bytes(st);
}

/* Keeps the best (lowest) time of each benchmark across repetitions and
 * prints the ratios at the end. */
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const auto &r : runs) {
            // Mean, median and deviation rows arrive through this same call. A deviation is far
            // smaller than a time and would be taken as the best one.
            if (r.run_type != Run::RT_Iteration || r.iterations == 0)
                continue;
            double t = r.GetAdjustedRealTime();
            // The function name carries no repetition suffix, so all repetitions of a benchmark
            // fall under one key.
            std::string name = r.run_name.function_name;
            auto it = best_.find(name);
            if (it == best_.end() || t < it->second)
                best_[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        std::printf("\nbest-of-repetitions throughput ratio, corvane / nettle, 16 KiB:\n");
        for (const auto &[name, t] : best_) {
            if (name.rfind("corvane/", 0) != 0)
                continue;
            // Strips "corvane/", 8 characters. For "corvane/aes-128-ctr/vaes" cipher is
            // "aes-128-ctr/vaes" and base "aes-128-ctr", so the plain and the "vaes" row are both
            // set against "nettle/aes-128-ctr".
            std::string cipher = name.substr(8), base = cipher;
            size_t v = base.find("/vaes");
            if (v != std::string::npos)
                base.erase(v);
            // Both sides process the same number of bytes, so the throughput ratio is the inverse
            // of the time ratio: 4 us for Nettle and 2 us for Corvane print 2.00x.
            auto it = best_.find("nettle/" + base);
            if (it != best_.end())
                std::printf("  %-24s %.2fx\n", cipher.c_str(), it->second / t);
        }
    }

  private:
    std::map<std::string, double> best_;
};

void register_all()
{
    // A name here must be the same for both libraries, since print_ratios pairs the rows by it.
    const struct {
        const char *name;
        op o;
        int bits;
    } aes[] = {{"aes-128-ctr", op::ctr, 128},
               {"aes-256-ctr", op::ctr, 256},
               {"aes-128-cbc-encrypt", op::cbc_enc, 128},
               {"aes-128-cbc-decrypt", op::cbc_dec, 128},
               {"aes-128-ecb", op::ecb, 128}};
    for (const auto &a : aes) {
        benchmark::RegisterBenchmark((std::string("corvane/") + a.name).c_str(), corvane_aes, a.o, a.bits,
                                     false);
        benchmark::RegisterBenchmark((std::string("corvane/") + a.name + "/vaes").c_str(), corvane_aes, a.o,
                                     a.bits, true);
        benchmark::RegisterBenchmark((std::string("nettle/") + a.name).c_str(), nettle_aes, a.o, a.bits,
                                     false);
    }
    benchmark::RegisterBenchmark("corvane/chacha20", corvane_chacha, false);
    benchmark::RegisterBenchmark("nettle/chacha20", nettle_chacha, false);
}

}  // namespace

int main(int argc, char **argv)
{
    register_all();
    // A copy of the argument list, so that a default can be appended. It stores a pointer into
    // reps, which must live until Initialize has read it.
    std::vector<char *> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    bool has_reps = false;
    // Compares the 23 characters of the flag name without its value, so any count given by the
    // user replaces the default of 5.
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
