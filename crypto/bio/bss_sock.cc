/* The socket channel: a connected stream socket. */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"

namespace net = corvane::platform;

namespace {

// Adapts a connected socket to the BIO method table. The descriptor sits in b->num and counts only
// while b->init is 1; b->shutdown decides whether dropping it also closes the socket.
// BIO_new_socket creates the channel and attaches the descriptor through sock_ctrl, after which
// reads and writes go to the net layer and hand each result to bio_sock_after_io.
int sock_new(BIO *b)
{
    b->init = 0;
    b->num = -1;
    b->ptr = nullptr;
    b->flags = 0;
    return 1;
}

void sock_close(BIO *b)
{
    // Without the close flag the descriptor stays open for its owner. The fields are reset either
    // way, so a second call closes nothing.
    if (b->shutdown && b->init && b->num != -1)
        net::net_close(b->num);
    b->num = -1;
    b->init = 0;
    b->flags = 0;
}

int sock_free(BIO *b)
{
    sock_close(b);
    return 1;
}

int sock_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr)
        return 0;
    // Cleared first so that an error found after the call stems from this receive, not from an
    // earlier operation.
    net::net_set_last_error(0);
    long ret = net::net_recv(b->num, out, outl);
    corvane::bio_sock_after_io(b, ret, true);
    if (ret <= 0)
        return static_cast<int>(ret);
    *readbytes = static_cast<size_t>(ret);
    return 1;
}

int sock_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    net::net_set_last_error(0);
    long ret = net::net_send(b->num, in, inl);
    corvane::bio_sock_after_io(b, ret, false);
    if (ret <= 0)
        return static_cast<int>(ret);
    *written = static_cast<size_t>(ret);
    return 1;
}

// sock_write returns 1 and passes the length separately, so the count becomes the int result here.
// A short send is reported as it is, without a retry.
int sock_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int ret = sock_write(b, str, strlen(str), &written);
    return ret > 0 ? corvane::clamp_int(written) : ret;
}

long sock_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    switch (cmd) {
    case BIO_C_SET_FD:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // Must run before the new close flag is stored, so that the old descriptor is handled by
        // its own flag.
        sock_close(b);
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
    case BIO_C_SET_NBIO:
        return b->init ? BIO_socket_nbio(b->num, static_cast<int>(num)) : 0;
    case BIO_CTRL_GET_CLOSE:
        return b->shutdown;
    case BIO_CTRL_SET_CLOSE:
        b->shutdown = static_cast<int>(num);
        return 1;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return (b->flags & BIO_FLAGS_IN_EOF) != 0;
    default:
        return 0;
    }
}

const BIO_METHOD sock_method = {
    BIO_TYPE_SOCKET, "socket", sock_write, nullptr, sock_read, nullptr, sock_puts, nullptr,
    sock_ctrl,       sock_new, sock_free,  nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_socket(void) { return &sock_method; }

BIO *BIO_new_socket(int sock, int close_flag)
{
    BIO *b = BIO_new(BIO_s_socket());
    if (b == nullptr)
        return nullptr;
    BIO_set_fd(b, sock, close_flag);
    return b;
}
