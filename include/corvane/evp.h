/* The operation layer. */
#ifndef CORVANE_EVP_H
#define CORVANE_EVP_H

#include <corvane/export.h>
#include <corvane/types.h>
#include <corvane/evperr.h>
#include <corvane/evp_cipher.h>

CRVN_BEGIN_C

/* ---- the context's default property query ----------------------------- */
/* Parses query (NULL clears it) and applies it to every later fetch in ctx. */
CRVN_EXPORT int EVP_set_default_properties(CRVN_LIB_CTX *ctx, const char *query);
/* Puts "fips=yes" (enable) or "-fips" in front of the default query. */
CRVN_EXPORT int EVP_default_properties_enable_fips(CRVN_LIB_CTX *ctx, int enable);
CRVN_EXPORT int EVP_default_properties_is_fips_enabled(CRVN_LIB_CTX *ctx);

CRVN_END_C

#endif
