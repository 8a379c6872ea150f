/* The function table of the ChaCha20 stream cipher. */
#ifndef CRVN_PROV_CIPHERS_CHACHA_H
#define CRVN_PROV_CIPHERS_CHACHA_H

#include <corvane/core_dispatch.h>

namespace corvane {

extern const CRVN_DISPATCH *const prov_chacha20_functions;

}  // namespace corvane

#endif
