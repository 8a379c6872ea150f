/* The descriptor channel: a run-time file descriptor (pipes, files, terminals). */
#include <cstring>

#include "internal/bio.h"
#include "internal/cryptlib.h"
#include "internal/platform_fd.h"

namespace plat = corvane::platform;

namespace {

int fd_new(BIO *b)
{
    b->init = 0;
    b->num = -1;
    b->ptr = nullptr;
    b->flags = 0;
    return 1;
}

// Shared by fd_free and BIO_C_SET_FD. The descriptor is closed only under the close flag;
// otherwise it stays open for its owner.
void fd_close_channel(BIO *b)
{
    if (b->shutdown && b->init && b->num >= 0)
        plat::fd_close(b->num);
    b->num = -1;
    b->init = 0;
    b->flags = 0;
}

int fd_free(BIO *b)
{
    fd_close_channel(b);
    return 1;
}

// Must run right after the transfer, since BIO_fd_should_retry looks at the error code that the
// transfer left behind. A read of 0 that is not retryable marks end of input; a write of 0 has no
// such mark.
void after_io(BIO *b, long ret, bool reading)
{
    BIO_clear_retry_flags(b);
    if (ret > 0)
        return;
    if (BIO_fd_should_retry(static_cast<int>(ret))) {
        if (reading)
            BIO_set_retry_read(b);
        else
            BIO_set_retry_write(b);
    } else if (reading && ret == 0) {
        b->flags |= BIO_FLAGS_IN_EOF;
    }
}

int fd_read(BIO *b, char *out, size_t outl, size_t *readbytes)
{
    if (out == nullptr)
        return 0;
    // End of file sets no error, so a code left by an earlier call could make this read's 0 look
    // like a retry.
    plat::fd_set_last_error(0);
    long ret = plat::fd_read(b->num, out, outl);
    after_io(b, ret, true);
    if (ret <= 0)
        return static_cast<int>(ret);
    *readbytes = static_cast<size_t>(ret);
    return 1;
}

int fd_write(BIO *b, const char *in, size_t inl, size_t *written)
{
    plat::fd_set_last_error(0);
    long ret = plat::fd_write(b->num, in, inl);
    after_io(b, ret, false);
    if (ret <= 0)
        return static_cast<int>(ret);
    *written = static_cast<size_t>(ret);
    return 1;
}

int fd_puts(BIO *b, const char *str)
{
    size_t written = 0;
    int r = fd_write(b, str, strlen(str), &written);
    return r > 0 ? corvane::clamp_int(written) : r;
}

/* A descriptor has no read-ahead, so a line is read a byte at a time. */
int fd_gets(BIO *b, char *buf, int size)
{
    if (size <= 0)
        return 0;
    int n = 0;
    // Keeps one byte for the terminator: with size 4, input "abcdef" gives "abc" and returns 3,
    // leaving "def" for the next call.
    while (n < size - 1) {
        size_t got = 0;
        // End of input, a retry and an error all stop the line here and keep the bytes already
        // read. With none read the result is 0, so the flags set by fd_read must tell the cases
        // apart.
        if (fd_read(b, buf + n, 1, &got) <= 0)
            break;
        if (buf[n++] == '\n')
            break;
    }
    buf[n] = '\0';
    return n;
}

long fd_ctrl(BIO *b, int cmd, long num, void *ptr)
{
    switch (cmd) {
    case BIO_CTRL_RESET:
        // The new offset is reduced to 0 or -1, while BIO_C_FILE_SEEK returns the offset itself.
        return plat::fd_seek(b->num, 0, 0) < 0 ? -1 : 0;
    case BIO_C_FILE_SEEK:
        return static_cast<long>(plat::fd_seek(b->num, num, 0));
    case BIO_C_FILE_TELL:
    case BIO_CTRL_INFO:
        // A move of zero bytes from the current position reports the offset without changing it.
        return static_cast<long>(plat::fd_seek(b->num, 0, 1));
    case BIO_C_SET_FD:
        if (ptr == nullptr) {
            ERR_raise(ERR_LIB_BIO, ERR_R_PASSED_NULL_PARAMETER);
            return 0;
        }
        // Must come before the new close flag is stored, as the old descriptor is closed or kept
        // by the old one.
        fd_close_channel(b);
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
    case BIO_CTRL_EOF:
        // Reports what an earlier read found and does not probe the descriptor.
        return (b->flags & BIO_FLAGS_IN_EOF) != 0;
    case BIO_CTRL_DUP:
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

const BIO_METHOD fd_method = {
    BIO_TYPE_FD, "file descriptor", fd_write, nullptr, fd_read, nullptr, fd_puts, fd_gets,
    fd_ctrl,     fd_new,            fd_free,  nullptr,
};

}  // namespace

const BIO_METHOD *BIO_s_fd(void) { return &fd_method; }

BIO *BIO_new_fd(int fd, int close_flag)
{
    BIO *b = BIO_new(BIO_s_fd());
    if (b == nullptr)
        return nullptr;
    BIO_set_fd(b, fd, close_flag);
    return b;
}

int BIO_fd_non_fatal_error(int error) { return plat::fd_error_non_fatal(error) ? 1 : 0; }

// Only 0 and -1 can stand for a failed transfer; with a positive count the error code is not
// consulted.
int BIO_fd_should_retry(int i)
{
    if (i == 0 || i == -1)
        return BIO_fd_non_fatal_error(plat::fd_last_error());
    return 0;
}
