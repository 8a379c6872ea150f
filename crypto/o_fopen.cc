/*
 * Rejects a null name or mode with EINVAL, then leaves opening to the platform layer.
 */
#include <cerrno>

#include "internal/fileutil.h"
#include "internal/platform_file.h"

std::FILE *crvn_fopen(const char *filename, const char *mode)
{
    if (filename == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    return corvane::platform::file_open(filename, mode);
}
