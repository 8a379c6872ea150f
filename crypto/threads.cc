/* Locks, run-once, thread-local keys and atomics over the platform layer. */
#include <new>

#include "internal/cryptlib.h"
#include "internal/platform.h"

namespace plat = corvane::platform;

extern "C" {

// Wrappers turn the platform layer's mutexes, thread-local slots and atomic operations into the C
// threading calls. A lock is a heap-allocated mutex handed out as an opaque pointer, so it has to
// come from CRYPTO_THREAD_lock_new and end in CRYPTO_THREAD_lock_free. Run-once uses no lock and
// instead moves a caller-owned word through three states. The atomics ignore the lock argument, so
// holding that lock does not keep them out.
CRYPTO_RWLOCK *CRYPTO_THREAD_lock_new(void)
{
    auto *m = static_cast<plat::mutex *>(CRVN_zalloc(sizeof(plat::mutex)));
    if (m == nullptr)
        return nullptr;
    // Only the memory is given back here, since no initialised mutex exists to destroy.
    if (!plat::mutex_init(m)) {
        CRVN_free(m);
        return nullptr;
    }
    return m;
}

/* There is no reader sharing: both lock kinds take the one recursive lock. */
int CRYPTO_THREAD_read_lock(CRYPTO_RWLOCK *lock)
{
    plat::mutex_lock(static_cast<plat::mutex *>(lock));
    return 1;
}

int CRYPTO_THREAD_write_lock(CRYPTO_RWLOCK *lock)
{
    plat::mutex_lock(static_cast<plat::mutex *>(lock));
    return 1;
}

// A thread that locked twice, in either mode, must unlock twice before another thread can enter.
int CRYPTO_THREAD_unlock(CRYPTO_RWLOCK *lock)
{
    plat::mutex_unlock(static_cast<plat::mutex *>(lock));
    return 1;
}

void CRYPTO_THREAD_lock_free(CRYPTO_RWLOCK *lock)
{
    if (lock == nullptr)
        return;
    plat::mutex_destroy(static_cast<plat::mutex *>(lock));
    CRVN_free(lock);
}

enum : unsigned int { ONCE_NOT_STARTED = 0, ONCE_RUNNING = 1, ONCE_DONE = 2 };

// The compare-and-swap picks one winner: the caller that sees ONCE_NOT_STARTED runs init, while
// others yield until they see ONCE_DONE. init must not call this on the same word, or it would
// wait for itself.
int CRYPTO_THREAD_run_once(CRYPTO_ONCE *once, void (*init)(void))
{
    volatile unsigned int *word = once;
    if (plat::atomic_load32_acquire(word) == ONCE_DONE)
        return 1;
    for (;;) {
        unsigned int seen = plat::atomic_cas32(word, ONCE_NOT_STARTED, ONCE_RUNNING);
        if (seen == ONCE_NOT_STARTED) {
            init();
            // Stored only after init returns, so a thread whose acquire load above sees ONCE_DONE
            // also sees what init wrote.
            plat::atomic_store32_release(word, ONCE_DONE);
            return 1;
        }
        if (seen == ONCE_DONE)
            return 1;
        plat::thread_yield();
    }
}

int CRYPTO_THREAD_init_local(CRYPTO_THREAD_LOCAL *key, void (*cleanup)(void *))
{
    /* The cleanup function is accepted for the interface's sake; threads
     * release their state through CORVANE_thread_stop instead. */
    (void)cleanup;
    return plat::tls_key_create(key) ? 1 : 0;
}

void *CRYPTO_THREAD_get_local(CRYPTO_THREAD_LOCAL *key) { return plat::tls_get(*key); }

int CRYPTO_THREAD_set_local(CRYPTO_THREAD_LOCAL *key, void *val) { return plat::tls_set(*key, val) ? 1 : 0; }

int CRYPTO_THREAD_cleanup_local(CRYPTO_THREAD_LOCAL *key) { return plat::tls_key_delete(*key) ? 1 : 0; }

CRYPTO_THREAD_ID CRYPTO_THREAD_get_current_id(void) { return plat::thread_id(); }

int CRYPTO_THREAD_compare_id(CRYPTO_THREAD_ID a, CRYPTO_THREAD_ID b) { return a == b; }

int CRYPTO_atomic_add(int *val, int amount, int *ret, CRYPTO_RWLOCK *lock)
{
    (void)lock;
    *ret = plat::atomic_add32(val, amount);
    return 1;
}

int CRYPTO_atomic_or(uint64_t *val, uint64_t op, uint64_t *ret, CRYPTO_RWLOCK *lock)
{
    (void)lock;
    *ret = plat::atomic_or64(val, op);
    return 1;
}

int CRYPTO_atomic_load(uint64_t *val, uint64_t *ret, CRYPTO_RWLOCK *lock)
{
    (void)lock;
    *ret = plat::atomic_load64(val);
    return 1;
}

}  // extern "C"
