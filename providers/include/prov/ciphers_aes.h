/* The function tables of the AES ciphers of the generic frame. */
#ifndef CRVN_PROV_CIPHERS_AES_H
#define CRVN_PROV_CIPHERS_AES_H

#include <corvane/core_dispatch.h>

namespace corvane {

// Publishes one dispatch table per AES mode and key size, each reached through a constant pointer
// to read-only entries. The pointer's value isn't a constant expression where only this header is
// seen, so a static table that copies it may be filled during dynamic initialisation and shouldn't
// be read from another file's static initialiser.
extern const CRVN_DISPATCH *const prov_aes256ecb_functions;
extern const CRVN_DISPATCH *const prov_aes192ecb_functions;
extern const CRVN_DISPATCH *const prov_aes128ecb_functions;
extern const CRVN_DISPATCH *const prov_aes256cbc_functions;
extern const CRVN_DISPATCH *const prov_aes192cbc_functions;
extern const CRVN_DISPATCH *const prov_aes128cbc_functions;
extern const CRVN_DISPATCH *const prov_aes256ofb_functions;
extern const CRVN_DISPATCH *const prov_aes192ofb_functions;
extern const CRVN_DISPATCH *const prov_aes128ofb_functions;
extern const CRVN_DISPATCH *const prov_aes256cfb_functions;
extern const CRVN_DISPATCH *const prov_aes192cfb_functions;
extern const CRVN_DISPATCH *const prov_aes128cfb_functions;
// The feedback width sets the cost: 16 bytes take 1 block operation in full-width CFB, 16 in CFB8
// and 128 in CFB1. The three give different ciphertext, so their tables can't stand in for each
// other.
extern const CRVN_DISPATCH *const prov_aes256cfb1_functions;
extern const CRVN_DISPATCH *const prov_aes192cfb1_functions;
extern const CRVN_DISPATCH *const prov_aes128cfb1_functions;
extern const CRVN_DISPATCH *const prov_aes256cfb8_functions;
extern const CRVN_DISPATCH *const prov_aes192cfb8_functions;
extern const CRVN_DISPATCH *const prov_aes128cfb8_functions;
extern const CRVN_DISPATCH *const prov_aes256ctr_functions;
extern const CRVN_DISPATCH *const prov_aes192ctr_functions;
extern const CRVN_DISPATCH *const prov_aes128ctr_functions;
// XTS is standardised for AES-128 and AES-256 alone, so there is no 192 entry between these two.
extern const CRVN_DISPATCH *const prov_aes256xts_functions;
extern const CRVN_DISPATCH *const prov_aes128xts_functions;
extern const CRVN_DISPATCH *const prov_aes256wrap_functions;
extern const CRVN_DISPATCH *const prov_aes192wrap_functions;
extern const CRVN_DISPATCH *const prov_aes128wrap_functions;
extern const CRVN_DISPATCH *const prov_aes256wrapinv_functions;
extern const CRVN_DISPATCH *const prov_aes192wrapinv_functions;
extern const CRVN_DISPATCH *const prov_aes128wrapinv_functions;
extern const CRVN_DISPATCH *const prov_aes128cbc_cts_functions;
extern const CRVN_DISPATCH *const prov_aes192cbc_cts_functions;
extern const CRVN_DISPATCH *const prov_aes256cbc_cts_functions;
// The padded wrap accepts lengths that aren't a multiple of 8, which the plain wrap can't: 20
// bytes are padded to 24 and come out as 32.
extern const CRVN_DISPATCH *const prov_aes256wrappad_functions;
extern const CRVN_DISPATCH *const prov_aes192wrappad_functions;
extern const CRVN_DISPATCH *const prov_aes128wrappad_functions;
extern const CRVN_DISPATCH *const prov_aes256wrappadinv_functions;
extern const CRVN_DISPATCH *const prov_aes192wrappadinv_functions;
extern const CRVN_DISPATCH *const prov_aes128wrappadinv_functions;

}  // namespace corvane

#endif
