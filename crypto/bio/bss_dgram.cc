/*
 * The datagram channel: one read or write per datagram over a UDP socket,
 * with a peer address, an MTU and timeouts.  A deadline set with
 * BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT shortens the socket's receive timeout for
 * each read so that a blocking read returns (as a retry) by then.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

namespace {

// Header bytes taken off the link MTU to leave the payload of one datagram: an MTU of 1500 leaves
// 1472 over IPv4 and 1452 over IPv6.
constexpr long ipv4_overhead = 20 + 8; /* IPv4 header + UDP header */
constexpr long ipv6_overhead = 40 + 8;

// Per-channel state, held in b->ptr from dgram_new to dgram_free. dgram_clear leaves it alone, so
// the peer, MTU and deadline carry over when BIO_C_SET_FD installs another socket.
struct dgram_state {
    // Destination of writes while unconnected. A successful unconnected read overwrites it with
    // the sender, so a write that follows a read answers that sender.
    BIO_ADDR peer;
    // Set through BIO_CTRL_DGRAM_SET_CONNECTED. The flag makes no connect call; it picks send over
    // sendto and stops reads from replacing the peer.
    bool connected;
    unsigned int mtu;
    int64_t next_timeout_us; /* absolute wall-clock deadline; 0 when none */
    // Meaningful only while timeout_adjusted is set: the receive timeout that reset_rcv_timeout
    // puts back.
    int64_t saved_timeout_us;
    bool timeout_adjusted;
    // A later success does not clear it; the timer and MTU queries in dgram_ctrl do, when they
    // report it.
    int last_error; /* socket error of the last failed transfer */
};

dgram_state *state(BIO *b) { return static_cast<dgram_state *>(b->ptr); }

int64_t now_us()
{
    int64_t sec = 0, usec = 0;
    net::wall_clock(&sec, &usec);
    return sec * 1000000 + usec;
}

// Timeouts are compared as a single count of microseconds: 2 s and 500000 us become 2500000, and
// from_us splits that back.
int64_t to_us(const BIO_TIMEVAL *tv) { return static_cast<int64_t>(tv->tv_sec) * 1000000 + tv->tv_usec; }

void from_us(int64_t us, BIO_TIMEVAL *tv)
{
    tv->tv_sec = static_cast<long>(us / 1000000);
    tv->tv_usec = static_cast<long>(us % 1000000);
}

// An IPv4-mapped IPv6 peer is reached with IPv4 packets, so it gets the smaller header allowance.
// Any family other than IPv6 counts as IPv4 too.
bool ipv4_like(const BIO_ADDR *a)
{
    int f = BIO_ADDR_family(a);
    return f != net::net_af_inet6 || net::addr_is_v4mapped(&a->sa);
}

// The zeroed state means unconnected, no deadline and no stored error. init stays 0 until
// BIO_C_SET_FD supplies a socket.
int dgram_new(BIO *b)
{
    auto *d = static_cast<dgram_state *>(CRVN_zalloc(sizeof(dgram_state)));
    if (d == nullptr)
        return 0;
    b->ptr = d;
    b->init = 0;
    b->num = -1;
    return 1;
}

// Closes the socket only if the close flag is set and a descriptor was installed. Both dgram_free
// and BIO_C_SET_FD call this, so it must not release b->ptr.
void dgram_clear(BIO *b)
{
    if (b->shutdown && b->init && b->num != -1)
        net::net_close(b->num);
    b->num = -1;
    b->init = 0;
    b->flags = 0;
}

int dgram_free(BIO *b)
{
    dgram_clear(b);
    CRVN_free(b->ptr);
    b->ptr = nullptr;
    return 1;
}

/* Shortens the receive timeout to the time left before the deadline. */
void adjust_rcv_timeout(BIO *b, dgram_state *d)
{
    if (d->next_timeout_us == 0)
        return;
    int64_t current = 0;
    // Without the current value there would be nothing to restore later, so the timeout stays as
    // it is and the read goes ahead.
    if (!net::net_get_timeout(b->num, true, &current))
        return;
    int64_t left = d->next_timeout_us - now_us();
    if (left <= 0)
        left = 1; /* zero would mean "wait forever" */
    // Only shortens: with 2 s left, a timeout of 5 s or 0 (endless) becomes 2 s, while one of 1 s
    // stays. The old value is saved only if the change took effect, so the reset has something
    // valid to restore.
    if (current == 0 || current > left) {
        if (net::net_set_timeout(b->num, true, left)) {
            d->saved_timeout_us = current;
            d->timeout_adjusted = true;
        }
    }
}

