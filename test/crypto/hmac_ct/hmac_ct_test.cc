/* The TLS record MAC touches no branch or address that depends on the
 * record's real length or content.  Run under valgrind's memcheck (a CTest
 * of its own on native builds): the length and the record bytes are marked
 * undefined, so any branch or index computed from them is reported as a use
 * of an uninitialised value.  Outside valgrind the client requests do
 * nothing and the results are still checked against the plain MAC. */
#include <gtest/gtest.h>

#include "crypto/mac_testutil.h"
#include "internal/hmac.h"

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

using namespace corvane;
using namespace crvn_test;

namespace {

TEST(HmacConstTime, RecordMacHidesLengthAndContent)
{
    std::mt19937 rng(13);
    for (auto get : {hash_core_md5, hash_core_sha1, hash_core_sha256, hash_core_sha384}) {
        const hash_core *md = get();
        bytes key = random_bytes(rng, 32), header = random_bytes(rng, kTlsRecordHeaderSize);
        hmac_ctx c{};
        ASSERT_TRUE(hmac_init(&c, md, key.data(), key.size()));
        const size_t buf_len = 300;
        for (size_t n : {0u, 1u, 100u, 299u, 300u}) {
            bytes buf = random_bytes(rng, buf_len);
            bytes plain = hmac_bytes(md, key, cat(header, bytes(buf.begin(), buf.begin() + n)));
            size_t secret_len = n;
            VALGRIND_MAKE_MEM_UNDEFINED(&secret_len, sizeof(secret_len));
            VALGRIND_MAKE_MEM_UNDEFINED(buf.data(), buf.size());
            unsigned char mac[kHashMaxSize];
            size_t maclen = 0;
            bool ok = hmac_tls_record_mac(&c, header.data(), buf.data(), secret_len, buf.size(), mac, &maclen);
            VALGRIND_MAKE_MEM_DEFINED(mac, sizeof(mac));
            VALGRIND_MAKE_MEM_DEFINED(buf.data(), buf.size());
            ASSERT_TRUE(ok);
            EXPECT_EQ(to_hex(mac, maclen), to_hex(plain)) << md->name << " " << n;
        }
        hmac_cleanup(&c);
    }
}

}  // namespace
