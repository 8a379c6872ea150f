/* The core's seeding functions as the default provider keeps them: taken
 * from the core's table at initialisation into process-wide slots (the
 * first provider to offer each wins) and used by generators without a
 * parent and by the seed source. */
#ifndef CRVN_PROV_SEEDING_H
#define CRVN_PROV_SEEDING_H

#include <corvane/core_dispatch_rand.h>

#include "internal/drbg.h"

/* Records ids 101-104 of the core's table. */
void prov_seeding_from_dispatch(const CRVN_DISPATCH *in);

/* Seed material through the core, for a DRBG whose core_arg is its
 * PROVIDER_CONTEXT; each call fails (0) when the core gave no function. */
extern const corvane::drbg_core_fns prov_drbg_core_seeding;

/* Fills out with outlen bytes carrying `entropy` bits from the core's
 * entropy function; false when there is none or it falls short. */
bool prov_seeding_entropy(const void *provctx, unsigned char *out, size_t outlen, int entropy);

#endif
