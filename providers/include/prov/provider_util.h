/* Loading a nested digest, cipher or MAC named by parameters (for MACs,
 * KDFs and DRBGs). */
#ifndef CRVN_PROV_PROVIDER_UTIL_H
#define CRVN_PROV_PROVIDER_UTIL_H

#include <corvane/core.h>
#include <corvane/evp.h>
#include <corvane/evp_mac.h>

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

/*
 * The same for "cipher": reads "properties" and "engine", then fetches
 * "cipher" from libctx, falling back to the legacy name table; the errors of
 * a failed fetch are dropped when the fallback finds the cipher.  1 when pc
 * holds a cipher afterwards.
 */
int prov_cipher_load_params(PROV_CIPHER *pc, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx);
void prov_cipher_reset(PROV_CIPHER *pc);
int prov_cipher_copy(PROV_CIPHER *dst, const PROV_CIPHER *src);
const EVP_CIPHER *prov_cipher_cipher(const PROV_CIPHER *pc);

/*
 * Sets up the MAC context of a MAC-based KDF.  A MAC named by macname, or
 * else by the "mac" parameter, is fetched (with properties, or else the
 * "properties" parameter) and replaces *macctx with a new context of it.
 * That context, new or kept, is then given "digest", "cipher", "properties"
 * and "engine", each from the arguments or, when NULL there, from params.
 * Without any MAC the other parameters are ignored and 1 is returned.  On
 * failure *macctx is freed and set to NULL; a present parameter of the
 * wrong type fails.
 */
int prov_mac_ctx_setup(EVP_MAC_CTX **macctx, const CRVN_PARAM params[], const char *macname,
                       const char *ciphername, const char *mdname, const char *properties, CRVN_LIB_CTX *libctx);

#endif
