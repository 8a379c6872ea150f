/* The default provider's MACs, in publication order. */
#include <corvane/core_dispatch.h>

#include "prov/macs.h"

const CRVN_ALGORITHM *crvn_deflt_macs(void)
{
    static const char kProps[] = "provider=default";
    static const CRVN_ALGORITHM table[] = {
        {"BLAKE2BMAC", kProps, crvn_blake2bmac_functions},
        {"BLAKE2SMAC", kProps, crvn_blake2smac_functions},
        {"CMAC", kProps, crvn_cmac_functions},
        {"GMAC", kProps, crvn_gmac_functions},
        {"HMAC", kProps, crvn_hmac_functions},
        {"KMAC-128:KMAC128", kProps, crvn_kmac128_functions},
        {"KMAC-256:KMAC256", kProps, crvn_kmac256_functions},
        {"SIPHASH", kProps, crvn_siphash_functions},
        {"POLY1305", kProps, crvn_poly1305_functions},
        {nullptr, nullptr, nullptr},
    };
    return table;
}
