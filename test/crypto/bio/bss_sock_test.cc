/* Sockets over loopback: the socket, connect, accept and datagram channels.
 * Every wait is bounded; nothing leaves 127.0.0.1 or ::1. */
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <corvane/bio.h>
#include <corvane/err.h>

#include "internal/platform_net.h"
#include "testutil/testutil.h"

namespace net = corvane::platform;

namespace {

// Drives the socket helpers and the channels above them end to end, with both ends of each
// connection in one thread. A client can therefore finish connecting before the server side
// accepts, because the kernel parks it in the listen backlog. The helper structs bind to port 0,
// let the system choose, and read the real port back; they use -1 or an empty port to show that a
// setup step failed. The fixture prepares the socket layer before each test and empties the error
// queue after it, since several tests assert on exact queue contents.
constexpr int wait_ms = 5000;

// Raw address bytes in network order, as BIO_ADDR_rawmake takes them. The length passed along has
// to fit the family: 4 with net_af_inet, 16 with net_af_inet6.
const unsigned char loopback4[4] = {127, 0, 0, 1};
const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

/* A listening TCP socket on 127.0.0.1 with a free port. */
struct listener {
    // Stays -1 if no socket could be made. A failed listen leaves sock set but port empty, so an
    // empty port is the sign that the listener is not usable.
    int sock = -1;
    std::string port;
    listener()
    {
        // One address object serves twice: first as the bind address with port 0, then as the
        // output that BIO_sock_info overwrites with the port the system assigned.
        BIO_ADDR *a = BIO_ADDR_new();
        BIO_ADDR_rawmake(a, net::net_af_inet, loopback4, 4, 0);
        sock = BIO_socket(net::net_af_inet, net::net_sock_stream, 0, 0);
        if (sock >= 0 && BIO_listen(sock, a, BIO_SOCK_REUSEADDR)) {
            union BIO_sock_info_u info;
            info.addr = a;
            if (BIO_sock_info(sock, BIO_SOCK_INFO_ADDRESS, &info)) {
                // The 1 asks for the numeric form, so the port can be pasted into a host:port
                // text. The returned string belongs to the caller and is copied into port before
                // it is freed.
                char *s = BIO_ADDR_service_string(a, 1);
                port = s;
                CRYPTO_free(s, __FILE__, __LINE__);
            }
        }
        BIO_ADDR_free(a);
    }
    ~listener() { BIO_closesocket(sock); }
    std::string hostport() const { return "127.0.0.1:" + port; }
};

/* A connected pair of stream sockets: client and accepted server end. */
struct tcp_pair {
    // The constructor fills these in order and stops at the first failure, so server >= 0 proves
    // that lookup, connect and accept all worked. Tests need to check only that one.
    int client = -1, server = -1;
    explicit tcp_pair(const listener &l)
    {
        BIO_ADDRINFO *res = nullptr;
        if (!BIO_lookup("127.0.0.1", l.port.c_str(), BIO_LOOKUP_CLIENT, net::net_af_inet, net::net_sock_stream,
                        &res))
            return;
        client = BIO_socket(BIO_ADDRINFO_family(res), BIO_ADDRINFO_socktype(res), BIO_ADDRINFO_protocol(res), 0);
        // Connecting before accepting does not deadlock: the listener's backlog completes the
        // handshake, and the accept that follows picks up the waiting connection.
        if (client >= 0 && BIO_connect(client, BIO_ADDRINFO_address(res), BIO_SOCK_NODELAY) == 1)
            server = BIO_accept_ex(l.sock, nullptr, 0);
        // The address passed to BIO_connect lives inside res, so the list is released only after
        // the connection attempt.
        BIO_ADDRINFO_free(res);
    }
    // The pair owns both descriptors. A test that closes one early must set the member to -1, or
    // this would close a number the system may have given to another socket meanwhile.
    ~tcp_pair()
    {
        BIO_closesocket(client);
        BIO_closesocket(server);
    }
};

struct Sockets : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(BIO_sock_init(), 1);
        ERR_load_BIO_strings();
    }
    // Errors left behind by one test would otherwise show up in the queue checks of the next.
    void TearDown() override { crvn_test::drain_errors(); }
};

