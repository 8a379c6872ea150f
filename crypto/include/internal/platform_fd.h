/*
 * File descriptors and stdio streams as the descriptor and file channels
 * need them.  A descriptor is the C run time's int handle (read/_read).
 */
#ifndef CRVN_INTERNAL_PLATFORM_FD_H
#define CRVN_INTERNAL_PLATFORM_FD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace corvane::platform {

/* Results as the run time gives them: a count, 0 at end of file, -1 on
 * error (see fd_last_error).  Lengths above the platform's limit are cut. */
long fd_read(int fd, void *buf, size_t len) noexcept;
long fd_write(int fd, const void *data, size_t len) noexcept;
bool fd_close(int fd) noexcept;
/* whence: 0 from the start, 1 from the current position, 2 from the end.
 * Returns the new offset or -1. */
int64_t fd_seek(int fd, int64_t offset, int whence) noexcept;
/* The run time's error number after a failed descriptor call. */
int fd_last_error() noexcept;
void fd_set_last_error(int err) noexcept;
/* Interrupted, would block, in progress and the like: the call may be repeated. */
bool fd_error_non_fatal(int err) noexcept;
/* The run time's error number for a missing file. */
bool fd_error_no_such_file(int err) noexcept;
/* A pipe: fds[0] reads, fds[1] writes.  Binary on win32. */
bool fd_pipe(int fds[2]) noexcept;

/* The descriptor beneath a stream, or -1. */
int stream_fd(FILE *fp) noexcept;
/* Switches a stream between text (CR LF translation on win32) and binary
 * mode; posix streams have no such distinction and always succeed. */
bool stream_set_text_mode(FILE *fp, bool text) noexcept;

}  // namespace corvane::platform

#endif
