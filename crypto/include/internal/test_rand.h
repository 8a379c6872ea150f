/*
 * TEST-RAND: a generator for tests that replays the bytes it is given as
 * "test_entropy" and "test_nonce".  Nothing about it is random; it exists
 * so that a DRBG can be fed known seed material.
 */
#ifndef CRVN_INTERNAL_TEST_RAND_H
#define CRVN_INTERNAL_TEST_RAND_H

#include <cstddef>

#include <corvane/core.h>
#include <corvane/crypto.h>

#include "internal/drbg.h"

namespace corvane {

struct test_rand {
    int state;
    unsigned int strength;
    size_t max_request;
    unsigned char *entropy;
    size_t entropy_len;
    size_t entropy_pos;
    unsigned char *nonce;
    size_t nonce_len;
    CRYPTO_RWLOCK *lock;
};

/* NULL when given a parent: it replays, it never draws. */
[[nodiscard]] test_rand *test_rand_new(void *parent);
void test_rand_free(test_rand *t);

int test_rand_instantiate(test_rand *t, unsigned int strength, int prediction_resistance,
                          const unsigned char *pers, size_t perslen);
int test_rand_uninstantiate(test_rand *t);
/* Copies the next test_entropy bytes; stops early, still succeeding, when
 * they run out. */
int test_rand_generate(test_rand *t, unsigned char *out, size_t outlen, unsigned int strength,
                       int prediction_resistance, const unsigned char *adin, size_t adinlen);
int test_rand_reseed(test_rand *t, int prediction_resistance, const unsigned char *ent, size_t entlen,
                     const unsigned char *adin, size_t adinlen);
/* The test_nonce bytes (their length alone when out is NULL); 0 when none
 * is set or strength is above this generator's. */
size_t test_rand_nonce(test_rand *t, unsigned char *out, unsigned int strength, size_t min_noncelen,
                       size_t max_noncelen);

int test_rand_enable_locking(test_rand *t);
int test_rand_lock(test_rand *t);
void test_rand_unlock(test_rand *t);

/* Get "state", "strength", "max_request"; set "strength", "test_entropy",
 * "test_nonce", "max_request". */
int test_rand_get_ctx_params(test_rand *t, CRVN_PARAM params[]);
int test_rand_set_ctx_params(test_rand *t, const CRVN_PARAM params[]);

extern const drbg_parent_fns test_rand_parent_fns;

}  // namespace corvane

#endif