TEST_F(Sockets, AddressesAndTheirTexts)
{
    BIO_ADDR *a = BIO_ADDR_new();
    const unsigned char port_bytes[2] = {0x01, 0xBB}; /* 443 in network order */
    // The port is held as it lies in memory, not as a host number. Copying the bytes 01 BB keeps
    // the test independent of byte order: a little-endian machine sees 0xBB01 here, yet the
    // service text is still "443".
    unsigned short port_be;
    memcpy(&port_be, port_bytes, 2);
    ASSERT_EQ(BIO_ADDR_rawmake(a, net::net_af_inet, loopback4, 4, port_be), 1);
    EXPECT_EQ(BIO_ADDR_rawport(a), port_be);
    EXPECT_EQ(BIO_ADDR_family(a), net::net_af_inet);
    char *host = BIO_ADDR_hostname_string(a, 1);
    char *serv = BIO_ADDR_service_string(a, 1);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_STREQ(serv, "443");
    CRYPTO_free(host, __FILE__, __LINE__);
    CRYPTO_free(serv, __FILE__, __LINE__);
    // Sized for the longer IPv6 form; len reports how much of it was filled, 4 for this IPv4
    // address.
    unsigned char raw[16];
    size_t len = 0;
    EXPECT_EQ(BIO_ADDR_rawaddress(a, raw, &len), 1);
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(memcmp(raw, loopback4, 4), 0);

    ASSERT_EQ(BIO_ADDR_rawmake(a, net::net_af_inet6, loopback6, 16, 0), 1);
    host = BIO_ADDR_hostname_string(a, 1);
    EXPECT_STREQ(host, "::1");
    CRYPTO_free(host, __FILE__, __LINE__);
    // Four bytes cannot form an IPv6 address, so the length mismatch is refused with 0.
    EXPECT_EQ(BIO_ADDR_rawmake(a, net::net_af_inet6, loopback4, 4, 0), 0);
    BIO_ADDR_free(a);
}

TEST_F(Sockets, ParseHostAndService)
{
    // The priority settles what a lone word means: "example" is a host under PRIO_HOST, "4433" a
    // service under PRIO_SERV. A part that is absent, or given as "*", comes back null. IPv6
    // addresses need brackets, as the colons in a bare "::1" leave no clear split; an unclosed
    // bracket or stray text after it is refused too.
    struct {
        const char *in;
        BIO_hostserv_priorities prio;
        int ok;
        const char *host, *serv;
    } rows[] = {
        {"localhost:443", BIO_PARSE_PRIO_HOST, 1, "localhost", "443"},
        {"[::1]:8080", BIO_PARSE_PRIO_HOST, 1, "::1", "8080"},
        {"[::1]", BIO_PARSE_PRIO_HOST, 1, "::1", nullptr},
        {"example", BIO_PARSE_PRIO_HOST, 1, "example", nullptr},
        {"4433", BIO_PARSE_PRIO_SERV, 1, nullptr, "4433"},
        {"*:4433", BIO_PARSE_PRIO_HOST, 1, nullptr, "4433"},
        {"host:", BIO_PARSE_PRIO_HOST, 1, "host", nullptr},
        {"::1", BIO_PARSE_PRIO_HOST, 0, nullptr, nullptr},
        {"[::1", BIO_PARSE_PRIO_HOST, 0, nullptr, nullptr},
        {"[::1]x", BIO_PARSE_PRIO_HOST, 0, nullptr, nullptr},
    };
    for (const auto &r : rows) {
        // Both start as null so that the frees below also hold for rows where the parser sets
        // nothing.
        char *h = nullptr, *s = nullptr;
        EXPECT_EQ(BIO_parse_hostserv(r.in, &h, &s, r.prio), r.ok) << r.in;
        if (r.ok) {
            // EXPECT_STREQ takes two null pointers as equal but null and "" as different, so these
            // checks tell a missing part from an empty one.
            EXPECT_STREQ(h, r.host) << r.in;
            EXPECT_STREQ(s, r.serv) << r.in;
        }
        CRYPTO_free(h, __FILE__, __LINE__);
        CRYPTO_free(s, __FILE__, __LINE__);
    }
}

