/*
 * KMAC-128 and KMAC-256 (NIST SP 800-185) over the Keccak core, with the
 * extendable-output form selected by "xof".  "digest" may name either
 * KECCAK-KMAC digest; changing the width starts over without key or
 * settings.
 */
#include <corvane/evp.h>
#include <corvane/evperr.h>

#include "internal/kmac.h"
#include "maccommon.h"
#include "prov/macs.h"
#include "prov/provider_util.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Runs KMAC through the kmac_ctx held in the context, translating the core's status codes into
// provider errors. One template serves both registered algorithms, which differ only in the width
// a new context starts with. set_ctx_params settles the digest first, then output form, length,
// key and customization string; init then starts the message, and update and final demand a live
// state. The width in use is that of the core state, so a "digest" setting can move a context from
// one algorithm to the other.
struct kmac_prov {
    void *provctx;
    PROV_DIGEST digest;
    kmac_ctx k;
};

// Returns true for ok without raising anything, so callers can wrap a core call and test the
// result directly. Any status without a case of its own, invalid_argument from load_digest among
// them, becomes an internal error.
bool raise_status(core_status st)
{
    switch (st) {
    case core_status::ok: return true;
    case core_status::invalid_key_length: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH); break;
    case core_status::invalid_custom_length: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_CUSTOM_LENGTH); break;
    case core_status::invalid_size: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_OUTPUT_LENGTH); break;
    // Raised under the EVP library, unlike the missing-key error of update and final, which is a
    // provider reason. Callers that compare error codes see the two as different.
    case core_status::no_key_set: ERR_raise(ERR_LIB_EVP, EVP_R_NO_KEY_SET); break;
    default: ERR_raise(ERR_LIB_PROV, ERR_R_INTERNAL_ERROR); break;
    }
    return false;
}

/* The width of a KECCAK-KMAC digest; 0 for any other digest. */
size_t kmac_width(const EVP_MD *md)
{
    if (EVP_MD_is_a(md, "KECCAK-KMAC-128"))
        return 128;
    if (EVP_MD_is_a(md, "KECCAK-KMAC-256"))
        return 256;
    return 0;
}

// Does nothing when neither "digest" nor "engine" is present. The digest serves only to choose the
// width; hashing is done by the core state.
bool load_digest(kmac_prov *m, const CRVN_PARAM params[])
{
    if (CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_DIGEST) == nullptr
        && CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_ENGINE) == nullptr)
        return true;
    // Compared after a failed load to see whether that load raised an error.
    const unsigned long before = ERR_peek_last_error();
    if (!prov_digest_load_params(&m->digest, params, mac_libctx(m->provctx))) {
        /* A failed fetch has said why; a refused setting has not. */
        if (ERR_peek_last_error() == before)
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_DIGEST);
        return false;
    }
    const size_t width = kmac_width(prov_digest_md(&m->digest));
    if (width == 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_DIGEST);
        return false;
    }
    // Widths are in bits. Naming the digest of the present width keeps key and settings; going
    // from 128 to 256 discards the state and builds an empty one, so the key has to be given
    // again.
    if (width != m->k.bitlen) {
        kmac_cleanup(&m->k);
        if (!kmac_new(&m->k, width))
            return raise_status(core_status::invalid_argument);
    }
    return true;
}

