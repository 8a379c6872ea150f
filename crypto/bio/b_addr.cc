/* Socket addresses, their texts, host:service parsing and name lookup. */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

// The address starts as all zeroes, the state that BIO_ADDR_clear restores.
BIO_ADDR *BIO_ADDR_new(void)
{
    auto *ap = static_cast<BIO_ADDR *>(CRVN_zalloc(sizeof(BIO_ADDR)));
    if (ap == nullptr)
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
    return ap;
}

void BIO_ADDR_free(BIO_ADDR *ap) { CRVN_free(ap); }

void BIO_ADDR_clear(BIO_ADDR *ap)
{
    if (ap != nullptr)
        memset(ap, 0, sizeof(*ap));
}

int BIO_ADDR_copy(BIO_ADDR *dst, const BIO_ADDR *src)
{
    if (dst == nullptr || src == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    memcpy(dst, src, sizeof(*dst));
    return 1;
}

BIO_ADDR *BIO_ADDR_dup(const BIO_ADDR *ap)
{
    // A null source gives null without an error, unlike BIO_ADDR_copy, which reports it.
    if (ap == nullptr)
        return nullptr;
    BIO_ADDR *copy = BIO_ADDR_new();
    if (copy != nullptr)
        memcpy(copy, ap, sizeof(*copy));
    return copy;
}

int BIO_ADDR_rawmake(BIO_ADDR *ap, int family, const void *where, size_t wherelen, unsigned short port)
{
    if (ap == nullptr || where == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Whatever makes addr_make fail, the error queued is the unsupported family.
    if (!net::addr_make(&ap->sa, family, where, wherelen, port)) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_PROTOCOL_FAMILY);
        return 0;
    }
    return 1;
}

int BIO_ADDR_family(const BIO_ADDR *ap) { return ap != nullptr ? net::addr_family(&ap->sa) : -1; }

int BIO_ADDR_rawaddress(const BIO_ADDR *ap, void *p, size_t *l)
{
    return ap != nullptr && net::addr_raw(&ap->sa, p, l) ? 1 : 0;
}

unsigned short BIO_ADDR_rawport(const BIO_ADDR *ap) { return ap != nullptr ? net::addr_port_be(&ap->sa) : 0; }

namespace {

enum class part { host, service };

char *addr_string(const BIO_ADDR *ap, bool numeric, part which)
{
    if (ap == nullptr || net::addr_len(&ap->sa) == 0) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_PROTOCOL_FAMILY);
        return nullptr;
    }
    char host[1025] = "", serv[64] = "";
    // Just the requested half gets a buffer; the other is passed as null with length 0.
    int rc = which == part::host ? net::addr_name_info(&ap->sa, numeric, host, sizeof(host), nullptr, 0)
                                 : net::addr_name_info(&ap->sa, numeric, nullptr, 0, serv, sizeof(serv));
    if (rc != 0) {
        int sys = 0;
        const char *text = net::net_lookup_error_text(rc, &sys);
        // When there is a system error it is queued first, so the lookup failure is the later of
        // the two entries.
        if (sys != 0)
            ERR_raise_data(ERR_LIB_SYS, sys, "calling getnameinfo()");
        ERR_raise_data(ERR_LIB_BIO, BIO_R_LOOKUP_FAILED, "%s", text);
        return nullptr;
    }
    // The text is still in a local buffer, so the caller gets a heap copy and owns it.
    char *s = CRVN_strdup(which == part::host ? host : serv);
    if (s == nullptr)
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
    return s;
}

}  // namespace

char *BIO_ADDR_hostname_string(const BIO_ADDR *ap, int numeric)
{
    return addr_string(ap, numeric != 0, part::host);
}

char *BIO_ADDR_service_string(const BIO_ADDR *ap, int numeric)
{
    return addr_string(ap, numeric != 0, part::service);
}

