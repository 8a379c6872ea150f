/* The TLS padding check and MAC copy touch no branch or address that
 * depends on the record's content.  Run under valgrind's memcheck (a CTest
 * of its own on native builds): the decrypted record is marked undefined,
 * so any branch or index computed from its bytes is reported as a use of an
 * uninitialised value.  Outside valgrind the client requests do nothing and
 * the results are still checked. */
#include <gtest/gtest.h>

#include <corvane/crypto.h>

#include "crypto/cipher_testutil.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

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

namespace {

using crvn_test::bytes;

/* A generic context to draw the replacement MAC's random bytes through. */
struct any_ctx {
    corvane::prov_cipher_ctx *ctx;
    any_ctx()
    {
        auto newctx = reinterpret_cast<void *(*)(void *)>(corvane::prov_aes128cbc_functions[0].function);
        ctx = static_cast<corvane::prov_cipher_ctx *>(newctx(nullptr));
    }
    ~any_ctx() { corvane::prov_cipher_freectx(ctx); }
};

TEST(TlsUnpadConstTime, PaddingVerdictAndMacHideTheContent)
{
    ASSERT_EQ(corvane::prov_aes128cbc_functions[0].function_id, CRVN_FUNC_CIPHER_NEWCTX);
    any_ctx c;
    ASSERT_NE(c.ctx, nullptr);
    std::mt19937 rng(77);
    const size_t macsize = 20, bs = 16;
    /* Good paddings of several lengths, and spoiled ones. */
    for (unsigned int version : {0x301u, 0x303u, 0x300u})
        for (unsigned n : {0u, 3u, 15u, 100u, 255u})
            for (bool spoil : {false, true}) {
                if ((version == 0x300 && n >= bs) || (spoil && n == 0))
                    continue;
                const size_t iv = version == 0x303 ? bs : 0;
                size_t len = iv + 7 + macsize + n + 1;
                len = (len + bs - 1) / bs * bs;
                const size_t payload = len - iv - macsize - n - 1;
                bytes rec = crvn_test::random_bytes(rng, len);
                const bytes mac(rec.begin() + long(iv + payload), rec.begin() + long(iv + payload + macsize));
                for (size_t i = len - n - 1; i < len; ++i)
                    rec[i] = (unsigned char)n;
                /* A padding byte other than the length; SSL 3.0 does not look. */
                if (spoil)
                    rec[len - 1 - (n + 1) / 2] ^= 0x40;
                const bool good = !spoil || version == 0x300;
                size_t outl = len;
                unsigned char *out = nullptr;
                int alloced = 0;
                VALGRIND_MAKE_MEM_UNDEFINED(rec.data(), rec.size());
                int ok = corvane::prov_cipher_tls_unpad(c.ctx, version, rec.data(), &outl, bs, &out, &alloced,
                                                        macsize);
                VALGRIND_MAKE_MEM_DEFINED(rec.data(), rec.size());
                VALGRIND_MAKE_MEM_DEFINED(&outl, sizeof outl);
                ASSERT_EQ(ok, 1);
                ASSERT_EQ(alloced, 1);
                VALGRIND_MAKE_MEM_DEFINED(out, macsize);
                if (good) {
                    EXPECT_EQ(outl, payload) << version << " n " << n;
                    EXPECT_EQ(bytes(out, out + macsize), mac) << version << " n " << n;
                } else {
                    EXPECT_EQ(outl, len - iv - macsize) << version << " n " << n;
                    EXPECT_NE(bytes(out, out + macsize), mac) << version << " n " << n;
                }
                CRVN_free(out);
            }
}

}  // namespace
