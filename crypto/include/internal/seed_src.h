/*
 * The seed source: a generator without state that hands out bytes read from
 * the operating system's generator, for the top of a DRBG chain.  It takes
 * no parent and needs no lock.
 */
#ifndef CRVN_INTERNAL_SEED_SRC_H
#define CRVN_INTERNAL_SEED_SRC_H

#include <cstddef>

#include <corvane/core.h>

#include "internal/drbg.h"

namespace corvane {

inline constexpr unsigned int kSeedSrcStrength = 1024;
inline constexpr size_t kSeedSrcMaxRequest = 128;

struct seed_src {
    int state;
};

/* A parent is refused ("seed sources must not have a parent"). */
[[nodiscard]] seed_src *seed_src_new(void *parent);
void seed_src_free(seed_src *s);

int seed_src_instantiate(seed_src *s, unsigned int strength, int prediction_resistance,
                         const unsigned char *pers, size_t perslen);
int seed_src_uninstantiate(seed_src *s);
/* Fills out with outlen bytes carrying strength bits; fails when the
 * system cannot supply them. */
[[nodiscard]] int seed_src_generate(seed_src *s, unsigned char *out, size_t outlen, unsigned int strength,
                                    int prediction_resistance, const unsigned char *adin, size_t adinlen);
int seed_src_reseed(seed_src *s, int prediction_resistance, const unsigned char *ent, size_t entlen,
                    const unsigned char *adin, size_t adinlen);
/* "state", "strength" and "max_request". */
int seed_src_get_ctx_params(seed_src *s, CRVN_PARAM params[]);

/* The seed source as a DRBG's parent (void * is a seed_src *). */
extern const drbg_parent_fns seed_src_parent_fns;

}  // namespace corvane

#endif