void corvane::bio_addr_text(const BIO_ADDR *a, char *buf, size_t len) noexcept
{
    char host[1025] = "", serv[64] = "";
    // An empty buffer has no room even for the terminator, and buf[len - 1] below would lie before
    // its start.
    if (len == 0)
        return;
    // The numeric form is asked for, and failure gives "?" without an error of its own, so this
    // suits messages.
    if (a == nullptr || net::addr_name_info(&a->sa, true, host, sizeof(host), serv, sizeof(serv)) != 0) {
        BIO_snprintf(buf, len, "%s", "?");
        return;
    }
    // A colon in the host text marks IPv6. Without brackets its end could not be told from the
    // service: host h and service 80 give h:80, a host with colons gives [host]:80.
    bool v6 = strchr(host, ':') != nullptr;
    // If the text cannot be written in full, the last byte is set so that the buffer still ends as
    // a string.
    if (BIO_snprintf(buf, len, v6 ? "[%s]:%s" : "%s:%s", host, serv) < 0)
        buf[len - 1] = '\0';
}

const BIO_ADDRINFO *BIO_ADDRINFO_next(const BIO_ADDRINFO *bai) { return bai != nullptr ? bai->bai_next : nullptr; }
int BIO_ADDRINFO_family(const BIO_ADDRINFO *bai) { return bai != nullptr ? bai->bai_family : 0; }
int BIO_ADDRINFO_socktype(const BIO_ADDRINFO *bai) { return bai != nullptr ? bai->bai_socktype : 0; }
int BIO_ADDRINFO_protocol(const BIO_ADDRINFO *bai) { return bai != nullptr ? bai->bai_protocol : 0; }
// The result points into the list node and is valid until BIO_ADDRINFO_free releases the list.
const BIO_ADDR *BIO_ADDRINFO_address(const BIO_ADDRINFO *bai) { return bai != nullptr ? &bai->bai_addr : nullptr; }

void BIO_ADDRINFO_free(BIO_ADDRINFO *bai)
{
    while (bai != nullptr) {
        // The link is read before its node is freed.
        BIO_ADDRINFO *next = bai->bai_next;
        CRVN_free(bai);
        bai = next;
    }
}

/* ---- "host:service" --------------------------------------------------- */

namespace {

/* Copies [p, p + n) unless it is empty or the wildcard "*", which both
 * mean "unspecified". */
bool store_part(const char *p, size_t n, char **out)
{
    // A null out means that the caller does not want this part. Otherwise *out is set to null
    // before anything can fail, so it is defined on each return.
    if (out == nullptr)
        return true;
    *out = nullptr;
    if (p == nullptr || n == 0 || (n == 1 && p[0] == '*'))
        return true;
    *out = CRVN_strndup(p, n);
    if (*out == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return false;
    }
    return true;
}

}  // namespace

