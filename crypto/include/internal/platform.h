/*
 * The platform layer: every operating-system service the library uses goes
 * through these calls.  Two backends implement them, platform/win32/ and
 * platform/posix/; no other file includes an operating-system header.
 */
#ifndef CRVN_INTERNAL_PLATFORM_H
#define CRVN_INTERNAL_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

/* ---- recursive mutex -------------------------------------------------- */
/* Storage large enough for a CRITICAL_SECTION or a pthread_mutex_t. */
struct alignas(8) mutex {
    unsigned char opaque[64];
};
bool mutex_init(mutex *m) noexcept;    /* recursive; spin count 1024 on win32 */
void mutex_destroy(mutex *m) noexcept;
void mutex_lock(mutex *m) noexcept;
void mutex_unlock(mutex *m) noexcept;

/* ---- thread-local keys ------------------------------------------------ */
using tls_key = unsigned int;
bool tls_key_create(tls_key *key) noexcept;
/* Reading a key never disturbs the thread's last system error. */
void *tls_get(tls_key key) noexcept;
bool tls_set(tls_key key, void *value) noexcept;
bool tls_key_delete(tls_key key) noexcept;

/* ---- threads ---------------------------------------------------------- */
unsigned long thread_id() noexcept;
void thread_yield() noexcept;

/* The thread's last system error (GetLastError / errno). */
int last_error() noexcept;
void set_last_error(int err) noexcept;
/* The C run time's message for an error number, as strerror gives it.
 * Returns false when the run time has no message for it. */
bool error_message(unsigned long err, char *buf, size_t len) noexcept;

/* ---- interlocked arithmetic ------------------------------------------- */
int atomic_add32(volatile int *val, int amount) noexcept;          /* returns new value */
uint64_t atomic_or64(volatile uint64_t *val, uint64_t op) noexcept; /* returns new value */
uint64_t atomic_load64(volatile uint64_t *val) noexcept;
/* Compare-and-swap of a 32-bit word; returns the value seen before. */
unsigned int atomic_cas32(volatile unsigned int *val, unsigned int expect, unsigned int desired) noexcept;
unsigned int atomic_load32_acquire(volatile unsigned int *val) noexcept;
void atomic_store32_release(volatile unsigned int *val, unsigned int v) noexcept;

/* ---- virtual memory (the secure heap) --------------------------------- */
size_t page_size() noexcept;
void *vm_reserve(size_t size) noexcept;            /* committed, read-write; nullptr on failure */
void vm_release(void *addr, size_t size) noexcept;
bool vm_guard(void *addr, size_t size) noexcept;   /* make pages no-access */
bool vm_lock(void *addr, size_t size) noexcept;    /* keep pages in physical memory */
void vm_unlock(void *addr, size_t size) noexcept;
/* Ask that the pages stay out of core dumps; best effort. */
void vm_dont_dump(void *addr, size_t size) noexcept;

/* Overwrites memory in a way the optimiser may not remove. */
void secure_zero(void *ptr, size_t len) noexcept;

/* ---- process ---------------------------------------------------------- */
/* Reads an environment variable into buf (NUL-terminated).  Returns the
 * length of the value, or -1 when it is unset.  A value that does not fit
 * is reported with its full length and buf holds nothing useful. */
long getenv_copy(const char *name, char *buf, size_t len) noexcept;
/* Pins the module containing addr so it is never unloaded. */
bool pin_module_of(const void *addr) noexcept;
/* Writes a line to the process's error output, unbuffered. */
void write_stderr(const char *text) noexcept;
[[noreturn]] void abort_process(int exit_code) noexcept;

/* ---- facts about the platform ----------------------------------------- */
extern const char *const module_extension;   /* ".dll" / ".so" */
extern const char *const dir_separator;      /* "\\" / "/" */
extern const char *const list_separator;     /* ";" / ":" */

}  // namespace corvane::platform

#endif
