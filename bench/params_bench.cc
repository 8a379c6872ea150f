/*
 * A typical six-entry parameter exchange (a cipher context's settings):
 * built with the builder and read back through locate and the getters,
 * against the same array laid out by hand on the stack.  The hand-made
 * array is the floor: the builder's cost over it is its one allocation
 * and the copying.
 */
#include <benchmark/benchmark.h>

#include <corvane/param_build.h>
#include <corvane/params.h>

namespace {

const unsigned char kIv[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

/* Reads the six values the way a provider's set_params does. */
bool read_six(const CRVN_PARAM *params)
{
    // Initialised because the && chain below stops at the first getter that fails, while the sum
    // after it still reads all five numbers.
    unsigned int padding = 0;
    size_t keylen = 0, ivlen = 0;
    int64_t counter = 0;
    const char *mode = nullptr;
    const void *iv = nullptr;
    size_t iv_used = 0;
    // Each value gets its own locate call from the head of the array, so the cost of six lookups
    // by name is part of every figure.
    const bool ok = CRVN_PARAM_get_uint(CRVN_PARAM_locate_const(params, "padding"), &padding)
                    && CRVN_PARAM_get_size_t(CRVN_PARAM_locate_const(params, "keylen"), &keylen)
                    && CRVN_PARAM_get_size_t(CRVN_PARAM_locate_const(params, "ivlen"), &ivlen)
                    && CRVN_PARAM_get_int64(CRVN_PARAM_locate_const(params, "counter"), &counter)
                    && CRVN_PARAM_get_utf8_string_ptr(CRVN_PARAM_locate_const(params, "mode"), &mode)
                    && CRVN_PARAM_get_octet_string_ptr(CRVN_PARAM_locate_const(params, "iv"), &iv, &iv_used);
    // One sum keeps five results alive for the optimiser; with the values used in the benchmarks
    // here it is 1 + 32 + 12 + 1 + 12 = 58.
    benchmark::DoNotOptimize(padding + keylen + ivlen + counter + iv_used);
    benchmark::DoNotOptimize(mode);
    return ok;
}

// The builder is created once, outside the timing, and filled again on each pass, so the loop
// depends on CRVN_PARAM_BLD_to_param leaving it ready for a new set of pushes.
void BM_BuilderBuildAndRead(benchmark::State &state)
{
    CRVN_PARAM_BLD *bld = CRVN_PARAM_BLD_new();
    for (auto _ : state) {
        CRVN_PARAM_BLD_push_uint(bld, "padding", 1);
        CRVN_PARAM_BLD_push_size_t(bld, "keylen", 32);
        CRVN_PARAM_BLD_push_size_t(bld, "ivlen", 12);
        CRVN_PARAM_BLD_push_int64(bld, "counter", 1);
        CRVN_PARAM_BLD_push_utf8_string(bld, "mode", "GCM", 0);
        CRVN_PARAM_BLD_push_octet_string(bld, "iv", kIv, sizeof(kIv));
        CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
        // The null test comes first so that read_six is never handed a failed build.
        if (params == nullptr || !read_six(params))
            state.SkipWithError("build or read failed");
        // Each pass owns the array it built and releases it inside the loop, so the timing
        // includes the free as well as the allocation.
        CRVN_PARAM_BLD_free_params(params);
    }
    CRVN_PARAM_BLD_free(bld);
}
BENCHMARK(BM_BuilderBuildAndRead);

void BM_HandBuiltAndRead(benchmark::State &state)
{
    for (auto _ : state) {
        // The entries below are given the addresses of these locals, so the values have to stay in
        // scope until read_six returns. Declaring them inside the loop also charges their
        // initialisation to each pass, as the builder's pushes are.
        unsigned int padding = 1;
        size_t keylen = 32, ivlen = 12;
        int64_t counter = 1;
        char mode[] = "GCM";
        unsigned char iv[sizeof(kIv)];
        __builtin_memcpy(iv, kIv, sizeof(iv));
        // Six entries and the terminator that ends a search by name.
        CRVN_PARAM params[7] = {
            CRVN_PARAM_construct_uint("padding", &padding),   CRVN_PARAM_construct_size_t("keylen", &keylen),
            CRVN_PARAM_construct_size_t("ivlen", &ivlen),     CRVN_PARAM_construct_int64("counter", &counter),
            CRVN_PARAM_construct_utf8_string("mode", mode, 0), CRVN_PARAM_construct_octet_string("iv", iv, sizeof(iv)),
            CRVN_PARAM_construct_end(),
        };
        if (!read_six(params))
            state.SkipWithError("read failed");
    }
}
BENCHMARK(BM_HandBuiltAndRead);

// Builds the array once before the loop, so only read_six is timed. Taking this figure from that
// of BM_BuilderBuildAndRead leaves roughly the cost of pushing, converting and freeing.
void BM_ReadOnly(benchmark::State &state)
{
    CRVN_PARAM_BLD *bld = CRVN_PARAM_BLD_new();
    CRVN_PARAM_BLD_push_uint(bld, "padding", 1);
    CRVN_PARAM_BLD_push_size_t(bld, "keylen", 32);
    CRVN_PARAM_BLD_push_size_t(bld, "ivlen", 12);
    CRVN_PARAM_BLD_push_int64(bld, "counter", 1);
    CRVN_PARAM_BLD_push_utf8_string(bld, "mode", "GCM", 0);
    CRVN_PARAM_BLD_push_octet_string(bld, "iv", kIv, sizeof(kIv));
    CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
    for (auto _ : state)
        if (!read_six(params))
            state.SkipWithError("read failed");
    CRVN_PARAM_BLD_free_params(params);
    CRVN_PARAM_BLD_free(bld);
}
BENCHMARK(BM_ReadOnly);

}  // namespace
