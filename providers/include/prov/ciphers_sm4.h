/* The function tables of the SM4 ciphers. */
#ifndef CRVN_PROV_CIPHERS_SM4_H
#define CRVN_PROV_CIPHERS_SM4_H

#include <corvane/core_dispatch.h>

namespace corvane {

extern const CRVN_DISPATCH *const prov_sm4ecb_functions;
extern const CRVN_DISPATCH *const prov_sm4cbc_functions;
extern const CRVN_DISPATCH *const prov_sm4ctr_functions;
extern const CRVN_DISPATCH *const prov_sm4ofb_functions;
extern const CRVN_DISPATCH *const prov_sm4cfb_functions;

}  // namespace corvane

#endif
