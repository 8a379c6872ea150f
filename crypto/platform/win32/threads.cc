/*
 * Maps locks, thread-local slots, error numbers and atomic operations onto Win32 calls. A mutex is
 * a critical section built inside the caller's own storage, so mutex_init must come before the
 * first lock and mutex_destroy after the last unlock. The object must not be copied or moved in
 * between.
 */
#include <windows.h>
#include <string.h>
#include <stdio.h>

#include "internal/platform.h"

namespace corvane::platform {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(mutex::opaque));

static CRITICAL_SECTION *native(mutex *m) { return reinterpret_cast<CRITICAL_SECTION *>(m->opaque); }

// A thread that finds the lock held may spin up to 1024 times before it sleeps. The owner can lock
// again without blocking, but must unlock as many times.
bool mutex_init(mutex *m) noexcept { return InitializeCriticalSectionAndSpinCount(native(m), 1024) != 0; }
void mutex_destroy(mutex *m) noexcept { DeleteCriticalSection(native(m)); }
void mutex_lock(mutex *m) noexcept { EnterCriticalSection(native(m)); }
void mutex_unlock(mutex *m) noexcept { LeaveCriticalSection(native(m)); }

bool tls_key_create(tls_key *key) noexcept
{
    // A new slot reads as null in every thread until that thread calls tls_set.
    DWORD k = TlsAlloc();
    if (k == TLS_OUT_OF_INDEXES)
        return false;
    *key = static_cast<tls_key>(k);
    return true;
}

void *tls_get(tls_key key) noexcept
{
    /* TlsGetValue clears the last error on success; callers rely on it being kept. */
    DWORD saved = GetLastError();
    void *v = TlsGetValue(static_cast<DWORD>(key));
    SetLastError(saved);
    return v;
}

bool tls_set(tls_key key, void *value) noexcept { return TlsSetValue(static_cast<DWORD>(key), value) != 0; }
bool tls_key_delete(tls_key key) noexcept { return TlsFree(static_cast<DWORD>(key)) != 0; }

unsigned long thread_id() noexcept { return static_cast<unsigned long>(GetCurrentThreadId()); }
void thread_yield() noexcept { SwitchToThread(); }

int last_error() noexcept { return static_cast<int>(GetLastError()); }
void set_last_error(int err) noexcept { SetLastError(static_cast<DWORD>(err)); }

bool error_message(unsigned long err, char *buf, size_t len) noexcept
{
    // The upper bound keeps the cast to int below from giving a negative number.
    if (len == 0 || err > 0x7FFFFFFFul)
        return false;
    /* The C run time's table: unknown numbers come back as "Unknown error". */
    if (strerror_s(buf, len, static_cast<int>(err)) != 0)
        return false;
    return buf[0] != '\0' && strncmp(buf, "Unknown error", 13) != 0;
}

int atomic_add32(volatile int *val, int amount) noexcept
{
    // The Interlocked call returns the value before the addition, so amount is added again to give
    // the new one: 5 plus 3 yields 5 from the call and 8 here.
    return static_cast<int>(InterlockedExchangeAdd(reinterpret_cast<volatile LONG *>(val), amount)) + amount;
}

uint64_t atomic_or64(volatile uint64_t *val, uint64_t op) noexcept
{
    volatile LONG64 *p = reinterpret_cast<volatile LONG64 *>(val);
    // This plain read is only a first guess, as a 32-bit processor may read it in two halves. The
    // exchange succeeds only if the guess still matches; otherwise it returns the true value,
    // which serves as the next guess.
    LONG64 old = *p, seen;
    while ((seen = InterlockedCompareExchange64(p, old | static_cast<LONG64>(op), old)) != old)
        old = seen;
    return static_cast<uint64_t>(old) | op;
}

uint64_t atomic_load64(volatile uint64_t *val) noexcept
{
    /* A 64-bit load on a 32-bit processor is only atomic as a locked exchange. */
    return static_cast<uint64_t>(InterlockedCompareExchange64(reinterpret_cast<volatile LONG64 *>(val), 0, 0));
}

// Returns the value found before the exchange; desired was stored exactly when that equals expect.
unsigned int atomic_cas32(volatile unsigned int *val, unsigned int expect, unsigned int desired) noexcept
{
    return static_cast<unsigned int>(InterlockedCompareExchange(reinterpret_cast<volatile LONG *>(val),
                                                                static_cast<LONG>(desired),
                                                                static_cast<LONG>(expect)));
}

unsigned int atomic_load32_acquire(volatile unsigned int *val) noexcept
{
    unsigned int v = *val;
    // The barrier stands after the load so that later reads and writes cannot move ahead of it.
    MemoryBarrier();
    return v;
}

void atomic_store32_release(volatile unsigned int *val, unsigned int v) noexcept
{
    // The exchange is a full barrier, so writes made before it are visible to a thread that sees v
    // through atomic_load32_acquire.
    InterlockedExchange(reinterpret_cast<volatile LONG *>(val), static_cast<LONG>(v));
}

}  // namespace corvane::platform