void reset_rcv_timeout(BIO *b, dgram_state *d)
{
    if (!d->timeout_adjusted)
        return;
    net::net_set_timeout(b->num, true, d->saved_timeout_us);
    d->timeout_adjusted = false;
}

// Clears old retry flags first so that they describe this transfer alone. A timeout counts as
// non-fatal, which is how an expired deadline surfaces as a retry; a fatal error sets no flag but
// is still kept in last_error.
void after_io(BIO *b, dgram_state *d, long ret, int err, bool reading)
{
    BIO_clear_retry_flags(b);
    if (ret >= 0)
        return;
    d->last_error = err;
    if (BIO_dgram_non_fatal_error(err)) {
        if (reading)
            BIO_set_retry_read(b);
        else
            BIO_set_retry_write(b);
    }
}

int dgram_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    dgram_state *d = state(b);
    if (out == nullptr)
        return 0;
    net::net_set_last_error(0);
    adjust_rcv_timeout(b, d);
    BIO_ADDR from;
    long ret = net::net_recvfrom(b->num, out, outl, &from.sa);
    // Fetched before reset_rcv_timeout, whose own socket call could replace the error code.
    int err = net::net_last_error();
    // A failed receive names no sender, and a connected channel keeps the peer it was given.
    if (!d->connected && ret >= 0)
        d->peer = from;
    reset_rcv_timeout(b, d);
    after_io(b, d, ret, err, true);
    if (ret < 0)
        return -1;
    *readbytes = static_cast<size_t>(ret);
    // An empty datagram is legal in UDP: it gives 0 with *readbytes set to 0 and no retry flag,
    // whereas a failure gives -1.
    return ret > 0 ? 1 : 0;
}

int dgram_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    dgram_state *d = state(b);
    net::net_set_last_error(0);
    long ret = d->connected ? net::net_send(b->num, in, inl) : net::net_sendto(b->num, in, inl, &d->peer.sa);
    int err = net::net_last_error();
    after_io(b, d, ret, err, false);
    if (ret < 0)
        return -1;
    *written = static_cast<size_t>(ret);
    return ret > 0 ? 1 : 0;
}

int dgram_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int r = dgram_write(b, str, strlen(str), &written);
    return r > 0 ? corvane::clamp_int(written) : r;
}

long get_timeout(BIO *b, bool receive, void *ptr)
{
    int64_t us = 0;
    if (ptr == nullptr || !net::net_get_timeout(b->num, receive, &us)) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling getsockopt()");
        return -1;
    }
    from_us(us, static_cast<BIO_TIMEVAL *>(ptr));
    return static_cast<long>(sizeof(BIO_TIMEVAL));
}

long set_timeout(BIO *b, bool receive, const void *ptr)
{
    if (ptr == nullptr || !net::net_set_timeout(b->num, receive, to_us(static_cast<const BIO_TIMEVAL *>(ptr)))) {
        ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling setsockopt()");
        return -1;
    }
    return 1;
}