TEST_F(Sockets, SocketChannelTransferAndEndOfInput)
{
    listener l;
    ASSERT_FALSE(l.port.empty());
    tcp_pair p(l);
    ASSERT_GE(p.server, 0);
    // BIO_NOCLOSE leaves the descriptors with the tcp_pair: freeing the channels does not close
    // them, and the pair's destructor does.
    BIO *c = BIO_new_socket(p.client, BIO_NOCLOSE);
    BIO *s = BIO_new_socket(p.server, BIO_NOCLOSE);
    EXPECT_EQ(BIO_get_fd(c, nullptr), p.client);
    EXPECT_EQ(BIO_write(c, "ping", 4), 4);
    char buf[16];
    // The second argument picks the direction: 1 waits until the socket is readable, 0 until it is
    // writable.
    ASSERT_EQ(BIO_socket_wait(p.server, 1, wait_ms), 1);
    EXPECT_EQ(BIO_read(s, buf, sizeof(buf)), 4);

    /* Non-blocking and empty: -1 with should-read. */
    ASSERT_EQ(BIO_set_nbio(c, 1), 1);
    EXPECT_EQ(BIO_read(c, buf, sizeof(buf)), -1);
    EXPECT_TRUE(BIO_should_retry(c));
    EXPECT_TRUE(BIO_should_read(c));
    // End of input is still unset here, which separates "nothing yet" from the closed connection
    // tested next.
    EXPECT_EQ(BIO_eof(c), 0);

    /* The peer closes: a read of 0 marks the end of input. */
    BIO_closesocket(p.server);
    p.server = -1;
    // The channel is non-blocking now, so reading before the close has arrived could give -1 with
    // a retry instead of 0. A pending close makes the socket readable, which ends this wait.
    ASSERT_EQ(BIO_socket_wait(p.client, 1, wait_ms), 1);
    EXPECT_EQ(BIO_read(c, buf, sizeof(buf)), 0);
    EXPECT_FALSE(BIO_should_retry(c));
    EXPECT_EQ(BIO_eof(c), 1);
    BIO_free(c);
    BIO_free(s);
}

TEST_F(Sockets, WritingToAResetPeerFailsWithoutKillingTheProcess)
{
    listener l;
    tcp_pair p(l);
    ASSERT_GE(p.server, 0);
    // With this option the close sends a reset rather than an orderly end of stream, so later
    // writes by the client meet a hard error.
    ASSERT_TRUE(net::net_set_option(p.server, net::sock_opt::linger_reset, 1));
    BIO_closesocket(p.server);
    p.server = -1;
    BIO *c = BIO_new_socket(p.client, BIO_NOCLOSE);
    char block[4096] = {0};
    int failures = 0;
    // Early writes may still succeed until the reset arrives, hence up to 200 attempts. Several
    // failures are wanted, not one: on POSIX systems a write after the reset has been reported
    // raises SIGPIPE, which ends the process unless it is suppressed. Counting to four proves that
    // the process outlived it.
    for (int i = 0; i < 200 && failures < 4; i++) {
        int n = BIO_write(c, block, sizeof(block));
        if (n <= 0) {
            EXPECT_FALSE(BIO_should_retry(c));
            failures++;
        } else {
            // The arriving reset makes the socket readable, so this pauses just long enough to let
            // it in.
            BIO_socket_wait(p.client, 1, 50);
        }
    }
    EXPECT_EQ(failures, 4);
    BIO_free(c);
}

