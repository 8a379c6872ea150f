/*
 * HMAC over the digest chosen by "digest": the key lives in secure memory,
 * and a non-zero "tls-data-size" turns on the constant-time MAC of TLS CBC
 * records (header first, then the record; final returns the stored MAC).
 * In that mode the record update reads "tls-data-size" bytes from the data
 * whatever its length (the record buffer with its MAC and padding), so
 * that the time taken does not depend on the secret data length.
 */
#include <cstring>

#include <corvane/evp.h>

#include "internal/hash_core.h"
#include "internal/hmac.h"
#include "maccommon.h"
#include "prov/macs.h"
#include "prov/provider_util.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Connects the built-in HMAC core to the provider's MAC interface. set_ctx_params picks the
// digest, maps it to a hash_core through core_of, and passes the key and the record size to the
// embedded hmac_mac, which does the computing. update and final serve two modes, told apart by
// whether tls_data_size is zero: the ordinary mode needs a live hash, the record mode a MAC length
// left by the record update. A digest has to be in place before a key is accepted.
struct hmac_prov {
    void *provctx;
    // Holds the digest as it was loaded; the hashing itself runs on the built-in core that
    // set_digest finds by this digest's name.
    PROV_DIGEST digest;
    hmac_mac m;
    int flags;
};

/* The built-in core of the chosen digest; NULL for digests HMAC cannot run
 * (extendable-output ones among them). */
const hash_core *core_of(const EVP_MD *md)
{
    // HMAC needs a fixed output length, which an extendable-output digest does not have.
    if (md == nullptr || (EVP_MD_flags(md) & EVP_MD_FLAG_XOF) != 0)
        return nullptr;
    const char *name = EVP_MD_name(md);
    return name != nullptr ? hash_core_by_name(name) : nullptr;
}

struct hmac_impl {
    static void *newctx(void *provctx)
    {
        auto *c = static_cast<hmac_prov *>(CRVN_zalloc(sizeof(hmac_prov)));
        if (c == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        c->provctx = provctx;
        hmac_mac_new(&c->m);
        return c;
    }

    static void freectx(void *vctx)
    {
        auto *c = static_cast<hmac_prov *>(vctx);
        if (c == nullptr)
            return;
        hmac_mac_free(&c->m);
        prov_digest_reset(&c->digest);
        CRVN_clear_free(c, sizeof(*c));
    }

    // newctx gives dst a valid empty state, so freectx can undo the work whichever of the two
    // copies fails. The core state is duplicated by its own routine and not byte by byte as in the
    // GMAC context.
    static void *dupctx(void *vsrc)
    {
        auto *src = static_cast<hmac_prov *>(vsrc);
        auto *dst = static_cast<hmac_prov *>(newctx(src->provctx));
        if (dst == nullptr)
            return nullptr;
        dst->flags = src->flags;
        if (!prov_digest_copy(&dst->digest, &src->digest) || !hmac_mac_dup(&dst->m, &src->m)) {
            freectx(dst);
            return nullptr;
        }
        return dst;
    }

    // A refusal by the core is reported as a missing key, whatever the mode.
    static int init(void *vctx)
    {
        auto *c = static_cast<hmac_prov *>(vctx);
        if (!hmac_mac_init(&c->m)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return 1;
    }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *c = static_cast<hmac_prov *>(vctx);
        // The live test applies to the ordinary mode only. In record mode the core judges the call
        // itself, and its refusal is reported below as an invalid record.
        if (c->m.tls_data_size == 0 && !c->m.h.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        if (!hmac_mac_update(&c->m, in, inl)) {
            ERR_raise(ERR_LIB_PROV, c->m.tls_data_size != 0 ? PROV_R_INVALID_TLS_RECORD : ERR_R_INTERNAL_ERROR);
            return 0;
        }
        return 1;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *c = static_cast<hmac_prov *>(vctx);
        // Each mode has its own sign that there is something to return: a non-zero stored MAC
        // length for records, a live hash otherwise. A record-mode final before the record has
        // been processed therefore fails.
        if (c->m.tls_data_size != 0 ? c->m.tls_mac_len == 0 : !c->m.h.live) {
            ERR_raise(ERR_LIB_PROV, c->m.tls_data_size != 0 ? PROV_R_INVALID_TLS_RECORD : PROV_R_NO_KEY_SET);
            return 0;
        }
        // The buffer is measured against what this mode will write, so a short one is refused
        // before the core finishes. With SHA-256 in the ordinary mode that is 32 bytes.
        const size_t need = c->m.tls_data_size != 0 ? c->m.tls_mac_len : hmac_mac_size(&c->m);
        if (!mac_check_output(out, outsize, need))
            return 0;
        return hmac_mac_final(&c->m, out, outl, outsize) ? 1 : 0;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        return mac_get_size_param(params, hmac_mac_size(&static_cast<hmac_prov *>(vctx)->m));
    }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    /* The records set_ctx_params reads, found in one pass (the first of a
     * name counts, as with a lookup). */
    struct settings {
        // A flag is enough here, because prov_digest_load_params gets the whole array and finds
        // its entries itself; the other settings are read later straight from the record noted.
        bool digest = false;  /* "digest" or "engine" present */
        const CRVN_PARAM *flags = nullptr, *key = nullptr, *tls = nullptr;
    };

    // The array must end with an entry whose key is null. "properties" is not noted, so on its own
    // it does not cause the digest to be loaded again.
    static settings scan(const CRVN_PARAM *p)
    {
        settings s;
        for (; p->key != nullptr; p++) {
            const char *k = p->key;
            if (std::strcmp(k, CRVN_MAC_PARAM_KEY) == 0) {
                if (s.key == nullptr)
                    s.key = p;
            } else if (std::strcmp(k, CRVN_MAC_PARAM_DIGEST) == 0 || std::strcmp(k, CRVN_MAC_PARAM_ENGINE) == 0) {
                s.digest = true;
            } else if (std::strcmp(k, CRVN_MAC_PARAM_FLAGS) == 0) {
                if (s.flags == nullptr)
                    s.flags = p;
            } else if (std::strcmp(k, CRVN_MAC_PARAM_TLS_DATA_SIZE) == 0) {
                if (s.tls == nullptr)
                    s.tls = p;
            }
        }
        return s;
    }

    static bool set_digest(hmac_prov *c, const CRVN_PARAM params[])
    {
        // Compared after a failed load to see whether that load raised an error.
        const unsigned long before = ERR_peek_last_error();
        if (!prov_digest_load_params(&c->digest, params, mac_libctx(c->provctx))) {
            /* A failed fetch has said why; a refused setting has not. */
            if (ERR_peek_last_error() == before)
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_DIGEST);
            return false;
        }
        // A digest can load properly and still be refused here, when it has no built-in core to
        // run on.
        const hash_core *core = core_of(prov_digest_md(&c->digest));
        if (core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_DIGEST);
            return false;
        }
        hmac_mac_set_digest(&c->m, core);
        return true;
    }

