/*
 * Maps anonymous memory and changes its protection, locking and dump behaviour; callers keep the
 * size, since vm_release needs it again.
 */
#include <sys/mman.h>
#include <unistd.h>
#include <string.h>

#include "internal/platform.h"

namespace corvane::platform {

size_t page_size() noexcept
{
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : 4096;
}

void *vm_reserve(size_t size) noexcept
{
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void vm_release(void *addr, size_t size) noexcept { munmap(addr, size); }
// Later access to the range faults. mprotect needs addr on a page boundary, which page_size lets
// callers compute.
bool vm_guard(void *addr, size_t size) noexcept { return mprotect(addr, size, PROT_NONE) == 0; }
bool vm_lock(void *addr, size_t size) noexcept { return mlock(addr, size) == 0; }
void vm_unlock(void *addr, size_t size) noexcept { munlock(addr, size); }

void vm_dont_dump(void *addr, size_t size) noexcept
{
#ifdef MADV_DONTDUMP
    madvise(addr, size, MADV_DONTDUMP);
#endif
}

void secure_zero(void *ptr, size_t len) noexcept
{
    // A plain memset just before a free may be optimised away; explicit_bzero is not.
    if (ptr != nullptr && len != 0)
        explicit_bzero(ptr, len);
}

}  // namespace corvane::platform
