/*
 * The provided KDFs through EVP_KDF with the n-th allocation failing, for
 * n = 0, 1, ... until the whole run succeeds: creating, setting, copying
 * and deriving must fail cleanly (no crash, no leak under the sanitizer
 * build), and a rejected set must leave the context usable.  The allocator
 * is replaced before the library allocates, so this runs in a process of
 * its own.
 */
#include <cstdlib>

#include "kdf_testutil.h"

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

/* One run: new, set, dup, derive from the copy; "" on any failure. */
std::string run(EVP_KDF *kdf, kdf_params &p, size_t outlen)
{
    std::string got;
    EVP_KDF_CTX *ctx = EVP_KDF_CTX_new(kdf);
    if (ctx != nullptr && EVP_KDF_CTX_set_params(ctx, p.get()) == 1) {
        EVP_KDF_CTX *copy = EVP_KDF_CTX_dup(ctx);
        bytes out(outlen);
        if (copy != nullptr && EVP_KDF_derive(copy, out.data(), out.size()) == 1)
            got = to_hex(out);
        EVP_KDF_CTX_free(copy);
    }
    EVP_KDF_CTX_free(ctx);
    return got;
}

TEST(KdfAllocFailureEvp, EveryAllocationInTurn)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(t_malloc, t_realloc, t_free), 1);
    struct {
        const char *kdf;
        kdf_params p;
        size_t outlen;
    } cases[] = {
        {"HKDF", kdf_params().str("digest", "SHA256").text("key", "ikm").text("salt", "s").text("info", "a")
                     .text("info", "b"), 40},
        {"PBKDF2", kdf_params().str("digest", "SHA256").text("pass", "pw").text("salt", "salt").u64("iter", 3), 40},
        {"SSKDF", kdf_params().str("mac", "HMAC").str("digest", "SHA256").text("secret", "z").text("salt", "s"), 40},
        {"KBKDF", kdf_params().str("mac", "HMAC").str("digest", "SHA256").text("key", "k").text("info", "i"), 40},
        {"X942KDF-ASN1", kdf_params().str("digest", "SHA1").text("secret", "z").str("cekalg", "AES-128-WRAP"), 16},
        {"SCRYPT", kdf_params().text("pass", "p").text("salt", "s").u64("n", 16).u64("r", 1).u64("p", 1), 16},
    };
    for (auto &c : cases) {
        EVP_KDF *kdf = EVP_KDF_fetch(nullptr, c.kdf, nullptr);
        ASSERT_NE(kdf, nullptr);
        std::string want = run(kdf, c.p, c.outlen);
        ASSERT_FALSE(want.empty()) << c.kdf;
        int failures = 0;
        for (long n = 0; n < 200; n++) {
            g_fail_in = n;
            std::string got = run(kdf, c.p, c.outlen);
            g_fail_in = -1;
            drain_errors();
            if (!got.empty()) {
                EXPECT_EQ(got, want) << c.kdf << " failure " << n;
                break;
            }
            failures++;
        }
        EXPECT_GT(failures, 0) << c.kdf;
        EXPECT_LT(failures, 200) << c.kdf;
        EVP_KDF_free(kdf);
    }
}

}  // namespace