// Bits matters only in newctx. The other methods read the width and the output length from the
// context, which may since have been switched to the other width.
template <size_t Bits>
struct kmac_impl {
    static void *newctx(void *provctx)
    {
        auto *m = static_cast<kmac_prov *>(CRVN_zalloc(sizeof(kmac_prov)));
        if (m == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        m->provctx = provctx;
        if (!kmac_new(&m->k, Bits)) {
            // Neither a key nor a digest has been stored yet, so a plain free is enough, without
            // clearing or the rest of freectx.
            CRVN_free(m);
            return nullptr;
        }
        return m;
    }

    static void freectx(void *vctx)
    {
        auto *m = static_cast<kmac_prov *>(vctx);
        if (m == nullptr)
            return;
        kmac_cleanup(&m->k);
        prov_digest_reset(&m->digest);
        CRVN_clear_free(m, sizeof(*m));
    }

    static void *dupctx(void *vsrc)
    {
        auto *src = static_cast<kmac_prov *>(vsrc);
        auto *dst = static_cast<kmac_prov *>(newctx(src->provctx));
        if (dst == nullptr)
            return nullptr;
        // The copy that can fail comes first, while dst still holds only the fresh state from
        // newctx, which freectx can release.
        if (!prov_digest_copy(&dst->digest, &src->digest)) {
            freectx(dst);
            return nullptr;
        }
        // dst was built with width Bits, but src may have been switched by "digest", so the width
        // too has to come from this copy.
        kmac_copy(&dst->k, &src->k);
        return dst;
    }

    static int init(void *vctx) { return raise_status(kmac_init(&static_cast<kmac_prov *>(vctx)->k)) ? 1 : 0; }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *m = static_cast<kmac_prov *>(vctx);
        // Stops data from reaching a state that no successful init has started or that is no
        // longer live.
        if (!m->k.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return kmac_update(&m->k, in, inl) ? 1 : 0;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *m = static_cast<kmac_prov *>(vctx);
        if (!m->k.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // The length needed is the configured output length, not a constant of the algorithm as in
        // GMAC. The check runs before the core finishes, so a short buffer does not end the
        // message.
        if (!mac_check_output(out, outsize, m->k.out_len))
            return 0;
        return kmac_final(&m->k, out, outsize, outl) ? 1 : 0;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        return mac_get_size_param(params, static_cast<kmac_prov *>(vctx)->k.out_len);
    }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    // Each setting is applied as soon as it is read, and a failure does not undo the earlier ones.
    // Nothing here starts a message; that is left to init.
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *m = static_cast<kmac_prov *>(vctx);
        if (params == nullptr)
            return 1;
        // Has to come first: a change of width throws the core state away, and with it any key,
        // length or customization string set before. In this order the settings of the same call
        // land in the new state.
        if (!load_digest(m, params))
            return 0;
        bool found;
        int xof = 0;
        if (!mac_get_int(params, CRVN_MAC_PARAM_XOF, &xof, &found))
            return 0;
        // Any non-zero value selects the extendable-output form; an absent entry leaves the
        // present form alone.
        if (found)
            kmac_set_xof(&m->k, xof != 0);
        size_t size = 0;
        if (!mac_get_size(params, CRVN_MAC_PARAM_SIZE, &size, &found))
            return 0;
        // A length of zero is refused here without asking the core, with the same error as a
        // length the core rejects.
        if (found && !raise_status(size == 0 ? core_status::invalid_size : kmac_set_size(&m->k, size)))
            return 0;
        const unsigned char *v = nullptr;
        size_t len = 0;
        if (!mac_get_octets(params, CRVN_MAC_PARAM_KEY, &v, &len, &found))
            return 0;
        // An empty key counts as found, so its length is left for kmac_set_key to judge, and a
        // refusal is raised as an invalid key length.
        if (found && !raise_status(kmac_set_key(&m->k, v, len)))
            return 0;
        if (!mac_get_octets(params, CRVN_MAC_PARAM_CUSTOM, &v, &len, &found))
            return 0;
        // v and len are shared with the key above; they hold the string's own values here because
        // found is true only after the reader has written both.
        if (found && !raise_status(kmac_set_custom(&m->k, v, len)))
            return 0;
        return 1;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_DIGEST, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_PROPERTIES, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_ENGINE, nullptr, 0),
            CRVN_PARAM_int(CRVN_MAC_PARAM_XOF, nullptr),
            CRVN_PARAM_size_t(CRVN_MAC_PARAM_SIZE, nullptr),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_CUSTOM, nullptr, 0),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

// The tables differ only through newctx, which fixes the starting width.
const CRVN_DISPATCH *const crvn_kmac128_functions = mac_functions<kmac_impl<128>>;
const CRVN_DISPATCH *const crvn_kmac256_functions = mac_functions<kmac_impl<256>>;
