/* The dispatch tables of the built-in MAC implementations. */
#ifndef CRVN_PROV_MACS_H
#define CRVN_PROV_MACS_H

#include <corvane/core_dispatch.h>

extern const CRVN_DISPATCH *const crvn_blake2bmac_functions;
extern const CRVN_DISPATCH *const crvn_blake2smac_functions;
extern const CRVN_DISPATCH *const crvn_cmac_functions;
extern const CRVN_DISPATCH *const crvn_gmac_functions;
extern const CRVN_DISPATCH *const crvn_hmac_functions;
extern const CRVN_DISPATCH *const crvn_kmac128_functions;
extern const CRVN_DISPATCH *const crvn_kmac256_functions;
extern const CRVN_DISPATCH *const crvn_siphash_functions;
extern const CRVN_DISPATCH *const crvn_poly1305_functions;

/* The default provider's MAC table (operation 3). */
const CRVN_ALGORITHM *crvn_deflt_macs(void);

#endif
