/*
 * Classifies files by their stat data, reads environment variables into caller buffers, and
 * creates files whose permission bits are exactly 0600.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "internal/platform_fileinfo.h"

namespace corvane::platform {

file_kind file_kind_of(const char *path) noexcept
{
    struct stat st;
    // stat follows symbolic links, so a link is judged by its target. Failures other than an
    // absent file, such as an unsearchable directory, also count as missing.
    if (stat(path, &st) != 0)
        return file_kind::missing;
    return S_ISREG(st.st_mode) ? file_kind::regular : file_kind::other;
}

bool stream_info(std::FILE *f, bool *regular, uint64_t *size) noexcept
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return false;
    *regular = S_ISREG(st.st_mode);
    *size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

std::FILE *file_create_private(const char *path) noexcept
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    /* An existing file keeps its mode through open(); this one must not. */
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return nullptr;
    }
    // fdopen takes over the descriptor only on success, so a failure must close it here;
    // afterwards fclose does.
    std::FILE *f = fdopen(fd, "wb");
    if (f == nullptr)
        close(fd);
    return f;
}

bool file_is_private(const char *path) noexcept
{
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & 0777) == 0600;
}

long getenv_utf8(const char *name, char *buf, size_t size) noexcept
{
    const char *v = std::getenv(name);
    if (v == nullptr)
        return -1;
    size_t n = std::strlen(v);
    // The terminator counts: a 7-byte value needs size 8, and size 7 gives -2 with buf untouched.
    if (n + 1 > size)
        return -2;
    std::memcpy(buf, v, n + 1);
    return static_cast<long>(n);
}

}  // namespace corvane::platform
