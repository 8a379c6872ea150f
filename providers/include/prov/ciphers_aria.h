/* The function tables of the ARIA ciphers. */
#ifndef CRVN_PROV_CIPHERS_ARIA_H
#define CRVN_PROV_CIPHERS_ARIA_H

#include <corvane/core_dispatch.h>

namespace corvane {

// Publishes the dispatch tables of seven unauthenticated ARIA modes, each in three key sizes, 21
// pointers in all; the GCM and CCM tables of ARIA are declared in ciphers_aead.h. Pointer and
// entries are both const, so a user can neither redirect a name nor patch a table through it.
extern const CRVN_DISPATCH *const prov_aria256ecb_functions;
extern const CRVN_DISPATCH *const prov_aria192ecb_functions;
extern const CRVN_DISPATCH *const prov_aria128ecb_functions;
extern const CRVN_DISPATCH *const prov_aria256cbc_functions;
extern const CRVN_DISPATCH *const prov_aria192cbc_functions;
extern const CRVN_DISPATCH *const prov_aria128cbc_functions;
extern const CRVN_DISPATCH *const prov_aria256ofb_functions;
extern const CRVN_DISPATCH *const prov_aria192ofb_functions;
extern const CRVN_DISPATCH *const prov_aria128ofb_functions;
extern const CRVN_DISPATCH *const prov_aria256cfb_functions;
extern const CRVN_DISPATCH *const prov_aria192cfb_functions;
extern const CRVN_DISPATCH *const prov_aria128cfb_functions;
extern const CRVN_DISPATCH *const prov_aria256cfb1_functions;
extern const CRVN_DISPATCH *const prov_aria192cfb1_functions;
extern const CRVN_DISPATCH *const prov_aria128cfb1_functions;
extern const CRVN_DISPATCH *const prov_aria256cfb8_functions;
extern const CRVN_DISPATCH *const prov_aria192cfb8_functions;
extern const CRVN_DISPATCH *const prov_aria128cfb8_functions;
// CTR turns the block cipher into a keystream, so output is as long as input, and repeating a
// counter block under one key exposes the XOR of the plaintexts.
extern const CRVN_DISPATCH *const prov_aria256ctr_functions;
extern const CRVN_DISPATCH *const prov_aria192ctr_functions;
extern const CRVN_DISPATCH *const prov_aria128ctr_functions;

}  // namespace corvane

#endif
