/* Message authentication codes of the operation layer: methods fetched
 * from providers and the contexts that run them.  Keys and settings are
 * parameter records given before EVP_MAC_init. */
#ifndef CORVANE_EVP_MAC_H
#define CORVANE_EVP_MAC_H

#include <stddef.h>

#include <corvane/export.h>
#include <corvane/core.h>
#include <corvane/provider.h>
#include <corvane/types.h>

CRVN_BEGIN_C

typedef struct evp_mac_st EVP_MAC;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

/* ---- methods ------------------------------------------------------------ */
CRVN_EXPORT EVP_MAC *EVP_MAC_fetch(CRVN_LIB_CTX *libctx, const char *algorithm, const char *properties);
CRVN_EXPORT int EVP_MAC_up_ref(EVP_MAC *mac);
CRVN_EXPORT void EVP_MAC_free(EVP_MAC *mac);
CRVN_EXPORT void EVP_MAC_do_all_provided(CRVN_LIB_CTX *libctx, void (*fn)(EVP_MAC *mac, void *arg), void *arg);
CRVN_EXPORT int EVP_MAC_is_a(const EVP_MAC *mac, const char *name);
CRVN_EXPORT const char *EVP_MAC_name(const EVP_MAC *mac);
CRVN_EXPORT int EVP_MAC_names_do_all(const EVP_MAC *mac, void (*fn)(const char *name, void *data), void *data);
CRVN_EXPORT int EVP_MAC_number(const EVP_MAC *mac);
CRVN_EXPORT const CRVN_PROVIDER *EVP_MAC_provider(const EVP_MAC *mac);
/* 1 when the method has no getter. */
CRVN_EXPORT int EVP_MAC_get_params(EVP_MAC *mac, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_MAC_gettable_params(const EVP_MAC *mac);
CRVN_EXPORT const CRVN_PARAM *EVP_MAC_gettable_ctx_params(const EVP_MAC *mac);
CRVN_EXPORT const CRVN_PARAM *EVP_MAC_settable_ctx_params(const EVP_MAC *mac);

/* ---- contexts ----------------------------------------------------------- */
CRVN_EXPORT EVP_MAC_CTX *EVP_MAC_CTX_new(EVP_MAC *mac);
CRVN_EXPORT EVP_MAC_CTX *EVP_MAC_CTX_dup(const EVP_MAC_CTX *src);
CRVN_EXPORT void EVP_MAC_CTX_free(EVP_MAC_CTX *ctx);
CRVN_EXPORT EVP_MAC *EVP_MAC_CTX_mac(EVP_MAC_CTX *ctx);
/* 1 when the method has no getter or setter. */
CRVN_EXPORT int EVP_MAC_CTX_get_params(EVP_MAC_CTX *ctx, CRVN_PARAM params[]);
CRVN_EXPORT int EVP_MAC_CTX_set_params(EVP_MAC_CTX *ctx, const CRVN_PARAM params[]);
/* The MAC's output size, or 0 when it cannot be had. */
CRVN_EXPORT size_t EVP_MAC_CTX_get_mac_size(EVP_MAC_CTX *ctx);
CRVN_EXPORT int EVP_MAC_init(EVP_MAC_CTX *ctx);
CRVN_EXPORT int EVP_MAC_update(EVP_MAC_CTX *ctx, const unsigned char *data, size_t datalen);
/* With out NULL only reports the size in *outl (outl may be NULL). */
CRVN_EXPORT int EVP_MAC_final(EVP_MAC_CTX *ctx, unsigned char *out, size_t *outl, size_t outsize);

CRVN_END_C

#endif
