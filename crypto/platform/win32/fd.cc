/*
 * Wraps the C run time's descriptor and stream calls in noexcept functions that report failure
 * through their return value. The reason for a failed run-time call stays in errno, where
 * fd_last_error reads it.
 */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <climits>

#include "internal/platform_fd.h"

namespace corvane::platform {

// A request above INT_MAX is cut to INT_MAX, so one call may move fewer bytes than asked and the
// caller has to go on from the returned count.
static unsigned int clamp_len(size_t len)
{
    return len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<unsigned int>(len);
}

long fd_read(int fd, void *buf, size_t len) noexcept { return _read(fd, buf, clamp_len(len)); }
long fd_write(int fd, const void *data, size_t len) noexcept { return _write(fd, data, clamp_len(len)); }
bool fd_close(int fd) noexcept { return _close(fd) == 0; }

int64_t fd_seek(int fd, int64_t offset, int whence) noexcept
{
    // whence is an index here: 0 counts from the start, 1 from the current position, 2 from the
    // end.
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2)
        return -1;
    return _lseeki64(fd, offset, whences[whence]);
}

int fd_last_error() noexcept { return errno; }
void fd_set_last_error(int err) noexcept { errno = err; }

bool fd_error_non_fatal(int err) noexcept
{
    switch (err) {
    case EINTR:
    case EAGAIN:
    case EWOULDBLOCK:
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

bool fd_pipe(int fds[2]) noexcept { return _pipe(fds, 65536, _O_BINARY) == 0; }

int stream_fd(FILE *fp) noexcept { return fp != nullptr ? _fileno(fp) : -1; }

bool stream_set_text_mode(FILE *fp, bool text) noexcept
{
    int fd = _fileno(fp);
    return fd >= 0 && _setmode(fd, text ? _O_TEXT : _O_BINARY) != -1;
}

}  // namespace corvane::platform
