#ifndef CORVANE_AES_H
#define CORVANE_AES_H

#include <stddef.h>
#include <stdint.h>

#include <corvane/export.h>

CRVN_BEGIN_C

#define AES_ENCRYPT 1
#define AES_DECRYPT 0
#define AES_MAXNR 14
#define AES_BLOCK_SIZE 16

/* The expanded key.  Callers allocate it; its layout is fixed because
 * engines hand it to hardware: rd_key holds the FIPS 197 round-key words as
 * numbers (the first key byte is the most significant byte of word 0),
 * rounds is 10, 12 or 14. */
struct aes_key_st {
    uint32_t rd_key[4 * (AES_MAXNR + 1)];
    int rounds;
};
typedef struct aes_key_st AES_KEY;

/* 0 on success, -1 when an argument is NULL, -2 for a bit length other than
 * 128, 192 or 256. */
CRVN_EXPORT int AES_set_encrypt_key(const unsigned char *user_key, const int bits, AES_KEY *key);
/* The same, leaving the schedule of the equivalent inverse cipher. */
CRVN_EXPORT int AES_set_decrypt_key(const unsigned char *user_key, const int bits, AES_KEY *key);

CRVN_EXPORT void AES_encrypt(const unsigned char *in, unsigned char *out, const AES_KEY *key);
CRVN_EXPORT void AES_decrypt(const unsigned char *in, unsigned char *out, const AES_KEY *key);

/* CBC over whole blocks: length must be a multiple of 16 (a trailing partial
 * block is left untouched).  enc is AES_ENCRYPT or AES_DECRYPT, the key
 * schedule must match it; ivec is updated for a following call. */
CRVN_EXPORT void AES_cbc_encrypt(const unsigned char *in, unsigned char *out, size_t length,
                                 const AES_KEY *key, unsigned char *ivec, const int enc);

CRVN_END_C

#endif