long dgram_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    dgram_state *d = state(b);
    switch (cmd) {
    case BIO_C_SET_FD:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // Runs before shutdown is overwritten, because the old socket must be closed or kept
        // according to its own close flag.
        dgram_clear(b);
        b->num = *static_cast<int *>(ptr);
        b->shutdown = static_cast<int>(num);
        b->init = 1;
        return 1;
    case BIO_C_GET_FD:
        if (!b->init)
            return -1;
        if (ptr != nullptr)
            *static_cast<int *>(ptr) = b->num;
        return b->num;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    // Both commands just record the address; the connected flag keeps its value.
    case BIO_CTRL_DGRAM_CONNECT:
    case BIO_CTRL_DGRAM_SET_PEER:
        if (ptr == nullptr)
            return 0;
        d->peer = *static_cast<const BIO_ADDR *>(ptr);
        return 1;
    case BIO_CTRL_DGRAM_SET_CONNECTED:
        if (ptr != nullptr) {
            d->connected = true;
            d->peer = *static_cast<const BIO_ADDR *>(ptr);
        } else {
            d->connected = false;
            BIO_ADDR_clear(&d->peer);
        }
        return 1;
    case BIO_CTRL_DGRAM_GET_PEER: {
        if (ptr == nullptr)
            return 0;
        // A size of zero or less, or one above sizeof(BIO_ADDR), selects the whole structure, so
        // ptr needs room for all of it unless num gives a smaller positive size. The result is the
        // number of bytes copied.
        size_t n = num <= 0 || static_cast<size_t>(num) > sizeof(BIO_ADDR) ? sizeof(BIO_ADDR)
                                                                              : static_cast<size_t>(num);
        memcpy(ptr, &d->peer, n);
        return static_cast<long>(n);
    }
    case BIO_CTRL_DGRAM_SET_RECV_TIMEOUT:
        return set_timeout(b, true, ptr);
    case BIO_CTRL_DGRAM_GET_RECV_TIMEOUT:
        return get_timeout(b, true, ptr);
    case BIO_CTRL_DGRAM_SET_SEND_TIMEOUT:
        return set_timeout(b, false, ptr);
    case BIO_CTRL_DGRAM_GET_SEND_TIMEOUT:
        return get_timeout(b, false, ptr);
    case BIO_CTRL_DGRAM_GET_RECV_TIMER_EXP:
    case BIO_CTRL_DGRAM_GET_SEND_TIMER_EXP:
        /* Reports (once) whether the last transfer failed by timing out. */
        if (d->last_error != 0 && net::net_error_timed_out(d->last_error)) {
            d->last_error = 0;
            return 1;
        }
        return 0;
    case BIO_CTRL_DGRAM_MTU_DISCOVER:
    case BIO_CTRL_DGRAM_SET_DONT_FRAG:
        // MTU discovery always turns the option on; BIO_CTRL_DGRAM_SET_DONT_FRAG turns it on or
        // off by num.
        return net::net_set_option(b->num, net::sock_opt::dont_fragment,
                                   cmd == BIO_CTRL_DGRAM_MTU_DISCOVER ? 1 : num != 0)
                   ? 1
                   : 0;
    case BIO_CTRL_DGRAM_QUERY_MTU: {
        int mtu = net::net_query_mtu(b->num);
        long overhead = ipv4_like(&d->peer) ? ipv4_overhead : ipv6_overhead;
        // An MTU no larger than the headers leaves no payload, and a negative difference would
        // wrap in the unsigned field. The stored mtu keeps its earlier value in this case.
        if (mtu <= overhead)
            return 0;
        d->mtu = static_cast<unsigned int>(mtu - overhead);
        return static_cast<long>(d->mtu);
    }
    case BIO_CTRL_DGRAM_GET_MTU:
        return static_cast<long>(d->mtu);
    case BIO_CTRL_DGRAM_SET_MTU:
        d->mtu = static_cast<unsigned int>(num);
        return num;
    case BIO_CTRL_DGRAM_MTU_EXCEEDED:
        if (d->last_error != 0 && net::net_error_msg_size(d->last_error)) {
            d->last_error = 0;
            return 1;
        }
        return 0;
    case BIO_CTRL_DGRAM_SET_NEXT_TIMEOUT:
        // A null ptr removes the deadline. Otherwise it is an absolute time that applies to every
        // read until replaced, so once it has passed each read waits at most about a microsecond.
        d->next_timeout_us = ptr != nullptr ? to_us(static_cast<const BIO_TIMEVAL *>(ptr)) : 0;
        return 1;
    case BIO_CTRL_DGRAM_GET_FALLBACK_MTU:
        // Gives 576 - 28 = 548 or 1280 - 48 = 1232 bytes of payload, without using or changing the
        // stored mtu.
        return ipv4_like(&d->peer) ? 576 - ipv4_overhead : 1280 - ipv6_overhead;
    case BIO_CTRL_DGRAM_GET_MTU_OVERHEAD:
        return ipv4_like(&d->peer) ? ipv4_overhead : ipv6_overhead;
    default:
        return 0;
    }
}

const BIO_METHOD dgram_method = {
    BIO_TYPE_DGRAM, "datagram socket", dgram_write, nullptr, dgram_read, nullptr, dgram_puts, nullptr,
    dgram_ctrl,     dgram_new,         dgram_free,  nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_datagram(void) { return &dgram_method; }

BIO *BIO_new_dgram(int fd, int close_flag)
{
    BIO *b = BIO_new(BIO_s_datagram());
    if (b == nullptr)
        return nullptr;
    BIO_set_fd(b, fd, close_flag);
    return b;
}

int BIO_dgram_non_fatal_error(int error)
{
    return net::net_error_non_fatal(error) || net::net_error_timed_out(error) ? 1 : 0;
}
