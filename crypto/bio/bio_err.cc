/* Reason texts of the channel library. */
#include "internal/err_loaders.h"
#include "internal/bio.h"

namespace {

// Supplies the texts for the channel library's error codes. The R macro builds each table key by
// packing the library number, a zero middle field and the reason, which has to agree with the
// packed code used at lookup. crvn_err_load_BIO_strings registers the table, and
// ERR_load_BIO_strings is the public name for the same call.
#define R(reason, text) {ERR_PACK(ERR_LIB_BIO, 0, reason), text}

// A reason code without a row here gets no text from this table. The row with code 0 and a null
// text marks the end, so new rows go before it.
const ERR_STRING_DATA bio_reasons[] = {
    R(BIO_R_UNSUPPORTED_METHOD, "unsupported method"),
    R(BIO_R_UNINITIALIZED, "uninitialized"),
    R(BIO_R_WRITE_TO_READ_ONLY_BIO, "write to read only BIO"),
    R(BIO_R_INVALID_ARGUMENT, "invalid argument"),
    R(BIO_R_CONNECT_ERROR, "connect error"),
    R(BIO_R_NBIO_CONNECT_ERROR, "nbio connect error"),
    R(BIO_R_UNABLE_TO_CREATE_SOCKET, "unable to create socket"),
    R(BIO_R_UNABLE_TO_KEEPALIVE, "unable to keepalive"),
    R(BIO_R_UNABLE_TO_NODELAY, "unable to nodelay"),
    R(BIO_R_LOOKUP_RETURNED_NOTHING, "lookup returned nothing"),
    R(BIO_R_UNSUPPORTED_IP_FAMILY, "unsupported ip family"),
    R(BIO_R_NO_HOSTNAME_OR_SERVICE_SPECIFIED, "no hostname or service specified"),
    R(BIO_R_NO_ACCEPT_ADDR_OR_SERVICE_SPECIFIED, "no accept addr or service specified"),
    R(BIO_R_WSASTARTUP, "WSAStartup"),
    R(BIO_R_BAD_FOPEN_MODE, "bad fopen mode"),
    R(BIO_R_REFCOUNT_ERROR, "refcount error"),
    R(BIO_R_NO_SUCH_FILE, "no such file"),
    R(BIO_R_UNABLE_TO_BIND_SOCKET, "unable to bind socket"),
    R(BIO_R_UNABLE_TO_LISTEN_SOCKET, "unable to listen socket"),
    R(BIO_R_UNABLE_TO_REUSEADDR, "unable to reuseaddr"),
    R(BIO_R_UNABLE_TO_NBIO, "unable to set non-blocking mode"),
    R(BIO_R_LISTEN_V6_ONLY, "listen v6 only"),
    R(BIO_R_ACCEPT_ERROR, "accept error"),
    R(BIO_R_INVALID_SOCKET, "invalid socket"),
    R(BIO_R_GETSOCKNAME_ERROR, "getsockname error"),
    R(BIO_R_AMBIGUOUS_HOST_OR_SERVICE, "ambiguous host or service"),
    R(BIO_R_MALFORMED_HOST_OR_SERVICE, "malformed host or service"),
    R(BIO_R_UNSUPPORTED_PROTOCOL_FAMILY, "unsupported protocol family"),
    R(BIO_R_UNKNOWN_INFO_TYPE, "unknown info type"),
    R(BIO_R_LENGTH_TOO_LONG, "length too long"),
    R(BIO_R_PEER_ADDR_NOT_AVAILABLE, "peer addr not available"),
    R(BIO_R_IN_USE, "in use"),
    R(BIO_R_BROKEN_PIPE, "broken pipe"),
    R(BIO_R_UNSUPPORTED_FORMAT, "unsupported format"),
    R(BIO_R_LOOKUP_FAILED, "lookup failed"),
    R(BIO_R_WRITE_FAILED, "write failed"),
    {0, nullptr},
};

#undef R

}  // namespace

int crvn_err_load_BIO_strings(void)
{
    // The first row stands for the whole table: if its text can already be found, the table is
    // taken as loaded and a repeated call does not register it again. Whichever way that goes, the
    // result is 1.
    if (ERR_reason_error_string(bio_reasons[0].error) == nullptr)
        ERR_load_strings_const(bio_reasons);
    return 1;
}

int ERR_load_BIO_strings(void) { return crvn_err_load_BIO_strings(); }
