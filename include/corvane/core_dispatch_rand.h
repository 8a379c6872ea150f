/* The function ids and parameter names of the random-generator operation
 * (CRVN_OPERATION_RAND). */
#ifndef CORVANE_CORE_DISPATCH_RAND_H
#define CORVANE_CORE_DISPATCH_RAND_H

#include <corvane/core_dispatch.h>

/* newctx receives a parent and the parent's dispatch table, so a generator can reach its parent by
   scanning parent_calls for ids up to the entry with id 0. Most functions here return int, but
   nonce returns size_t, and freectx and unlock return void. The four seeding accessors near the
   end belong to the core's table and not to this operation's; their ids are in core_dispatch.h, so
   a provider matches id 101 there and casts with CRVN_FUNC_get_entropy from here. get_entropy
   passes its buffer back through pout, and cleanup_entropy takes that pointer with its length, so
   the caller must keep both. */
CRVN_BEGIN_C

#define CRVN_FUNC_RAND_NEWCTX 1
CRVN_CORE_MAKE_FUNC(void *, rand_newctx, (void *provctx, void *parent, const CRVN_DISPATCH *parent_calls))
#define CRVN_FUNC_RAND_FREECTX 2
CRVN_CORE_MAKE_FUNC(void, rand_freectx, (void *vctx))
#define CRVN_FUNC_RAND_INSTANTIATE 3
CRVN_CORE_MAKE_FUNC(int, rand_instantiate,
                    (void *vctx, unsigned int strength, int prediction_resistance, const unsigned char *pstr,
                     size_t pstr_len))
#define CRVN_FUNC_RAND_UNINSTANTIATE 4
CRVN_CORE_MAKE_FUNC(int, rand_uninstantiate, (void *vctx))
#define CRVN_FUNC_RAND_GENERATE 5
CRVN_CORE_MAKE_FUNC(int, rand_generate,
                    (void *vctx, unsigned char *out, size_t outlen, unsigned int strength,
                     int prediction_resistance, const unsigned char *addin, size_t addin_len))
#define CRVN_FUNC_RAND_RESEED 6
CRVN_CORE_MAKE_FUNC(int, rand_reseed,
                    (void *vctx, int prediction_resistance, const unsigned char *ent, size_t ent_len,
                     const unsigned char *addin, size_t addin_len))
#define CRVN_FUNC_RAND_NONCE 7
CRVN_CORE_MAKE_FUNC(size_t, rand_nonce,
                    (void *vctx, unsigned char *out, unsigned int strength, size_t min_noncelen,
                     size_t max_noncelen))
#define CRVN_FUNC_RAND_ENABLE_LOCKING 8
CRVN_CORE_MAKE_FUNC(int, rand_enable_locking, (void *vctx))
#define CRVN_FUNC_RAND_LOCK 9
CRVN_CORE_MAKE_FUNC(int, rand_lock, (void *vctx))
#define CRVN_FUNC_RAND_UNLOCK 10
CRVN_CORE_MAKE_FUNC(void, rand_unlock, (void *vctx))
#define CRVN_FUNC_RAND_GETTABLE_PARAMS 11
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, rand_gettable_params, (void *provctx))
#define CRVN_FUNC_RAND_GETTABLE_CTX_PARAMS 12
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, rand_gettable_ctx_params, (void *provctx))
#define CRVN_FUNC_RAND_SETTABLE_CTX_PARAMS 13
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, rand_settable_ctx_params, (void *provctx))
#define CRVN_FUNC_RAND_GET_PARAMS 14
CRVN_CORE_MAKE_FUNC(int, rand_get_params, (CRVN_PARAM params[]))
#define CRVN_FUNC_RAND_GET_CTX_PARAMS 15
CRVN_CORE_MAKE_FUNC(int, rand_get_ctx_params, (void *vctx, CRVN_PARAM params[]))
#define CRVN_FUNC_RAND_SET_CTX_PARAMS 16
CRVN_CORE_MAKE_FUNC(int, rand_set_ctx_params, (void *vctx, const CRVN_PARAM params[]))
#define CRVN_FUNC_RAND_VERIFY_ZEROIZATION 17
CRVN_CORE_MAKE_FUNC(int, rand_verify_zeroization, (void *vctx))

/* The core's seeding functions (ids 101-104 of the core's table). */
CRVN_CORE_MAKE_FUNC(size_t, get_entropy,
                    (const CRVN_CORE_HANDLE *handle, unsigned char **pout, int entropy, size_t min_len,
                     size_t max_len))
CRVN_CORE_MAKE_FUNC(void, cleanup_entropy, (const CRVN_CORE_HANDLE *handle, unsigned char *buf, size_t len))
CRVN_CORE_MAKE_FUNC(size_t, get_nonce,
                    (const CRVN_CORE_HANDLE *handle, unsigned char **pout, size_t min_len, size_t max_len,
                     const void *salt, size_t salt_len))
CRVN_CORE_MAKE_FUNC(void, cleanup_nonce, (const CRVN_CORE_HANDLE *handle, unsigned char *buf, size_t len))

/* Parameters every generator answers. */
#define CRVN_RAND_PARAM_STATE "state"
#define CRVN_RAND_PARAM_STRENGTH "strength"
#define CRVN_RAND_PARAM_MAX_REQUEST "max_request"
#define CRVN_RAND_PARAM_TEST_ENTROPY "test_entropy"
#define CRVN_RAND_PARAM_TEST_NONCE "test_nonce"

/* Parameters of the deterministic generators. */
#define CRVN_DRBG_PARAM_RESEED_REQUESTS "reseed_requests"
#define CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL "reseed_time_interval"
#define CRVN_DRBG_PARAM_MIN_ENTROPYLEN "min_entropylen"
#define CRVN_DRBG_PARAM_MAX_ENTROPYLEN "max_entropylen"
#define CRVN_DRBG_PARAM_MIN_NONCELEN "min_noncelen"
#define CRVN_DRBG_PARAM_MAX_NONCELEN "max_noncelen"
#define CRVN_DRBG_PARAM_MAX_PERSLEN "max_perslen"
#define CRVN_DRBG_PARAM_MAX_ADINLEN "max_adinlen"
#define CRVN_DRBG_PARAM_RESEED_COUNTER "reseed_counter"
#define CRVN_DRBG_PARAM_RESEED_TIME "reseed_time"
#define CRVN_DRBG_PARAM_PROPERTIES "properties"
#define CRVN_DRBG_PARAM_DIGEST "digest"
#define CRVN_DRBG_PARAM_CIPHER "cipher"
#define CRVN_DRBG_PARAM_MAC "mac"
#define CRVN_DRBG_PARAM_ENGINE "engine"
#define CRVN_DRBG_PARAM_USE_DF "use_derivation_function"

/* Values of "state". */
#define EVP_RAND_STATE_UNINITIALISED 0
#define EVP_RAND_STATE_READY 1
#define EVP_RAND_STATE_ERROR 2

CRVN_END_C

#endif
