/* What the triple-DES ciphers share: the context with its key schedule and
 * the calls that know about "randkey". */
#ifndef CRVN_PROV_TDES_H
#define CRVN_PROV_TDES_H

#include <cstddef>

#include "internal/des.h"
#include "prov/ciphercommon.h"

namespace corvane {

struct prov_tdes_ctx {
    prov_cipher_ctx base;
    des_ede_key ks;
};

int prov_tdes_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen);
/* The generic context parameters plus "randkey": keylen random bytes with
 * odd parity in every byte, from the private generator. */
int prov_tdes_get_ctx_params(void *vctx, CRVN_PARAM params[]);
const CRVN_PARAM *prov_tdes_gettable_ctx_params(void *provctx);

}  // namespace corvane

#endif