// The text is first split into two ranges, h with hl and s with sl, that point into hostserv;
// copies are made after the checks. A malformed text therefore leaves *host and *service
// untouched.
int BIO_parse_hostserv(const char *hostserv, char **host, char **service, enum BIO_hostserv_priorities prio)
{
    if (hostserv == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    const char *h = nullptr, *s = nullptr;
    size_t hl = 0, sl = 0;
    if (hostserv[0] == '[') {
        const char *close = strchr(hostserv, ']');
        if (close == nullptr) {
            ERR_raise_data(ERR_LIB_BIO, BIO_R_MALFORMED_HOST_OR_SERVICE, "%s", hostserv);
            return 0;
        }
        // In "[a:b]:80" the bracket closes at index 4, so the host is the 3 characters "a:b" and
        // the service starts at index 6. After "[a:b]" alone the service stays null, and "[a:b]x"
        // is refused.
        h = hostserv + 1;
        hl = static_cast<size_t>(close - h);
        if (close[1] == ':') {
            s = close + 2;
            sl = strlen(s);
        } else if (close[1] != '\0') {
            ERR_raise_data(ERR_LIB_BIO, BIO_R_MALFORMED_HOST_OR_SERVICE, "%s", hostserv);
            return 0;
        }
    } else {
        const char *colon = strrchr(hostserv, ':');
        // A lone word such as "80" could be either part, so prio decides: it is the host for
        // BIO_PARSE_PRIO_HOST and the service for other values.
        if (colon == nullptr) {
            if (prio == BIO_PARSE_PRIO_HOST) {
                h = hostserv;
                hl = strlen(h);
            } else {
                s = hostserv;
                sl = strlen(s);
            }
        } else if (strchr(hostserv, ':') != colon) {
            /* Several colons without brackets: an IPv6 address cannot be told
             * from one with a service appended. */
            ERR_raise_data(ERR_LIB_BIO, BIO_R_AMBIGUOUS_HOST_OR_SERVICE, "%s", hostserv);
            return 0;
        } else {
            // "name:80" gives a host of length 4 and the service "80". In ":80" the host has
            // length 0, which store_part turns into null.
            h = hostserv;
            hl = static_cast<size_t>(colon - hostserv);
            s = colon + 1;
            sl = strlen(s);
        }
    }
    // This catches bracketed input such as "[a]:80:1"; the unbracketed branches leave no colon in
    // the service.
    if (s != nullptr && memchr(s, ':', sl) != nullptr) {
        ERR_raise_data(ERR_LIB_BIO, BIO_R_MALFORMED_HOST_OR_SERVICE, "%s", hostserv);
        return 0;
    }
    if (!store_part(h, hl, host))
        return 0;
    if (!store_part(s, sl, service)) {
        // The host copy is undone when the service copy fails, so the caller has nothing to free
        // after a return of 0.
        if (host != nullptr) {
            CRVN_free(*host);
            *host = nullptr;
        }
        return 0;
    }
    return 1;
}

/* ---- lookup ----------------------------------------------------------- */

namespace {

// Keeping the last node lets append_result add at the end without a walk and preserve the order of
// the results.
struct list_builder {
    BIO_ADDRINFO *first = nullptr;
    BIO_ADDRINFO *last = nullptr;
};

bool append_result(void *arg, int family, int socktype, int protocol, const net::sock_addr *addr)
{
    auto *lb = static_cast<list_builder *>(arg);
    auto *bai = static_cast<BIO_ADDRINFO *>(CRVN_zalloc(sizeof(BIO_ADDRINFO)));
    // Returning false ends the lookup, which BIO_lookup_ex then sees as net_lookup_stopped.
    if (bai == nullptr)
        return false;
    bai->bai_family = family;
    bai->bai_socktype = socktype;
    bai->bai_protocol = protocol;
    // The address is copied into the node, so it does not depend on the callback's argument. The
    // zeroed allocation has already made bai_next null, which ends the list.
    bai->bai_addr.sa = *addr;
    if (lb->last == nullptr)
        lb->first = bai;
    else
        lb->last->bai_next = bai;
    lb->last = bai;
    return true;
}

}  // namespace

// On success the caller owns the list in *res and releases it with BIO_ADDRINFO_free. On failure
// *res is null, provided res itself was not.
int BIO_lookup_ex(const char *host, const char *service, int lookup_type, int family, int socktype, int protocol,
                  BIO_ADDRINFO **res)
{
    if (res == nullptr) {
        ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    *res = nullptr;
    if (family != net::net_af_unspec && family != net::net_af_inet && family != net::net_af_inet6) {
        ERR_raise(ERR_LIB_BIO, BIO_R_UNSUPPORTED_PROTOCOL_FAMILY);
        return 0;
    }
    if (!corvane::bio_sock_ready())
        return 0;
    list_builder lb;
    int rc = net::net_lookup(host, service, family, socktype, protocol, lookup_type == BIO_LOOKUP_SERVER,
                             append_result, &lb);
    // append_result stops the lookup just when it cannot allocate a node, hence the memory error.
    // Nodes added before that are freed here.
    if (rc == net::net_lookup_stopped) {
        BIO_ADDRINFO_free(lb.first);
        ERR_raise(ERR_LIB_BIO, ERR_R_MALLOC_FAILURE);
        return 0;
    }
    if (rc != 0) {
        BIO_ADDRINFO_free(lb.first);
        int sys = 0;
        const char *text = net::net_lookup_error_text(rc, &sys);
        if (sys != 0)
            ERR_raise_data(ERR_LIB_SYS, sys, "calling getaddrinfo()");
        // Null is a permitted host or service, but "%s" needs a string, so empty text takes its
        // place in the message.
        ERR_raise_data(ERR_LIB_BIO, BIO_R_LOOKUP_FAILED, "host=%s service=%s: %s", host != nullptr ? host : "",
                       service != nullptr ? service : "", text);
        return 0;
    }
    *res = lb.first;
    return 1;
}

int BIO_lookup(const char *host, const char *service, enum BIO_lookup_type lookup_type, int family, int socktype,
               BIO_ADDRINFO **res)
{
    // Protocol 0 leaves the choice of protocol open, following the getaddrinfo convention.
    return BIO_lookup_ex(host, service, lookup_type, family, socktype, 0, res);
}
