/* The default provider's random-generator table (operation 5). */
#ifndef CRVN_PROV_DEFLTPROV_RANDS_H
#define CRVN_PROV_DEFLTPROV_RANDS_H

#include <corvane/core_dispatch.h>

const CRVN_ALGORITHM *crvn_deflt_rands(void);

#endif
