/*
 * Puts BSD sockets behind an interface that carries addresses in an opaque byte buffer, sock_addr.
 * addr_make and net_lookup fill such a buffer, and the connect, bind and send paths read its
 * family back to work out the length to pass on. Socket calls leave their error in errno, so
 * net_last_error has to be read before another call changes it, while lookups report getaddrinfo
 * codes instead. Descriptors come from net_socket or net_accept and end at net_close.
 */
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>

#include "internal/platform_net.h"

namespace corvane::platform {

// The sa() casts and the lengths given to accept, getsockname and recvfrom rely on this, because
// the kernel may fill up to a whole sockaddr_storage.
static_assert(sizeof(sockaddr_storage) <= sizeof(sock_addr));

const int net_af_unspec = AF_UNSPEC;
const int net_af_inet = AF_INET;
const int net_af_inet6 = AF_INET6;
const int net_sock_stream = SOCK_STREAM;
const int net_sock_dgram = SOCK_DGRAM;
const int net_ipproto_tcp = IPPROTO_TCP;
const int net_ipproto_udp = IPPROTO_UDP;

#ifdef MSG_NOSIGNAL
// Makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE, which ends the process
// by default. Where SO_NOSIGPIPE exists, it is set on each socket for the same purpose.
static constexpr int send_flags = MSG_NOSIGNAL;
#else
static constexpr int send_flags = 0;
#endif

static sockaddr *sa(sock_addr *a) { return reinterpret_cast<sockaddr *>(a->bytes); }
static const sockaddr *sa(const sock_addr *a) { return reinterpret_cast<const sockaddr *>(a->bytes); }

bool net_startup(int *err) noexcept
{
    if (err != nullptr)
        *err = 0;
    return true;
}

void net_cleanup() noexcept {}

int net_last_error() noexcept { return errno; }
void net_set_last_error(int err) noexcept { errno = err; }

bool net_error_non_fatal(int err) noexcept
{
    switch (err) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case ENOTCONN:
    case EPROTO:
    case EINPROGRESS:
    case EALREADY:
        return true;
    default:
        return false;
    }
}

// A timeout set through net_set_timeout surfaces as EAGAIN or EWOULDBLOCK, so both count here. On
// a non-blocking socket the same codes only mean not ready yet.
bool net_error_timed_out(int err) noexcept { return err == EAGAIN || err == EWOULDBLOCK || err == ETIMEDOUT; }
bool net_error_msg_size(int err) noexcept { return err == EMSGSIZE; }
bool net_error_connection_lost(int err) noexcept
{
    return err == EPIPE || err == ECONNRESET || err == ECONNABORTED || err == ESHUTDOWN;
}

int net_socket(int family, int type, int protocol) noexcept
{
#ifdef SOCK_CLOEXEC
    // Setting close-on-exec within the call leaves no gap in which another thread could fork and
    // exec with the descriptor inherited.
    int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
#else
    int s = ::socket(family, type, protocol);
    if (s >= 0)
        fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
    if (s < 0)
        return invalid_socket;
#ifdef SO_NOSIGPIPE
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
    return s;
}

bool net_close(int s) noexcept { return ::close(s) == 0; }

bool net_set_nbio(int s, bool on) noexcept
{
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK is changed.
    int fl = fcntl(s, F_GETFL, 0);
    if (fl < 0)
        return false;
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl(s, F_SETFL, fl) == 0;
}

