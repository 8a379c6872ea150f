/*
 * The builder's allocations seen through replaced allocator hooks: one
 * normal allocation per array (plus one secure one for secret values), and
 * no secret left in any block the builder hands back to the allocator.
 * The hooks must be installed before the library's first allocation, so
 * this runs as a process of its own.
 */
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/params.h"

namespace {

/* Two patterns planted as secrets; any freed block holding one is a leak. */
const unsigned char kSecretBytes[16] = {'s', 'e', 'c', 'r', 'e', 't', '-', 'k',
                                        'e', 'y', '-', 'b', 'y', 't', 'e', 's'};
const uint64_t kSecretNumber = 0x5EC2E75EC2E75EC2ull;

int mallocs;
int dirty_frees;
int fail_countdown = -1; /* fail the allocation this many allocations from now */

constexpr size_t kHeader = 16;

bool holds(const unsigned char *p, size_t n, const void *pat, size_t m)
{
    for (size_t i = 0; i + m <= n; i++)
        if (std::memcmp(p + i, pat, m) == 0)
            return true;
    return false;
}

void inspect(unsigned char *user)
{
    size_t n;
    std::memcpy(&n, user - kHeader, sizeof(n));
    if (holds(user, n, kSecretBytes, sizeof(kSecretBytes)) || holds(user, n, &kSecretNumber, sizeof(kSecretNumber)))
        dirty_frees++;
}

void *hook_malloc(size_t n, const char *, int)
{
    if (fail_countdown >= 0 && fail_countdown-- == 0)
        return nullptr;
    auto *raw = static_cast<unsigned char *>(std::malloc(n + kHeader));
    if (raw == nullptr)
        return nullptr;
    std::memcpy(raw, &n, sizeof(n));
    mallocs++;
    return raw + kHeader;
}

void hook_free(void *p, const char *, int)
{
    if (p == nullptr)
        return;
    auto *user = static_cast<unsigned char *>(p);
    inspect(user);
    std::free(user - kHeader);
}

void *hook_realloc(void *p, size_t n, const char *f, int l)
{
    if (p == nullptr)
        return hook_malloc(n, f, l);
    if (n == 0) {
        hook_free(p, f, l);
        return nullptr;
    }
    void *q = hook_malloc(n, f, l);
    if (q == nullptr)
        return nullptr;
    size_t old;
    std::memcpy(&old, static_cast<unsigned char *>(p) - kHeader, sizeof(old));
    std::memcpy(q, p, old < n ? old : n);
    hook_free(p, f, l);
    return q;
}

const bool hooks_installed = CRYPTO_set_mem_functions(hook_malloc, hook_realloc, hook_free) == 1;

const CRVN_PARAM &end_of(const CRVN_PARAM *p)
{
    while (p->key != nullptr)
        p++;
    return *p;
}

/* Pushes secrets in both memories and a secret number that stays pending. */
CRVN_PARAM_BLD *builder_with_secrets()
{
    CRVN_PARAM_BLD *bld = CRVN_PARAM_BLD_new();
    if (bld == nullptr || !CRVN_PARAM_BLD_push_octet_string(bld, "x25519-priv", kSecretBytes, sizeof(kSecretBytes))
        || !corvane::param_bld_push_bytes(bld, "rsa-d", CRVN_PARAM_TYPE_OCTET_STRING, kSecretBytes,
                                          sizeof(kSecretBytes), true)
        || !CRVN_PARAM_BLD_push_uint64(bld, "k", kSecretNumber) || !CRVN_PARAM_BLD_push_int(bld, "bits", 255)) {
        CRVN_PARAM_BLD_free(bld);
        return nullptr;
    }
    return bld;
}

TEST(ParamBuildAlloc, OneNormalAllocationAndNoSecretLeftBehind)
{
    ASSERT_TRUE(hooks_installed) << "the library allocated before the hooks were set";
    ASSERT_FALSE(CRYPTO_secure_malloc_initialized());
    dirty_frees = 0;

    CRVN_PARAM_BLD *bld = builder_with_secrets();
    ASSERT_NE(bld, nullptr);
    const int before = mallocs;
    CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);
    /* Without a secure heap the secure block falls back to the normal allocator. */
    EXPECT_EQ(mallocs - before, 2);
    const CRVN_PARAM &end = end_of(params);
    ASSERT_NE(end.data, nullptr);
    EXPECT_EQ(end.data_size, sizeof(kSecretBytes));
    EXPECT_EQ(std::memcmp(CRVN_PARAM_locate_const(params, "x25519-priv")->data, kSecretBytes, 16), 0);

