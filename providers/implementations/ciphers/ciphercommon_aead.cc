/* Helpers shared by the authenticated ciphers. */
#include <corvane/params.h>

#include "internal/platform_rand.h"
#include "prov/ciphercommon_aead.h"

namespace corvane {

bool prov_aead_random(void *, unsigned char *buf, size_t len) noexcept
{
    /* The library context has no generator hierarchy of its own yet; the
     * system generator is the source it would be seeded from. */
    return len == 0 || platform::os_random(buf, len);
}

bool prov_aead_set_iv_param(CRVN_PARAM *p, const unsigned char *iv, size_t len) noexcept
{
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_PTR)
        return CRVN_PARAM_set_octet_ptr(p, const_cast<unsigned char *>(iv), len) != 0;
    if (p->data_size < len)
        return false;
    return CRVN_PARAM_set_octet_string(p, iv, len) != 0;
}

}  // namespace corvane
