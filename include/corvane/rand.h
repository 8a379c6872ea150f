/* Random bytes: the per-library-context generator hierarchy, the legacy
 * replaceable method table and the seed file. */
#ifndef CORVANE_RAND_H
#define CORVANE_RAND_H

#include <stddef.h>
#include <stdint.h>

#include <corvane/evp_rand.h>
#include <corvane/export.h>
#include <corvane/randerr.h>
#include <corvane/types.h>

CRVN_BEGIN_C

/* The legacy method: when one other than RAND_Corvane() is installed, the
 * RAND_ calls go to it. */
typedef struct rand_meth_st {
    int (*seed)(const void *buf, int num);
    int (*bytes)(unsigned char *buf, int num);
    void (*cleanup)(void);
    int (*add)(const void *buf, int num, double randomness);
    int (*pseudorand)(unsigned char *buf, int num);
    int (*status)(void);
} RAND_METHOD;

CRVN_EXPORT const RAND_METHOD *RAND_Corvane(void);
CRVN_EXPORT const RAND_METHOD *RAND_get_rand_method(void);
/* NULL installs the built-in method again. */
CRVN_EXPORT int RAND_set_rand_method(const RAND_METHOD *meth);

/* 1 on success, 0 on failure; -1 when an installed method cannot do it. */
CRVN_EXPORT int RAND_bytes(unsigned char *buf, int num);
CRVN_EXPORT int RAND_priv_bytes(unsigned char *buf, int num);
CRVN_EXPORT int RAND_bytes_ex(CRVN_LIB_CTX *libctx, unsigned char *buf, int num);
CRVN_EXPORT int RAND_priv_bytes_ex(CRVN_LIB_CTX *libctx, unsigned char *buf, int num);
CRVN_EXPORT int RAND_pseudo_bytes(unsigned char *buf, int num);

CRVN_EXPORT void RAND_seed(const void *buf, int num);
CRVN_EXPORT void RAND_add(const void *buf, int num, double randomness);
CRVN_EXPORT int RAND_status(void);
CRVN_EXPORT int RAND_poll(void);
CRVN_EXPORT int RAND_event(unsigned int message, uintptr_t wparam, intptr_t lparam);
CRVN_EXPORT void RAND_screen(void);
CRVN_EXPORT void RAND_keep_random_devices_open(int keep);

/* The hierarchy of a library context (NULL: the current default): created
 * on first use; the public and private generators are the calling
 * thread's own. */
CRVN_EXPORT EVP_RAND_CTX *RAND_get0_primary(CRVN_LIB_CTX *libctx);
CRVN_EXPORT EVP_RAND_CTX *RAND_get0_public(CRVN_LIB_CTX *libctx);
CRVN_EXPORT EVP_RAND_CTX *RAND_get0_private(CRVN_LIB_CTX *libctx);

/* Choose the generators the hierarchy is built from; only before it is
 * built.  NULL arguments keep the built-in choice ("CTR-DRBG" over
 * "AES-256-CTR", "SEED-SRC"). */
CRVN_EXPORT int RAND_set_DRBG_type(CRVN_LIB_CTX *libctx, const char *drbg, const char *propq,
                                   const char *cipher, const char *digest);
CRVN_EXPORT int RAND_set_seed_source_type(CRVN_LIB_CTX *libctx, const char *seed, const char *propq);

/* The seed file. */
CRVN_EXPORT const char *RAND_file_name(char *buf, size_t size);
CRVN_EXPORT int RAND_load_file(const char *file, long max_bytes);
CRVN_EXPORT int RAND_write_file(const char *file);

CRVN_END_C

#endif
