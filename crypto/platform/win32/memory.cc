/*
 * Gets, protects, locks and frees memory through the Windows virtual memory calls, and clears
 * buffers in a way the optimiser may not drop. Protection and locking act on whole pages.
 */
#include <windows.h>

#include "internal/platform.h"

namespace corvane::platform {

size_t page_size() noexcept
{
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize != 0 ? si.dwPageSize : 4096;
}

void *vm_reserve(size_t size) noexcept
{
    return VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// MEM_RELEASE demands a size of 0 and the base address that vm_reserve returned, so the caller's
// size is not used.
void vm_release(void *addr, size_t) noexcept { VirtualFree(addr, 0, MEM_RELEASE); }

bool vm_guard(void *addr, size_t size) noexcept
{
    DWORD old;
    return VirtualProtect(addr, size, PAGE_NOACCESS, &old) != 0;
}

bool vm_lock(void *addr, size_t size) noexcept { return VirtualLock(addr, size) != 0; }
void vm_unlock(void *addr, size_t size) noexcept { VirtualUnlock(addr, size); }
void vm_dont_dump(void *, size_t) noexcept {}

void secure_zero(void *ptr, size_t len) noexcept
{
    if (ptr != nullptr && len != 0)
        SecureZeroMemory(ptr, len);
}

}  // namespace corvane::platform
