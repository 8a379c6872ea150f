/* The default provider's random generators, in publication order. */
#include "prov/defltprov_rands.h"
#include "prov/rands.h"

// Returns a static table of random generators, which outlives the call and ends at the all-null
// row, the seed source and test generator being listed beside the DRBGs.
const CRVN_ALGORITHM *crvn_deflt_rands(void)
{
    static const char kProps[] = "provider=default";
    static const CRVN_ALGORITHM table[] = {
        {"CTR-DRBG", kProps, crvn_drbg_ctr_functions},
        {"HASH-DRBG", kProps, crvn_drbg_hash_functions},
        {"HMAC-DRBG", kProps, crvn_drbg_hmac_functions},
        {"SEED-SRC", kProps, crvn_seed_src_functions},
        {"TEST-RAND", kProps, crvn_test_rand_functions},
        {nullptr, nullptr, nullptr},
    };
    return table;
}
