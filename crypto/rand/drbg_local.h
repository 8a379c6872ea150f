/* Pieces of the DRBG frame shared between its files. */
#ifndef CRVN_RAND_DRBG_LOCAL_H
#define CRVN_RAND_DRBG_LOCAL_H

#include <cstddef>

#include "internal/drbg.h"

namespace corvane::drbg_detail {

/* Seed material for one (re)seed: `entropy` bits within [min_len, max_len]
 * from the parent or the core.  Returns the length (0 on failure, with the
 * reason raised); release with put_entropy. */
size_t get_entropy(drbg *d, unsigned char **pout, int entropy, size_t min_len, size_t max_len,
                   int prediction_resistance);
void put_entropy(drbg *d, unsigned char *buf, size_t len);

/* A nonce from the parent's nonce function or the core; 0 on failure. */
size_t get_nonce(drbg *d, unsigned char **pout, size_t min_len, size_t max_len);
void put_nonce(drbg *d, unsigned char *buf, size_t len);

/* The parent's "strength" and "reseed_counter", read under its lock. */
[[nodiscard]] bool parent_strength(drbg *d, unsigned int *strength);
unsigned int parent_reseed_count(drbg *d);

}  // namespace corvane::drbg_detail

#endif
