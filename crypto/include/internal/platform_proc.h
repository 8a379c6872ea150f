/* Process identity for the random generators: telling a forked child from
 * its parent, and the process data a nonce is made of. */
#ifndef CRVN_INTERNAL_PLATFORM_PROC_H
#define CRVN_INTERNAL_PLATFORM_PROC_H

#include <cstddef>

namespace corvane::platform {

/* A value that differs in a child made by fork() from the value its parent
 * had; constant where processes are never forked (Windows).  Cheap enough
 * to read on every request. */
int fork_id() noexcept;

/* 16 bytes that differ between processes, threads and calls over time
 * (process id, thread id, system time); no entropy is claimed for them. */
inline constexpr size_t kNonceDataSize = 16;
void nonce_data(unsigned char out[kNonceDataSize]) noexcept;

/* For tests: runs child(arg, out, cap) in a forked copy of the process and
 * copies the bytes it wrote back into out.  False where the platform cannot
 * fork, or when the child fails or does not report. */
extern const bool can_fork;
using fork_child_fn = size_t (*)(void *arg, unsigned char *out, size_t cap);
bool fork_and_report(fork_child_fn child, void *arg, unsigned char *out, size_t cap, size_t *outlen) noexcept;

}  // namespace corvane::platform

#endif
