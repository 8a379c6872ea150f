/*
 * What the seed file needs of the file system and the environment: the kind
 * of a named file, the kind and size of an open one, a file only its owner
 * may read and write, and environment values in UTF-8.
 */
#ifndef CRVN_INTERNAL_PLATFORM_FILEINFO_H
#define CRVN_INTERNAL_PLATFORM_FILEINFO_H

#include <cstdint>
#include <cstdio>

namespace corvane::platform {

enum class file_kind { missing, regular, other };

/* The kind of the file named in UTF-8 (missing also when it cannot be
 * examined). */
file_kind file_kind_of(const char *path) noexcept;

/* The kind and size of an open stream; false when they cannot be read. */
bool stream_info(std::FILE *f, bool *regular, uint64_t *size) noexcept;

/* Creates or truncates the file for binary writing and leaves it readable
 * and writable by its owner only (0600; on Windows, not read-only).  NULL
 * when it cannot be opened. */
std::FILE *file_create_private(const char *path) noexcept;

/* For tests: whether the named file exists and no one but its owner may
 * read or write it (Windows keeps no such bits: any existing file). */
bool file_is_private(const char *path) noexcept;

/* Reads the environment variable into buf as UTF-8 (terminated): the
 * value's length, -1 when it is unset, -2 when it cannot be converted or
 * does not fit. */
long getenv_utf8(const char *name, char *buf, size_t size) noexcept;

}  // namespace corvane::platform

#endif
