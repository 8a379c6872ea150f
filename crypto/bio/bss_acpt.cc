/*
 * The accept channel: listens on an address and, for each accepted
 * connection, pushes a socket channel (under a copy of a configured filter
 * chain) behind itself.  Reads and writes go to that chain; once the caller
 * pops it, the next call accepts again.
 */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

namespace {

// Setup runs through the states in rising order. After that the channel moves between acpt_accept
// and acpt_ok, depending on whether a connection is attached behind it.
constexpr int acpt_before = 1;
constexpr int acpt_get_addr = 2;
constexpr int acpt_create_socket = 3;
constexpr int acpt_listen = 4;
constexpr int acpt_accept = 5;
constexpr int acpt_ok = 6;

// The channel owns everything its pointers refer to except the info callback. The listening socket
// itself is kept in b->num, not here.
struct acpt_state {
    int state;
    int accept_family; /* BIO_FAMILY_* */
    int bind_mode;     /* BIO_SOCK_REUSEADDR or 0 */
    bool accept_nbio;  /* the listening socket is non-blocking */
    int accepted_mode; /* BIO_SOCK_NONBLOCK for accepted sockets */
    char *param_addr;
    char *param_serv;
    char *cache_accepting_name;
    char *cache_accepting_serv;
    char *cache_peer_name;
    char *cache_peer_serv;
    BIO_ADDRINFO *addr_first;
    BIO_ADDR peer;
    BIO *bio_chain; /* filters to put above each accepted socket */
    BIO_info_cb *info_callback;
};

acpt_state *state(BIO *b) { return static_cast<acpt_state *>(b->ptr); }
const char *text(const char *s) { return s != nullptr ? s : ""; }

void free_cache(char **a, char **b)
{
    CRVN_free(*a);
    CRVN_free(*b);
    *a = nullptr;
    *b = nullptr;
}

void close_socket(BIO *b)
{
    // -1 marks the absence of a socket, so a second call does nothing and cannot close a number
    // that the system has since given to another socket.
    if (b->num != -1) {
        net::net_shutdown(b->num, 2);
        net::net_close(b->num);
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

/* The numeric host and service of an address, as the accept name texts. */
void cache_names(const BIO_ADDR *a, char **host, char **serv)
{
    free_cache(host, serv);
    *host = BIO_ADDR_hostname_string(a, 1);
    *serv = BIO_ADDR_service_string(a, 1);
}

// Takes one connection and attaches it behind b. Failures before the attachment leave the state
// unchanged, so a later call tries again on the same listening socket.
int accept_one(BIO *b, acpt_state *c)
{
    BIO_clear_retry_flags(b);
    b->retry_reason = 0;
    // The names of the previous peer go first, so that a failed accept does not leave them looking
    // current.
    free_cache(&c->cache_peer_name, &c->cache_peer_serv);
    int s = BIO_accept_ex(b->num, &c->peer, c->accepted_mode);
    if (s < 0) {
        // A non-blocking listener with nobody waiting is not an error: the special retry flag and
        // the reason tell the caller to call again once a connection can be accepted.
        if (BIO_sock_should_retry(s)) {
            BIO_set_retry_special(b);
            b->retry_reason = BIO_RR_ACCEPT;
        }
        return -1;
    }
    // BIO_CLOSE hands the socket over to the new channel. If creating the channel fails there is
    // no owner yet, so the socket is closed directly; from here on, freeing the channel closes it.
    BIO *bio = BIO_new_socket(s, BIO_CLOSE);
    if (bio == nullptr) {
        net::net_close(s);
        return -1;
    }
    // The accepted channel inherits the callbacks of the listener, so whoever watches the listener
    // sees the traffic of its connections too.
    BIO_set_callback(bio, BIO_get_callback(b));
    BIO_set_callback_ex(bio, BIO_get_callback_ex(b));
    BIO_set_callback_arg(bio, BIO_get_callback_arg(b));
    if (c->bio_chain != nullptr) {
        // Each connection gets its own copy of the filters because they hold state per connection.
        // The configured chain stays with the listener as the pattern for the next one.
        BIO *chain = BIO_dup_chain(c->bio_chain);
        if (chain == nullptr) {
            BIO_free(bio);
            return -1;
        }
        // The socket goes below the filters, and bio then names the top of the combined chain,
        // which is what gets attached to b.
        bio = BIO_push(chain, bio);
    }
    BIO_push(b, bio);
    cache_names(&c->peer, &c->cache_peer_name, &c->cache_peer_serv);
    c->state = acpt_ok;
    return 1;
}

/* One step; true to continue, false to leave with *ret. */
bool acpt_step(BIO *b, acpt_state *c, int *ret)
{
    // Paths that return false without setting *ret leave the value passed in by the state machine,
    // which begins at -1.
    switch (c->state) {
    case acpt_before:
        // One of the two is enough: a service alone listens on the default local address.
        if (c->param_addr == nullptr && c->param_serv == nullptr) {
            ERR_raise_data(ERR_LIB_BIO, BIO_R_NO_ACCEPT_ADDR_OR_SERVICE_SPECIFIED, "hostname=%s, service=%s",
                           text(c->param_addr), text(c->param_serv));
            return false;
        }
        free_cache(&c->cache_accepting_name, &c->cache_accepting_serv);
        free_cache(&c->cache_peer_name, &c->cache_peer_serv);
        c->state = acpt_get_addr;
        return true;

    case acpt_get_addr: {
        int family = lookup_family(c->accept_family);
        if (family < 0) {
            ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_IP_FAMILY);
            return false;
        }
        // A lookup may run again after a reset or a failure, so the old result is released and
        // cleared before the new one is stored.
        BIO_ADDRINFO_free(c->addr_first);
        c->addr_first = nullptr;
        if (!BIO_lookup(c->param_addr, c->param_serv, BIO_LOOKUP_SERVER, family, net::net_sock_stream,
                        &c->addr_first))
            return false;
        if (c->addr_first == nullptr) {
            ERR_raise(ERR_LIB_BIO, BIO_R_LOOKUP_RETURNED_NOTHING);
            return false;
        }
        c->state = acpt_create_socket;
        return true;
    }

    case acpt_create_socket: {
        // Only the first address of the lookup result is used; the others are not tried.
        const BIO_ADDRINFO *ai = c->addr_first;
        int s = net::net_socket(BIO_ADDRINFO_family(ai), BIO_ADDRINFO_socktype(ai), BIO_ADDRINFO_protocol(ai));
        if (s == net::invalid_socket) {
            ERR_raise_data(ERR_LIB_SYS, net::net_last_error(), "calling socket(%s, %s)", text(c->param_addr),
                           text(c->param_serv));
            ERR_raise(ERR_LIB_BIO, BIO_R_UNABLE_TO_CREATE_SOCKET);
            return false;
        }
        b->num = s;
        c->state = acpt_listen;
        return true;
    }

    case acpt_listen: {
        int options = c->bind_mode | (c->accept_nbio ? BIO_SOCK_NONBLOCK : 0);
        if (!BIO_listen(b->num, BIO_ADDRINFO_address(c->addr_first), options)) {
            // The socket is given up and the state steps back, so the next call makes a fresh one
            // from the same lookup result.
            close_socket(b);
            c->state = acpt_create_socket;
            return false;
        }
        // The name is read back from the bound socket because the request may leave parts open:
        // asking for service 0 lets the system choose the port, and the caller finds it through
        // the cached service.
        BIO_ADDR bound;
        union BIO_sock_info_u info;
        info.addr = &bound;
        if (!BIO_sock_info(b->num, BIO_SOCK_INFO_ADDRESS, &info))
            return false;
        cache_names(&bound, &c->cache_accepting_name, &c->cache_accepting_serv);
        if (c->cache_accepting_name == nullptr || c->cache_accepting_serv == nullptr)
            return false;
        // Setup ends here with success and without waiting for a client. The first run of the
        // state machine therefore only starts listening, and the next run accepts.
        c->state = acpt_accept;
        *ret = 1;
        return false;
    }

    case acpt_accept:
        // A chain that is already attached counts as the current connection, so none is accepted
        // over it.
        if (b->next_bio != nullptr) {
            c->state = acpt_ok;
            return true;
        }
        *ret = accept_one(b, c);
        return false;

    case acpt_ok:
        // The caller has popped the finished connection, so the channel goes back to accepting
        // within the same call.
        if (b->next_bio == nullptr) {
            c->state = acpt_accept;
            return true;
        }
        *ret = 1;
        return false;

    default:
        ERR_raise(ERR_LIB_BIO, ERR_R_INTERNAL_ERROR);
        return false;
    }
}

int acpt_state_machine(BIO *b, acpt_state *c)
{
    int ret = -1;
    for (;;) {
        bool more = acpt_step(b, c, &ret);
        if (c->info_callback != nullptr) {
            // The callback sees the state after the step, and its return value replaces the
            // result. A return of 0 ends the run at once, even when more steps would follow.
            ret = c->info_callback(b, c->state, ret);
            if (ret == 0)
                return 0;
        }
        if (!more)
            return ret;
    }
}

int acpt_new(BIO *b)
{
    auto *c = static_cast<acpt_state *>(CRVN_zalloc(sizeof(acpt_state)));
    if (c == nullptr)
        return 0;
    c->state = acpt_before;
    c->accept_family = BIO_FAMILY_IPANY;
    b->ptr = c;
    b->init = 1;
    // Zero is a valid descriptor, so the absence of a socket has to be set explicitly.
    b->num = -1;
    return 1;
}

int acpt_free(BIO *b)
{
    acpt_state *c = state(b);
    if (c == nullptr)
        return 0;
    // The listening socket is closed only if the channel owns it; otherwise it stays open for
    // whoever supplied it.
    if (b->shutdown)
        close_socket(b);
    CRVN_free(c->param_addr);
    CRVN_free(c->param_serv);
    free_cache(&c->cache_accepting_name, &c->cache_accepting_serv);
    free_cache(&c->cache_peer_name, &c->cache_peer_serv);
    BIO_ADDRINFO_free(c->addr_first);
    BIO_free_all(c->bio_chain);
    CRVN_free(c);
    b->ptr = nullptr;
    return 1;
}

/* Waits for a connected chain behind the channel; returns > 0 when one is there. */
int ensure_chain(BIO *b)
{
    // Listening and accepting are separate runs, so a first read on a fresh channel goes round
    // twice: the first run returns 1 with nothing attached, and the second accepts. An accept that
    // must be retried leaves through the test of ret.
    while (b->next_bio == nullptr) {
        int ret = acpt_state_machine(b, state(b));
        if (ret <= 0)
            return ret;
    }
    return 1;
}

int acpt_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    int r = ensure_chain(b);
    if (r <= 0)
        return r;
    int ret = crvn_bio_read_raw(b->next_bio, out, outl, readbytes);
    BIO_copy_next_retry(b);
    return ret;
}

int acpt_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    int r = ensure_chain(b);
    if (r <= 0)
        return r;
    int ret = crvn_bio_write_raw(b->next_bio, in, inl, written);
    BIO_copy_next_retry(b);
    return ret;
}

