/*
 * Channels when allocation fails: every scenario is run with the n-th
 * allocation failing, for n = 0, 1, 2 ... until it succeeds.  Each failed
 * run must end cleanly (the sanitizer build also checks that nothing
 * leaks).  The allocator is replaced before the library allocates, so this
 * runs in a process of its own.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/crypto.h>
#include <corvane/err.h>

#include "internal/platform_net.h"
#include "testutil/testutil.h"

namespace {

long g_fail_in = -1; /* allocations left before they fail; -1: never */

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

bool mem_scenario()
{
    BIO *b = BIO_new(BIO_s_mem());
    if (b == nullptr)
        return false;
    std::string data(10000, 'd');
    bool ok = BIO_write(b, data.data(), static_cast<int>(data.size())) == 10000;
    std::string big(5000, 'p');
    ok = ok && BIO_printf(b, "%s|%.600f", big.c_str(), 0.1) == 5603;
    char buf[512];
    while (ok && BIO_read(b, buf, sizeof(buf)) > 0) {
    }
    BIO_free(b);
    return ok;
}

bool chain_scenario()
{
    BIO *mem = BIO_new(BIO_s_mem());
    BIO *buf = BIO_new(BIO_f_buffer());
    BIO *line = BIO_new(BIO_f_linebuffer());
    BIO *pre = BIO_new(BIO_f_prefix());
    bool ok = mem != nullptr && buf != nullptr && line != nullptr && pre != nullptr;
    if (!ok) {
        BIO_free(mem);
        BIO_free(buf);
        BIO_free(line);
        BIO_free(pre);
        return false;
    }
    BIO *top = BIO_push(pre, BIO_push(line, BIO_push(buf, mem)));
    ok = BIO_set_prefix(top, "# ") == 1 && BIO_set_write_buffer_size(buf, 8192) == 1;
    ok = ok && BIO_puts(top, "one\ntwo\n") == 8 && BIO_flush(top) == 1;
    BIO *copy = ok ? BIO_dup_chain(top) : nullptr;
    ok = ok && copy != nullptr;
    BIO_free_all(copy);
    BIO_free_all(top);
    return ok;
}

bool pair_scenario()
{
    BIO *a = nullptr, *b = nullptr;
    if (!BIO_new_bio_pair(&a, 256, &b, 256))
        return false; /* both are null again */
    char buf[64];
    bool ok = BIO_write(a, "through", 7) == 7 && BIO_read(b, buf, sizeof(buf)) == 7;
    BIO_free(a);
    BIO_free(b);
    return ok;
}

bool address_scenario()
{
    char *host = nullptr, *serv = nullptr;
    if (!BIO_parse_hostserv("[::1]:4433", &host, &serv, BIO_PARSE_PRIO_HOST))
        return false;
    CRYPTO_free(host, __FILE__, __LINE__);
    CRYPTO_free(serv, __FILE__, __LINE__);
    BIO_ADDRINFO *res = nullptr;
    if (!BIO_lookup("127.0.0.1", "443", BIO_LOOKUP_CLIENT, corvane::platform::net_af_inet,
                    corvane::platform::net_sock_stream, &res))
        return false;
    char *text = BIO_ADDR_hostname_string(BIO_ADDRINFO_address(res), 1);
    BIO_ADDR *dup = BIO_ADDR_dup(BIO_ADDRINFO_address(res));
    bool ok = text != nullptr && dup != nullptr && strcmp(text, "127.0.0.1") == 0;
    CRYPTO_free(text, __FILE__, __LINE__);
    BIO_ADDR_free(dup);
    BIO_ADDRINFO_free(res);
    BIO *conn = BIO_new_connect("127.0.0.1:443");
    BIO *acpt = BIO_new_accept("127.0.0.1:0");
    BIO *conn_copy = conn != nullptr ? BIO_dup_chain(conn) : nullptr;
    ok = ok && conn != nullptr && acpt != nullptr && conn_copy != nullptr;
    BIO_free(conn_copy);
    BIO_free(conn);
    BIO_free(acpt);
    return ok;
}

bool file_scenario()
{
    const char *path = "bio_alloc_solo.tmp";
    BIO *w = BIO_new_file(path, "wb");
    if (w == nullptr)
        return false;
    bool ok = BIO_printf(w, "%d %s\n", 1, "line") == 7;
    BIO_free(w);
    std::remove(path);
    return ok;
}

struct scenario {
    const char *name;
    bool (*run)();
};

TEST(BioAllocation, EveryFailurePointEndsCleanly)
{
    ASSERT_EQ(CRYPTO_set_mem_functions(t_malloc, t_realloc, t_free), 1);
    ASSERT_EQ(BIO_sock_init(), 1);
    const scenario scenarios[] = {
        {"memory", mem_scenario},       {"chain", chain_scenario}, {"pair", pair_scenario},
        {"address", address_scenario}, {"file", file_scenario},
    };
    for (const auto &s : scenarios) {
        /* A clean run first, so the process-wide one-time set-up (extra
         * data, error strings, the socket library) is not what fails. */
        EXPECT_TRUE(s.run()) << s.name;
        crvn_test::drain_errors();
        bool done = false;
        long n = 0;
        for (; n < 1000 && !done; n++) {
            g_fail_in = n;
            done = s.run();
            g_fail_in = -1;
            crvn_test::drain_errors();
        }
        EXPECT_TRUE(done) << s.name;
        /* Each scenario allocates several times; all of them were tried. */
        EXPECT_GT(n, 1) << s.name;
    }
}

}  // namespace
