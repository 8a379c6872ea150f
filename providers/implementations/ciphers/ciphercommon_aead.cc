/* Helpers shared by the authenticated ciphers. */
#include <climits>

#include <corvane/params.h>
#include <corvane/rand.h>

#include "prov/ciphercommon_aead.h"
#include "prov/provider_ctx.h"

namespace corvane {

// Draws random bytes from the provider's library context and hands IVs back through parameters; an
// empty random request succeeds at once, and one above INT_MAX is refused because the length is
// cast to int.
bool prov_aead_random(void *provctx, unsigned char *buf, size_t len) noexcept
{
    if (len == 0)
        return true;
    if (len > size_t(INT_MAX))
        return false;
    CRVN_LIB_CTX *libctx = prov_ctx_get0_libctx(static_cast<const PROVIDER_CONTEXT *>(provctx));
    return RAND_bytes_ex(libctx, buf, int(len)) > 0;
}

bool prov_aead_set_iv_param(CRVN_PARAM *p, const unsigned char *iv, size_t len) noexcept
{
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_PTR)
        return CRVN_PARAM_set_octet_ptr(p, const_cast<unsigned char *>(iv), len) != 0;
    // A string buffer shorter than the IV is refused before the setter runs.
    if (p->data_size < len)
        return false;
    return CRVN_PARAM_set_octet_string(p, iv, len) != 0;
}

}  // namespace corvane
