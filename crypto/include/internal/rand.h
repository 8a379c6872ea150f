/* The random family's internal entry points. */
#ifndef CRVN_INTERNAL_RAND_H
#define CRVN_INTERNAL_RAND_H

#include <corvane/rand.h>

/*
 * One key of the "random" configuration section for ctx: "random" (DRBG
 * name), "cipher", "digest", "properties", "seed" (seed-source name) or
 * "seed_properties", compared without regard to case; the value replaces
 * the previous one.  1 on success, 0 on failure (out of memory, or a test
 * generator named as a default), -1 for a key that is none of these, which
 * the configuration module reports itself.
 */
int crvn_rand_config_set(CRVN_LIB_CTX *ctx, const char *key, const char *value);

/* The cleanup step: the installed method's cleanup and the method lock. */
void crvn_rand_cleanup_int(void);

/* The built-in method's own calls, for the RAND_ entry points. */
bool crvn_rand_is_builtin(const RAND_METHOD *meth);

#endif
