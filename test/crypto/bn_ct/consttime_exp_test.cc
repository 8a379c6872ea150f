/* The constant-time exponentiation touches no branch or address that depends
 * on the exponent.  Run under valgrind's memcheck (a CTest of its own on
 * native builds): the exponent's words are marked undefined, so any branch or
 * index computed from them is reported as a use of an uninitialised value.
 * Outside valgrind the client requests do nothing and the results are still
 * checked against the variable-time exponentiation. */
#include <gtest/gtest.h>

#include "../bn/bn_test_util.h"

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define CRVN_HAVE_MEMCHECK 1
#endif
#endif
#ifndef CRVN_HAVE_MEMCHECK
#define VALGRIND_MAKE_MEM_UNDEFINED(p, n) ((void)(p), (void)(n))
#define VALGRIND_MAKE_MEM_DEFINED(p, n) ((void)(p), (void)(n))
#endif

using namespace bn_test;

namespace {

void check_sizes(bool portable)
{
    std::unique_ptr<PortableKernels> force;
    if (portable)
        force = std::make_unique<PortableKernels>();
    Ctx ctx(BN_CTX_new());
    for (int bits : {64, 192, 521, 1024, 2048}) {
        Bn m = make(), a = make(), p = make(), r = make(), expect = make();
        ASSERT_TRUE(BN_rand(m.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD));
        ASSERT_TRUE(BN_rand_range(a.get(), m.get()));
        ASSERT_TRUE(BN_rand(p.get(), bits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY));
        ASSERT_TRUE(BN_mod_exp_mont(expect.get(), a.get(), p.get(), m.get(), ctx.get(), nullptr));
        Mont mont(BN_MONT_CTX_new());
        ASSERT_TRUE(BN_MONT_CTX_set(mont.get(), m.get(), ctx.get()));
        BN_set_flags(p.get(), BN_FLG_CONSTTIME);

        VALGRIND_MAKE_MEM_UNDEFINED(p->d, sizeof(BN_ULONG) * static_cast<size_t>(p->top));
        int ok = corvane::bn_mod_exp_mont_consttime_fixed_top(r.get(), a.get(), p.get(), m.get(), ctx.get(),
                                                             mont.get());
        VALGRIND_MAKE_MEM_DEFINED(p->d, sizeof(BN_ULONG) * static_cast<size_t>(p->top));
        VALGRIND_MAKE_MEM_DEFINED(r->d, sizeof(BN_ULONG) * static_cast<size_t>(r->dmax));
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(r->top, m->top) << "the result keeps the modulus length";
        corvane::bn_correct_top(r.get());
        EXPECT_EQ(BN_cmp(r.get(), expect.get()), 0) << bits;
    }
}

TEST(BnConstTime, ModExpDispatchedKernels) { check_sizes(false); }
TEST(BnConstTime, ModExpPortableKernels) { check_sizes(true); }

}  // namespace