bool net_set_option(int s, sock_opt opt, int value) noexcept
{
    switch (opt) {
    case sock_opt::keepalive:
        return setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof(value)) == 0;
    case sock_opt::nodelay:
        return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0;
    case sock_opt::v6only:
        return setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof(value)) == 0;
    case sock_opt::reuseaddr:
        return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0;
    case sock_opt::rcvbuf:
        return setsockopt(s, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value)) == 0;
    case sock_opt::sndbuf:
        return setsockopt(s, SOL_SOCKET, SO_SNDBUF, &value, sizeof(value)) == 0;
    case sock_opt::linger_reset: {
        linger l{};
        // With lingering on and a zero time, closing a TCP socket discards unsent data and sends a
        // reset. A value of 0 turns lingering off again.
        l.l_onoff = value != 0;
        l.l_linger = 0;
        return setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0;
    }
    case sock_opt::dont_fragment: {
        // IPv4 and IPv6 keep this setting in separate options at separate levels, so the family is
        // taken from the socket's local address first.
        sockaddr_storage ss{};
        socklen_t len = sizeof(ss);
        if (getsockname(s, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
            return false;
#if defined(IP_MTU_DISCOVER) && defined(IPV6_MTU_DISCOVER)
        int v4 = value ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
        int v6 = value ? IPV6_PMTUDISC_DO : IPV6_PMTUDISC_DONT;
        if (ss.ss_family == AF_INET6)
            return setsockopt(s, IPPROTO_IPV6, IPV6_MTU_DISCOVER, &v6, sizeof(v6)) == 0;
        return setsockopt(s, IPPROTO_IP, IP_MTU_DISCOVER, &v4, sizeof(v4)) == 0;
#elif defined(IP_DONTFRAG)
        if (ss.ss_family == AF_INET6)
            return setsockopt(s, IPPROTO_IPV6, IPV6_DONTFRAG, &value, sizeof(value)) == 0;
        return setsockopt(s, IPPROTO_IP, IP_DONTFRAG, &value, sizeof(value)) == 0;
#else
        return false;
#endif
    }
    }
    return false;
}

