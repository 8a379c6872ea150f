/*
 * Maps locks, thread-local slots, errno and atomics onto pthreads and the __atomic builtins. A
 * mutex lives inside the opaque bytes of the caller's struct, so it must be initialised before
 * locking and not copied or moved while in use. Release stores pair with acquire loads, so a
 * thread that sees the new value also sees what was written before it.
 */
#include <pthread.h>
#include <sched.h>
#include <errno.h>
#include <string.h>

#include "internal/platform.h"

namespace corvane::platform {

static_assert(sizeof(pthread_mutex_t) <= sizeof(mutex::opaque));

static pthread_mutex_t *native(mutex *m) { return reinterpret_cast<pthread_mutex_t *>(m->opaque); }

bool mutex_init(mutex *m) noexcept
{
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0)
        return false;
    // The owner may lock a recursive mutex again and must unlock it as many times.
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0
              && pthread_mutex_init(native(m), &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

void mutex_destroy(mutex *m) noexcept { pthread_mutex_destroy(native(m)); }
void mutex_lock(mutex *m) noexcept { pthread_mutex_lock(native(m)); }
void mutex_unlock(mutex *m) noexcept { pthread_mutex_unlock(native(m)); }

static_assert(sizeof(pthread_key_t) <= sizeof(tls_key));

bool tls_key_create(tls_key *key) noexcept
{
    pthread_key_t k;
    // No destructor is registered, so a thread's value is not freed when the thread ends; whoever
    // set it has to release it.
    if (pthread_key_create(&k, nullptr) != 0)
        return false;
    *key = static_cast<tls_key>(k);
    return true;
}

void *tls_get(tls_key key) noexcept
{
    // Keeps errno intact, so a slot can be fetched between a failed call and the reading of its
    // error.
    int saved = errno;
    void *v = pthread_getspecific(static_cast<pthread_key_t>(key));
    errno = saved;
    return v;
}

bool tls_set(tls_key key, void *value) noexcept
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

bool tls_key_delete(tls_key key) noexcept { return pthread_key_delete(static_cast<pthread_key_t>(key)) == 0; }

unsigned long thread_id() noexcept { return static_cast<unsigned long>(pthread_self()); }
void thread_yield() noexcept { sched_yield(); }

int last_error() noexcept { return errno; }
void set_last_error(int err) noexcept { errno = err; }

bool error_message(unsigned long err, char *buf, size_t len) noexcept
{
    // Larger values would not fit the int cast below, and len 0 has no room even for the
    // terminator.
    if (len == 0 || err > 0x7FFFFFFFul)
        return false;
    /* The GNU strerror_r may return a static string instead of filling buf. */
    char tmp[256];
    tmp[0] = '\0';
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    const char *msg = strerror_r(static_cast<int>(err), tmp, sizeof(tmp));
#else
    const char *msg = strerror_r(static_cast<int>(err), tmp, sizeof(tmp)) == 0 ? tmp : nullptr;
#endif
    if (msg == nullptr || *msg == '\0' || strncmp(msg, "Unknown error", 13) == 0)
        return false;
    size_t n = strlen(msg);
    // Long messages are cut: 20 characters with len 8 keep 7 and a NUL.
    if (n >= len)
        n = len - 1;
    memcpy(buf, msg, n);
    buf[n] = '\0';
    return true;
}

int atomic_add32(volatile int *val, int amount) noexcept
{
    // Returns the new value, so when threads drop a count, just one of them sees it reach 0.
    return __atomic_add_fetch(val, amount, __ATOMIC_ACQ_REL);
}

uint64_t atomic_or64(volatile uint64_t *val, uint64_t op) noexcept
{
    return __atomic_or_fetch(val, op, __ATOMIC_ACQ_REL);
}

uint64_t atomic_load64(volatile uint64_t *val) noexcept { return __atomic_load_n(val, __ATOMIC_ACQUIRE); }

unsigned int atomic_cas32(volatile unsigned int *val, unsigned int expect, unsigned int desired) noexcept
{
    // On failure the builtin stores the value it found in expect, so the old value comes back
    // either way. With *val 3, expect 5 and desired 9, the result is 3 and *val stays 3.
    __atomic_compare_exchange_n(val, &expect, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    return expect;
}

unsigned int atomic_load32_acquire(volatile unsigned int *val) noexcept
{
    return __atomic_load_n(val, __ATOMIC_ACQUIRE);
}

void atomic_store32_release(volatile unsigned int *val, unsigned int v) noexcept
{
    __atomic_store_n(val, v, __ATOMIC_RELEASE);
}

}  // namespace corvane::platform
