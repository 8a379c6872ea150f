/* Socket functions over the platform layer, and the retry classification
 * shared by the socket-based channels. */
#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

// Puts C-style functions over the platform layer's sockets, from creation to waiting and closing.
// A client calls BIO_socket and then BIO_connect; a server calls BIO_socket, BIO_listen, which
// also binds, and BIO_accept_ex. BIO_socket runs the startup here itself, which gives 1 on success
// and -1 on failure. Failed setup steps usually queue two errors, the system code first and the
// BIO reason second. Connect and accept queue nothing when the failure is retryable, so the caller
// has to tell the two cases apart through the platform's last error, before another call can
// change it.
int BIO_sock_init(void)
{
    int err = 0;
    if (!net::net_startup(&err)) {
        ERR_raise_data(ERR_LIB_SYS, err, "calling wsastartup()");
        ERR_raise(ERR_LIB_BIO, BIO_R_WSASTARTUP);
        return -1;
    }
    return 1;
}

void crvn_bio_cleanup(void) { net::net_cleanup(); }

// The comparison matters because the failure value -1 would itself convert to true.
bool corvane::bio_sock_ready() noexcept { return BIO_sock_init() == 1; }

int BIO_sock_last_error(void) { return net::net_last_error(); }

int BIO_sock_non_fatal_error(int error) { return net::net_error_non_fatal(error) ? 1 : 0; }

// Only 0 and -1 are looked at as failed results, and for these the answer comes from the
// platform's last error, so call it directly after the failed operation. A result such as 5 or -2
// gives 0 whatever the last error is.
int BIO_sock_should_retry(int i)
{
    if (i == 0 || i == -1)
        return BIO_sock_non_fatal_error(net::net_last_error());
    return 0;
}

void corvane::bio_sock_after_io(BIO *b, long ret, bool reading) noexcept
{
    // Flags from an earlier call go first, so a success cannot leave the channel looking as if it
    // should be retried.
    BIO_clear_retry_flags(b);
    if (ret > 0)
        return;
    if (BIO_sock_should_retry(static_cast<int>(ret))) {
        if (reading)
            BIO_set_retry_read(b);
        else
            BIO_set_retry_write(b);
    } else if (reading && ret == 0) {
        // A read of 0 bytes without a retryable error is recorded as end of input. A write of 0,
        // or a hard failure of -1, sets neither a retry flag nor this one.
        b->flags |= BIO_FLAGS_IN_EOF;
    }
}

int BIO_sock_error(int sock)
{
    int err = net::net_socket_error(sock);
    // A negative value is turned into 1, so the caller still sees a non-zero error; 0 stays 0.
    return err < 0 ? 1 : err;
}

int BIO_socket_nbio(int fd, int mode)
{
    if (!net::net_set_nbio(fd, mode != 0)) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling ioctlsocket()");
        ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_NBIO);
        return 0;
    }
    return 1;
}

int BIO_set_tcp_ndelay(int sock, int turn_on)
{
    // Unlike set_flag_option, a failure here is only returned and adds nothing to the error queue.
    return net::net_set_option(sock, net::sock_opt::nodelay, turn_on != 0) ? 1 : 0;
}

int BIO_socket(int domain, int socktype, int protocol, int options)
{
    (void)options;
    if (!corvane::bio_sock_ready())
        return -1;
    int s = net::net_socket(domain, socktype, protocol);
    // The platform's invalid value is mapped to -1, which check_args and BIO_accept_ex test for. A
    // valid socket belongs to the caller, who closes it with BIO_closesocket.
    if (s == net::invalid_socket) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling socket(%d, %d)", domain, socktype);
        ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_CREATE_SOCKET);
        return -1;
    }
    return s;
}

namespace {

// Turns one option on. The system error is queued before the caller's reason, while the last error
// still belongs to the failed call.
bool set_flag_option(int sock, net::sock_opt opt, int reason)
{
    if (net::net_set_option(sock, opt, 1))
        return true;
    ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling setsockopt()");
    ERR_raise(ERR_LIB_BIO, reason);
    return false;
}

// Queues the error itself, so callers just return 0.
bool check_args(int sock, const BIO_ADDR *addr)
{
    if (sock == -1) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_SOCKET);
        return false;
    }
    if (addr == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace

int BIO_connect(int sock, const BIO_ADDR *addr, int options)
{
    if (!check_args(sock, addr))
        return 0;
    // The mode is set both ways: without BIO_SOCK_NONBLOCK the socket is made blocking. It has to
    // precede the connect, since it decides whether that call waits.
    if (!BIO_socket_nbio(sock, (options & BIO_SOCK_NONBLOCK) != 0))
        return 0;
    if ((options & BIO_SOCK_KEEPALIVE) && !set_flag_option(sock, net::sock_opt::keepalive, BIO_R_UNABLE_TO_KEEPALIVE))
        return 0;
    if ((options & BIO_SOCK_NODELAY) && !set_flag_option(sock, net::sock_opt::nodelay, BIO_R_UNABLE_TO_NODELAY))
        return 0;
    if (net::net_connect(sock, &addr->sa) != 0) {
        // A connect still in progress also returns 0, but with no error queued. The caller can
        // then wait for the socket to become writable with BIO_socket_wait.
        if (!BIO_sock_should_retry(-1)) {
            ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling connect()");
            ERR_raise(ERR_LIB_BIO, BIO_R_CONNECT_ERROR);
        }
        return 0;
    }
    return 1;
}

int BIO_bind(int sock, const BIO_ADDR *addr, int options)
{
    if (!check_args(sock, addr))
        return 0;
    // Address reuse has to be set before the bind, as it affects whether the bind is accepted.
    if ((options & BIO_SOCK_REUSEADDR) && !set_flag_option(sock, net::sock_opt::reuseaddr, BIO_R_UNABLE_TO_REUSEADDR))
        return 0;
    if (net::net_bind(sock, &addr->sa) != 0) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling bind()");
        ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_BIND_SOCKET);
        return 0;
    }
    return 1;
}

