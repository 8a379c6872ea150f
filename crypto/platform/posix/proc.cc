/*
 * Lets callers detect that they are running in a forked child, and builds a block of bytes from
 * process, thread and time. It also runs a function in a forked child and brings its output back
 * through a pipe.
 */
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "internal/platform.h"
#include "internal/platform_proc.h"

namespace corvane::platform {

namespace {

/* Bumped in every child fork() makes; getpid() would do as well but costs a
 * system call on each request. */
std::atomic<int> fork_generation{0};
pthread_once_t fork_once = PTHREAD_ONCE_INIT;

void bump_generation() { fork_generation.fetch_add(1, std::memory_order_relaxed); }
void register_fork_handler() { pthread_atfork(nullptr, nullptr, bump_generation); }

void put_le(unsigned char *p, uint64_t v, size_t n)
{
    // Stores the low n bytes, lowest first: 0x0102 with n = 4 gives 02 01 00 00. n must stay
    // within 8, since shifting by 64 is undefined.
    for (size_t i = 0; i < n; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

bool write_all(int fd, const unsigned char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

int fork_id() noexcept
{
    // The handler is installed on first use. A fork before that goes uncounted, but no earlier
    // result exists to compare with.
    pthread_once(&fork_once, register_fork_handler);
    return fork_generation.load(std::memory_order_relaxed);
}

void nonce_data(unsigned char out[kNonceDataSize]) noexcept
{
    struct timespec ts = {0, 0};
    clock_gettime(CLOCK_REALTIME, &ts);
    uint64_t t = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    // Four bytes of process id, four of thread id and eight of nanoseconds make 16; wider ids lose
    // their upper bits.
    put_le(out, static_cast<uint64_t>(getpid()), 4);
    put_le(out + 4, static_cast<uint64_t>(thread_id()), 4);
    put_le(out + 8, t, 8);
}

const bool can_fork = true;

bool fork_and_report(fork_child_fn child, void *arg, unsigned char *out, size_t cap, size_t *outlen) noexcept
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        size_t n = child(arg, out, cap);
        bool ok = n <= cap && write_all(fds[1], out, n);
        // _exit skips atexit handlers and stdio flushing, which would act on state copied from the
        // parent.
        _exit(ok ? 0 : 1);
    }
    // While the parent holds a write end, read would not report end of file after the child exits.
    close(fds[1]);
    size_t got = 0;
    bool ok = true;
    // Draining comes before waitpid, because a child whose output overfills the pipe would block
    // in write while the parent waited for it.
    while (got < cap) {
        ssize_t r = read(fds[0], out + got, cap - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            ok = false;
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    *outlen = got;
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace corvane::platform