/* Drives a non-blocking connect and accept against each other. */
TEST_F(Sockets, NonBlockingConnectAndAcceptChannels)
{
    BIO *acpt = BIO_new_accept("127.0.0.1:0");
    ASSERT_NE(acpt, nullptr);
    (void)BIO_set_nbio_accept(acpt, 1);
    (void)BIO_set_accept_bios(acpt, BIO_new(BIO_f_buffer()));
    // The first call only binds and listens. Later calls on the same channel try to accept a
    // connection.
    ASSERT_EQ(BIO_do_accept(acpt), 1); /* set up and listening */
    // The name asked for port 0; this gives the port actually bound, which the client needs.
    const char *port = BIO_get_accept_port(acpt);
    ASSERT_NE(port, nullptr);
    EXPECT_STREQ(BIO_get_accept_name(acpt), "127.0.0.1");
    int lsock = static_cast<int>(BIO_get_fd(acpt, nullptr));
    ASSERT_GE(lsock, 0);

    /* Nothing has connected yet. */
    EXPECT_EQ(BIO_do_accept(acpt), -1);
    EXPECT_TRUE(BIO_should_io_special(acpt));
    EXPECT_EQ(BIO_get_retry_reason(acpt), BIO_RR_ACCEPT);

    BIO *conn = BIO_new_connect(("127.0.0.1:" + std::string(port)).c_str());
    ASSERT_NE(conn, nullptr);
    (void)BIO_set_nbio(conn, 1);
    int rounds = 0, accepted = 0, connected = 0;
    // Each round gives each unfinished side one step, so neither waits for the other forever. The
    // loop ends when both are done or after 200 rounds.
    while ((!accepted || !connected) && rounds++ < 200) {
        if (!connected) {
            long r = BIO_do_connect(conn);
            if (r == 1) {
                connected = 1;
            } else {
                // A result other than 1 is acceptable only as "still connecting"; a real failure
                // stops the test here instead of using up the rounds.
                ASSERT_TRUE(BIO_should_retry(conn)) << r;
                ASSERT_TRUE(BIO_should_io_special(conn));
                ASSERT_EQ(BIO_get_retry_reason(conn), BIO_RR_CONNECT);
                int fd = static_cast<int>(BIO_get_fd(conn, nullptr));
                // A pending connect reports completion by becoming writable, so this waits for
                // writing, while the accept side below waits for reading.
                BIO_socket_wait(fd, 0, 50);
            }
        }
        if (!accepted) {
            long r = BIO_do_accept(acpt);
            if (r == 1)
                accepted = 1;
            else
                BIO_socket_wait(lsock, 1, 50);
        }
    }
    ASSERT_TRUE(accepted && connected);
    EXPECT_STREQ(BIO_get_peer_name(acpt), "127.0.0.1");
    EXPECT_NE(BIO_get_conn_address(conn), nullptr);

    /* The accepted chain is the copied buffer filter over a socket channel. */
    BIO *chain = BIO_pop(acpt);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(BIO_method_type(chain), BIO_TYPE_BUFFER);
    EXPECT_EQ(BIO_method_type(BIO_next(chain)), BIO_TYPE_SOCKET);

    EXPECT_EQ(BIO_write(conn, "hello", 5), 5);
    char buf[16];
    int got = -1;
    // The descriptor belongs to the socket channel underneath, so it is fetched from there and not
    // from the buffer filter.
    int chain_fd = static_cast<int>(BIO_get_fd(BIO_next(chain), nullptr));
    // Starting got at -1 makes the loop read at least once; a read that finds nothing yet is tried
    // again, up to 100 times.
    for (int i = 0; i < 100 && got <= 0; i++) {
        BIO_socket_wait(chain_fd, 1, 50);
        got = BIO_read(chain, buf, sizeof(buf));
    }
    ASSERT_EQ(got, 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(BIO_puts(chain, "back"), 4);
    // The buffer filter can hold back a short text such as this one, so the flush is what pushes
    // it to the socket before the client starts waiting.
    EXPECT_EQ(BIO_flush(chain), 1);
    got = -1;
    int cfd = static_cast<int>(BIO_get_fd(conn, nullptr));
    for (int i = 0; i < 100 && got <= 0; i++) {
        BIO_socket_wait(cfd, 1, 50);
        got = BIO_read(conn, buf, sizeof(buf));
    }
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(buf, 4), "back");

    BIO_free_all(chain);
    BIO_free_all(conn);
    BIO_free_all(acpt);
}

// A global because the info callback is a lambda without captures, which cannot reach a local
// counter. It has to be zeroed before each use.
int g_states_seen = 0;

