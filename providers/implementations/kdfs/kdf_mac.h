/*
 * The MAC of a MAC-based KDF, held as an EVP_MAC context fetched from the
 * providers.  A MAC named without a property query that no provider
 * publishes is run from the library's own cores instead, so that the KDF
 * does not depend on which MAC implementations are published; the caller
 * keeps the digest or cipher that path needs.
 */
#ifndef CRVN_PROV_KDF_MAC_H
#define CRVN_PROV_KDF_MAC_H

#include <corvane/evp_mac.h>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"

namespace corvane {

struct kdf_mac {
    EVP_MAC_CTX *ctx;  /* NULL until a MAC is chosen, and on the core path */
    int kind;          /* index of the chosen name in the caller's table; -1 for none */
    bool core_path;
};

void kdf_mac_init(kdf_mac *m);
void kdf_mac_clear(kdf_mac *m);
[[nodiscard]] bool kdf_mac_copy(kdf_mac *dst, const kdf_mac *src);

/*
 * Applies "mac", "digest", "cipher", "properties" and "engine".  names
 * lists the MAC names the KDF accepts (NULL-terminated); another name
 * raises reason.  mdname and ciphername are the KDF's current choices,
 * handed to a new MAC context when the array names none.
 */
[[nodiscard]] bool kdf_mac_load(kdf_mac *m, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx,
                                const char *const *names, int reason, const char *mdname, const char *ciphername);

/* A keyed working copy of the context, driven as a PRF by the cores. */
struct kdf_mac_prf {
    EVP_MAC_CTX *ctx;
    kdf_prf prf;
};
/* Copies m's context and gives it key (and the extra settings, may be NULL). */
[[nodiscard]] bool kdf_mac_prf_begin(kdf_mac_prf *p, const kdf_mac *m, const unsigned char *key, size_t keylen,
                                     const CRVN_PARAM *extra);
void kdf_mac_prf_end(kdf_mac_prf *p);

}  // namespace corvane

#endif
