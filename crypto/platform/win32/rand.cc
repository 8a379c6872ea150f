/*
 * Fills a buffer from the system's preferred random generator; after a false result the buffer may
 * be partly filled and must not be used.
 */
#include "internal/platform_rand.h"

#include <windows.h>
#include <bcrypt.h>

namespace corvane::platform {

bool os_random(void *buf, size_t len) noexcept
{
    auto *p = static_cast<unsigned char *>(buf);
    while (len > 0) {
        ULONG chunk = len > 0x40000000u ? 0x40000000u : static_cast<ULONG>(len);
        if (BCryptGenRandom(nullptr, p, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
            return false;
        p += chunk;
        len -= chunk;
    }
    return true;
}

}  // namespace corvane::platform
