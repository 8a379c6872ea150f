/*
 * The connect channel: resolves a host and service, connects to the first
 * address that answers and then behaves as a socket channel.  The state
 * machine runs from reads, writes and BIO_do_connect, and stops at a retry
 * point when the socket is non-blocking.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

namespace {

// Opens a stream connection on first use and then moves bytes over its socket. Reads, writes and
// the state machine control go through ensure_connected, which runs conn_step repeatedly until it
// succeeds, fails or has to wait. The steps lead from lookup through socket creation and connect
// to BIO_CONN_S_OK, going back to socket creation for each further address. Progress is kept in
// conn_state and the descriptor in b->num, where -1 means none, so a call after a retry resumes at
// the saved step. Host, service and family feed the lookup, so changing them later takes effect
// only after a reset.
struct conn_state {
    int state;
    int connect_family; /* BIO_FAMILY_* */
    int connect_mode;   /* BIO_SOCK_* options for the connect */
    char *hostname;
    char *service;
    // Owned here; addr_iter only points into this list and must be cleared whenever the list is
    // freed.
    BIO_ADDRINFO *addr_first;
    const BIO_ADDRINFO *addr_iter;
    BIO_info_cb *info_callback;
};

conn_state *state(BIO *b) { return static_cast<conn_state *>(b->ptr); }

// Passing a null pointer for %s is undefined, and either name may be unset when an error is
// reported.
const char *text(const char *s) { return s != nullptr ? s : ""; }

void close_socket(BIO *b)
{
    if (b->num != -1) {
        // Only an established connection is shut down first. This reads the state, so callers must
        // close before they change or free it.
        if (state(b)->state == BIO_CONN_S_OK)
            net::net_shutdown(b->num, 2);
        net::net_close(b->num);
        // Prevents a second close from hitting a descriptor number that has since been reused.
        b->num = -1;
    }
}

int lookup_family(int f)
{
    switch (f) {
    case BIO_FAMILY_IPV4:
        return net::net_af_inet;
    case BIO_FAMILY_IPV6:
        return net::net_af_inet6;
    case BIO_FAMILY_IPANY:
        return net::net_af_unspec;
    default:
        return -1;
    }
}

/* Moves on to the next resolved address after a failed attempt; false
 * when none is left. */
bool next_address(BIO *b, conn_state *c)
{
    const BIO_ADDRINFO *next = BIO_ADDRINFO_next(c->addr_iter);
    if (next == nullptr)
        return false;
    // The failed socket is replaced, not reused, since the next address may be of another family.
    // When no address is left, the socket stays open until a reset or conn_free closes it.
    c->addr_iter = next;
    net::net_close(b->num);
    b->num = -1;
    c->state = BIO_CONN_S_CREATE_SOCKET;
    return true;
}

/* One step of the machine.  Returns true to continue with the next step,
 * false to leave with *ret. */
