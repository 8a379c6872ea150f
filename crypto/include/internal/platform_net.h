/*
 * Sockets and name resolution for the I/O channels.  Winsock 2 on win32,
 * BSD sockets on posix.  Socket handles travel as int everywhere (-1 for
 * none); family, type and protocol numbers are the platform's own values,
 * published here so that callers need no operating-system header.
 */
#ifndef CRVN_INTERNAL_PLATFORM_NET_H
#define CRVN_INTERNAL_PLATFORM_NET_H

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

/* Room for any socket address the platform knows (a sockaddr_storage). */
struct alignas(8) sock_addr {
    unsigned char bytes[128];
};

constexpr int invalid_socket = -1;

extern const int net_af_unspec;
extern const int net_af_inet;
extern const int net_af_inet6;
extern const int net_sock_stream;
extern const int net_sock_dgram;
extern const int net_ipproto_tcp;
extern const int net_ipproto_udp;

/* ---- start-up and errors ---------------------------------------------- */
/* Starts the socket library once per process (WSAStartup 2.2 on win32).
 * On failure returns false and stores the system's error code in *err. */
bool net_startup(int *err) noexcept;
/* Undoes a successful net_startup once, at library cleanup. */
void net_cleanup() noexcept;
/* The calling thread's last socket error (WSAGetLastError / errno). */
int net_last_error() noexcept;
void net_set_last_error(int err) noexcept;
/* True for the errors after which the same call may simply be repeated:
 * interrupted, would block, in progress, already, not connected, protocol. */
bool net_error_non_fatal(int err) noexcept;
/* A receive or send timeout expired. */
bool net_error_timed_out(int err) noexcept;
/* A datagram was larger than the path allows. */
bool net_error_msg_size(int err) noexcept;
/* The peer reset or closed the connection (broken pipe, reset, aborted). */
bool net_error_connection_lost(int err) noexcept;

/* ---- sockets ----------------------------------------------------------- */
/* A new socket, not inherited by child processes; posix sockets never raise
 * SIGPIPE.  Returns invalid_socket on failure (see net_last_error). */
int net_socket(int family, int type, int protocol) noexcept;
bool net_close(int s) noexcept;
bool net_set_nbio(int s, bool on) noexcept;

enum class sock_opt {
    keepalive,
    nodelay,
    v6only,
    reuseaddr,
    dont_fragment, /* value: 1 forbids fragmentation (path MTU discovery) */
    linger_reset,  /* value 1: closing sends a reset instead of a clean shutdown */
    rcvbuf,
    sndbuf,
};
bool net_set_option(int s, sock_opt opt, int value) noexcept;
/* Receive or send timeout in microseconds; 0 means none. */
bool net_set_timeout(int s, bool receive, int64_t usec) noexcept;
bool net_get_timeout(int s, bool receive, int64_t *usec) noexcept;
/* SO_TYPE of the socket, or -1. */
int net_socket_type(int s) noexcept;
/* Pending error of the socket (SO_ERROR), cleared by reading; -1 when the
 * query itself failed. */
int net_socket_error(int s) noexcept;

int net_connect(int s, const sock_addr *addr) noexcept; /* 0 or -1 */
int net_bind(int s, const sock_addr *addr) noexcept;    /* 0 or -1 */
int net_listen(int s) noexcept;                          /* largest backlog; 0 or -1 */
/* Accepts a connection; the peer's address goes to *peer when not null. */
int net_accept(int s, sock_addr *peer) noexcept;
bool net_local_addr(int s, sock_addr *addr) noexcept;
bool net_peer_addr(int s, sock_addr *addr) noexcept;
/* how: 0 receive, 1 send, 2 both. */
bool net_shutdown(int s, int how) noexcept;

/* Transfers.  Results as the system gives them: bytes moved, 0 at the end
 * of a stream, -1 on error.  Lengths above the platform's limit are cut. */
long net_send(int s, const void *data, size_t len) noexcept;
long net_recv(int s, void *buf, size_t len) noexcept;
long net_sendto(int s, const void *data, size_t len, const sock_addr *to) noexcept;
long net_recvfrom(int s, void *buf, size_t len, sock_addr *from) noexcept;

/* Waits up to timeout_ms (negative: no limit) for the socket.  Returns a
 * mask of net_ready_* bits, 0 on timeout, -1 on error.  net_ready_error
 * reports a failed connection attempt, which Winsock does not signal as
 * writable. */
constexpr int net_ready_read = 1;
constexpr int net_ready_write = 2;
constexpr int net_ready_error = 4;
int net_poll(int s, int want, int timeout_ms) noexcept;

/* The path MTU the system knows for a connected datagram socket; 0 when
 * the platform cannot tell. */
int net_query_mtu(int s) noexcept;

/* ---- addresses ---------------------------------------------------------- */
int addr_family(const sock_addr *a) noexcept;
/* Length of the address proper for its family, 0 for an unknown family. */
size_t addr_len(const sock_addr *a) noexcept;
/* Builds an IPv4 (4-byte raw) or IPv6 (16-byte raw) address with a port in
 * network byte order.  Returns false for other families or lengths. */
bool addr_make(sock_addr *a, int family, const void *raw, size_t rawlen, uint16_t port_be) noexcept;
/* Copies the raw address bytes to out (when not null) and stores their
 * count in *len.  False for families without one. */
bool addr_raw(const sock_addr *a, void *out, size_t *len) noexcept;
uint16_t addr_port_be(const sock_addr *a) noexcept;
bool addr_is_v4mapped(const sock_addr *a) noexcept;
/* Host and service texts (getnameinfo).  Either buffer may be null.
 * Returns 0 or a resolver error code for net_lookup_error_text. */
int addr_name_info(const sock_addr *a, bool numeric, char *host, size_t hostlen, char *serv,
                   size_t servlen) noexcept;

/* Name resolution (getaddrinfo): calls fn for each result in order; fn
 * returns false to stop (the lookup then reports net_lookup_stopped).
 * Returns 0 or a resolver error code. */
using lookup_fn = bool (*)(void *arg, int family, int socktype, int protocol, const sock_addr *addr);
constexpr int net_lookup_stopped = -100000;
int net_lookup(const char *host, const char *service, int family, int socktype, int protocol, bool passive,
               lookup_fn fn, void *arg) noexcept;
/* Text for a resolver error code; for a system failure of the resolver
 * (EAI_SYSTEM) *sys_err receives the system error number, else 0. */
const char *net_lookup_error_text(int code, int *sys_err) noexcept;

/* ---- time --------------------------------------------------------------- */
/* Wall-clock time since 1970-01-01 UTC, the base of datagram deadlines. */
void wall_clock(int64_t *sec, int64_t *usec) noexcept;

}  // namespace corvane::platform

#endif