    // Settings take effect one after another: digest, flags, key, record size. A failure returns
    // at once and does not undo those already applied.
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *c = static_cast<hmac_prov *>(vctx);
        if (params == nullptr)
            return 1;
        const settings s = scan(params);
        // Has to come before the key, so that a call bringing both "digest" and "key" finds the
        // digest in place whatever their order in the array.
        if (s.digest && !set_digest(c, params))
            return 0;
        bool found;
        int flags = 0;
        if (!mac_read_int(s.flags, &flags, &found))
            return 0;
        if (found)
            c->flags = flags;
        const unsigned char *key = nullptr;
        size_t keylen = 0;
        if (!mac_read_octets(s.key, &key, &keylen, &found))
            return 0;
        // An empty key counts as found and goes on to the core with length 0, possibly with a null
        // pointer; only an absent one is skipped.
        if (found) {
            // The key's preparation depends on the digest, since HMAC first hashes a key longer
            // than the digest's block: under SHA-256 a 100-byte key exceeds the 64-byte block and
            // is replaced by its 32-byte hash.
            if (c->m.md == nullptr) {
                ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
                return 0;
            }
            if (!hmac_mac_set_key(&c->m, key, keylen))
                return 0;
        }
        size_t tls = 0;
        if (!mac_read_size(s.tls, &tls, &found))
            return 0;
        // A zero that is present is passed on as well, whereas an absent entry leaves the mode as
        // it was.
        if (found)
            hmac_mac_set_tls_data_size(&c->m, tls);
        return 1;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_DIGEST, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_PROPERTIES, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_ENGINE, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_int(CRVN_MAC_PARAM_FLAGS, nullptr),
            CRVN_PARAM_size_t(CRVN_MAC_PARAM_TLS_DATA_SIZE, nullptr),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

const CRVN_DISPATCH *const crvn_hmac_functions = mac_functions<hmac_impl>;
