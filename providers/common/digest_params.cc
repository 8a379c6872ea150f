/* A nested digest chosen through parameters. */
#include "nested_load.h"
#include "prov/provider_util.h"

namespace {

// Supplies load_nested and copy_nested with the digest family's parameter key and EVP_MD calls.
// fetch yields a counted reference that free must drop, while by_name yields a const pointer that
// is never freed.
struct digest_traits {
    static constexpr const char *key = "digest";
    static EVP_MD *fetch(CRVN_LIB_CTX *c, const char *n, const char *q) { return EVP_MD_fetch(c, n, q); }
    static const EVP_MD *by_name(const char *n) { return EVP_get_digestbyname(n); }
    static void free(EVP_MD *md) { EVP_MD_free(md); }
    static int up_ref(EVP_MD *md) { return EVP_MD_up_ref(md); }
};

}  // namespace

void prov_digest_reset(PROV_DIGEST *pd)
{
    if (pd == nullptr)
        return;
    // md may alias alloc_md, so both are cleared once the reference is dropped; a second reset
    // then finds nothing left to release.
    EVP_MD_free(pd->alloc_md);
    pd->alloc_md = nullptr;
    pd->md = nullptr;
    pd->engine = nullptr;
}

int prov_digest_copy(PROV_DIGEST *dst, const PROV_DIGEST *src)
{
    if (!corvane::prov::copy_nested<digest_traits>(dst->md, dst->alloc_md, src->md, src->alloc_md))
        return 0;
    dst->engine = src->engine;
    return 1;
}

const EVP_MD *prov_digest_md(const PROV_DIGEST *pd) { return pd != nullptr ? pd->md : nullptr; }

// With no params, or none named "digest", the result only tells whether a digest was already
// chosen. A failed load leaves the earlier digest in place.
int prov_digest_load_params(PROV_DIGEST *pd, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    return pd != nullptr && corvane::prov::load_nested<digest_traits>(pd->md, pd->alloc_md, params, libctx);
}