bool net_set_timeout(int s, bool receive, int64_t usec) noexcept
{
    timeval tv{};
    // 2500000 splits into 2 seconds and 500000 microseconds. A total of 0 switches the timeout
    // off, so the operation may then block without limit.
    tv.tv_sec = static_cast<time_t>(usec / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(usec % 1000000);
    return setsockopt(s, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, sizeof(tv)) == 0;
}

bool net_get_timeout(int s, bool receive, int64_t *usec) noexcept
{
    timeval tv{};
    socklen_t len = sizeof(tv);
    if (getsockopt(s, SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, &tv, &len) != 0)
        return false;
    *usec = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    return true;
}

int net_socket_type(int s) noexcept
{
    int type = 0;
    socklen_t len = sizeof(type);
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return -1;
    return type;
}

int net_socket_error(int s) noexcept
{
    int err = 0;
    socklen_t len = sizeof(err);
    // Reading SO_ERROR also clears it, so a second call gives 0 unless something new went wrong. A
    // result of -1 means the query itself failed, while 0 means no error is pending.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return -1;
    return err;
}

int net_connect(int s, const sock_addr *addr) noexcept
{
    // On a non-blocking socket, -1 with EINPROGRESS means the connection is still under way. Poll
    // for writing, then ask net_socket_error how it ended.
    return ::connect(s, sa(addr), static_cast<socklen_t>(addr_len(addr))) == 0 ? 0 : -1;
}

int net_bind(int s, const sock_addr *addr) noexcept
{
    return ::bind(s, sa(addr), static_cast<socklen_t>(addr_len(addr))) == 0 ? 0 : -1;
}

int net_listen(int s) noexcept { return ::listen(s, SOMAXCONN) == 0 ? 0 : -1; }

int net_accept(int s, sock_addr *peer) noexcept
{
    // Receives the peer address when the caller passes null, so the accept call needs only one
    // form.
    sock_addr tmp{};
    socklen_t len = sizeof(sockaddr_storage);
#ifdef SOCK_CLOEXEC
    int r = ::accept4(s, sa(peer != nullptr ? peer : &tmp), &len, SOCK_CLOEXEC);
#else
    int r = ::accept(s, sa(peer != nullptr ? peer : &tmp), &len);
#endif
    if (r < 0)
        return invalid_socket;
#ifdef SO_NOSIGPIPE
    int one = 1;
    setsockopt(r, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
    return r;
}

bool net_local_addr(int s, sock_addr *addr) noexcept
{
    socklen_t len = sizeof(sockaddr_storage);
    // The system writes only as many bytes as the family uses, so clearing first leaves the
    // remainder zero rather than stale.
    memset(addr, 0, sizeof(*addr));
    return getsockname(s, sa(addr), &len) == 0;
}

bool net_peer_addr(int s, sock_addr *addr) noexcept
{
    socklen_t len = sizeof(sockaddr_storage);
    memset(addr, 0, sizeof(*addr));
    return getpeername(s, sa(addr), &len) == 0;
}

bool net_shutdown(int s, int how) noexcept
{
    static const int hows[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
    // The range test runs before the table is indexed; a how outside 0 to 2 gives false without
    // calling shutdown, so errno keeps its old value.
    return how >= 0 && how <= 2 && ::shutdown(s, hows[how]) == 0;
}

static size_t clamp_len(size_t len) { return len > static_cast<size_t>(SSIZE_MAX) ? SSIZE_MAX : len; }

long net_send(int s, const void *data, size_t len) noexcept
{
    return static_cast<long>(::send(s, data, clamp_len(len), send_flags));
}

long net_recv(int s, void *buf, size_t len) noexcept { return static_cast<long>(::recv(s, buf, clamp_len(len), 0)); }

long net_sendto(int s, const void *data, size_t len, const sock_addr *to) noexcept
{
    return static_cast<long>(
        ::sendto(s, data, clamp_len(len), send_flags, sa(to), static_cast<socklen_t>(addr_len(to))));
}

long net_recvfrom(int s, void *buf, size_t len, sock_addr *from) noexcept
{
    sock_addr tmp{};
    socklen_t alen = sizeof(sockaddr_storage);
    sock_addr *into = from != nullptr ? from : &tmp;
    // A connected stream socket may leave the source unwritten. The cleared buffer then reads as
    // AF_UNSPEC, for which addr_len gives 0.
    memset(into, 0, sizeof(*into));
    return static_cast<long>(::recvfrom(s, buf, clamp_len(len), 0, sa(into), &alen));
}

int net_poll(int s, int want, int timeout_ms) noexcept
{
    pollfd p{};
    p.fd = s;
    p.events = static_cast<short>(((want & net_ready_read) ? POLLIN : 0) | ((want & net_ready_write) ? POLLOUT : 0));
    int r;
    do {
        // Negative timeouts of any size wait without limit. After a signal the wait restarts with
        // the full timeout, so 1000 ms interrupted at 900 can last 1900.
        r = ::poll(&p, 1, timeout_ms < 0 ? -1 : timeout_ms);
    } while (r < 0 && errno == EINTR);
    // 0 is a timeout and -1 a failure, and neither has events to translate.
    if (r <= 0)
        return r;
    int got = 0;
    // A hang-up counts as readable so that the caller goes on to read and meets the end of the
    // stream there. poll reports POLLHUP, POLLERR and POLLNVAL unasked, so the result can hold
    // bits that were not in want.
    if (p.revents & (POLLIN | POLLHUP))
        got |= net_ready_read;
    if (p.revents & POLLOUT)
        got |= net_ready_write;
    if (p.revents & (POLLERR | POLLNVAL))
        got |= net_ready_error;
    return got;
}

// Gives the path MTU the kernel currently knows for the socket, or 0 for unknown. An unconnected
// socket gives 0 because the option needs a peer.
int net_query_mtu(int s) noexcept
{
#if defined(IP_MTU) && defined(IPV6_MTU)
    sockaddr_storage ss{};
    socklen_t len = sizeof(ss);
    if (getsockname(s, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return 0;
    int mtu = 0;
    socklen_t ml = sizeof(mtu);
    int r = ss.ss_family == AF_INET6 ? getsockopt(s, IPPROTO_IPV6, IPV6_MTU, &mtu, &ml)
                                     : getsockopt(s, IPPROTO_IP, IP_MTU, &mtu, &ml);
    return r == 0 && mtu > 0 ? mtu : 0;
#else
    return 0;
#endif
}

int addr_family(const sock_addr *a) noexcept { return sa(a)->sa_family; }

size_t addr_len(const sock_addr *a) noexcept
{
    // The length passed to the system has to fit the family. 0 marks an address that is neither
    // IPv4 nor IPv6, including a zeroed one.
    switch (sa(a)->sa_family) {
    case AF_INET:
        return sizeof(sockaddr_in);
    case AF_INET6:
        return sizeof(sockaddr_in6);
    default:
        return 0;
    }
}

bool addr_make(sock_addr *a, int family, const void *raw, size_t rawlen, uint16_t port_be) noexcept
{
    // Length and family must agree, 4 bytes for AF_INET and 16 for AF_INET6; any other pair
    // returns false and leaves the target untouched. The port is stored unswapped, so 443 must
    // arrive as the bytes 01 BB.
    if (family == AF_INET && rawlen == 4) {
        memset(a, 0, sizeof(*a));
        auto *in = reinterpret_cast<sockaddr_in *>(a->bytes);
        in->sin_family = AF_INET;
        in->sin_port = port_be;
        memcpy(&in->sin_addr, raw, 4);
        return true;
    }
    if (family == AF_INET6 && rawlen == 16) {
        memset(a, 0, sizeof(*a));
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(a->bytes);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = port_be;
        memcpy(&in6->sin6_addr, raw, 16);
        return true;
    }
    return false;
}

bool addr_raw(const sock_addr *a, void *out, size_t *len) noexcept
{
    const void *src;
    size_t n;
    switch (sa(a)->sa_family) {
    case AF_INET:
        src = &reinterpret_cast<const sockaddr_in *>(a->bytes)->sin_addr;
        n = 4;
        break;
    case AF_INET6:
        src = &reinterpret_cast<const sockaddr_in6 *>(a->bytes)->sin6_addr;
        n = 16;
        break;
    default:
        return false;
    }
    // Either output may be null, so a first call can fetch just the length, 4 or 16. *len is
    // written but not read, so out must already have room for that many bytes.
    if (out != nullptr)
        memcpy(out, src, n);
    if (len != nullptr)
        *len = n;
    return true;
}

uint16_t addr_port_be(const sock_addr *a) noexcept
{
    switch (sa(a)->sa_family) {
    case AF_INET:
        return reinterpret_cast<const sockaddr_in *>(a->bytes)->sin_port;
    case AF_INET6:
        return reinterpret_cast<const sockaddr_in6 *>(a->bytes)->sin6_port;
    default:
        return 0;
    }
}

bool addr_is_v4mapped(const sock_addr *a) noexcept
{
    // Mapped means 80 zero bits, 16 one bits, then an IPv4 address, a form that exists only inside
    // AF_INET6. A plain AF_INET address therefore gives false.
    if (sa(a)->sa_family != AF_INET6)
        return false;
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(a->bytes);
    return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr);
}

int addr_name_info(const sock_addr *a, bool numeric, char *host, size_t hostlen, char *serv,
                   size_t servlen) noexcept
{
    // Without numeric, the call may block on the resolver. A null host or serv goes in with length
    // 0, which tells getnameinfo to leave that part out.
    int flags = numeric ? (NI_NUMERICHOST | NI_NUMERICSERV) : 0;
    return getnameinfo(sa(a), static_cast<socklen_t>(addr_len(a)), host, host != nullptr ? hostlen : 0, serv,
                       serv != nullptr ? servlen : 0, flags);
}

int net_lookup(const char *host, const char *service, int family, int socktype, int protocol, bool passive,
               lookup_fn fn, void *arg) noexcept
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_protocol = protocol;
    // Matters only with a null host, where getaddrinfo then yields the wildcard address for
    // binding instead of loopback.
    if (passive)
        hints.ai_flags |= AI_PASSIVE;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host, service, &hints, &res);
    if (rc != 0)
        return rc;
    int result = 0;
    for (addrinfo *ai = res; ai != nullptr; ai = ai->ai_next) {
        // The size test bounds the copy below. Families the address functions cannot read are
        // skipped without calling fn, so a lookup can return 0 with fn never called.
        if (ai->ai_addrlen > sizeof(sock_addr) || (ai->ai_family != AF_INET && ai->ai_family != AF_INET6))
            continue;
        // This copy lives for one callback only, so fn has to copy the address if it wants to keep
        // it.
        sock_addr a{};
        memcpy(a.bytes, ai->ai_addr, ai->ai_addrlen);
        if (!fn(arg, ai->ai_family, ai->ai_socktype, ai->ai_protocol, &a)) {
            // A false return from fn ends the walk, but the break still reaches freeaddrinfo, so
            // the list is released either way.
            result = net_lookup_stopped;
            break;
        }
    }
    freeaddrinfo(res);
    return result;
}

const char *net_lookup_error_text(int code, int *sys_err) noexcept
{
    // errno carries the cause only for EAI_SYSTEM, so this has to be called before anything else
    // can overwrite it.
    if (sys_err != nullptr)
        *sys_err = code == EAI_SYSTEM ? errno : 0;
    return gai_strerror(code);
}

void wall_clock(int64_t *sec, int64_t *usec) noexcept
{
    timeval tv{};
    // This clock jumps when the system time is set, so differences between two readings are no
    // reliable measure of elapsed time.
    gettimeofday(&tv, nullptr);
    *sec = tv.tv_sec;
    *usec = tv.tv_usec;
}

}  // namespace corvane::platform
