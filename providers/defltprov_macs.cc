/* The default provider's MACs, in publication order. */
#include <corvane/core_dispatch.h>

#include "prov/macs.h"

const CRVN_ALGORITHM *crvn_deflt_macs(void)
{
    static const char kProps[] = "provider=default";
    static const CRVN_ALGORITHM table[] = {
        {"HMAC", kProps, crvn_hmac_functions},
        {nullptr, nullptr, nullptr},
    };
    return table;
}
