/* The default provider's cipher table (operation 2). */
#ifndef CRVN_PROV_DEFLTPROV_CIPHERS_H
#define CRVN_PROV_DEFLTPROV_CIPHERS_H

#include <corvane/core_dispatch.h>

const CRVN_ALGORITHM *crvn_deflt_ciphers(void);

#endif
