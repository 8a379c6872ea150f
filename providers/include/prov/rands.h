/* The random generators of the default provider: dispatch tables, and the
 * pieces the three DRBG tables share. */
#ifndef CRVN_PROV_RANDS_H
#define CRVN_PROV_RANDS_H

#include <corvane/core_dispatch_rand.h>

#include "internal/drbg.h"

// Publishes the random generators' dispatch tables and the parts from which the DRBG ones are
// built. A context starts in drbg_prov_new, which ties a mechanism to its seed source, and then
// passes as an opaque pointer through the shared functions below. The macros at the end put those
// functions and the common parameter descriptors into each table; they hold no entry that creates
// a context, so each table has to add its own.
extern const CRVN_DISPATCH crvn_drbg_ctr_functions[];
extern const CRVN_DISPATCH crvn_drbg_hash_functions[];
extern const CRVN_DISPATCH crvn_drbg_hmac_functions[];
extern const CRVN_DISPATCH crvn_seed_src_functions[];
extern const CRVN_DISPATCH crvn_test_rand_functions[];

namespace corvane::prov_rand {

/* A DRBG of mech for the provider: seeded from the parent through the
 * functions its table publishes, or from the core without one. */
drbg *drbg_prov_new(void *provctx, void *parent, const CRVN_DISPATCH *parent_calls, const drbg_mechanism *mech);

/* The functions every DRBG table shares. */
void drbg_prov_free(void *vctx);
// vctx is a void pointer to fit the table's signature, so the compiler can't catch a wrong
// context. In the standard DRBG model this call comes before generate and reseed.
int drbg_prov_instantiate(void *vctx, unsigned int strength, int prediction_resistance, const unsigned char *pstr,
                          size_t pstr_len);
// Ends the instance but not the context, which still has to go through drbg_prov_free.
int drbg_prov_uninstantiate(void *vctx);
// The limits on request and additional-input length are among the values in
// CRVN_DRBG_COMMON_GETTABLE, so a caller can ask for them and split a large request.
int drbg_prov_generate(void *vctx, unsigned char *out, size_t outlen, unsigned int strength,
                       int prediction_resistance, const unsigned char *addin, size_t addin_len);
// ent and addin are kept apart because, in the standard model, additional input is mixed in
// without being counted as entropy.
int drbg_prov_reseed(void *vctx, int prediction_resistance, const unsigned char *ent, size_t ent_len,
                     const unsigned char *addin, size_t addin_len);
int drbg_prov_enable_locking(void *vctx);
// Can fail, unlike the unlock: check the result, and unlock only after a lock that succeeded.
int drbg_prov_lock(void *vctx);
void drbg_prov_unlock(void *vctx);
int drbg_prov_verify_zeroization(void *vctx);

/* Case-blind ASCII comparison, for algorithm names. */
bool name_equal(const char *a, const char *b);

}  // namespace corvane::prov_rand

/* The descriptors every DRBG shares, to open each one's table. */
#define CRVN_DRBG_COMMON_GETTABLE                                                                           \
    CRVN_PARAM_int(CRVN_RAND_PARAM_STATE, nullptr), CRVN_PARAM_int(CRVN_RAND_PARAM_STRENGTH, nullptr),      \
        CRVN_PARAM_size_t(CRVN_RAND_PARAM_MAX_REQUEST, nullptr),                                            \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MIN_ENTROPYLEN, nullptr),                                         \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MAX_ENTROPYLEN, nullptr),                                         \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MIN_NONCELEN, nullptr),                                           \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MAX_NONCELEN, nullptr),                                           \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MAX_PERSLEN, nullptr),                                            \
        CRVN_PARAM_size_t(CRVN_DRBG_PARAM_MAX_ADINLEN, nullptr),                                            \
        CRVN_PARAM_uint(CRVN_DRBG_PARAM_RESEED_REQUESTS, nullptr),                                          \
        CRVN_PARAM_time_t(CRVN_DRBG_PARAM_RESEED_TIME, nullptr),                                            \
        CRVN_PARAM_time_t(CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL, nullptr),                                   \
        CRVN_PARAM_uint(CRVN_DRBG_PARAM_RESEED_COUNTER, nullptr)
// Both names also stand in the gettable list with the same types, and the two must stay in step.
// Like that list, it ends without a comma or terminator, so the table using it adds its own
// descriptors and the end record.
#define CRVN_DRBG_COMMON_SETTABLE                                                                           \
    CRVN_PARAM_uint(CRVN_DRBG_PARAM_RESEED_REQUESTS, nullptr),                                              \
        CRVN_PARAM_time_t(CRVN_DRBG_PARAM_RESEED_TIME_INTERVAL, nullptr)

// The static_cast makes the compiler check fn against the signature declared for type, which the
// reinterpret_cast alone would let through; a changed drbg_prov function thus breaks the build
// instead of the call. For example, rand_lock pastes to CRVN_FUNC_rand_lock_fn. The outer cast
// erases the type to fit the table, so a caller must cast back to the same type before calling.
#define CRVN_RAND_FN(id, type, fn) {id, reinterpret_cast<void (*)(void)>(static_cast<CRVN_FUNC_##type##_fn *>(fn))}

/* The entries every DRBG table shares. */
#define CRVN_DRBG_COMMON_FUNCTIONS                                                                          \
    CRVN_RAND_FN(CRVN_FUNC_RAND_FREECTX, rand_freectx, corvane::prov_rand::drbg_prov_free),                 \
        CRVN_RAND_FN(CRVN_FUNC_RAND_INSTANTIATE, rand_instantiate, corvane::prov_rand::drbg_prov_instantiate), \
        CRVN_RAND_FN(CRVN_FUNC_RAND_UNINSTANTIATE, rand_uninstantiate,                                      \
                     corvane::prov_rand::drbg_prov_uninstantiate),                                          \
        CRVN_RAND_FN(CRVN_FUNC_RAND_GENERATE, rand_generate, corvane::prov_rand::drbg_prov_generate),       \
        CRVN_RAND_FN(CRVN_FUNC_RAND_RESEED, rand_reseed, corvane::prov_rand::drbg_prov_reseed),             \
        CRVN_RAND_FN(CRVN_FUNC_RAND_ENABLE_LOCKING, rand_enable_locking,                                    \
                     corvane::prov_rand::drbg_prov_enable_locking),                                         \
        CRVN_RAND_FN(CRVN_FUNC_RAND_LOCK, rand_lock, corvane::prov_rand::drbg_prov_lock),                   \
        CRVN_RAND_FN(CRVN_FUNC_RAND_UNLOCK, rand_unlock, corvane::prov_rand::drbg_prov_unlock),             \
        CRVN_RAND_FN(CRVN_FUNC_RAND_VERIFY_ZEROIZATION, rand_verify_zeroization,                            \
                     corvane::prov_rand::drbg_prov_verify_zeroization)

#endif
