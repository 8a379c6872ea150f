/* The core's seeding functions for providers (core table ids 101-104):
 * entropy from the system through a secure pool, nonces of process data
 * followed by the caller's salt. */
#ifndef CRVN_INTERNAL_RAND_SEEDING_H
#define CRVN_INTERNAL_RAND_SEEDING_H

#include <corvane/core_dispatch_rand.h>

size_t crvn_rand_get_entropy(const CRVN_CORE_HANDLE *handle, unsigned char **pout, int entropy, size_t min_len,
                             size_t max_len);
void crvn_rand_cleanup_entropy(const CRVN_CORE_HANDLE *handle, unsigned char *buf, size_t len);
size_t crvn_rand_get_nonce(const CRVN_CORE_HANDLE *handle, unsigned char **pout, size_t min_len, size_t max_len,
                           const void *salt, size_t salt_len);
void crvn_rand_cleanup_nonce(const CRVN_CORE_HANDLE *handle, unsigned char *buf, size_t len);

#endif
