/* Shared by the random-generator tests: owners for the generator types,
 * builders for a DRBG over TEST-RAND or SEED-SRC, parameter readers and an
 * error-queue check. */
#ifndef CRVN_TEST_RAND_FIXTURE_H
#define CRVN_TEST_RAND_FIXTURE_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>
#include <corvane/randerr.h>

#include "internal/drbg.h"
#include "internal/hash_core.h"
#include "internal/seed_src.h"
#include "internal/test_rand.h"
#include "testutil/testutil.h"

namespace crvn_test {

using bytes = std::vector<unsigned char>;

// Gives tests owning pointers for the three generator types and builders that return either a
// configured object or null. make_test_rand also instantiates its result, while the DRBG builders
// leave that to the test. A DRBG gets its parent as a raw pointer and its owner frees just the
// DRBG, so tests declare the parent first to have it destroyed last. The readers and generate()
// wrap the parameter and output calls and turn failures into test failures or empty results.
struct drbg_deleter {
    void operator()(corvane::drbg *d) const { corvane::drbg_free(d); }
};
struct test_rand_deleter {
    void operator()(corvane::test_rand *t) const { corvane::test_rand_free(t); }
};
struct seed_src_deleter {
    void operator()(corvane::seed_src *s) const { corvane::seed_src_free(s); }
};
using drbg_ptr = std::unique_ptr<corvane::drbg, drbg_deleter>;
using test_rand_ptr = std::unique_ptr<corvane::test_rand, test_rand_deleter>;
using seed_src_ptr = std::unique_ptr<corvane::seed_src, seed_src_deleter>;

// The function field is 0, so these values can be compared for equality with whole codes from the
// drained queue.
inline unsigned long prov_err(int reason) { return ERR_PACK(ERR_LIB_PROV, 0, reason); }
inline unsigned long rand_err(int reason) { return ERR_PACK(ERR_LIB_RAND, 0, reason); }

/* True when the drained queue holds `code`. */
inline bool queue_has(const std::vector<unsigned long> &errs, unsigned long code)
{
    return std::find(errs.begin(), errs.end(), code) != errs.end();
}

/* A TEST-RAND of the given strength replaying `entropy` and `nonce`. */
inline test_rand_ptr make_test_rand(unsigned int strength, const bytes &entropy, const bytes &nonce = {})
{
    test_rand_ptr t(corvane::test_rand_new(nullptr));
    if (!t)
        return t;
    // The parameters below point at this local and at strength, so both must live until the set
    // call. 2^20 bytes is well above the 65536 a DRBG serves per request.
    size_t max_request = 1u << 20;
    std::vector<CRVN_PARAM> params = {
        CRVN_PARAM_construct_uint("strength", &strength),
        CRVN_PARAM_construct_size_t("max_request", &max_request),
    };
    // Empty inputs are left out entirely instead of being passed with length zero. The cast is
    // needed because the constructor takes a non-const pointer.
    if (!entropy.empty())
        params.push_back(CRVN_PARAM_construct_octet_string(
            "test_entropy", const_cast<unsigned char *>(entropy.data()), entropy.size()));
    if (!nonce.empty())
        params.push_back(CRVN_PARAM_construct_octet_string(
            "test_nonce", const_cast<unsigned char *>(nonce.data()), nonce.size()));
    params.push_back(CRVN_PARAM_construct_end());
    // Parameters go in before instantiation. If either step fails, the object is freed and the
    // caller gets null.
    if (corvane::test_rand_set_ctx_params(t.get(), params.data()) == 0
        || corvane::test_rand_instantiate(t.get(), 0, 0, nullptr, 0) == 0)
        t.reset();
    return t;
}

/* A pattern long enough for many reseeds. */
inline bytes counting_bytes(size_t n, unsigned char start = 0)
{
    bytes b(n);
    // Since 7 is odd, i * 7 runs through all 256 byte values before repeating, and i / 256 shifts
    // each further run by one: with start 0, b[0] is 0, b[1] is 7 and b[256] is 1. Blocks drawn
    // from different runs therefore differ.
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<unsigned char>(start + i * 7 + i / 256);
    return b;
}

// The result is configured but not instantiated. An unknown cipher name makes the lookup return
// null, which the setter refuses, so the caller sees a null pointer and should assert on it.
inline drbg_ptr make_ctr(void *parent, const corvane::drbg_parent_fns *fns,
                         const char *cipher = "AES-256-CTR", bool use_df = true,
                         const corvane::drbg_core_fns *core = nullptr)
{
    drbg_ptr d(corvane::drbg_new(nullptr, parent, fns, core, &corvane::drbg_ctr_mechanism));
    if (d
        && (corvane::drbg_ctr_set_use_df(d.get(), use_df ? 1 : 0) == 0
            || corvane::drbg_ctr_set_cipher(d.get(), corvane::drbg_ctr_aes_cipher(cipher)) == 0))
        d.reset();
    return d;
}

// Serves both digest mechanisms: hmac selects the mechanism and the matching setter together, as
// the two must agree. The result still has to be instantiated.
inline drbg_ptr make_hash(void *parent, const corvane::drbg_parent_fns *fns, const corvane::hash_core *md,
                          bool hmac = false)
{
    drbg_ptr d(corvane::drbg_new(nullptr, parent, fns, nullptr,
                                 hmac ? &corvane::drbg_hmac_mechanism : &corvane::drbg_hash_mechanism));
    if (d
        && (hmac ? corvane::drbg_hmac_set_digest(d.get(), md) : corvane::drbg_hash_set_digest(d.get(), md))
               == 0)
        d.reset();
    return d;
}

// The type chosen by the caller must match the parameter, since it selects the constructor at
// compile time; a type not listed falls through to time_t.
template <class T>
T get_param(corvane::drbg *d, const char *key)
{
    T v{};
    // The second entry stays an end marker and terminates the list.
    CRVN_PARAM p[2] = {CRVN_PARAM_END, CRVN_PARAM_END};
    if constexpr (std::is_same_v<T, int>)
        p[0] = CRVN_PARAM_construct_int(key, &v);
    else if constexpr (std::is_same_v<T, unsigned int>)
        p[0] = CRVN_PARAM_construct_uint(key, &v);
    else if constexpr (std::is_same_v<T, size_t>)
        p[0] = CRVN_PARAM_construct_size_t(key, &v);
    else
        p[0] = CRVN_PARAM_construct_time_t(key, &v);
    EXPECT_EQ(corvane::drbg_get_ctx_params(d, p), 1) << key;
    // Catches a key that the generator ignored although the call itself succeeded; v would then
    // still be zero.
    EXPECT_TRUE(CRVN_PARAM_modified(p)) << key;
    return v;
}

inline unsigned int reseed_counter(corvane::drbg *d) { return get_param<unsigned int>(d, "reseed_counter"); }

// Sets both limits in one call; the parameters point at the by-value arguments, which live until
// it returns.
inline bool set_reseed_limits(corvane::drbg *d, unsigned int requests, time_t seconds)
{
    CRVN_PARAM p[3] = {CRVN_PARAM_construct_uint("reseed_requests", &requests),
                       CRVN_PARAM_construct_time_t("reseed_time_interval", &seconds), CRVN_PARAM_END};
    return corvane::drbg_set_ctx_params(d, p) == 1;
}

// Callers must check the size, because failure is signalled by an empty vector. Empty additional
// input is passed as a null pointer with length 0.
inline bytes generate(corvane::drbg *d, size_t n, const bytes &adin = {}, int pr = 0)
{
    bytes out(n);
    if (corvane::drbg_generate(d, out.data(), n, 0, pr, adin.empty() ? nullptr : adin.data(), adin.size())
        != 1)
        out.clear();
    return out;
}

}  // namespace crvn_test

#endif