bool conn_step(BIO *b, conn_state *c, int *ret)
{
    switch (c->state) {
    case BIO_CONN_S_BEFORE:
        // Either name alone is enough to go on to the lookup.
        if (c->hostname == nullptr && c->service == nullptr) {
            ERR_raise_data(ERR_LIB_BIO, BIO_R_NO_HOSTNAME_OR_SERVICE_SPECIFIED, "hostname=%s service=%s",
                           text(c->hostname), text(c->service));
            return false;
        }
        c->state = BIO_CONN_S_GET_ADDR;
        return true;

    case BIO_CONN_S_GET_ADDR: {
        int family = lookup_family(c->connect_family);
        if (family < 0) {
            ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_IP_FAMILY);
            return false;
        }
        // The machine can pass here again after a reset, so the earlier list is released first,
        // and addr_iter is cleared because it pointed into it.
        BIO_ADDRINFO_free(c->addr_first);
        c->addr_first = nullptr;
        c->addr_iter = nullptr;
        if (!BIO_lookup(c->hostname, c->service, BIO_LOOKUP_CLIENT, family, net::net_sock_stream, &c->addr_first))
            return false;
        if (c->addr_first == nullptr) {
            ERR_raise(ERR_LIB_BIO, BIO_R_LOOKUP_RETURNED_NOTHING);
            return false;
        }
        c->addr_iter = c->addr_first;
        c->state = BIO_CONN_S_CREATE_SOCKET;
        return true;
    }

    case BIO_CONN_S_CREATE_SOCKET: {
        const BIO_ADDRINFO *ai = c->addr_iter;
        // Family, type and protocol come from the address entry, so an IPv6 address followed by an
        // IPv4 one each get a fitting socket.
        int s = net::net_socket(BIO_ADDRINFO_family(ai), BIO_ADDRINFO_socktype(ai), BIO_ADDRINFO_protocol(ai));
        if (s == net::invalid_socket) {
            ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling socket(%s, %s)", text(c->hostname),
                           text(c->service));
            ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_CREATE_SOCKET);
            return false;
        }
        b->num = s;
        c->state = BIO_CONN_S_CONNECT;
        return true;
    }

    case BIO_CONN_S_CONNECT: {
        BIO_clear_retry_flags(b);
        b->retry_reason = 0;
        // Errors raised by the attempt are provisional: they are dropped if the connect is merely
        // pending or another address remains.
        ERR_set_mark();
        int r = BIO_connect(b->num, BIO_ADDRINFO_address(c->addr_iter), BIO_SOCK_KEEPALIVE | c->connect_mode);
        // Read straight after the connect, before later calls can overwrite the system error.
        int err = net::net_last_error();
        if (r == 1) {
            ERR_clear_last_mark();
            c->state = BIO_CONN_S_OK;
            return true;
        }
        // The connect is under way. Moving to the blocked state makes the next call poll this
        // socket instead of connecting a second time, and the special retry reason tells the
        // caller that it is the connect that must be waited for.
        if (BIO_sock_non_fatal_error(err)) {
            ERR_pop_to_mark();
            BIO_set_retry_special(b);
            b->retry_reason = BIO_RR_CONNECT;
            c->state = BIO_CONN_S_BLOCKED_CONNECT;
            *ret = -1;
            return false;
        }
        if (next_address(b, c)) {
            ERR_pop_to_mark();
            return true;
        }
        /* Report the attempt by name rather than by address. */
        ERR_pop_to_mark();
        ERR_raise_data(ERR_LIB_SYS, err, "calling connect(%s, %s)", text(c->hostname), text(c->service));
        // Returning true runs the CONNECT_ERROR step next, which adds the general error and sets
        // the result to 0.
        c->state = BIO_CONN_S_CONNECT_ERROR;
        return true;
    }

    case BIO_CONN_S_BLOCKED_CONNECT: {
        /* Only a finished attempt can be judged; until the socket reports
         * in, ask to be called again. */
        int ready = net::net_poll(b->num, net::net_ready_write, 0);
        if (ready == 0) {
            BIO_set_retry_special(b);
            b->retry_reason = BIO_RR_CONNECT;
            *ret = -1;
            return false;
        }
        int err = BIO_sock_error(b->num);
        // All three conditions matter: a negative result means the poll itself failed, and an
        // error flag rules out success even when the socket reports no error code.
        if (err == 0 && ready > 0 && (ready & net::net_ready_error) == 0) {
            BIO_clear_retry_flags(b);
            b->retry_reason = 0;
            c->state = BIO_CONN_S_OK;
            return true;
        }
        // The abandoned attempt raises no error here, since the next address may still succeed.
        if (next_address(b, c))
            return true;
        ERR_raise_data(ERR_LIB_SYS, err, "calling connect(%s, %s)", text(c->hostname), text(c->service));
        ERR_raise(ERR_LIB_BIO, BIO_R_NBIO_CONNECT_ERROR);
        // Without this, retry flags from an earlier wait would make a final failure look
        // temporary.
        BIO_clear_retry_flags(b);
        c->state = BIO_CONN_S_CONNECT_ERROR;
        *ret = 0;
        return false;
    }

    // The state does not change here, so each further call fails the same way until
    // BIO_CTRL_RESET.
    case BIO_CONN_S_CONNECT_ERROR:
        ERR_raise(ERR_LIB_BIO, BIO_R_CONNECT_ERROR);
        *ret = 0;
        return false;

    case BIO_CONN_S_OK:
        *ret = 1;
        return false;

    default:
        ERR_raise(ERR_LIB_BIO, ERR_R_INTERNAL_ERROR);
        return false;
    }
}

// A non-blocking connect typically goes BEFORE, GET_ADDR, CREATE_SOCKET, CONNECT, then leaves with
// -1 in BLOCKED_CONNECT. A later call polls, moves to OK, and the OK step ends the loop with 1.
int conn_state_machine(BIO *b, conn_state *c)
{
    int ret = -1;
    for (;;) {
        bool more = conn_step(b, c, &ret);
        if (c->info_callback != nullptr) {
            // The callback sees the state reached after the step, and its return value replaces
            // ret; 0 stops the machine at once.
            ret = c->info_callback(b, c->state, ret);
            if (ret == 0)
                return 0;
        }
        if (!more)
            return ret;
    }
}

