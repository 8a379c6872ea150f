/* The function tables of the triple-DES ciphers. */
#ifndef CRVN_PROV_CIPHERS_DES_H
#define CRVN_PROV_CIPHERS_DES_H

#include <corvane/core_dispatch.h>

namespace corvane {

// Publishes the triple-DES dispatch tables, in a three-key and a two-key group, as constant
// pointers to read-only entries.
extern const CRVN_DISPATCH *const prov_tdes_ede3_ecb_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede3_cbc_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede3_ofb_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede3_cfb_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede3_cfb8_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede3_cfb1_functions;
extern const CRVN_DISPATCH *const prov_tdes_wrap_cbc_functions;
// Two-key form: the first key serves again as the third, so 16 key bytes do where ede3 takes 24.
// CFB1, CFB8 and the key wrap exist in the ede3 group only.
extern const CRVN_DISPATCH *const prov_tdes_ede2_ecb_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede2_cbc_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede2_ofb_functions;
extern const CRVN_DISPATCH *const prov_tdes_ede2_cfb_functions;

}  // namespace corvane

#endif
