/* Bounded string copies and conversions between bytes and hexadecimal text. */
#ifndef CORVANE_STRUTIL_H
#define CORVANE_STRUTIL_H

#include <stddef.h>
#include <corvane/export.h>

CRVN_BEGIN_C

/* `size` counts the destination's bytes, terminator included.  Both return
 * the length of the string they tried to make. */
CRVN_EXPORT size_t CORVANE_strlcpy(char *dst, const char *src, size_t size);
CRVN_EXPORT size_t CORVANE_strlcat(char *dst, const char *src, size_t size);
CRVN_EXPORT size_t CORVANE_strnlen(const char *str, size_t maxlen);

/* 0-15 for a hexadecimal digit, -1 otherwise. */
CRVN_EXPORT int CORVANE_hexchar2int(unsigned char c);

/*
 * The conversions raise the CRYPTO reasons of <corvane/err.h>.
 *
 * Text to bytes.  A non-zero `sep` may stand between pairs of digits and is
 * skipped.  With buf NULL only the byte count is reported.  The allocating
 * form uses ':' as separator and sets *buflen.
 */
CRVN_EXPORT int CORVANE_hexstr2buf_ex(unsigned char *buf, size_t buf_n, size_t *buflen, const char *str,
                                      const char sep);
CRVN_EXPORT unsigned char *CORVANE_hexstr2buf(const char *str, long *buflen);

/*
 * Bytes to upper-case text, each pair followed by a non-zero `sep` except
 * the last.  The size needed (terminator included) is reported through
 * strlength; with str NULL only the size is reported.  The allocating form
 * uses ':' as separator.
 */
CRVN_EXPORT int CORVANE_buf2hexstr_ex(char *str, size_t str_n, size_t *strlength, const unsigned char *buf,
                                      size_t buflen, const char sep);
CRVN_EXPORT char *CORVANE_buf2hexstr(const unsigned char *buf, long buflen);

CRVN_END_C

#endif
