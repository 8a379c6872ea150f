/* Small helpers shared by the KDF cores. */
#ifndef CRVN_KDF_LOCAL_H
#define CRVN_KDF_LOCAL_H

#include <cstddef>

#include <corvane/crypto.h>

#include "internal/core_status.h"

namespace corvane {

/* A failed derivation leaves no partial key behind. */
inline core_status kdf_fail(unsigned char *out, size_t outlen, core_status st) noexcept
{
    if (out != nullptr && st != core_status::ok)
        CRYPTO_cleanse(out, outlen);
    return st;
}

inline bool kdf_bad_buffer(const void *p, size_t len) noexcept { return p == nullptr && len != 0; }

}  // namespace corvane

#endif
