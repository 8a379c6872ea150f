/*
 * The KDFs that allocate (PKCS#12, X9.42, scrypt) with the n-th allocation
 * failing, for n = 0, 1, ... until the derivation succeeds: every failure
 * must report running out of memory, leave no partial key, and leak nothing
 * (the sanitizer build checks that).  The allocator is replaced before the
 * library allocates, so this runs in a process of its own.
 */
#include <cstdlib>
#include <functional>

#include <corvane/crypto.h>

#include "crypto/mac_testutil.h"
#include "internal/kdf_cores.h"

using namespace corvane;
using namespace crvn_test;

namespace {

long g_fail_in = -1;

bool fail_now()
{
    if (g_fail_in < 0)
        return false;
    if (g_fail_in == 0)
        return true;
    g_fail_in--;
    return false;
}

void *t_malloc(size_t n, const char *, int) { return fail_now() ? nullptr : std::malloc(n); }
void *t_realloc(void *p, size_t n, const char *, int) { return fail_now() ? nullptr : std::realloc(p, n); }
void t_free(void *p, const char *, int) { std::free(p); }

/* Runs `derive` with ever later failures; returns the number of failures
 * seen.  `also` is a second status a failure may report (the DER writer's
 * own allocations surface as an encoding failure). */
int fail_in_turn(const std::function<core_status(bytes &)> &derive, size_t outlen,
                 core_status also = core_status::malloc_failure)
{
    for (long n = 0;; n++) {
        bytes out(outlen, 0xa5);
        g_fail_in = n;
        core_status st = derive(out);
        g_fail_in = -1;
        if (st == core_status::ok)
            return (int)n;
        EXPECT_TRUE(st == core_status::malloc_failure || st == also) << "failure " << n << ": " << (int)st;
        EXPECT_TRUE(out == bytes(outlen, 0xa5) || out == bytes(outlen, 0)) << "no partial key left behind";
        drain_errors();
        if (n > 20)
            return -1;
    }
}

TEST(KdfAllocFailure, EveryAllocationInTurn)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(t_malloc, t_realloc, t_free), 1);
    const bytes pass = str_bytes("password"), salt = str_bytes("salt"), z(20, 7);

    EXPECT_GE(fail_in_turn(
                  [&](bytes &out) {
                      return pkcs12kdf(hash_core_sha1(), pass.data(), pass.size(), salt.data(), salt.size(), 1, 2,
                                       out.data(), out.size());
                  },
                  24),
              1);

    const x942_cek_alg *alg = x942_cek_alg_by_name("AES-128-WRAP");
    ASSERT_NE(alg, nullptr);
    EXPECT_GE(fail_in_turn(
                  [&](bytes &out) {
                      x942_params p;
                      p.cek_oid = alg->oid;
                      p.cek_oid_len = alg->oid_len;
                      return x942kdf(hash_core_sha256(), z.data(), z.size(), p, out.data(), out.size());
                  },
                  16, core_status::bad_encoding),
              1);

    EXPECT_GE(fail_in_turn(
                  [&](bytes &out) {
                      return scrypt(pass.data(), pass.size(), salt.data(), salt.size(), 16, 1, 1,
                                    kScryptDefaultMaxMem, out.data(), out.size());
                  },
                  32),
              1);
}

}  // namespace