int acpt_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = acpt_write(b, str, strlen(str), &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

bool replace(char **slot, const char *value)
{
    char *copy = nullptr;
    // The copy is made before the old value is released, so a failed allocation leaves the slot as
    // it was. A null value clears the slot.
    if (value != nullptr && (copy = CRVN_strdup(value)) == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    CRVN_free(*slot);
    *slot = copy;
    return true;
}

long set_accept(BIO *b, acpt_state *c, long which, void *ptr)
{
    // These two come before the null check because a null pointer has a meaning for them: blocking
    // mode for 2, and no filters for 3.
    if (which == 2) {
        c->accept_nbio = ptr != nullptr;
        return 1;
    }
    if (which == 3) {
        BIO_free_all(c->bio_chain);
        // The channel takes ownership of the filter chain and frees it when it is replaced or when
        // the channel is freed.
        c->bio_chain = static_cast<BIO *>(ptr);
        return 1;
    }
    if (ptr == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    switch (which) {
    case 0: {
        char *host = nullptr, *serv = nullptr;
        // A string without a colon is taken as the service, so "4433" sets only the port. Both old
        // values are replaced even if one of the new ones is null, so no part of an earlier name
        // survives.
        if (!BIO_parse_hostserv(static_cast<const char *>(ptr), &host, &serv, BIO_PARSE_PRIO_SERV))
            return 0;
        CRVN_free(c->param_addr);
        CRVN_free(c->param_serv);
        c->param_addr = host;
        c->param_serv = serv;
        b->init = 1;
        return 1;
    }
    case 1:
        return replace(&c->param_serv, static_cast<const char *>(ptr)) ? 1 : 0;
    case 4:
        c->accept_family = *static_cast<int *>(ptr);
        return 1;
    default:
        return 0;
    }
}

long get_accept(acpt_state *c, long which, void *ptr)
{
    const char *v;
    switch (which) {
    case 0:
        v = c->cache_accepting_name;
        break;
    case 1:
        v = c->cache_accepting_serv;
        break;
    case 2:
        v = c->cache_peer_name;
        break;
    case 3:
        v = c->cache_peer_serv;
        break;
    case 4:
        return c->accept_family;
    default:
        return 0;
    }
    if (ptr == nullptr)
        return 0;
    *static_cast<const char **>(ptr) = v;
    return v != nullptr ? 1 : 0;
}

long acpt_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    acpt_state *c = state(b);
    switch (cmd) {
    case BIO_CTRL_RESET:
        // The socket is closed here whatever the close flag says. The address and the options are
        // kept, so the next run looks up the name and listens again.
        close_socket(b);
        BIO_ADDRINFO_free(c->addr_first);
        c->addr_first = nullptr;
        c->state = acpt_before;
        b->flags = 0;
        return 1;
    case BIO_C_DO_STATE_MACHINE:
        return acpt_state_machine(b, c);
    case BIO_C_SET_ACCEPT:
        return set_accept(b, c, num, ptr);
    case BIO_C_GET_ACCEPT:
        return get_accept(c, num, ptr);
    case BIO_C_SET_NBIO:
        // This sets the mode of accepted sockets only; the listening socket has its own switch,
        // value 2 of BIO_C_SET_ACCEPT.
        if (num != 0)
            c->accepted_mode |= BIO_SOCK_NONBLOCK;
        else
            c->accepted_mode &= ~BIO_SOCK_NONBLOCK;
        return 1;
    case BIO_C_SET_FD:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // The old socket is closed under the old ownership flag before num sets the flag for the
        // new one.
        if (b->shutdown)
            close_socket(b);
        b->num = *static_cast<int *>(ptr);
        b->shutdown = static_cast<int>(num);
        // The supplied socket is expected to be listening already, so lookup, creation and
        // listening are skipped.
        c->state = acpt_accept;
        b->init = 1;
        return 1;
    case BIO_C_GET_FD:
        if (b->num == -1)
            return -1;
        if (ptr != nullptr)
            *static_cast<int *>(ptr) = b->num;
        return b->num;
    case BIO_C_SET_BIND_MODE:
        c->bind_mode = static_cast<int>(num);
        return 1;
    case BIO_C_GET_BIND_MODE:
        return c->bind_mode;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_CTRL_PENDING:
    case BIO_CTRL_WPENDING:
        return 0;
    case BIO_CTRL_FLUSH:
        return b->next_bio != nullptr ? BIO_ctrl(b->next_bio, cmd, num, ptr) : 1;
    case BIO_CTRL_EOF:
        return b->next_bio != nullptr ? BIO_ctrl(b->next_bio, cmd, num, ptr) : 0;
    case BIO_CTRL_DUP: {
        acpt_state *d = state(static_cast<BIO *>(ptr));
        // The duplicate gets the address and settings but not the listening socket, so it starts
        // at the beginning and opens its own.
        if (!replace(&d->param_addr, c->param_addr) || !replace(&d->param_serv, c->param_serv))
            return 0;
        d->accept_family = c->accept_family;
        d->bind_mode = c->bind_mode;
        d->accept_nbio = c->accept_nbio;
        d->accepted_mode = c->accepted_mode;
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

long acpt_callback_ctrl(BIO *b, int cmd, BIO_info_cb *fp)
{
    if (cmd != BIO_CTRL_SET_CALLBACK)
        return 0;
    state(b)->info_callback = fp;
    return 1;
}

// The entries are positional and must follow the field order of BIO_METHOD. The three null slots
// are the int-based write and read and the line read, which this channel does not offer.
const BIO_METHOD acpt_method = {
    BIO_TYPE_ACCEPT, "socket accept", acpt_write, nullptr, acpt_read, nullptr, acpt_puts, nullptr,
    acpt_ctrl,       acpt_new,        acpt_free,  acpt_callback_ctrl,
};

}  // namespace

const BIO_METHOD *BIO_s_accept(void) { return &acpt_method; }

BIO *BIO_new_accept(const char *host_port)
{
    BIO *b = BIO_new(BIO_s_accept());
    if (b == nullptr)
        return nullptr;
    // A null host_port is allowed and leaves the address to be set later, before the first run of
    // the state machine.
    if (host_port != nullptr && BIO_set_accept_name(b, host_port) <= 0) {
        BIO_free(b);
        return nullptr;
    }
    return b;
}
