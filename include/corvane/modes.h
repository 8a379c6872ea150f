#ifndef CORVANE_MODES_H
#define CORVANE_MODES_H

#include <stddef.h>

#include <corvane/export.h>

CRVN_BEGIN_C

/* One 16-byte block through a key schedule. */
typedef void (*block128_f)(const unsigned char in[16], unsigned char out[16], const void *key);

/* Whole blocks of counter mode: the key stream is the encryption of ivec,
 * ivec + 1, ... where only the last four bytes (big-endian) count, wrapping
 * without carry.  ivec itself is not changed. */
typedef void (*ctr128_f)(const unsigned char *in, unsigned char *out, size_t blocks, const void *key,
                         const unsigned char ivec[16]);

/* Counter mode over a 32-bit-counter routine, carrying into bytes 0-11 of
 * the counter block when the low 32 bits wrap.  *num counts the bytes of
 * ecount_buf (the current key-stream block) already used. */
CRVN_EXPORT void CRYPTO_ctr128_encrypt_ctr32(const unsigned char *in, unsigned char *out, size_t len,
                                             const void *key, unsigned char ivec[16],
                                             unsigned char ecount_buf[16], unsigned int *num,
                                             ctr128_f ctr32_fn);

CRVN_END_C

#endif
