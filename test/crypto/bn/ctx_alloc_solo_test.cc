/* BN_CTX and the arithmetic under an allocator that fails on demand.  The hooks
 * must be installed before the library's first allocation, hence a process of
 * its own. */
#include <cstdlib>

#include "bn_test_util.h"
#include "testutil/testutil.h"

using namespace bn_test;

namespace {

long fail_at = -1; /* allocation number that fails; -1: none */
long allocations = 0;

void *test_malloc(size_t n, const char *, int)
{
    if (fail_at >= 0 && allocations++ >= fail_at)
        return nullptr;
    return std::malloc(n);
}

void *test_realloc(void *p, size_t n, const char *, int)
{
    if (fail_at >= 0 && allocations++ >= fail_at)
        return nullptr;
    return std::realloc(p, n);
}

void test_free(void *p, const char *, int)
{
    std::free(p);
}

const bool hooks_installed = CRYPTO_set_mem_functions(test_malloc, test_realloc, test_free) == 1;

void fail_from(long n)
{
    allocations = 0;
    fail_at = n;
}

void never_fail()
{
    fail_at = -1;
}

TEST(BnCtxAlloc, HooksInstalled)
{
    ASSERT_TRUE(hooks_installed);
}

TEST(BnCtxAlloc, ExhaustedFrameRecoversAtEnd)
{
    Ctx ctx(BN_CTX_new());
    ASSERT_TRUE(ctx);
    BN_CTX_start(ctx.get());
    for (int i = 0; i < 16; i++)
        ASSERT_NE(BN_CTX_get(ctx.get()), nullptr);
    ERR_clear_error();
    fail_from(0);
    EXPECT_EQ(BN_CTX_get(ctx.get()), nullptr); /* a new block of 16 is needed */
    never_fail();
    EXPECT_EQ(last_bn_reason(), BN_R_TOO_MANY_TEMPORARY_VARIABLES);
    /* Later gets and nested frames stay failed without new errors. */
    EXPECT_EQ(BN_CTX_get(ctx.get()), nullptr);
    BN_CTX_start(ctx.get());
    EXPECT_EQ(BN_CTX_get(ctx.get()), nullptr);
    BN_CTX_end(ctx.get());
    EXPECT_EQ(ERR_peek_error(), 0u);
    BN_CTX_end(ctx.get());
    /* The matching end restores normal operation. */
    BN_CTX_start(ctx.get());
    for (int i = 0; i < 40; i++)
        ASSERT_NE(BN_CTX_get(ctx.get()), nullptr);
    BN_CTX_end(ctx.get());
}

TEST(BnCtxAlloc, FailedStartCountsAsAFrame)
{
    Ctx ctx(BN_CTX_new());
    ASSERT_TRUE(ctx);
    ERR_clear_error();
    fail_from(0);
    BN_CTX_start(ctx.get()); /* the frame stack cannot be allocated */
    never_fail();
    auto errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(ERR_GET_REASON(errs.back()), BN_R_TOO_MANY_TEMPORARY_VARIABLES);
    EXPECT_EQ(BN_CTX_get(ctx.get()), nullptr);
    BN_CTX_end(ctx.get());
    BN_CTX_start(ctx.get());
    EXPECT_NE(BN_CTX_get(ctx.get()), nullptr);
    BN_CTX_end(ctx.get());
}

/* Every operation fails cleanly at each allocation in turn, then succeeds. */
template <class Op>
void fails_cleanly_everywhere(Op op)
{
    /* The library's own one-time state (initialisation, the error queue, the
     * default library context whose generators random numbers come from) first. */
    BN_CTX_free(BN_CTX_new());
    (void)CRVN_LIB_CTX_set0_default(nullptr);
    ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
    ERR_clear_error();
    for (long n = 0;; n++) {
        fail_from(n);
        int ok = op();
        never_fail();
        ERR_clear_error();
        if (ok)
            return;
        ASSERT_LT(n, 100000) << "never succeeded";
    }
}

TEST(BnCtxAlloc, OperationsFailCleanly)
{
    Bn m = hex("F123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    Bn a = hex("123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF");
    Bn p = hex("FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210");
    Bn r = make();
    BN_set_flags(p.get(), BN_FLG_CONSTTIME);
    fails_cleanly_everywhere([&] {
        BN_CTX *ctx = BN_CTX_new();
        int ok = ctx != nullptr && BN_mod_exp_mont_consttime(r.get(), a.get(), p.get(), m.get(), ctx, nullptr);
        BN_CTX_free(ctx);
        return ok;
    });
    fails_cleanly_everywhere([&] {
        BN_CTX *ctx = BN_CTX_new();
        Bn q(BN_new()), rem(BN_new());
        int ok = ctx != nullptr && q && rem && BN_div(q.get(), rem.get(), m.get(), a.get(), ctx);
        BN_CTX_free(ctx);
        return ok;
    });
    fails_cleanly_everywhere([&] {
        BN_CTX *ctx = BN_CTX_new();
        BIGNUM *inv = ctx != nullptr ? BN_mod_inverse(nullptr, a.get(), m.get(), ctx) : nullptr;
        BN_CTX_free(ctx);
        BN_free(inv);
        return inv != nullptr;
    });
    fails_cleanly_everywhere([&] {
        char *s = BN_bn2dec(m.get());
        CRYPTO_free(s, __FILE__, __LINE__);
        return s != nullptr;
    });
    fails_cleanly_everywhere([&] {
        BIGNUM *b = nullptr;
        int n = BN_hex2bn(&b, "-123456789ABCDEF0123456789ABCDEF");
        BN_free(b);
        return n;
    });
    fails_cleanly_everywhere([&] {
        BN_CTX *ctx = BN_CTX_new();
        Bn g(BN_new());
        int ok = ctx != nullptr && g && BN_generate_prime_ex2(g.get(), 64, 0, nullptr, nullptr, nullptr, ctx);
        BN_CTX_free(ctx);
        return ok;
    });
}

}  // namespace
