/* The default provider's digest table (operation 1). */
#ifndef CRVN_PROV_DEFLTPROV_DIGESTS_H
#define CRVN_PROV_DEFLTPROV_DIGESTS_H

#include <corvane/core_dispatch.h>

const CRVN_ALGORITHM *crvn_deflt_digests(void);

#endif
