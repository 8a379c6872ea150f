/*
 * I/O channel overhead.  Memory channel: write then read 16 KiB records.
 * Loopback TCP: the same records through socket channels and through the
 * plain send/recv calls beneath them, on the same kind of socket pair, so
 * the ratio of the two is the channel layer's cost.
 *
 * Compare the best of several repetitions:
 *   bio_bench --benchmark_repetitions=10 --benchmark_filter=Loopback
 */
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <corvane/bio.h>

#include "internal/platform_net.h"

namespace net = corvane::platform;

namespace {

constexpr size_t record = 16 * 1024;

void BM_MemoryChannelWriteRead(benchmark::State &state)
{
    BIO *mem = BIO_new(BIO_s_mem());
    std::vector<char> out(record, 'm'), in(record);
    for (auto _ : state) {
        size_t done = 0;
        BIO_write_ex(mem, out.data(), record, &done);
        BIO_read_ex(mem, in.data(), record, &done);
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * record);
    BIO_free(mem);
}
BENCHMARK(BM_MemoryChannelWriteRead);

/* The floor for the memory channel: two copies through a plain buffer. */
void BM_MemoryBaselineTwoCopies(benchmark::State &state)
{
    std::vector<char> out(record, 'm'), mid(record), in(record);
    for (auto _ : state) {
        memcpy(mid.data(), out.data(), record);
        benchmark::ClobberMemory();
        memcpy(in.data(), mid.data(), record);
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * record);
}
BENCHMARK(BM_MemoryBaselineTwoCopies);

/* A connected loopback pair, blocking, with room for a record in flight. */
struct loopback {
    int client = -1, server = -1;
    loopback()
    {
        BIO_sock_init();
        BIO *acpt = BIO_new_accept("127.0.0.1:0");
        if (BIO_do_accept(acpt) != 1)
            return;
        std::string target = std::string("127.0.0.1:") + BIO_get_accept_port(acpt);
        BIO *conn = BIO_new_connect(target.c_str());
        if (BIO_do_connect(conn) == 1 && BIO_do_accept(acpt) == 1) {
            BIO *accepted = BIO_pop(acpt);
            BIO_get_fd(accepted, &server);
            BIO_get_fd(conn, &client);
            /* Keep the sockets: drop the close flags before freeing. */
            (void)BIO_set_close(accepted, BIO_NOCLOSE);
            (void)BIO_set_close(conn, BIO_NOCLOSE);
            BIO_free(accepted);
        }
        BIO_free(conn);
        BIO_free(acpt);
        net::net_set_option(client, net::sock_opt::nodelay, 1);
    }
    ~loopback()
    {
        BIO_closesocket(client);
        BIO_closesocket(server);
    }
};

void BM_LoopbackSocketChannel(benchmark::State &state)
{
    loopback lp;
    if (lp.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    BIO *c = BIO_new_socket(lp.client, BIO_NOCLOSE);
    BIO *s = BIO_new_socket(lp.server, BIO_NOCLOSE);
    std::vector<char> out(record, 's'), in(record);
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < record) {
            size_t n = 0;
            if (!BIO_write_ex(c, out.data() + sent, record - sent, &n))
                break;
            sent += n;
        }
        size_t got = 0;
        while (got < record) {
            size_t n = 0;
            if (!BIO_read_ex(s, in.data() + got, record - got, &n))
                break;
            got += n;
        }
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * record);
    BIO_free(c);
    BIO_free(s);
}
BENCHMARK(BM_LoopbackSocketChannel);

void BM_LoopbackRawSendRecv(benchmark::State &state)
{
    loopback lp;
    if (lp.server < 0) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<char> out(record, 's'), in(record);
    for (auto _ : state) {
        size_t sent = 0;
        while (sent < record) {
            long n = net::net_send(lp.client, out.data() + sent, record - sent);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        size_t got = 0;
        while (got < record) {
            long n = net::net_recv(lp.server, in.data() + got, record - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(in.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * record);
}
BENCHMARK(BM_LoopbackRawSendRecv);

void BM_PrintfMixedLine(benchmark::State &state)
{
    BIO *mem = BIO_new(BIO_s_mem());
    for (auto _ : state) {
        BIO_printf(mem, "%s:%d:%08lx:%.3f\n", "channel", 42, 0xdeadbeefUL, 3.14159);
        (void)BIO_reset(mem);
    }
    BIO_free(mem);
}
BENCHMARK(BM_PrintfMixedLine);

}  // namespace