TEST_F(Sockets, ConnectFailuresAreReported)
{
    /* A port that was free a moment ago: nobody listens there. */
    std::string port;
    {
        // The inner scope closes the listener before the connect below, leaving a port number that
        // should refuse connections.
        listener l;
        port = l.port;
    }
    BIO *conn = BIO_new_connect(("127.0.0.1:" + port).c_str());
    g_states_seen = 0;
    (void)BIO_set_info_callback(conn, [](BIO *, int, int res) {
        g_states_seen++;
        return res;
    });
    // Emptied first so that the oldest entry read below is the one this connect raises.
    crvn_test::drain_errors();
    EXPECT_LE(BIO_do_connect(conn), 0);
    EXPECT_GE(g_states_seen, 4);
    const char *data = nullptr;
    int flags = 0;
    // The queue gives back the oldest error first: the system error naming the failed call, then
    // the channel's own reason.
    unsigned long e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags);
    EXPECT_EQ(ERR_GET_LIB(e), ERR_LIB_SYS);
    EXPECT_EQ(std::string(data), "calling connect(127.0.0.1, " + port + ")");
    e = ERR_get_error();
    EXPECT_EQ(ERR_GET_REASON(e), BIO_R_CONNECT_ERROR);
    BIO_free(conn);

    /* Non-blocking: the refusal shows up as "nbio connect error". */
    conn = BIO_new_connect(("127.0.0.1:" + port).c_str());
    (void)BIO_set_nbio(conn, 1);
    long r = -1;
    // A negative result means the attempt is still pending and must allow a retry; 0 is the final
    // refusal and ends the loop.
    for (int i = 0; i < 200 && r < 0; i++) {
        r = BIO_do_connect(conn);
        if (r < 0) {
            ASSERT_TRUE(BIO_should_retry(conn));
            BIO_socket_wait(static_cast<int>(BIO_get_fd(conn, nullptr)), 0, 50);
        }
    }
    EXPECT_EQ(r, 0);
    auto errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    /* Loopback may refuse at once, before the attempt could block. */
    int reason = ERR_GET_REASON(errs.back());
    EXPECT_TRUE(reason == BIO_R_NBIO_CONNECT_ERROR || reason == BIO_R_CONNECT_ERROR) << reason;
    BIO_free(conn);

    // Settings that are rejected with a reason of their own: no target at all, and a family number
    // that is not supported.
    struct {
        const char *what;
        int family;
        int reason;
    } rows[] = {
        {nullptr, BIO_FAMILY_IPANY, BIO_R_NO_HOSTNAME_OR_SERVICE_SPECIFIED},
        {"127.0.0.1:1", 5, BIO_R_UNSUPPORTED_IP_FAMILY},
    };
    for (const auto &row : rows) {
        conn = BIO_new_connect(row.what);
        (void)BIO_set_conn_ip_family(conn, row.family);
        EXPECT_LE(BIO_do_connect(conn), 0);
        errs = crvn_test::drain_errors();
        ASSERT_FALSE(errs.empty());
        EXPECT_EQ(ERR_GET_REASON(errs.back()), row.reason);
        BIO_free(conn);
    }
    // No name was set on this accept channel, so its setup has nothing to bind to and fails.
    BIO *acpt = BIO_new(BIO_s_accept());
    EXPECT_LE(BIO_do_accept(acpt), 0);
    errs = crvn_test::drain_errors();
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(ERR_GET_REASON(errs.back()), BIO_R_NO_ACCEPT_ADDR_OR_SERVICE_SPECIFIED);
    BIO_free(acpt);
}

// Runs once per loopback host. The IPv6 value carries brackets so that ":0" or a port can be
// appended and still parse.
struct BlockingAccept : Sockets, ::testing::WithParamInterface<const char *> {};

