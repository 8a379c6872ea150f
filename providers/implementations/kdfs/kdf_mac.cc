/* The MAC context of the MAC-based KDFs and its PRF adapter. */
#include "kdf_mac.h"

#include <corvane/core_dispatch_mac.h>

#include "prov/provider_util.h"

namespace corvane {

// Keeps the MAC chosen for a KDF and turns it into a PRF. Loading decides between a provider
// context and the core path, and keeps that choice in ctx, kind and core_path for later calls. For
// a derivation, kdf_mac_prf_begin copies and keys the context and fills in three callbacks, which
// the KDF core then drives until kdf_mac_prf_end frees the copy. On the core path there is no
// context, so the caller must not start a PRF here.
void kdf_mac_init(kdf_mac *m)
{
    m->ctx = nullptr;
    m->kind = -1;
    m->core_path = false;
}

// Resetting after the free leaves no stale pointer, so the object can be loaded again.
void kdf_mac_clear(kdf_mac *m)
{
    EVP_MAC_CTX_free(m->ctx);
    kdf_mac_init(m);
}

// Overwrites dst without freeing anything, so dst must not hold a context of its own.
bool kdf_mac_copy(kdf_mac *dst, const kdf_mac *src)
{
    *dst = *src;
    // The assignment above copied the pointer too. Dropping it before duplicating ensures that a
    // failed copy does not leave two owners of one context.
    dst->ctx = nullptr;
    if (src->ctx == nullptr)
        return true;
    dst->ctx = EVP_MAC_CTX_dup(src->ctx);
    return dst->ctx != nullptr;
}

namespace {

// A missing key succeeds with a null result; only an entry that cannot be read as text fails.
bool param_text(const CRVN_PARAM params[], const char *key, const char **out)
{
    *out = nullptr;
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    return p == nullptr || kdf_get_utf8(p, out);
}

/* Whether some provider publishes name at all (errors of the attempt dropped). */
bool published(CRVN_LIB_CTX *libctx, const char *name)
{
    ERR_set_mark();
    EVP_MAC *mac = EVP_MAC_fetch(libctx, name, nullptr);
    ERR_pop_to_mark();
    EVP_MAC_free(mac);
    return mac != nullptr;
}

}  // namespace

bool kdf_mac_load(kdf_mac *m, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx, const char *const *names,
                  int reason, const char *mdname, const char *ciphername)
{
    const char *macname = nullptr, *propq = nullptr, *digest = nullptr, *cipher = nullptr;
    if (!param_text(params, CRVN_ALG_PARAM_MAC, &macname) || !param_text(params, CRVN_MAC_PARAM_PROPERTIES, &propq)
        || !param_text(params, CRVN_MAC_PARAM_DIGEST, &digest) || !param_text(params, CRVN_MAC_PARAM_CIPHER, &cipher))
        return false;
    if (macname != nullptr) {
        int kind = -1;
        for (int i = 0; names[i] != nullptr; i++)
            if (kdf_iequal(macname, names[i]))
                kind = i;
        // Rejected before m is touched, so an unknown name leaves the earlier MAC in force.
        if (kind < 0) {
            ERR_raise_data(ERR_LIB_PROV, reason, "mac=%s", macname);
            return false;
        }
        // Naming a MAC, even the same one, drops the old context and the settings in it, so the
        // setup below starts afresh.
        EVP_MAC_CTX_free(m->ctx);
        m->ctx = nullptr;
        m->kind = kind;
        // A nonempty property query rules out the core path, because it asks for a particular
        // provider implementation.
        m->core_path = (propq == nullptr || *propq == '\0') && !published(libctx, macname);
        if (m->core_path)
            return true;
    }
    // With no MAC chosen, or on the core path, there is no context to configure; the caller holds
    // the digest and cipher itself.
    if (m->kind < 0 || m->core_path)
        return true;
    /* A new context gets the KDF's earlier choices unless the array overrides them. */
    bool fresh = m->ctx == nullptr;
    // For an existing context the three defaults are null, so only what the array names can change
    // it.
    if (!prov_mac_ctx_setup(&m->ctx, params, fresh ? names[m->kind] : nullptr,
                            fresh && cipher == nullptr ? ciphername : nullptr,
                            fresh && digest == nullptr ? mdname : nullptr, nullptr, libctx)) {
        // Forgetting the kind makes a later KBKDF derive report a missing MAC instead of using a
        // half-configured context.
        m->kind = -1;
        return false;
    }
    return true;
}

namespace {

// No key is passed, so a restart relies on the one given in kdf_mac_prf_begin.
bool restart_fn(void *c) noexcept { return EVP_MAC_init(static_cast<EVP_MAC_CTX *>(c)) == 1; }
bool update_fn(void *c, const void *p, size_t n) noexcept
{
    // An empty piece counts as success without a call, so p may be null when n is 0.
    return n == 0 || EVP_MAC_update(static_cast<EVP_MAC_CTX *>(c), static_cast<const unsigned char *>(p), n) == 1;
}
bool final_fn(void *c, unsigned char *out, size_t outsize) noexcept
{
    size_t n = 0;
    return EVP_MAC_final(static_cast<EVP_MAC_CTX *>(c), out, &n, outsize) == 1;
}

}  // namespace

bool kdf_mac_prf_begin(kdf_mac_prf *p, const kdf_mac *m, const unsigned char *key, size_t keylen,
                       const CRVN_PARAM *extra)
{
    p->ctx = EVP_MAC_CTX_dup(m->ctx);
    if (p->ctx == nullptr)
        return false;
    // Gives the key parameter a non-null address when key is null; such a call must have keylen 0.
    static const unsigned char kNone[1] = {0};
    CRVN_PARAM k[] = {
        CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_KEY, const_cast<unsigned char *>(key != nullptr ? key : kNone),
                                          keylen),
        CRVN_PARAM_construct_end(),
    };
    if ((extra != nullptr && EVP_MAC_CTX_set_params(p->ctx, extra) != 1) || EVP_MAC_CTX_set_params(p->ctx, k) != 1) {
        kdf_mac_prf_end(p);
        return false;
    }
    // The size is read after the settings are applied, so it reflects extra. The PRF borrows
    // p->ctx and is valid only until kdf_mac_prf_end.
    p->prf = {p->ctx, EVP_MAC_CTX_get_mac_size(p->ctx), restart_fn, update_fn, final_fn};
    return p->prf.size != 0;
}

void kdf_mac_prf_end(kdf_mac_prf *p)
{
    EVP_MAC_CTX_free(p->ctx);
    p->ctx = nullptr;
}

}  // namespace corvane
