/* Loading a nested digest or cipher named by parameters (for MACs, KDFs and
 * DRBGs). */
#ifndef CRVN_PROV_PROVIDER_UTIL_H
#define CRVN_PROV_PROVIDER_UTIL_H

#include <corvane/core.h>
#include <corvane/evp.h>

typedef struct {
    /* The digest in use; alloc_md holds the reference when it was fetched. */
    const EVP_MD *md;
    EVP_MD *alloc_md;
    ENGINE *engine;
} PROV_DIGEST;

/*
 * Reads "properties" and "engine" (UTF-8 strings), then fetches "digest"
 * from libctx with those properties, falling back to the legacy name
 * table.  1 when pd holds a digest afterwards; a present parameter of the
 * wrong type, or an engine (none can be selected in this library), fails.
 */
int prov_digest_load_params(PROV_DIGEST *pd, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx);
void prov_digest_reset(PROV_DIGEST *pd);
int prov_digest_copy(PROV_DIGEST *dst, const PROV_DIGEST *src);
const EVP_MD *prov_digest_md(const PROV_DIGEST *pd);

typedef struct {
    /* The cipher in use; alloc_cipher holds the reference when it was fetched. */
    const EVP_CIPHER *cipher;
    EVP_CIPHER *alloc_cipher;
    ENGINE *engine;
} PROV_CIPHER;

/* As prov_digest_load_params, for a nested cipher named by "cipher". */
int prov_cipher_load_params(PROV_CIPHER *pc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx);
void prov_cipher_reset(PROV_CIPHER *pc);
int prov_cipher_copy(PROV_CIPHER *dst, const PROV_CIPHER *src);
const EVP_CIPHER *prov_cipher_cipher(const PROV_CIPHER *pc);

#endif