TEST_P(BlockingAccept, ServesOneConnectionAtATime)
{
    const char *host = GetParam();
    BIO *acpt = BIO_new(BIO_s_accept());
    ASSERT_EQ(BIO_set_accept_name(acpt, (std::string(host) + ":0").c_str()), 1);
    // A machine without that loopback address, often one with IPv6 switched off, skips the case
    // instead of failing.
    if (BIO_do_accept(acpt) != 1) {
        BIO_free(acpt);
        GTEST_SKIP() << "no loopback listener on " << host;
    }
    std::string target = std::string(host) + ":" + BIO_get_accept_port(acpt);
    for (int round = 0; round < 2; round++) {
        BIO *conn = BIO_new_connect(target.c_str());
        ASSERT_EQ(BIO_do_connect(conn), 1);
        ASSERT_EQ(BIO_do_accept(acpt), 1);
        // The peer name is the bare address, so the brackets of the parameter are gone.
        EXPECT_STREQ(BIO_get_peer_name(acpt), GetParam()[0] == '[' ? "::1" : "127.0.0.1");
        EXPECT_EQ(BIO_write(conn, "abc", 3), 3);
        char buf[4];
        EXPECT_EQ(BIO_read(acpt, buf, 3), 3); /* reads go to the accepted chain */
        // Detaching and freeing the served chain leaves a bare listener, so the second round
        // accepts a new connection.
        BIO_free_all(BIO_pop(acpt));
        BIO_free_all(conn);
    }
    BIO_free_all(acpt);
}

INSTANTIATE_TEST_SUITE_P(Loopback, BlockingAccept, ::testing::Values("127.0.0.1", "[::1]"));

/* Two UDP sockets on 127.0.0.1 with free ports. */
struct udp_pair {
    int s1 = -1, s2 = -1;
    // After construction these hold the real bound ports, so tests can use them as peer addresses
    // and compare ports with them.
    BIO_ADDR *a1 = BIO_ADDR_new(), *a2 = BIO_ADDR_new();
    udp_pair()
    {
        // The pairs hold pointers to the members, so one loop body sets up both sockets in place.
        for (auto [s, a] : {std::pair<int *, BIO_ADDR *>{&s1, a1}, {&s2, a2}}) {
            BIO_ADDR_rawmake(a, net::net_af_inet, loopback4, 4, 0);
            *s = BIO_socket(net::net_af_inet, net::net_sock_dgram, net::net_ipproto_udp, 0);
            union BIO_sock_info_u info;
            info.addr = a;
            if (*s < 0 || !BIO_bind(*s, a, 0) || !BIO_sock_info(*s, BIO_SOCK_INFO_ADDRESS, &info))
                *s = -1;
        }
    }
    // Frees only the addresses. The descriptors are left to the channels, which the test creates
    // with BIO_CLOSE.
    ~udp_pair()
    {
        BIO_ADDR_free(a1);
        BIO_ADDR_free(a2);
    }
};