    CRVN_PARAM_BLD_free_params(params);
    CRVN_PARAM_BLD_free(bld);
    EXPECT_EQ(dirty_frees, 0) << "a freed block still held a secret";

    /* Pending values are cleansed too when the builder goes without building. */
    bld = builder_with_secrets();
    ASSERT_NE(bld, nullptr);
    CRVN_PARAM_BLD_free(bld);
    EXPECT_EQ(dirty_frees, 0);

    /* Nothing secret: exactly one allocation. */
    bld = CRVN_PARAM_BLD_new();
    ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld, "a", 1), 1);
    ASSERT_EQ(CRVN_PARAM_BLD_push_utf8_string(bld, "b", "text", 0), 1);
    const int plain_before = mallocs;
    params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(mallocs - plain_before, 1);
    EXPECT_EQ(end_of(params).data, nullptr);
    CRVN_PARAM_BLD_free_params(params);
    CRVN_PARAM_BLD_free(bld);
}

TEST(ParamBuildAlloc, AllocationFailuresLeaveTheBuilderIntact)
{
    ERR_clear_error();
    CRVN_PARAM_BLD *bld = builder_with_secrets();
    ASSERT_NE(bld, nullptr);
    /* First the secure block (from the normal allocator here), then the array. */
    for (int which = 0; which < 2; which++) {
        fail_countdown = which;
        EXPECT_EQ(CRVN_PARAM_BLD_to_param(bld), nullptr);
        fail_countdown = -1;
        const unsigned long e = ERR_get_error();
        EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_CRYPTO);
        EXPECT_EQ(ERR_GET_REASON(e), which == 0 ? CRYPTO_R_SECURE_MALLOC_FAILURE : ERR_R_MALLOC_FAILURE);
        ERR_clear_error();
    }
    /* Nothing was lost: the next attempt builds everything. */
    CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);
    EXPECT_NE(CRVN_PARAM_locate(params, "bits"), nullptr);
    CRVN_PARAM_BLD_free_params(params);

    /* Growing the pending list. */
    for (int i = 0; i < 8; i++)
        ASSERT_EQ(CRVN_PARAM_BLD_push_int(bld, "n", i), 1);
    fail_countdown = 0;
    EXPECT_EQ(CRVN_PARAM_BLD_push_int(bld, "n", 8), 0);
    fail_countdown = -1;
    unsigned long e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_MALLOC_FAILURE);
    params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);
    int last = -1;
    EXPECT_EQ(CRVN_PARAM_get_int(&params[7], &last), 1);
    EXPECT_EQ(last, 7);
    EXPECT_EQ(params[8].key, nullptr);
    CRVN_PARAM_BLD_free_params(params);
    CRVN_PARAM_BLD_free(bld);

    /* Text conversion. */
    const CRVN_PARAM defs[] = {{"n", CRVN_PARAM_TYPE_INT, nullptr, 4, 0}, {nullptr, 0, nullptr, 0, 0}};
    CRVN_PARAM to;
    fail_countdown = 0;
    EXPECT_EQ(CRVN_PARAM_allocate_from_text(&to, defs, "n", "12", 2, nullptr), 0);
    fail_countdown = -1;
    e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), ERR_R_MALLOC_FAILURE);
    ERR_clear_error();
}

TEST(ParamBuildAlloc, SecretsLandInTheSecureHeap)
{
    if (!CRYPTO_secure_malloc_init(1 << 16, 16))
        GTEST_SKIP() << "no secure heap on this platform";
    CRVN_PARAM_BLD *bld = builder_with_secrets();
    ASSERT_NE(bld, nullptr);
    const size_t used_before = CRYPTO_secure_used();
    const int before = mallocs;
    CRVN_PARAM *params = CRVN_PARAM_BLD_to_param(bld);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(mallocs - before, 1);
    const CRVN_PARAM &end = end_of(params);
    EXPECT_TRUE(CRYPTO_secure_allocated(end.data));
    EXPECT_TRUE(CRYPTO_secure_allocated(CRVN_PARAM_locate_const(params, "rsa-d")->data));
    EXPECT_FALSE(CRYPTO_secure_allocated(CRVN_PARAM_locate_const(params, "x25519-priv")->data));
    EXPECT_GT(CRYPTO_secure_used(), used_before);
    CRVN_PARAM_BLD_free_params(params);
    EXPECT_EQ(CRYPTO_secure_used(), used_before);
    CRVN_PARAM_BLD_free(bld);
    EXPECT_EQ(dirty_frees, 0);
    CRYPTO_secure_malloc_done();
}

}  // namespace
