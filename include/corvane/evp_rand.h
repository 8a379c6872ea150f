/* Random generators through the operation layer: EVP_RAND methods fetched
 * from providers and the EVP_RAND_CTX generators built from them, each
 * optionally drawing its seed from a parent generator. */
#ifndef CORVANE_EVP_RAND_H
#define CORVANE_EVP_RAND_H

#include <stddef.h>

#include <corvane/core.h>
#include <corvane/core_dispatch_rand.h>
#include <corvane/export.h>
#include <corvane/provider.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct evp_rand_st EVP_RAND;
typedef struct evp_rand_ctx_st EVP_RAND_CTX;

/* ---- methods ------------------------------------------------------------ */
CRVN_EXPORT EVP_RAND *EVP_RAND_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties);
CRVN_EXPORT int EVP_RAND_up_ref(EVP_RAND *rand);
CRVN_EXPORT void EVP_RAND_free(EVP_RAND *rand);
CRVN_EXPORT void EVP_RAND_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_RAND *rand, void *arg),
                                          void *arg);
CRVN_EXPORT int EVP_RAND_is_a(const EVP_RAND *rand, const char *name);
CRVN_EXPORT const char *EVP_RAND_name(const EVP_RAND *rand);
CRVN_EXPORT int EVP_RAND_names_do_all(const EVP_RAND *rand, void (*fn)(const char *name, void *data),
                                      void *data);
CRVN_EXPORT int EVP_RAND_number(const EVP_RAND *rand);
CRVN_EXPORT const CRVN_PROVIDER *EVP_RAND_provider(const EVP_RAND *rand);
/* 1 when the method has no parameters to give. */
CRVN_EXPORT int EVP_RAND_get_params(EVP_RAND *rand, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_RAND_gettable_params(const EVP_RAND *rand);
CRVN_EXPORT const CRVN_PARAM *EVP_RAND_gettable_ctx_params(const EVP_RAND *rand);
CRVN_EXPORT const CRVN_PARAM *EVP_RAND_settable_ctx_params(const EVP_RAND *rand);

/* ---- generators ----------------------------------------------------------- */
/* A generator of the method's kind seeded from parent (NULL: from the
 * core's entropy source).  Holds references on both. */
CRVN_EXPORT EVP_RAND_CTX *EVP_RAND_CTX_new(EVP_RAND *rand, EVP_RAND_CTX *parent);
CRVN_EXPORT int EVP_RAND_CTX_up_ref(EVP_RAND_CTX *ctx);
CRVN_EXPORT void EVP_RAND_CTX_free(EVP_RAND_CTX *ctx);
CRVN_EXPORT EVP_RAND *EVP_RAND_CTX_rand(EVP_RAND_CTX *ctx);
CRVN_EXPORT int EVP_RAND_get_ctx_params(EVP_RAND_CTX *ctx, CRVN_PARAM params[]);
CRVN_EXPORT int EVP_RAND_set_ctx_params(EVP_RAND_CTX *ctx, const CRVN_PARAM params[]);

CRVN_EXPORT int EVP_RAND_instantiate(EVP_RAND_CTX *ctx, unsigned int strength, int prediction_resistance,
                                     const unsigned char *pstr, size_t pstr_len);
CRVN_EXPORT int EVP_RAND_uninstantiate(EVP_RAND_CTX *ctx);
/* Requests larger than the generator's "max_request" are served in
 * pieces; prediction resistance applies to the first. */
CRVN_EXPORT int EVP_RAND_generate(EVP_RAND_CTX *ctx, unsigned char *out, size_t outlen, unsigned int strength,
                                  int prediction_resistance, const unsigned char *addin, size_t addin_len);
CRVN_EXPORT int EVP_RAND_reseed(EVP_RAND_CTX *ctx, int prediction_resistance, const unsigned char *ent,
                                size_t ent_len, const unsigned char *addin, size_t addin_len);
CRVN_EXPORT int EVP_RAND_nonce(EVP_RAND_CTX *ctx, unsigned char *out, size_t outlen);
CRVN_EXPORT int EVP_RAND_enable_locking(EVP_RAND_CTX *ctx);
CRVN_EXPORT int EVP_RAND_verify_zeroization(EVP_RAND_CTX *ctx);
/* Security strength in bits; 0 when it cannot be read. */
CRVN_EXPORT unsigned int EVP_RAND_strength(EVP_RAND_CTX *ctx);
/* One of EVP_RAND_STATE_*; EVP_RAND_STATE_ERROR when it cannot be read. */
CRVN_EXPORT int EVP_RAND_state(EVP_RAND_CTX *ctx);

CRVN_END_C

#endif
