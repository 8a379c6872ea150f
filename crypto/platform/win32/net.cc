/*
 * Puts Winsock behind a small portable interface in which sockets travel as int and addresses as
 * sock_addr, a byte block that holds a native socket address. net_startup has to succeed before
 * sockets are made or names looked up, and net_cleanup ends the use of Winsock for the process.
 * After a failed socket call the reason is in net_last_error, and the net_error_ functions sort
 * such numbers into classes. Addresses are built by addr_make, net_lookup or the calls that report
 * an endpoint, and the family stored in them decides how the other addr_ functions read them.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <string.h>

#include <atomic>
#include <climits>

#include "internal/platform_net.h"

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif
#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace corvane::platform {

// The calls below pass sizeof(SOCKADDR_STORAGE) as the room in a sock_addr, so the block must
// never be smaller than that.
static_assert(sizeof(SOCKADDR_STORAGE) <= sizeof(sock_addr));
static_assert(sizeof(SOCKET) == sizeof(int), "socket handles travel as int on the 32-bit target");

const int net_af_unspec = AF_UNSPEC;
const int net_af_inet = AF_INET;
const int net_af_inet6 = AF_INET6;
const int net_sock_stream = SOCK_STREAM;
const int net_sock_dgram = SOCK_DGRAM;
const int net_ipproto_tcp = IPPROTO_TCP;
const int net_ipproto_udp = IPPROTO_UDP;

// Undoes the cast to int made by net_socket and net_accept. The two types have the same size, as
// asserted above, so the handle's bits come back unchanged.
static SOCKET sock(int s) { return static_cast<SOCKET>(static_cast<unsigned int>(s)); }
static sockaddr *sa(sock_addr *a) { return reinterpret_cast<sockaddr *>(a->bytes); }
static const sockaddr *sa(const sock_addr *a) { return reinterpret_cast<const sockaddr *>(a->bytes); }

namespace {
// started is set only after WSAStartup succeeds, and cleaned is set by the first net_cleanup that
// finds it so. Together they pair the one startup with at most one WSACleanup.
std::atomic<bool> started{false};
std::atomic<bool> cleaned{false};

struct startup_state {
    int err = 0;
    bool ok = false;
    startup_state()
    {
        WSADATA data;
        err = WSAStartup(MAKEWORD(2, 2), &data);
        ok = err == 0;
        if (ok)
            started.store(true);
    }
};
}  // namespace

bool net_startup(int *err) noexcept
{
    // The static local runs WSAStartup once, even when several threads arrive together. Later
    // calls return the stored result, so a failed startup is not tried again.
    static startup_state state;
    if (err != nullptr)
        *err = state.err;
    return state.ok;
}

void net_cleanup() noexcept
{
    // The exchange lets just one of several callers through. The started test comes first, so a
    // call made before startup does not use up the single cleanup.
    if (started.load() && !cleaned.exchange(true))
        WSACleanup();
}

int net_last_error() noexcept { return WSAGetLastError(); }
void net_set_last_error(int err) noexcept { WSASetLastError(err); }

/* The run time's EINTR, EAGAIN, EALREADY, EINPROGRESS, ENOTCONN, EPROTO and
 * EWOULDBLOCK numbers, and Winsock's WSAEWOULDBLOCK. */
bool net_error_non_fatal(int err) noexcept
{
    switch (err) {
    case 4:
    case 11:
    case 103:
    case 112:
    case 126:
    case 134:
    case 140:
    case WSAEWOULDBLOCK:
        return true;
    default:
        return false;
    }
}

// A socket timeout may surface as either number. WSAEWOULDBLOCK is thus both timed out here and
// non-fatal above, and the order in which a caller asks matters.
bool net_error_timed_out(int err) noexcept { return err == WSAETIMEDOUT || err == WSAEWOULDBLOCK; }
bool net_error_msg_size(int err) noexcept { return err == WSAEMSGSIZE; }
bool net_error_connection_lost(int err) noexcept
{
    return err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAESHUTDOWN || err == WSAENETRESET;
}

int net_socket(int family, int type, int protocol) noexcept
{
    SOCKET s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // A system that does not know the no-inherit flag refuses it with WSAEINVAL, so the second
    // attempt leaves it out. Other errors are final.
    if (s == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL)
        s = WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET)
        return invalid_socket;
    if (type == SOCK_DGRAM) {
        /* Without this an ICMP port-unreachable makes the next receive fail
         * with a reset, which a datagram socket must not see. */
        BOOL no = FALSE;
        DWORD got = 0;
        WSAIoctl(s, SIO_UDP_CONNRESET, &no, sizeof(no), nullptr, 0, &got, nullptr, nullptr);
    }
    return static_cast<int>(s);
}

