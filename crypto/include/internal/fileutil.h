/* Opening files by UTF-8 name. */
#ifndef CRVN_INTERNAL_FILEUTIL_H
#define CRVN_INTERNAL_FILEUTIL_H

#include <cstdio>

/* fopen for a UTF-8 path; NULL with errno set on failure. */
std::FILE *crvn_fopen(const char *filename, const char *mode);

#endif
