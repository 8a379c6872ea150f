/* The digests a HASH- or HMAC-DRBG can be given by name. */
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "internal/drbg.h"
#include "internal/hash_core.h"

namespace corvane {

namespace {

/* Extendable-output digests have no fixed output to build on. */
constexpr const char *kXofNames[] = {
    "SHAKE-128", "SHAKE-256", "SHAKE128", "SHAKE256", "KECCAK-KMAC-128", "KECCAK-KMAC-256",
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_text(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

}  // namespace

const hash_core *drbg_digest_by_name(const char *name)
{
    if (name == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_PASSED_NULL_PARAMETER);
        return nullptr;
    }
    for (const char *xof : kXofNames) {
        if (same_text(name, xof)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_XOF_DIGESTS_NOT_ALLOWED);
            return nullptr;
        }
    }
    const hash_core *md = hash_core_by_name(name);
    if (md == nullptr)
        ERR_raise_data(ERR_LIB_PROV, ERR_R_UNSUPPORTED, "digest=%s", name);
    return md;
}

}  // namespace corvane