TEST_F(Sockets, DatagramsOverLoopback)
{
    udp_pair u;
    ASSERT_GE(u.s1, 0);
    ASSERT_GE(u.s2, 0);
    BIO *d1 = BIO_new_dgram(u.s1, BIO_CLOSE);
    BIO *d2 = BIO_new_dgram(u.s2, BIO_CLOSE);
    // Only d1 is told its peer; d2 learns where to answer from the datagrams it receives.
    ASSERT_EQ(BIO_dgram_set_peer(d1, u.a2), 1);
    EXPECT_EQ(BIO_write(d1, "first", 5), 5);
    EXPECT_EQ(BIO_write(d1, "second!", 7), 7);
    char buf[64];
    /* One read, one datagram: boundaries are kept. */
    EXPECT_EQ(BIO_read(d2, buf, sizeof(buf)), 5);
    EXPECT_EQ(std::string(buf, 5), "first");
    EXPECT_EQ(BIO_read(d2, buf, sizeof(buf)), 7);
    /* The sender became the peer; answers go back to it. */
    BIO_ADDR *peer = BIO_ADDR_new();
    EXPECT_GT(BIO_dgram_get_peer(d2, peer), 0);
    EXPECT_EQ(BIO_ADDR_rawport(peer), BIO_ADDR_rawport(u.a1));
    EXPECT_EQ(BIO_write(d2, "reply", 5), 5);
    EXPECT_EQ(BIO_read(d1, buf, sizeof(buf)), 5);
    BIO_ADDR_free(peer);

    /* MTU settings and the IPv4 figures. */
    EXPECT_EQ(BIO_ctrl(d1, BIO_CTRL_DGRAM_SET_MTU, 1200, nullptr), 1200);
    EXPECT_EQ(BIO_ctrl(d1, BIO_CTRL_DGRAM_GET_MTU, 0, nullptr), 1200);
    // 548 is the 576-byte datagram that IPv4 hosts must accept, less a 20-byte IP header and 8
    // bytes of UDP. The overhead of 28 is those two headers.
    EXPECT_EQ(BIO_ctrl(d1, BIO_CTRL_DGRAM_GET_FALLBACK_MTU, 0, nullptr), 548);
    EXPECT_EQ(BIO_dgram_get_mtu_overhead(d1), 28u);
    // Nothing is sent to this address; setting it only switches the figures to IPv6: 1280 - 40 - 8
    // = 1232, with an overhead of 40 + 8 = 48.
    BIO_ADDR *six = BIO_ADDR_new();
    BIO_ADDR_rawmake(six, net::net_af_inet6, loopback6, 16, 0);
    (void)BIO_dgram_set_peer(d1, six);
    EXPECT_EQ(BIO_ctrl(d1, BIO_CTRL_DGRAM_GET_FALLBACK_MTU, 0, nullptr), 1232);
    EXPECT_EQ(BIO_dgram_get_mtu_overhead(d1), 48u);
    BIO_ADDR_free(six);

    /* A receive timeout turns an empty read into a retry. */
    BIO_TIMEVAL tv = {0, 40000};
    EXPECT_EQ(BIO_ctrl(d2, BIO_CTRL_DGRAM_SET_RECV_TIMEOUT, 0, &tv), 1);
    BIO_TIMEVAL back = {0, 0};
    EXPECT_GT(BIO_ctrl(d2, BIO_CTRL_DGRAM_GET_RECV_TIMEOUT, 0, &back), 0);
    // Compared as one total in microseconds, so the split between the two fields does not matter.
    EXPECT_EQ(back.tv_sec * 1000000L + back.tv_usec, 40000L);
    EXPECT_EQ(BIO_read(d2, buf, sizeof(buf)), -1);
    EXPECT_TRUE(BIO_should_read(d2));
    EXPECT_EQ(BIO_dgram_recv_timedout(d2), 1);
    // Asking clears the flag: the first query reports the timeout, the second finds nothing.
    EXPECT_EQ(BIO_dgram_recv_timedout(d2), 0);

    /* A deadline shortens an otherwise unlimited wait, and is then undone. */
    BIO_TIMEVAL none = {0, 0};
    // Zero means no receive timeout, so only the deadline set below can end the next read.
    BIO_ctrl(d2, BIO_CTRL_DGRAM_SET_RECV_TIMEOUT, 0, &none);
    int64_t sec = 0, usec = 0;
    net::wall_clock(&sec, &usec);
    // The deadline is a point in time, now plus 30 ms, not a duration. Summing in microseconds
    // first handles the carry: 980000 + 30000 gives one more second and 10000 left over.
    int64_t deadline = sec * 1000000 + usec + 30000;
    BIO_TIMEVAL dl = {static_cast<long>(deadline / 1000000), static_cast<long>(deadline % 1000000)};
    EXPECT_EQ(BIO_ctrl(d2, BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT, 0, &dl), 1);
    EXPECT_EQ(BIO_read(d2, buf, sizeof(buf)), -1);
    EXPECT_TRUE(BIO_should_read(d2));
    // The getter returns the size of the structure it filled; the zeros show that the temporary
    // timeout did not stay on the socket.
    EXPECT_EQ(BIO_ctrl(d2, BIO_CTRL_DGRAM_GET_RECV_TIMEOUT, 0, &back), static_cast<long>(sizeof(BIO_TIMEVAL)));
    EXPECT_EQ(back.tv_sec, 0);
    EXPECT_EQ(back.tv_usec, 0);
    BIO_free(d1);
    BIO_free(d2);
}

}  // namespace
