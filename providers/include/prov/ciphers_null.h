/* The function table of the NULL cipher. */
#ifndef CRVN_PROV_CIPHERS_NULL_H
#define CRVN_PROV_CIPHERS_NULL_H

#include <corvane/core_dispatch.h>

namespace corvane {

extern const CRVN_DISPATCH *const prov_null_functions;

}  // namespace corvane

#endif
