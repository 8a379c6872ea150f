/* The function tables of the Camellia ciphers. */
#ifndef CRVN_PROV_CIPHERS_CAMELLIA_H
#define CRVN_PROV_CIPHERS_CAMELLIA_H

#include <corvane/core_dispatch.h>

namespace corvane {

// Publishes 21 dispatch tables for Camellia, seven modes in three key sizes, the same set that
// ciphers_aria.h declares for ARIA. The defining file has to see these extern declarations,
// because a const pointer at namespace scope is otherwise private to its own file and the link
// fails.
extern const CRVN_DISPATCH *const prov_cam256ecb_functions;
extern const CRVN_DISPATCH *const prov_cam192ecb_functions;
extern const CRVN_DISPATCH *const prov_cam128ecb_functions;
extern const CRVN_DISPATCH *const prov_cam256cbc_functions;
extern const CRVN_DISPATCH *const prov_cam192cbc_functions;
extern const CRVN_DISPATCH *const prov_cam128cbc_functions;
extern const CRVN_DISPATCH *const prov_cam256ofb_functions;
extern const CRVN_DISPATCH *const prov_cam192ofb_functions;
extern const CRVN_DISPATCH *const prov_cam128ofb_functions;
extern const CRVN_DISPATCH *const prov_cam256cfb_functions;
extern const CRVN_DISPATCH *const prov_cam192cfb_functions;
extern const CRVN_DISPATCH *const prov_cam128cfb_functions;
// CFB1 and CFB8 feed back one bit or one byte per block operation, so 16 bytes cost 128 or 16
// operations where full-width CFB needs 1.
extern const CRVN_DISPATCH *const prov_cam256cfb1_functions;
extern const CRVN_DISPATCH *const prov_cam192cfb1_functions;
extern const CRVN_DISPATCH *const prov_cam128cfb1_functions;
extern const CRVN_DISPATCH *const prov_cam256cfb8_functions;
extern const CRVN_DISPATCH *const prov_cam192cfb8_functions;
extern const CRVN_DISPATCH *const prov_cam128cfb8_functions;
extern const CRVN_DISPATCH *const prov_cam256ctr_functions;
extern const CRVN_DISPATCH *const prov_cam192ctr_functions;
extern const CRVN_DISPATCH *const prov_cam128ctr_functions;

}  // namespace corvane

#endif