int conn_new(BIO *b)
{
    auto *c = static_cast<conn_state *>(CRVN_zalloc(sizeof(conn_state)));
    if (c == nullptr)
        return 0;
    c->state = BIO_CONN_S_BEFORE;
    c->connect_family = BIO_FAMILY_IPANY;
    b->ptr = c;
    // Marked ready without a socket, because the first read or write makes the connection.
    b->init = 1;
    // The explicit -1 is needed because 0 is a valid descriptor.
    b->num = -1;
    b->flags = 0;
    return 1;
}

int conn_free(BIO *b)
{
    conn_state *c = state(b);
    if (c == nullptr)
        return 0;
    // With the close flag off the socket stays open for whoever else holds the descriptor. The
    // close must precede freeing c, whose state it reads.
    if (b->shutdown)
        close_socket(b);
    CRVN_free(c->hostname);
    CRVN_free(c->service);
    BIO_ADDRINFO_free(c->addr_first);
    CRVN_free(c);
    b->ptr = nullptr;
    return 1;
}

/* Brings the connection up first when it is not; returns > 0 when ready. */
int ensure_connected(BIO *b)
{
    conn_state *c = state(b);
    if (c->state == BIO_CONN_S_OK)
        return 1;
    return conn_state_machine(b, c);
}

int conn_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    int r = ensure_connected(b);
    // A pending connect comes back as -1 with the retry flags already set, so the caller repeats
    // the read as for any other retry.
    if (r <= 0)
        return r;
    if (out == nullptr)
        return 0;
    // Clears any stale error, so the check after the transfer judges this call alone.
    net::net_set_last_error(0);
    long ret = net::net_recv(b->num, out, outl);
    corvane::bio_sock_after_io(b, ret, true);
    if (ret <= 0)
        return static_cast<int>(ret);
    *readbytes = static_cast<size_t>(ret);
    return 1;
}

// The send may accept only part of the input; *written holds that part and the caller must send
// the rest.
int conn_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    int r = ensure_connected(b);
    if (r <= 0)
        return r;
    net::net_set_last_error(0);
    long ret = net::net_send(b->num, in, inl);
    corvane::bio_sock_after_io(b, ret, false);
    if (ret <= 0)
        return static_cast<int>(ret);
    *written = static_cast<size_t>(ret);
    return 1;
}