int BIO_listen(int sock, const BIO_ADDR *addr, int options)
{
    if (!check_args(sock, addr))
        return 0;
    // The type steers two later steps: no-delay is set only on stream sockets, and datagram
    // sockets skip the listen call.
    int socktype = net::net_socket_type(sock);
    if (socktype < 0) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling getsockopt()");
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_SOCKET);
        return 0;
    }
    if (!BIO_socket_nbio(sock, (options & BIO_SOCK_NONBLOCK) != 0))
        return 0;
    if ((options & BIO_SOCK_KEEPALIVE) && !set_flag_option(sock, net::sock_opt::keepalive, BIO_R_UNABLE_TO_KEEPALIVE))
        return 0;
    if ((options & BIO_SOCK_NODELAY) && socktype == net::net_sock_stream
        && !set_flag_option(sock, net::sock_opt::nodelay, BIO_R_UNABLE_TO_NODELAY))
        return 0;
    // For IPv6 the option is written as 1 or 0 rather than left alone, because system defaults
    // differ. It must be done before the bind.
    if (BIO_ADDR_family(addr) == net::net_af_inet6
        && !net::net_set_option(sock, net::sock_opt::v6only, (options & BIO_SOCK_V6_ONLY) ? 1 : 0)) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling setsockopt()");
        ERR_raise(ERR_LIB_BIO, BIO_R_LISTEN_V6_ONLY);
        return 0;
    }
    // BIO_bind queues its own errors and handles BIO_SOCK_REUSEADDR from the same options.
    if (!BIO_bind(sock, addr, options))
        return 0;
    if (socktype != net::net_sock_dgram && net::net_listen(sock) != 0) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling listen()");
        ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_LISTEN_SOCKET);
        return 0;
    }
    return 1;
}

int BIO_accept_ex(int accept_sock, BIO_ADDR *addr, int options)
{
    if (accept_sock == -1) {
        ERR_raise(ERR_LIB_BIO, BIO_R_INVALID_SOCKET);
        return -1;
    }
    // The peer address is optional; a null addr accepts without reporting it.
    int s = net::net_accept(accept_sock, addr != nullptr ? &addr->sa : nullptr);
    if (s == net::invalid_socket) {
        if (!BIO_sock_should_retry(-1)) {
            ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling accept()");
            ERR_raise(ERR_LIB_BIO, BIO_R_ACCEPT_ERROR);
        }
        return -1;
    }
    if (!BIO_socket_nbio(s, (options & BIO_SOCK_NONBLOCK) != 0)) {
        // The new socket is not yet known to the caller, so it is closed here or it would leak.
        net::net_close(s);
        return -1;
    }
    return s;
}

int BIO_closesocket(int sock)
{
    if (sock < 0)
        return 0;
    return net::net_close(sock) ? 1 : 0;
}

int BIO_sock_info(int sock, enum BIO_sock_info_type type, union BIO_sock_info_u *info)
{
    if (type != BIO_SOCK_INFO_ADDRESS) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNKNOWN_INFO_TYPE);
        return 0;
    }
    if (info == nullptr || info->addr == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (!net::net_local_addr(sock, &info->addr->sa)) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling getsockname()");
        ERR_raise(ERR_LIB_BIO, BIO_R_GETSOCKNAME_ERROR);
        return 0;
    }
    return 1;
}

int BIO_socket_wait(int fd, int for_read, int timeout_ms)
{
    int want = for_read ? net::net_ready_read : net::net_ready_write;
    // Reduces the poll result to three values: -1 for failure, 0 when nothing became ready, 1 when
    // ready.
    int r = net::net_poll(fd, want, timeout_ms);
    if (r < 0)
        return -1;
    return r == 0 ? 0 : 1;
}
