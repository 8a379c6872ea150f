/*
 * Poly1305 as a MAC.  Its key authenticates one message: init restarts
 * the message under the key, and a final consumes the key, so that the
 * next message needs a new one.
 */
#include <cstring>

#include "internal/poly1305.h"
#include "maccommon.h"
#include "prov/macs.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Wraps the Poly1305 core and enforces that a key yields one tag. Setting a key stores it and
// starts a message at once, so update may follow without init; init restarts the message from the
// stored key. final writes the tag, erases the stored key and clears both flags, after which init,
// update and final all fail until set_ctx_params brings a new key.
struct poly1305_prov {
    void *provctx;
    poly1305_ctx p;
    unsigned char key[POLY1305_KEY_BYTES];
    bool keyed;
    bool live;
};

// Initializes the core from the stored key, so data already absorbed is dropped. Shared by init
// and by set_ctx_params.
bool start(poly1305_prov *m)
{
    if (!m->keyed) {
        ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
        return false;
    }
    poly1305_init(&m->p, m->key);
    m->live = true;
    return true;
}

struct poly1305_impl {
    static void *newctx(void *provctx)
    {
        auto *m = static_cast<poly1305_prov *>(CRVN_zalloc(sizeof(poly1305_prov)));
        if (m == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        m->provctx = provctx;
        return m;
    }

    static void freectx(void *vctx)
    {
        if (vctx != nullptr)
            CRVN_clear_free(vctx, sizeof(poly1305_prov));
    }

    // The key sits inside the structure, so the byte copy gives dst its own. Each copy then keeps
    // its own flags, and a final on one does not consume the key of the other.
    static void *dupctx(void *vsrc)
    {
        auto *dst = static_cast<poly1305_prov *>(newctx(static_cast<poly1305_prov *>(vsrc)->provctx));
        if (dst != nullptr)
            std::memcpy(dst, vsrc, sizeof(*dst));
        return dst;
    }

    static int init(void *vctx) { return start(static_cast<poly1305_prov *>(vctx)) ? 1 : 0; }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *m = static_cast<poly1305_prov *>(vctx);
        if (!m->live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // Empty input succeeds whatever the pointer, which is why this test comes before the null
        // check.
        if (inl == 0)
            return 1;
        if (in == nullptr)
            return 0;
        poly1305_update(&m->p, in, inl);
        return 1;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *m = static_cast<poly1305_prov *>(vctx);
        if (!m->live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // Checked before anything is consumed: a short buffer leaves key and message intact, so
        // final can be repeated with a larger one.
        if (!mac_check_output(out, outsize, POLY1305_TAG_BYTES))
            return 0;
        poly1305_final(&m->p, out);
        if (outl != nullptr)
            *outl = POLY1305_TAG_BYTES;
        // Both flags go down with the key. If keyed stayed set, init would start a message under
        // the zeroed bytes.
        CRYPTO_cleanse(m->key, sizeof(m->key));
        m->keyed = m->live = false;
        return 1;
    }

    static int get_ctx_params(void *, CRVN_PARAM params[]) { return mac_get_size_param(params, POLY1305_TAG_BYTES); }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    // Without a key entry it changes nothing. A key given in the middle of a message abandons that
    // message and starts a new one.
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *m = static_cast<poly1305_prov *>(vctx);
        const unsigned char *key = nullptr;
        size_t keylen = 0;
        bool found;
        if (params == nullptr)
            return 1;
        if (!mac_get_octets(params, CRVN_MAC_PARAM_KEY, &key, &keylen, &found))
            return 0;
        if (!found)
            return 1;
        // Needs the exact length, 32 bytes for Poly1305. Coming before the copy, it keeps the
        // former key when the new one is refused, and it also stops an empty key, whose pointer
        // may be null, from reaching memcpy.
        if (keylen != POLY1305_KEY_BYTES) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        std::memcpy(m->key, key, keylen);
        m->keyed = true;
        return start(m) ? 1 : 0;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

const CRVN_DISPATCH *const crvn_poly1305_functions = mac_functions<poly1305_impl>;