// Returns the number of bytes sent, not 1, and str must not be null because its length is taken
// first.
int conn_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = conn_write(b, str, strlen(str), &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

// The copy is made before the old string is freed, so a failed allocation leaves the slot
// unchanged. A null value clears the slot.
bool replace(char **slot, const char *value)
{
    char *copy = nullptr;
    if (value != nullptr && (copy = CRVN_strdup(value)) == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    CRVN_free(*slot);
    *slot = copy;
    return true;
}

long set_connect(conn_state *c, long which, void *ptr)
{
    switch (which) {
    case 0: {
        char *host = nullptr, *serv = nullptr;
        if (!BIO_parse_hostserv(static_cast<const char *>(ptr), &host, &serv, BIO_PARSE_PRIO_HOST))
            return 0;
        CRVN_free(c->hostname);
        c->hostname = host;
        // A string without a service part keeps the service set earlier, so host and service can
        // be given separately.
        if (serv != nullptr) {
            CRVN_free(c->service);
            c->service = serv;
        }
        return 1;
    }
    case 1:
        return replace(&c->service, static_cast<const char *>(ptr)) ? 1 : 0;
    case 2: {
        const auto *addr = static_cast<const BIO_ADDR *>(ptr);
        char *host = BIO_ADDR_hostname_string(addr, 1);
        char *serv = host != nullptr ? BIO_ADDR_service_string(addr, 1) : nullptr;
        // Both strings must exist before the old pair is freed, so a failure leaves the earlier
        // target whole.
        if (serv == nullptr) {
            CRVN_free(host);
            return 0;
        }
        CRVN_free(c->hostname);
        CRVN_free(c->service);
        c->hostname = host;
        c->service = serv;
        // Pins the lookup to the family of the given address; anything other than IPv6 is recorded
        // as IPv4.
        c->connect_family = BIO_ADDR_family(addr) == net::net_af_inet6 ? BIO_FAMILY_IPV6 : BIO_FAMILY_IPV4;
        return 1;
    }
    case 3:
        c->connect_family = *static_cast<int *>(ptr);
        return 1;
    default:
        return 0;
    }
}

// Selectors 0 to 2 store a pointer through ptr that still belongs to the channel, while 3 and 4
// give their value as the return value.
long get_connect(BIO *b, conn_state *c, long which, void *ptr)
{
    switch (which) {
    case 0:
    case 1:
    case 2: {
        if (ptr == nullptr)
            return 0;
        // The address is reported only while a socket exists. After a reset addr_iter still points
        // at the old entry, but b->num is -1 and the result is null.
        const void *v = which == 0   ? static_cast<const void *>(c->hostname)
                        : which == 1 ? static_cast<const void *>(c->service)
                        : (c->addr_iter != nullptr && b->num != -1) ? BIO_ADDRINFO_address(c->addr_iter)
                                                                    : nullptr;
        *static_cast<const void **>(ptr) = v;
        return v != nullptr ? 1 : 0;
    }
    case 3:
        return c->connect_family;
    case 4:
        return c->connect_mode;
    default:
        return 0;
    }
}

long conn_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    conn_state *c = state(b);
    switch (cmd) {
    // Host, service and options survive, so the next read or write connects again from the lookup.
    case BIO_CTRL_RESET:
        close_socket(b);
        c->state = BIO_CONN_S_BEFORE;
        b->flags = 0;
        return 1;
    case BIO_C_DO_STATE_MACHINE:
        return ensure_connected(b);
    case BIO_C_SET_CONNECT:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        return set_connect(c, num, ptr);
    case BIO_C_GET_CONNECT:
        return get_connect(b, c, num, ptr);
    case BIO_C_SET_CONNECT_MODE:
        // Replaces the whole option set, including a non-blocking choice made earlier through
        // BIO_C_SET_NBIO.
        c->connect_mode = static_cast<int>(num);
        return 1;
    case BIO_C_SET_NBIO:
        if (num != 0)
            c->connect_mode |= BIO_SOCK_NONBLOCK;
        else
            c->connect_mode &= ~BIO_SOCK_NONBLOCK;
        // An established socket is switched at once; otherwise the option is just remembered for
        // the next connect.
        if (b->num != -1 && c->state == BIO_CONN_S_OK)
            return BIO_socket_nbio(b->num, static_cast<int>(num));
        return 1;
    case BIO_C_GET_FD:
        if (b->num == -1)
            return -1;
        if (ptr != nullptr)
            *static_cast<int *>(ptr) = b->num;
        return b->num;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    // This channel buffers nothing itself, so both counts are 0 even if the socket holds data.
    case BIO_CTRL_PENDING:
    case BIO_CTRL_WPENDING:
        return 0;
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return (b->flags & BIO_FLAGS_IN_EOF) != 0;
    // Copies settings but neither socket nor progress, so the duplicate makes its own connection.
    case BIO_CTRL_DUP: {
        BIO *dbio = static_cast<BIO *>(ptr);
        conn_state *d = state(dbio);
        if (!replace(&d->hostname, c->hostname) || !replace(&d->service, c->service))
            return 0;
        d->connect_family = c->connect_family;
        d->connect_mode = c->connect_mode;
        d->info_callback = c->info_callback;
        return 1;
    }
    case BIO_CTRL_GET_CALLBACK:
        if (ptr != nullptr)
            *static_cast<BIO_info_cb **>(ptr) = c->info_callback;
        return 1;
    default:
        return 0;
    }
}

long conn_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    if (cmd != BIO_CTRL_SET_CALLBACK)
        return 0;
    // Takes effect from the next step of the machine; null turns the notifications off.
    state(b)->info_callback = fp;
    return 1;
}

const BIO_METHOD conn_method = {
    BIO_TYPE_CONNECT, "socket connect", conn_write, nullptr, conn_read, nullptr, conn_puts, nullptr,
    conn_ctrl,        conn_new,         conn_free,  conn_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_s_connect(void) { return &conn_method; }

// Only parses and stores the target. Lookup and connect errors appear later, at the first read,
// write or BIO_do_connect.
BIO *BIO_new_connect(const char *host_port)
{
    BIO *b = BIO_new(BIO_s_connect());
    if (b == nullptr)
        return nullptr;
    if (host_port != nullptr && BIO_set_conn_hostname(b, host_port) <= 0) {
        BIO_free(b);
        return nullptr;
    }
    return b;
}
