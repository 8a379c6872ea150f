/*
 * The deterministic random-bit generators (NIST SP 800-90A): one frame that
 * keeps the state machine, the limits, the reseed triggers, locking and the
 * entropy plumbing, and three mechanisms (CTR, Hash, HMAC) that supply only
 * their instantiate, reseed, generate and uninstantiate steps.
 *
 * The frame talks to its parent through the six functions a parent
 * publishes (enable_locking, lock, unlock, get_ctx_params, generate, nonce)
 * and, without a parent, to the core's entropy and nonce services.  The
 * mechanisms reach their primitives through small tables of functions, so
 * that any implementation of AES, a hash or HMAC can stand behind them.
 */
#ifndef CRVN_INTERNAL_DRBG_H
#define CRVN_INTERNAL_DRBG_H

#include <cstddef>
#include <cstdint>

#include <corvane/core.h>
#include <corvane/crypto.h>

namespace corvane {

struct hash_core;
struct drbg;

enum drbg_state : int { kDrbgUninitialised = 0, kDrbgReady = 1, kDrbgError = 2 };

inline constexpr size_t kDrbgMaxLength = 0x7FFFFFFF; /* 2^31 - 1 */
inline constexpr size_t kDrbgMaxRequest = 1u << 16; /* bytes per generate */
inline constexpr unsigned kDrbgDefaultReseedInterval = 256; /* generate requests */
inline constexpr int64_t kDrbgDefaultReseedTimeInterval = 3600; /* seconds */

/* ---- what a parent publishes ------------------------------------------ */
struct drbg_parent_fns {
    int (*enable_locking)(void *ctx);
    int (*lock)(void *ctx);
    void (*unlock)(void *ctx);
    int (*get_ctx_params)(void *ctx, CRVN_PARAM params[]);
    int (*generate)(void *ctx, unsigned char *out, size_t outlen, unsigned int strength,
                    int prediction_resistance, const unsigned char *adin, size_t adinlen);
    /* Length of the nonce written (or, with out NULL, that would be); 0 on failure. */
    size_t (*nonce)(void *ctx, unsigned char *out, unsigned int strength, size_t min_noncelen,
                    size_t max_noncelen);
};

/* ---- the core's seed material, for a generator without parent ---------- */
/* Each function is handed the generator asking; its core_arg says which
 * core (a provider's handle, say) is meant. */
struct drbg_core_fns {
    /* Hands out a buffer of seed material holding `entropy` bits within
     * [min_len, max_len]; returns its length, 0 on failure. */
    size_t (*get_entropy)(const drbg *d, unsigned char **pout, int entropy, size_t min_len, size_t max_len);
    void (*cleanup_entropy)(const drbg *d, unsigned char *buf, size_t len);
    /* A nonce of [min_len, max_len] bytes that includes the salt. */
    size_t (*get_nonce)(const drbg *d, unsigned char **pout, size_t min_len, size_t max_len, const void *salt,
                        size_t salt_len);
    void (*cleanup_nonce)(const drbg *d, unsigned char *buf, size_t len);
};

/* The library's own seed material: the system generator for entropy, the
 * process data of the platform layer followed by the salt for nonces. */
extern const drbg_core_fns drbg_core_system;

/* ---- a mechanism -------------------------------------------------------- */
struct drbg_mechanism {
    const char *name;
    /* Allocates the mechanism data and sets the limits it has before it is
     * given a cipher or digest. */
    int (*new_step)(drbg *d);
    void (*free_step)(drbg *d);
    int (*instantiate)(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *nonce,
                       size_t noncelen, const unsigned char *pers, size_t perslen);
    int (*uninstantiate)(drbg *d);
    int (*reseed)(drbg *d, const unsigned char *ent, size_t entlen, const unsigned char *adin,
                  size_t adinlen);
    int (*generate)(drbg *d, unsigned char *out, size_t outlen, const unsigned char *adin, size_t adinlen);
    /* 1 when no secret is left in the mechanism data. */
    int (*verify_zeroization)(drbg *d);
    /* Reason (provider library) for instantiating before the primitive is
     * set, when seedlen is still 0. */
    int unconfigured_reason;
};

/* ---- the frame ----------------------------------------------------------- */
struct drbg {
    CRYPTO_RWLOCK *lock;
    CRVN_LIB_CTX *libctx;
    const drbg_mechanism *mech;
    void *parent;
    drbg_parent_fns parent_fns;
    /* The parent itself when it is a frame too: its reseed_counter is then
     * read without taking its lock on every request. */
    const drbg *parent_frame;
    drbg_core_fns core;
    const void *core_arg;
    int fork_id;
    unsigned int strength;
    size_t max_request;
    size_t min_entropylen, max_entropylen;
    size_t min_noncelen, max_noncelen;
    size_t max_perslen, max_adinlen;
    unsigned int generate_counter;
    unsigned int reseed_interval;
    int64_t reseed_time;
    int64_t reseed_time_interval;
    unsigned int reseed_counter; /* stored atomically once shared */
    unsigned int reseed_next_counter;
    size_t seedlen;
    unsigned int parent_reseed_counter;
    int state;
    void *data;
    /* Seconds since the epoch; time() unless a test replaces it. */
    int64_t (*now)();
};

/* Creates a generator.  parent and parent_fns go together (both NULL for a
 * generator fed by the core); core may be NULL when there is a parent. */
[[nodiscard]] drbg *drbg_new(CRVN_LIB_CTX *libctx, void *parent, const drbg_parent_fns *parent_fns,
                             const drbg_core_fns *core, const drbg_mechanism *mech);
void drbg_free(drbg *d);

[[nodiscard]] int drbg_instantiate(drbg *d, unsigned int strength, int prediction_resistance,
                                   const unsigned char *pers, size_t perslen);
int drbg_uninstantiate(drbg *d);
[[nodiscard]] int drbg_reseed(drbg *d, int prediction_resistance, const unsigned char *ent, size_t entlen,
                              const unsigned char *adin, size_t adinlen);
[[nodiscard]] int drbg_generate(drbg *d, unsigned char *out, size_t outlen, unsigned int strength,
                                int prediction_resistance, const unsigned char *adin, size_t adinlen);
int drbg_verify_zeroization(drbg *d);

int drbg_enable_locking(drbg *d);
int drbg_lock(drbg *d);
void drbg_unlock(drbg *d);

/* The parameters every DRBG shares: "state", "strength", "max_request",
 * the length bounds, "reseed_requests", "reseed_time",
 * "reseed_time_interval" and "reseed_counter"; set "reseed_requests" and
 * "reseed_time_interval".  Keys a DRBG does not know are left alone. */
int drbg_get_ctx_params(drbg *d, CRVN_PARAM params[]);
int drbg_set_ctx_params(drbg *d, const CRVN_PARAM params[]);

/* The frame as a parent of another frame (void * is a drbg *). */
extern const drbg_parent_fns drbg_parent_of_drbg;

/* Next value of a reseed counter: +1, skipping 0 on wrap; 0 stays 0. */
constexpr unsigned int drbg_next_reseed_counter(unsigned int c)
{
    return c == 0 ? 0 : (c == 0xFFFFFFFFu ? 1 : c + 1);
}

/* ---- CTR-DRBG -------------------------------------------------------------- */
/* A 128-bit block cipher under one key schedule. */
struct drbg_block_cipher {
    const char *name; /* the CTR cipher's name, e.g. "AES-256-CTR" */
    size_t key_len; /* bytes */
    size_t schedule_size; /* bytes of key schedule storage */
    /* Keys the schedule for encryption; 0 on failure. */
    int (*set_key)(void *schedule, const unsigned char *key, size_t key_len);
    void (*encrypt_block)(const unsigned char in[16], unsigned char out[16], const void *schedule);
    /* Optional: counter-mode key stream over the low 32 bits of ivec
     * (wrapping without carry), XORed into `in`, as ctr128_f. */
    void (*ctr32)(const unsigned char *in, unsigned char *out, size_t blocks, const void *schedule,
                  const unsigned char ivec[16]);
};

extern const drbg_mechanism drbg_ctr_mechanism;

/* The AES binding for a CTR cipher name, compared without regard to case:
 * "AES-128-CTR", "AES-192-CTR" or "AES-256-CTR".  A name that does not end
 * in "CTR" is "require ctr mode cipher", another unknown one "unable to find
 * ciphers". */
const drbg_block_cipher *drbg_ctr_aes_cipher(const char *name);

/* Sets the cipher and recomputes strength and limits; an instantiated
 * generator is wiped back to uninitialised first. */
[[nodiscard]] int drbg_ctr_set_cipher(drbg *d, const drbg_block_cipher *cipher);
[[nodiscard]] int drbg_ctr_set_use_df(drbg *d, int use_df);
int drbg_ctr_use_df(const drbg *d);
const drbg_block_cipher *drbg_ctr_cipher(const drbg *d);

/* ---- HASH-DRBG and HMAC-DRBG ----------------------------------------------- */
extern const drbg_mechanism drbg_hash_mechanism;
extern const drbg_mechanism drbg_hmac_mechanism;

/* Set the digest (HMAC-DRBG: of its HMAC) and recompute strength and
 * limits; an instantiated generator is wiped back to uninitialised. */
[[nodiscard]] int drbg_hash_set_digest(drbg *d, const hash_core *md);
const hash_core *drbg_hash_digest(const drbg *d);
[[nodiscard]] int drbg_hmac_set_digest(drbg *d, const hash_core *md);
const hash_core *drbg_hmac_digest(const drbg *d);

/* The built-in digest of that name (case ignored) for a HASH- or
 * HMAC-DRBG; an extendable-output digest is "xof digests not allowed". */
const hash_core *drbg_digest_by_name(const char *name);

/* Strength of a HASH- or HMAC-DRBG over a digest of md_size bytes. */
constexpr unsigned int drbg_digest_strength(size_t md_size)
{
    return md_size / 8 * 64 > 256 ? 256 : static_cast<unsigned int>(md_size / 8 * 64);
}

}  // namespace corvane

#endif
