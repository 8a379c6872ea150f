/* Big-number speed beside GMP in the same process.  Run with
 * --benchmark_repetitions=N: the summary printed at exit compares the best
 * repetition of each operation with GMP's as a ratio (ours / GMP). */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>
#include <gmp.h>

#include <corvane/bn.h>
#include "internal/bn.h"

namespace {

/* Best time per operation of each (operation, library), printed as ratios at exit. */
struct Summary {
    // Outer key is operation and size, such as "Mul/2048"; inner key is the library name; the
    // value is seconds per operation.
    std::map<std::string, std::map<std::string, double>> best;
    // Printing from the destructor of a namespace-scope object puts the table after the benchmarks
    // have finished, since it runs at program exit.
    ~Summary()
    {
        if (best.empty())
            return;
        std::printf("\nbest of the repetitions, corvane / GMP:\n");
        for (const auto &[op, libs] : best) {
            // A ratio needs both sides, so an operation whose partner was filtered out prints no
            // line.
            auto c = libs.find("Corvane"), g = libs.find("GMP");
            if (c != libs.end() && g != libs.end())
                std::printf("  %-28s %10.2f us  %10.2f us  ratio %.2f\n", op.c_str(), c->second * 1e6,
                            g->second * 1e6, c->second / g->second);
        }
    }
} summary;

/* Runs the timed loop and records its mean time per iteration. */
template <class F>
void timed(benchmark::State &state, const char *op, const char *lib, F body)
{
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    // The clock spans the whole loop rather than single calls, so its own cost is spread over all
    // iterations.
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (state.iterations() == 0)
        return;
    std::string key = std::string(op) + "/" + std::to_string(state.range(0));
    double per = s / static_cast<double>(state.iterations());
    // A new slot starts at 0, which here means "no time yet"; without that test std::min would
    // keep 0 for good. Google Benchmark may call the function several times while it settles on an
    // iteration count, and those runs enter the minimum too.
    auto &slot = summary.best[key][lib];
    slot = slot == 0 ? per : std::min(slot, per);
}

// One set of random operands held in both libraries' formats, with the same values in each. Every
// benchmark function builds its own set, so two functions work on numbers of equal size but not
// equal value.
struct Operands {
    BIGNUM *a, *p, *m, *r, *b;
    BN_CTX *ctx;
    BN_MONT_CTX *mont;
    mpz_t ga, gp, gm, gr, gb;
    Operands(int bits)
    {
        ctx = BN_CTX_new();
        a = BN_new();
        p = BN_new();
        m = BN_new();
        r = BN_new();
        b = BN_new();
        // Montgomery arithmetic needs an odd modulus. The top bit is set as well, so m is at least
        // 2^(bits-1), and a and b, drawn one bit shorter, are already below it.
        BN_rand(m, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        BN_rand(a, bits - 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_rand(b, bits - 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_rand(p, bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        mont = BN_MONT_CTX_new();
        BN_MONT_CTX_set(mont, m, ctx);
        mpz_inits(ga, gp, gm, gr, gb, nullptr);
        // An mpz_t is an array and decays to a pointer in the pair, so z writes to the member
        // itself. The results r and gr need no value.
        for (auto [bn, z] : {std::pair{a, ga}, {p, gp}, {m, gm}, {b, gb}}) {
            char *h = BN_bn2hex(bn);
            mpz_set_str(z, h, 16);
            // The hex string comes from the library's allocator and has to go back to it.
            CRYPTO_free(h, __FILE__, __LINE__);
        }
    }
    ~Operands()
    {
        BN_free(a);
        BN_free(p);
        BN_free(m);
        BN_free(r);
        BN_free(b);
        BN_MONT_CTX_free(mont);
        BN_CTX_free(ctx);
        mpz_clears(ga, gp, gm, gr, gb, nullptr);
    }
};

void BM_ModExpConsttime_Corvane(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    BN_set_flags(o.p, BN_FLG_CONSTTIME);
    timed(state, "ModExpConsttime", "Corvane", [&] { BN_mod_exp_mont_consttime(o.r, o.a, o.p, o.m, o.ctx, o.mont); });
}

void BM_ModExpConsttime_GMP(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    // mpz_powm_sec requires an odd modulus and an exponent above zero; m is odd and p has its top
    // bit set.
    timed(state, "ModExpConsttime", "GMP", [&] { mpz_powm_sec(o.gr, o.ga, o.gp, o.gm); });
}

void BM_ModExp_Corvane(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    // The Montgomery context was built with the operands, so its set-up stays outside the timed
    // loop.
    timed(state, "ModExp", "Corvane", [&] { BN_mod_exp_mont(o.r, o.a, o.p, o.m, o.ctx, o.mont); });
}

void BM_ModExp_GMP(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    timed(state, "ModExp", "GMP", [&] { mpz_powm(o.gr, o.ga, o.gp, o.gm); });
}

void BM_Mul_Corvane(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    timed(state, "Mul", "Corvane", [&] { BN_mul(o.r, o.a, o.b, o.ctx); });
}

void BM_Mul_GMP(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)));
    timed(state, "Mul", "GMP", [&] { mpz_mul(o.gr, o.ga, o.gb); });
}

/* A 2n-bit number divided by an n-bit one. */
void BM_Div_Corvane(benchmark::State &state)
{
    // The argument is the dividend's size: 4096 gives a 2048-bit divisor and a dividend of at most
    // 4095 bits.
    Operands o(static_cast<int>(state.range(0)) / 2);
    BIGNUM *n = BN_new(), *q = BN_new();
    // The dividend is m * a, so the division comes out exact, with quotient a and remainder 0.
    BN_mul(n, o.m, o.a, o.ctx);
    timed(state, "Div", "Corvane", [&] { BN_div(q, o.r, n, o.m, o.ctx); });
    BN_free(n);
    BN_free(q);
}

void BM_Div_GMP(benchmark::State &state)
{
    Operands o(static_cast<int>(state.range(0)) / 2);
    mpz_t n, q;
    mpz_inits(n, q, nullptr);
    mpz_mul(n, o.gm, o.ga);
    timed(state, "Div", "GMP", [&] { mpz_tdiv_qr(q, o.gr, n, o.gm); });
    mpz_clears(n, q, nullptr);
}

BENCHMARK(BM_ModExpConsttime_Corvane)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExpConsttime_GMP)->Arg(1024)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExp_Corvane)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModExp_GMP)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mul_Corvane)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Mul_GMP)->Arg(2048)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Div_Corvane)->Arg(4096)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Div_GMP)->Arg(4096)->Unit(benchmark::kNanosecond);

}  // namespace
