/* The function ids and parameter names of the KDF operation (CRVN_OPERATION_KDF). */
#ifndef CORVANE_CORE_DISPATCH_KDF_H
#define CORVANE_CORE_DISPATCH_KDF_H

#include <corvane/core_dispatch.h>

/* derive takes only the context, the output buffer and its length, so inputs such as the secret or
   the salt have to reach the context as parameters, through set_ctx_params or an equivalent step,
   before it runs. It has no outl argument, so it cannot report a length other than keylen. reset
   returns void and cannot report failure. get_params has no context argument and so cannot answer
   for one particular derivation; get_ctx_params can. Record keys are compared case-sensitively, so
   the scrypt names must stay in lower case: "n" is found where "N" is not. */
CRVN_BEGIN_C

#define CRVN_FUNC_KDF_NEWCTX 1
CRVN_CORE_MAKE_FUNC(void *, kdf_newctx, (void *provctx))
#define CRVN_FUNC_KDF_DUPCTX 2
CRVN_CORE_MAKE_FUNC(void *, kdf_dupctx, (void *src))
#define CRVN_FUNC_KDF_FREECTX 3
CRVN_CORE_MAKE_FUNC(void, kdf_freectx, (void *kctx))
#define CRVN_FUNC_KDF_RESET 4
CRVN_CORE_MAKE_FUNC(void, kdf_reset, (void *kctx))
#define CRVN_FUNC_KDF_DERIVE 5
CRVN_CORE_MAKE_FUNC(int, kdf_derive, (void *kctx, unsigned char *key, size_t keylen))
#define CRVN_FUNC_KDF_GETTABLE_PARAMS 6
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, kdf_gettable_params, (void *provctx))
#define CRVN_FUNC_KDF_GETTABLE_CTX_PARAMS 7
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, kdf_gettable_ctx_params, (void *provctx))
#define CRVN_FUNC_KDF_SETTABLE_CTX_PARAMS 8
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, kdf_settable_ctx_params, (void *provctx))
#define CRVN_FUNC_KDF_GET_PARAMS 9
CRVN_CORE_MAKE_FUNC(int, kdf_get_params, (CRVN_PARAM params[]))
#define CRVN_FUNC_KDF_GET_CTX_PARAMS 10
CRVN_CORE_MAKE_FUNC(int, kdf_get_ctx_params, (void *kctx, CRVN_PARAM params[]))
#define CRVN_FUNC_KDF_SET_CTX_PARAMS 11
CRVN_CORE_MAKE_FUNC(int, kdf_set_ctx_params, (void *kctx, const CRVN_PARAM params[]))

/* Parameter names of the KDF operation. */
#define CRVN_KDF_PARAM_SECRET "secret"
#define CRVN_KDF_PARAM_KEY "key"
#define CRVN_KDF_PARAM_SALT "salt"
#define CRVN_KDF_PARAM_PASSWORD "pass"
#define CRVN_KDF_PARAM_DIGEST "digest"
#define CRVN_KDF_PARAM_CIPHER "cipher"
#define CRVN_KDF_PARAM_MAC "mac"
#define CRVN_KDF_PARAM_MAC_SIZE "maclen"
#define CRVN_KDF_PARAM_PROPERTIES "properties"
#define CRVN_KDF_PARAM_ENGINE "engine"
#define CRVN_KDF_PARAM_ITER "iter"
#define CRVN_KDF_PARAM_MODE "mode"
#define CRVN_KDF_PARAM_PKCS5 "pkcs5"
#define CRVN_KDF_PARAM_UKM "ukm"
#define CRVN_KDF_PARAM_CEK_ALG "cekalg"
#define CRVN_KDF_PARAM_SCRYPT_N "n"
#define CRVN_KDF_PARAM_SCRYPT_R "r"
#define CRVN_KDF_PARAM_SCRYPT_P "p"
#define CRVN_KDF_PARAM_SCRYPT_MAXMEM "maxmem_bytes"
#define CRVN_KDF_PARAM_INFO "info"
#define CRVN_KDF_PARAM_SEED "seed"
#define CRVN_KDF_PARAM_SIZE "size"
#define CRVN_KDF_PARAM_PKCS12_ID "id"
#define CRVN_KDF_PARAM_SSHKDF_XCGHASH "xcghash"
#define CRVN_KDF_PARAM_SSHKDF_SESSION_ID "session_id"
#define CRVN_KDF_PARAM_SSHKDF_TYPE "type"
#define CRVN_KDF_PARAM_KBKDF_USE_L "use-l"
#define CRVN_KDF_PARAM_KBKDF_USE_SEPARATOR "use-separator"
#define CRVN_KDF_PARAM_X942_PARTYUINFO "partyu-info"
#define CRVN_KDF_PARAM_X942_PARTYVINFO "partyv-info"
#define CRVN_KDF_PARAM_X942_SUPP_PUBINFO "supp-pubinfo"
#define CRVN_KDF_PARAM_X942_SUPP_PRIVINFO "supp-privinfo"
#define CRVN_KDF_PARAM_X942_USE_KEYBITS "use-keybits"
#define CRVN_KDF_PARAM_CONSTANT "constant"

CRVN_END_C

#endif
