/* The library allocator: replaceable hooks that see the caller's file and line. */
#include <cstdlib>
#include <cstring>

#include "internal/cryptlib.h"
#include "internal/platform.h"

extern "C" {

// Each hook starts as the public function itself, and that value means "not replaced". The
// functions compare against their own address before calling a hook; without that test the default
// would call itself forever.
static CRYPTO_malloc_fn malloc_impl = CRYPTO_malloc;
static CRYPTO_realloc_fn realloc_impl = CRYPTO_realloc;
static CRYPTO_free_fn free_impl = CRYPTO_free;
/* Set by the first allocation through the default allocator; after that
 * the hooks may no longer change, since blocks would reach the wrong free. */
static volatile unsigned int allocation_seen = 0;

static void note_allocation()
{
    // Once the flag is set, later allocations skip the store; threads that race here all write the
    // same 1.
    if (allocation_seen == 0)
        corvane::platform::atomic_store32_release(&allocation_seen, 1);
}

// Returns 0 and changes nothing once the default allocator has been used. A null argument keeps
// the current hook, so one function can be replaced alone.
int CRYPTO_set_mem_functions(CRYPTO_malloc_fn malloc_fn, CRYPTO_realloc_fn realloc_fn, CRYPTO_free_fn free_fn)
{
    if (corvane::platform::atomic_load32_acquire(&allocation_seen) != 0)
        return 0;
    if (malloc_fn != nullptr)
        malloc_impl = malloc_fn;
    if (realloc_fn != nullptr)
        realloc_impl = realloc_fn;
    if (free_fn != nullptr)
        free_impl = free_fn;
    return 1;
}

void CRYPTO_get_mem_functions(CRYPTO_malloc_fn *malloc_fn, CRYPTO_realloc_fn *realloc_fn, CRYPTO_free_fn *free_fn)
{
    if (malloc_fn != nullptr)
        *malloc_fn = malloc_impl;
    if (realloc_fn != nullptr)
        *realloc_fn = realloc_impl;
    if (free_fn != nullptr)
        *free_fn = free_impl;
}

void *CRYPTO_malloc(size_t num, const char *file, int line)
{
    // Zero is answered before the hook is consulted, so a null result does not always mean that
    // memory ran out.
    if (num == 0)
        return nullptr;
    if (malloc_impl != CRYPTO_malloc)
        return malloc_impl(num, file, line);
    // Noted before the allocation is tried, so even a failed malloc freezes the hooks.
    note_allocation();
    return std::malloc(num);
}

void *CRYPTO_zalloc(size_t num, const char *file, int line)
{
    void *p = CRYPTO_malloc(num, file, line);
    if (p != nullptr)
        std::memset(p, 0, num);
    return p;
}

void *CRYPTO_realloc(void *addr, size_t num, const char *file, int line)
{
    // A replaced hook comes first and so must handle a null addr and a zero num itself.
    if (realloc_impl != CRYPTO_realloc)
        return realloc_impl(addr, num, file, line);
    if (addr == nullptr)
        return CRYPTO_malloc(num, file, line);
    if (num == 0) {
        CRYPTO_free(addr, file, line);
        return nullptr;
    }
    // On failure this returns null and the old block stays valid and owned by the caller.
    return std::realloc(addr, num);
}

void CRYPTO_free(void *addr, const char *file, int line)
{
    if (free_impl != CRYPTO_free) {
        free_impl(addr, file, line);
        return;
    }
    std::free(addr);
}

void CRYPTO_cleanse(void *ptr, size_t len) { corvane::platform::secure_zero(ptr, len); }

void CRYPTO_clear_free(void *addr, size_t num, const char *file, int line)
{
    if (addr == nullptr)
        return;
    // The wipe has to come before the release, while the block still belongs to the caller.
    if (num != 0)
        CRYPTO_cleanse(addr, num);
    CRYPTO_free(addr, file, line);
}

// old_num must be the block's true size in use, since it sets how much is copied and wiped.
void *CRYPTO_clear_realloc(void *addr, size_t old_num, size_t num, const char *file, int line)
{
    if (addr == nullptr)
        return CRYPTO_malloc(num, file, line);
    if (num == 0) {
        CRYPTO_clear_free(addr, old_num, file, line);
        return nullptr;
    }
    // Shrinking stays in place and wipes the tail: going from 64 to 16 bytes clears 48 bytes from
    // offset 16 and returns the same pointer.
    if (num < old_num) {
        CRYPTO_cleanse(static_cast<char *>(addr) + num, old_num - num);
        return addr;
    }
    /* Growing moves the secret: copy it, then wipe the old block. */
    void *ret = CRYPTO_malloc(num, file, line);
    // If the new block cannot be had, the old one is neither wiped nor freed, and the caller still
    // owns it.
    if (ret != nullptr) {
        std::memcpy(ret, addr, old_num);
        CRYPTO_clear_free(addr, old_num, file, line);
    }
    return ret;
}

char *CRYPTO_strdup(const char *str, const char *file, int line)
{
    if (str == nullptr)
        return nullptr;
    size_t n = std::strlen(str) + 1;
    char *ret = static_cast<char *>(CRYPTO_malloc(n, file, line));
    if (ret != nullptr)
        std::memcpy(ret, str, n);
    return ret;
}

char *CRYPTO_strndup(const char *str, size_t s, const char *file, int line)
{
    if (str == nullptr)
        return nullptr;
    size_t n = 0;
    // The bound is tested before the byte is read, so str needs no terminator within s bytes. For
    // "abcdef" and s = 3, n stops at 3 and four bytes are allocated.
    while (n < s && str[n] != '\0')
        n++;
    char *ret = static_cast<char *>(CRYPTO_malloc(n + 1, file, line));
    if (ret != nullptr) {
        std::memcpy(ret, str, n);
        ret[n] = '\0';
    }
    return ret;
}

void *CRYPTO_memdup(const void *data, size_t siz, const char *file, int line)
{
    // Null data or a size of INT32_MAX and above is refused before allocating, without raising an
    // error.
    if (data == nullptr || siz >= INT32_MAX)
        return nullptr;
    void *ret = CRYPTO_malloc(siz, file, line);
    if (ret == nullptr) {
        ERR_raise(ERR_LIB_CRYPTO, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    std::memcpy(ret, data, siz);
    return ret;
}

}  // extern "C"
