/* The operating system's random generator. */
#ifndef CRVN_INTERNAL_PLATFORM_RAND_H
#define CRVN_INTERNAL_PLATFORM_RAND_H

#include <cstddef>

namespace corvane::platform {

/* Fills buf with len bytes from the system generator; false when it fails. */
bool os_random(void *buf, size_t len) noexcept;

}  // namespace corvane::platform

#endif
