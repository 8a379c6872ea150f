#include "internal/platform_rand.h"

#include <cerrno>
#include <sys/random.h>

namespace corvane::platform {

bool os_random(void *buf, size_t len) noexcept
{
    auto *p = static_cast<unsigned char *>(buf);
    while (len > 0) {
        /* getrandom returns at most 32 MiB per call and may be interrupted. */
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace corvane::platform
