/* The function tables of the authenticated ciphers. */
#ifndef CRVN_PROV_CIPHERS_AEAD_H
#define CRVN_PROV_CIPHERS_AEAD_H

#include <corvane/core_dispatch.h>

namespace corvane {

// Publishes one dispatch table for each pairing of cipher, mode and key size that gives
// authenticated encryption. Each name is a constant pointer to read-only entries, and the extern
// is needed because a namespace-scope const otherwise has internal linkage in C++: a defining file
// that doesn't see this declaration leaves users with an unresolved symbol.
extern const CRVN_DISPATCH *const prov_aes256gcm_functions;
extern const CRVN_DISPATCH *const prov_aes192gcm_functions;
extern const CRVN_DISPATCH *const prov_aes128gcm_functions;
extern const CRVN_DISPATCH *const prov_aria256gcm_functions;
extern const CRVN_DISPATCH *const prov_aria192gcm_functions;
extern const CRVN_DISPATCH *const prov_aria128gcm_functions;
extern const CRVN_DISPATCH *const prov_aes256ccm_functions;
extern const CRVN_DISPATCH *const prov_aes192ccm_functions;
extern const CRVN_DISPATCH *const prov_aes128ccm_functions;
extern const CRVN_DISPATCH *const prov_aria256ccm_functions;
extern const CRVN_DISPATCH *const prov_aria192ccm_functions;
extern const CRVN_DISPATCH *const prov_aria128ccm_functions;
extern const CRVN_DISPATCH *const prov_aes256ocb_functions;
extern const CRVN_DISPATCH *const prov_aes192ocb_functions;
extern const CRVN_DISPATCH *const prov_aes128ocb_functions;
// SIV takes two AES keys and the number is the size of one, so the 128 table works with 32 key
// bytes in all.
extern const CRVN_DISPATCH *const prov_aes128siv_functions;
extern const CRVN_DISPATCH *const prov_aes192siv_functions;
extern const CRVN_DISPATCH *const prov_aes256siv_functions;
extern const CRVN_DISPATCH *const prov_chacha20_poly1305_functions;

}  // namespace corvane

#endif
