/* The function ids and parameter names of the MAC operation (CRVN_OPERATION_MAC). */
#ifndef CORVANE_CORE_DISPATCH_MAC_H
#define CORVANE_CORE_DISPATCH_MAC_H

#include <corvane/core_dispatch.h>

/* mac_init takes nothing but the context, unlike the cipher init functions, so a key has to arrive
   as the "key" parameter instead of as an argument. Data then goes through mac_update, and
   mac_final receives the buffer's capacity in outsize and reports a length through outl. Ids do
   not carry over between operations: 4 is init here, update for a cipher and reset for a KDF.
   Parameter names differ too: the size is "size" here, while a KDF names its MAC size "maclen".
   CRVN_ALG_PARAM_MAC and CRVN_KDF_PARAM_MAC are both the text "mac", so they select the same
   record. */
CRVN_BEGIN_C

#define CRVN_FUNC_MAC_NEWCTX 1
CRVN_CORE_MAKE_FUNC(void *, mac_newctx, (void *provctx))
#define CRVN_FUNC_MAC_DUPCTX 2
CRVN_CORE_MAKE_FUNC(void *, mac_dupctx, (void *src))
#define CRVN_FUNC_MAC_FREECTX 3
CRVN_CORE_MAKE_FUNC(void, mac_freectx, (void *mctx))
#define CRVN_FUNC_MAC_INIT 4
CRVN_CORE_MAKE_FUNC(int, mac_init, (void *mctx))
#define CRVN_FUNC_MAC_UPDATE 5
CRVN_CORE_MAKE_FUNC(int, mac_update, (void *mctx, const unsigned char *in, size_t inl))
#define CRVN_FUNC_MAC_FINAL 6
CRVN_CORE_MAKE_FUNC(int, mac_final, (void *mctx, unsigned char *out, size_t *outl, size_t outsize))
#define CRVN_FUNC_MAC_GET_PARAMS 7
CRVN_CORE_MAKE_FUNC(int, mac_get_params, (CRVN_PARAM params[]))
#define CRVN_FUNC_MAC_GET_CTX_PARAMS 8
CRVN_CORE_MAKE_FUNC(int, mac_get_ctx_params, (void *mctx, CRVN_PARAM params[]))
#define CRVN_FUNC_MAC_SET_CTX_PARAMS 9
CRVN_CORE_MAKE_FUNC(int, mac_set_ctx_params, (void *mctx, const CRVN_PARAM params[]))
#define CRVN_FUNC_MAC_GETTABLE_PARAMS 10
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, mac_gettable_params, (void *provctx))
#define CRVN_FUNC_MAC_GETTABLE_CTX_PARAMS 11
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, mac_gettable_ctx_params, (void *provctx))
#define CRVN_FUNC_MAC_SETTABLE_CTX_PARAMS 12
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, mac_settable_ctx_params, (void *provctx))

/* Parameter names of the MAC operation. */
#define CRVN_MAC_PARAM_KEY "key"
#define CRVN_MAC_PARAM_IV "iv"
#define CRVN_MAC_PARAM_CUSTOM "custom"
#define CRVN_MAC_PARAM_SALT "salt"
#define CRVN_MAC_PARAM_XOF "xof"
#define CRVN_MAC_PARAM_FLAGS "flags"
#define CRVN_MAC_PARAM_CIPHER "cipher"
#define CRVN_MAC_PARAM_DIGEST "digest"
#define CRVN_MAC_PARAM_PROPERTIES "properties"
#define CRVN_MAC_PARAM_ENGINE "engine"
#define CRVN_MAC_PARAM_SIZE "size"
#define CRVN_MAC_PARAM_TLS_DATA_SIZE "tls-data-size"
#define CRVN_MAC_PARAM_C_ROUNDS "c-rounds"
#define CRVN_MAC_PARAM_D_ROUNDS "d-rounds"
/* The MAC a MAC-based KDF uses. */
#define CRVN_ALG_PARAM_MAC "mac"

CRVN_END_C

#endif
