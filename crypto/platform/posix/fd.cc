/*
 * Wraps the POSIX descriptor calls thinly, leaving their errors in errno, so a caller reads a
 * failure with fd_last_error before another call changes it and asks fd_error_non_fatal whether to
 * retry.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>

#include "internal/platform_fd.h"

namespace corvane::platform {

// POSIX leaves counts above SSIZE_MAX implementation-defined, so longer requests are shortened.
// The caller sees an ordinary short transfer and loops for the rest.
static size_t clamp_len(size_t len) { return len > static_cast<size_t>(SSIZE_MAX) ? SSIZE_MAX : len; }

long fd_read(int fd, void *buf, size_t len) noexcept { return static_cast<long>(::read(fd, buf, clamp_len(len))); }

long fd_write(int fd, const void *data, size_t len) noexcept
{
    return static_cast<long>(::write(fd, data, clamp_len(len)));
}

bool fd_close(int fd) noexcept { return ::close(fd) == 0; }

int64_t fd_seek(int fd, int64_t offset, int whence) noexcept
{
    // The interface's 0, 1 and 2 index this table, so they need not equal the system's SEEK_
    // values. Other values give -1 with errno untouched.
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2)
        return -1;
    return static_cast<int64_t>(::lseek(fd, static_cast<off_t>(offset), whences[whence]));
}

int fd_last_error() noexcept { return errno; }
void fd_set_last_error(int err) noexcept { errno = err; }

bool fd_error_non_fatal(int err) noexcept
{
    switch (err) {
    case EINTR:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label would not compile.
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

bool fd_error_no_such_file(int err) noexcept { return err == ENOENT; }

bool fd_pipe(int fds[2]) noexcept { return ::pipe(fds) == 0; }

int stream_fd(FILE *fp) noexcept { return fp != nullptr ? ::fileno(fp) : -1; }

bool stream_set_text_mode(FILE *, bool) noexcept { return true; }

}  // namespace corvane::platform