bool net_close(int s) noexcept { return closesocket(sock(s)) == 0; }

bool net_set_nbio(int s, bool on) noexcept
{
    u_long mode = on ? 1 : 0;
    return ioctlsocket(sock(s), FIONBIO, &mode) == 0;
}

// Serves the options whose value is a plain four-byte integer; linger_reset needs a structure and
// is handled apart.
static bool setopt(int s, int level, int name, int value)
{
    return setsockopt(sock(s), level, name, reinterpret_cast<const char *>(&value), sizeof(value)) == 0;
}

bool net_set_option(int s, sock_opt opt, int value) noexcept
{
    switch (opt) {
    case sock_opt::keepalive:
        return setopt(s, SOL_SOCKET, SO_KEEPALIVE, value);
    case sock_opt::nodelay:
        return setopt(s, IPPROTO_TCP, TCP_NODELAY, value);
    case sock_opt::v6only:
        return setopt(s, IPPROTO_IPV6, IPV6_V6ONLY, value);
    case sock_opt::reuseaddr:
        return setopt(s, SOL_SOCKET, SO_REUSEADDR, value);
    case sock_opt::rcvbuf:
        return setopt(s, SOL_SOCKET, SO_RCVBUF, value);
    case sock_opt::sndbuf:
        return setopt(s, SOL_SOCKET, SO_SNDBUF, value);
    case sock_opt::linger_reset: {
        // Lingering switched on with a time of zero makes closesocket drop unsent data and reset
        // the connection instead of closing it in the normal way. A value of 0 switches this off.
        linger l{};
        l.l_onoff = value != 0 ? 1 : 0;
        l.l_linger = 0;
        return setsockopt(sock(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof(l)) == 0;
    }
    case sock_opt::dont_fragment: {
        // IPv4 and IPv6 use different options, so the socket's own address is asked for its
        // family. Winsock fails getsockname on a socket that is neither bound nor connected, so
        // this option has to be set after that.
        SOCKADDR_STORAGE ss{};
        int len = sizeof(ss);
        if (getsockname(sock(s), reinterpret_cast<sockaddr *>(&ss), &len) != 0)
            return false;
        if (ss.ss_family == AF_INET6)
            return setopt(s, IPPROTO_IPV6, IPV6_DONTFRAG, value);
        return setopt(s, IPPROTO_IP, IP_DONTFRAGMENT, value);
    }
    }
    return false;
}

bool net_set_timeout(int s, bool receive, int64_t usec) noexcept
{
    /* Winsock counts whole milliseconds; round a short non-zero wait up so
     * that it does not turn into "no timeout". */
    int64_t ms = (usec + 999) / 1000;
    // A wait of 1 microsecond becomes 1 ms and 1500 become 2 ms, while 0 stays 0, which Winsock
    // takes as no timeout. The cap limits the wait to about 24 days.
    DWORD v = ms > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(ms);
    return setsockopt(sock(s), SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, reinterpret_cast<const char *>(&v),
                      sizeof(v))
           == 0;
}

bool net_get_timeout(int s, bool receive, int64_t *usec) noexcept
{
    // The value read back is the rounded one: a timeout set to 1500 microseconds is reported as
    // 2000.
    DWORD v = 0;
    int len = sizeof(v);
    if (getsockopt(sock(s), SOL_SOCKET, receive ? SO_RCVTIMEO : SO_SNDTIMEO, reinterpret_cast<char *>(&v), &len)
        != 0)
        return false;
    *usec = static_cast<int64_t>(v) * 1000;
    return true;
}

int net_socket_type(int s) noexcept
{
    int type = 0;
    int len = sizeof(type);
    if (getsockopt(sock(s), SOL_SOCKET, SO_TYPE, reinterpret_cast<char *>(&type), &len) != 0)
        return -1;
    return type;
}

// Reading SO_ERROR also clears it, so a pending error is handed out once. 0 means that none was
// pending and -1 that the query itself failed.
int net_socket_error(int s) noexcept
{
    int err = 0;
    int len = sizeof(err);
    if (getsockopt(sock(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &len) != 0)
        return -1;
    return err;
}

int net_connect(int s, const sock_addr *addr) noexcept
{
    // The length passed follows from the family in the address, not from the size of sock_addr,
    // which is larger than either native form.
    return ::connect(sock(s), sa(addr), static_cast<int>(addr_len(addr))) == 0 ? 0 : -1;
}

int net_bind(int s, const sock_addr *addr) noexcept
{
    return ::bind(sock(s), sa(addr), static_cast<int>(addr_len(addr))) == 0 ? 0 : -1;
}

int net_listen(int s) noexcept { return ::listen(sock(s), SOMAXCONN) == 0 ? 0 : -1; }

int net_accept(int s, sock_addr *peer) noexcept
{
    // Gives accept somewhere to write when the caller does not want the peer's address.
    sock_addr tmp{};
    int len = sizeof(SOCKADDR_STORAGE);
    SOCKET r = ::accept(sock(s), sa(peer != nullptr ? peer : &tmp), &len);
    if (r == INVALID_SOCKET)
        return invalid_socket;
    // Keeps child processes from inheriting the accepted handle, as the no-inherit flag does for
    // sockets made by net_socket.
    SetHandleInformation(reinterpret_cast<HANDLE>(r), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(r);
}

bool net_local_addr(int s, sock_addr *addr) noexcept
{
    int len = sizeof(SOCKADDR_STORAGE);
    // Clearing first leaves the bytes behind a short address at zero, and family 0 when the call
    // fails.
    memset(addr, 0, sizeof(*addr));
    return getsockname(sock(s), sa(addr), &len) == 0;
}

bool net_peer_addr(int s, sock_addr *addr) noexcept
{
    int len = sizeof(SOCKADDR_STORAGE);
    memset(addr, 0, sizeof(*addr));
    return getpeername(sock(s), sa(addr), &len) == 0;
}

bool net_shutdown(int s, int how) noexcept
{
    // how is an index: 0 ends receiving, 1 ends sending and 2 ends both. The range test runs
    // before the array is read.
    static const int hows[] = {SD_RECEIVE, SD_SEND, SD_BOTH};
    return how >= 0 && how <= 2 && ::shutdown(sock(s), hows[how]) == 0;
}

// Winsock takes lengths as int. A longer stream request is cut to INT_MAX, so the caller must go
// on from the count that net_send or net_recv returns.
static int clamp_len(size_t len) { return len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len); }

long net_send(int s, const void *data, size_t len) noexcept
{
    return ::send(sock(s), static_cast<const char *>(data), clamp_len(len), 0);
}

long net_recv(int s, void *buf, size_t len) noexcept
{
    return ::recv(sock(s), static_cast<char *>(buf), clamp_len(len), 0);
}

long net_sendto(int s, const void *data, size_t len, const sock_addr *to) noexcept
{
    return ::sendto(sock(s), static_cast<const char *>(data), clamp_len(len), 0, sa(to),
                    static_cast<int>(addr_len(to)));
}

long net_recvfrom(int s, void *buf, size_t len, sock_addr *from) noexcept
{
    sock_addr tmp{};
    int alen = sizeof(SOCKADDR_STORAGE);
    sock_addr *into = from != nullptr ? from : &tmp;
    // Winsock does not fill in the address for a connected stream socket. Clearing it beforehand
    // means that the caller then finds family 0 and not stale bytes.
    memset(into, 0, sizeof(*into));
    return ::recvfrom(sock(s), static_cast<char *>(buf), clamp_len(len), 0, sa(into), &alen);
}

// Waits for one socket and returns the net_ready_ bits that came true, 0 on timeout or -1 on
// failure. A negative timeout_ms waits without limit, and 0 looks once and returns.
int net_poll(int s, int want, int timeout_ms) noexcept
{
    fd_set rd, wr, ex;
    FD_ZERO(&rd);
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    if (want & net_ready_read)
        FD_SET(sock(s), &rd);
    if (want & net_ready_write)
        FD_SET(sock(s), &wr);
    // The error set is watched whatever the caller wants, because Winsock reports a failed
    // non-blocking connect there and not as writable. net_ready_error can therefore come back
    // unasked.
    FD_SET(sock(s), &ex);
    timeval tv{};
    // A timeout of 1500 ms splits into 1 second and 500000 microseconds.
    tv.tv_sec = timeout_ms / 1000;
    tv.tv_usec = (timeout_ms % 1000) * 1000;
    // select cuts the sets down to the sockets that are ready, which the tests below rely on.
    // Winsock ignores its first argument.
    int r = select(0, &rd, &wr, &ex, timeout_ms < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR)
        return -1;
    if (r == 0)
        return 0;
    int got = 0;
    if (FD_ISSET(sock(s), &rd))
        got |= net_ready_read;
    if (FD_ISSET(sock(s), &wr))
        got |= net_ready_write;
    if (FD_ISSET(sock(s), &ex))
        got |= net_ready_error;
    return got;
}

int net_query_mtu(int) noexcept { return 0; }

int addr_family(const sock_addr *a) noexcept { return sa(a)->sa_family; }

// The result for a family other than IPv4 or IPv6 is 0, and the callers pass that on as the
// length.
size_t addr_len(const sock_addr *a) noexcept
{
    switch (sa(a)->sa_family) {
    case AF_INET:
        return sizeof(sockaddr_in);
    case AF_INET6:
        return sizeof(sockaddr_in6);
    default:
        return 0;
    }
}

// Takes the raw address bytes in network order and the port already in network order, and swaps
// neither. The length must match the family, 4 for IPv4 and 16 for IPv6; otherwise the result is
// false and *a is left untouched.
bool addr_make(sock_addr *a, int family, const void *raw, size_t rawlen, uint16_t port_be) noexcept
{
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

// The reverse of addr_make for the address bytes. *len is only written, never read as a limit, so
// out needs room for 16 bytes unless the family is known to be IPv4. Passing a null out asks for
// the length alone.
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
    if (sa(a)->sa_family != AF_INET6)
        return false;
    const auto *b = reinterpret_cast<const sockaddr_in6 *>(a->bytes)->sin6_addr.s6_addr;
    // A mapped address has ten zero bytes, two bytes of 0xff and then the four IPv4 bytes, so
    // comparing the first 12 of 16 decides it.
    static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return memcmp(b, prefix, sizeof(prefix)) == 0;
}

int addr_name_info(const sock_addr *a, bool numeric, char *host, size_t hostlen, char *serv,
                   size_t servlen) noexcept
{
    // The numeric flags turn the address and port into digits without asking a name service;
    // without them the call may block on a lookup. A null host or serv gets length 0, which tells
    // getnameinfo to leave that part out.
    int flags = numeric ? (NI_NUMERICHOST | NI_NUMERICSERV) : 0;
    return getnameinfo(sa(a), static_cast<socklen_t>(addr_len(a)), host,
                       host != nullptr ? static_cast<DWORD>(hostlen) : 0, serv,
                       serv != nullptr ? static_cast<DWORD>(servlen) : 0, flags);
}

// Hands the addresses found to fn one by one, in the order getaddrinfo lists them. Returns 0 once
// the list is used up, net_lookup_stopped when fn returns false, or the getaddrinfo code when the
// lookup fails, which net_lookup_error_text can put into words.
int net_lookup(const char *host, const char *service, int family, int socktype, int protocol, bool passive,
               lookup_fn fn, void *arg) noexcept
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = socktype;
    hints.ai_protocol = protocol;
    if (passive)
        hints.ai_flags |= AI_PASSIVE;
    addrinfo *res = nullptr;
    int rc = getaddrinfo(host, service, &hints, &res);
    if (rc != 0)
        return rc;
    int result = 0;
    for (addrinfo *ai = res; ai != nullptr; ai = ai->ai_next) {
        // The size test protects the copy below, and the family test drops what the addr_
        // functions could not read. If all results are skipped, fn is not called and the lookup
        // still returns 0.
        if (ai->ai_addrlen > sizeof(sock_addr) || (ai->ai_family != AF_INET && ai->ai_family != AF_INET6))
            continue;
        // fn gets a pointer to this local copy, which ends with the loop pass, so it must copy an
        // address that it wants to keep.
        sock_addr a{};
        memcpy(a.bytes, ai->ai_addr, ai->ai_addrlen);
        if (!fn(arg, ai->ai_family, ai->ai_socktype, ai->ai_protocol, &a)) {
            result = net_lookup_stopped;
            break;
        }
    }
    freeaddrinfo(res);
    return result;
}

const char *net_lookup_error_text(int code, int *sys_err) noexcept
{
    // Winsock's lookup codes carry no second system error, so the caller is given 0 here.
    if (sys_err != nullptr)
        *sys_err = 0;
    switch (code) {
    case EAI_AGAIN:
        return "temporary failure in name resolution";
    case EAI_BADFLAGS:
        return "invalid flags";
    case EAI_FAIL:
        return "non-recoverable failure in name resolution";
    case EAI_FAMILY:
        return "address family not supported";
    case EAI_MEMORY:
        return "memory allocation failure";
    case EAI_NONAME:
        return "name or service not known";
    case EAI_SERVICE:
        return "service not supported for socket type";
    case EAI_SOCKTYPE:
        return "socket type not supported";
    default:
        return "name resolution failed";
    }
}

void wall_clock(int64_t *sec, int64_t *usec) noexcept
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    // The two halves join into one count of 100 ns ticks. 15000000 ticks past the 1970 epoch give
    // 1 second and, from the 5000000 left over, 500000 microseconds.
    uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    t -= 116444736000000000ULL; /* 1601-01-01 to 1970-01-01 in 100 ns */
    *sec = static_cast<int64_t>(t / 10000000ULL);
    *usec = static_cast<int64_t>((t % 10000000ULL) / 10);
}

}  // namespace corvane::platform
