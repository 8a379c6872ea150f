/*
 * Supplies bytes that tell processes, threads and moments apart, and answers the fork questions
 * with fixed values.
 */
#include <windows.h>

#include <cstdint>

#include "internal/platform_proc.h"

namespace corvane::platform {

namespace {

void put_le(unsigned char *p, uint64_t v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

/* Windows has no fork(): a process never inherits another's memory. */
int fork_id() noexcept { return 0; }

void nonce_data(unsigned char out[kNonceDataSize]) noexcept
{
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // Bytes 0 to 3 hold the process id, 4 to 7 the thread id and 8 to 15 the time, lowest byte
    // first.
    put_le(out, GetCurrentProcessId(), 4);
    put_le(out + 4, GetCurrentThreadId(), 4);
    put_le(out + 8, t, 8);
}

const bool can_fork = false;

bool fork_and_report(fork_child_fn, void *, unsigned char *, size_t, size_t *) noexcept { return false; }

}  // namespace corvane::platform
