/*
 * GMAC: GCM over additional data only, the tag being the MAC.  The cipher
 * chosen by "cipher" must be a GCM cipher; the key expands into the
 * context's own schedule and the GCM core runs over it.  An IV serves one
 * message: after a final, the next message needs a new "iv".
 */
#include <cstring>

#include <corvane/evp.h>

#include "internal/aead.h"
#include "internal/aes.h"
#include "internal/aria.h"
#include "maccommon.h"
#include "prov/macs.h"
#include "prov/provider_util.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Produces a 16-byte tag over data that reaches the GCM core purely as additional data.
// set_ctx_params resolves the cipher to a row of kGcmCiphers, expands the key into the context and
// keeps its own copy of the IV; once key and IV are both present it calls start, which makes the
// context live. update and final refuse a context that is not live. final drops the IV but leaves
// the key schedule, so a new IV alone begins the next message, while a change of cipher wipes the
// key.
constexpr size_t kGmacTagSize = 16;

enum class family { aes, aria };

// Rows are compared by address: both lookups return pointers into kGcmCiphers and load_cipher
// tests them with !=, so a cipher must have one row only, its second name going into alias.
struct gcm_cipher {
    const char *name;
    const char *alias;
    // In bytes, and the only length set_key accepts for this cipher; times 8 it gives the bits for
    // the key setup, so 24 becomes 192.
    size_t key_len;
    family fam;
};

constexpr gcm_cipher kGcmCiphers[] = {
    {"AES-128-GCM", "id-aes128-GCM", 16, family::aes},   {"AES-192-GCM", "id-aes192-GCM", 24, family::aes},
    {"AES-256-GCM", "id-aes256-GCM", 32, family::aes},   {"ARIA-128-GCM", nullptr, 16, family::aria},
    {"ARIA-192-GCM", nullptr, 24, family::aria},         {"ARIA-256-GCM", nullptr, 32, family::aria},
};

// Folds only A to Z, so the answer does not change with the locale as it could with tolower.
// Neither string may be null.
bool ascii_iequal(const char *a, const char *b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    for (; *a != '\0' && *b != '\0'; a++, b++)
        if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b)))
            return false;
    // The loop stops when either string ends, so at least one side is at its terminator here and
    // the two match only if both are: "AES-128" against "AES-128-GCM" ends up comparing the
    // terminator with '-' and fails.
    return *a == *b;
}

// Serves load_cipher when no cipher could be fetched; the caller must rule out a null name first.
const gcm_cipher *gcm_by_name(const char *name)
{
    for (const auto &c : kGcmCiphers)
        if (ascii_iequal(name, c.name) || (c.alias != nullptr && ascii_iequal(name, c.alias)))
            return &c;
    return nullptr;
}

const gcm_cipher *gcm_of(const EVP_CIPHER *cipher)
{
    /* A handle from the legacy table answers to its short name only, which
     * for AES is the identifier's name. */
    for (const auto &c : kGcmCiphers)
        if (EVP_CIPHER_is_a(cipher, c.name) || (c.alias != nullptr && EVP_CIPHER_is_a(cipher, c.alias)))
            return &c;
    return nullptr;
}

// Comes zeroed from newctx, which means no cipher, no key, no IV and not live. A live context is
// also keyed and holds an IV: start checks both, wipe_key clears the two flags together, and final
// drops the IV only after ending the message.
struct gmac_prov {
    void *provctx;
    PROV_CIPHER cipher;
    // Null until a cipher is chosen. Its family tells which member of ks is in use.
    const gcm_cipher *gc;
    // The GCM state keeps a pointer to this union, so a context copied byte by byte needs that
    // pointer set anew, as dupctx does.
    union {
        aes_key_schedule aes;
        aria_key aria;
    } ks;
    gcm128_ctx gcm;
    bool keyed;
    unsigned char *iv;  /* the IV of the next message, NULL when none */
    size_t iv_len;
    bool live;
};

// The free has to come first, since iv_len tells it how many bytes to clear.
void drop_iv(gmac_prov *m)
{
    CRVN_clear_free(m->iv, m->iv_len);
    m->iv = nullptr;
    m->iv_len = 0;
}

// Leaves the IV alone, so an IV given before the key, or not yet used up by a final, serves the
// key that follows.
void wipe_key(gmac_prov *m)
{
    CRYPTO_cleanse(&m->ks, sizeof(m->ks));
    gcm_cleanse(&m->gcm);
    m->keyed = false;
    m->live = false;
}

bool set_key(gmac_prov *m, const unsigned char *key, size_t keylen)
{
    if (m->gc == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_CIPHER);
        return false;
    }
    if (keylen != m->gc->key_len) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
        return false;
    }
    // The checks above return before this point, so a wrong length leaves the former key usable.
    // From here on the old key is gone, and a failing key setup leaves the context without one.
    wipe_key(m);
    const int bits = int(8 * keylen);
    if (m->gc->fam == family::aes) {
        // One kernel both expands the key and selects the GCM kernels, so the schedule is read by
        // the same implementation that wrote it. GCM runs the block cipher only forwards, hence an
        // encryption schedule is enough.
        const aes_kernel *k = aes_select_kernel();
        if (k->set_encrypt_key(key, bits, &m->ks.aes) != 0) {
            ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
            return false;
        }
        gcm_init(&m->gcm, &m->ks.aes, gcm_kernels_for_aes(k));
    } else {
        if (!aria_set_encrypt_key(key, bits, &m->ks.aria)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_ARIA_KEY_SETUP_FAILED);
            return false;
        }
        // For ARIA only the block function is supplied; the other kernel slots are null.
        gcm_init(&m->gcm, &m->ks.aria, gcm_kernels{aria_crypt, nullptr, nullptr, nullptr});
    }
    m->keyed = true;
    return true;
}

/* Starts a message with the stored IV. */
bool start(gmac_prov *m)
{
    if (!m->keyed) {
        ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
        return false;
    }
    if (m->iv == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_IV);
        return false;
    }
    if (!gcm_setiv(&m->gcm, m->iv, m->iv_len)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
        return false;
    }
    m->live = true;
    return true;
}

/*
 * The GCM cipher of the "cipher" parameter.  A fetched cipher must be in
 * GCM mode; a name no provider publishes is looked up among the GCM
 * ciphers this MAC runs itself.
 */
bool load_cipher(gmac_prov *m, const CRVN_PARAM params[])
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_CIPHER);
    // With neither "cipher" nor "engine" the present cipher stays. "engine" alone still goes on to
    // the load, which gets the whole array and not just p.
    if (p == nullptr && CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_ENGINE) == nullptr)
        return true;
    const char *name = nullptr;
    if (p != nullptr && (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || !CRVN_PARAM_get_utf8_string_ptr(p, &name))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    // Kept so that the failure path can tell whether the load added an error of its own.
    const unsigned long before = ERR_peek_last_error();
    // The mark allows the errors of a failed fetch to be discarded if the name then turns out to
    // be in the table.
    ERR_set_mark();
    const gcm_cipher *gc = nullptr;
    if (prov_cipher_load_params(&m->cipher, params, mac_libctx(m->provctx))) {
        ERR_pop_to_mark();
        const EVP_CIPHER *c = prov_cipher_cipher(&m->cipher);
        if (EVP_CIPHER_mode(c) != EVP_CIPH_GCM_MODE) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_NOT_GCM_MODE);
            return false;
        }
        gc = gcm_of(c);
        if (gc == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_CIPHER);
            return false;
        }
    } else {
        // Without a "cipher" entry there is no name to fall back on, so a failed load caused by
        // "engine" alone is refused.
        gc = name != nullptr ? gcm_by_name(name) : nullptr;
        if (gc == nullptr) {
            // Removes the mark but keeps the errors raised since, so the caller still learns why
            // the fetch failed. The general reason is added only when the last error is unchanged.
            ERR_clear_last_mark();
            if (ERR_peek_last_error() == before)
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_CIPHER);
            return false;
        }
        ERR_pop_to_mark();
    }
    // Naming the current cipher again keeps key and message. Any other cipher invalidates the
    // schedule even if the key length agrees: AES-128-GCM and ARIA-128-GCM both take 16 bytes but
    // expand them differently.
    if (gc != m->gc) {
        wipe_key(m);
        m->gc = gc;
    }
    return true;
}

struct gmac_impl {
    static void *newctx(void *provctx)
    {
        auto *m = static_cast<gmac_prov *>(CRVN_zalloc(sizeof(gmac_prov)));
        if (m == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        m->provctx = provctx;
        return m;
    }

    static void freectx(void *vctx)
    {
        auto *m = static_cast<gmac_prov *>(vctx);
        if (m == nullptr)
            return;
        prov_cipher_reset(&m->cipher);
        drop_iv(m);
        CRVN_clear_free(m, sizeof(*m));
    }

    static void *dupctx(void *vsrc)
    {
        auto *src = static_cast<gmac_prov *>(vsrc);
        auto *dst = static_cast<gmac_prov *>(newctx(src->provctx));
        if (dst == nullptr)
            return nullptr;
        // The byte copy carries over the schedule, the GCM state and the flags, so a message under
        // way continues in both contexts. It also copies pointers that src owns; cipher and iv are
        // reset at once so that freectx on a failure path cannot release them.
        std::memcpy(dst, src, sizeof(*dst));
        dst->cipher = PROV_CIPHER{};
        dst->iv = nullptr;
        dst->iv_len = 0;
        if (src->iv != nullptr) {
            dst->iv = static_cast<unsigned char *>(CRVN_memdup(src->iv, src->iv_len));
            if (dst->iv == nullptr) {
                ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
                freectx(dst);
                return nullptr;
            }
            dst->iv_len = src->iv_len;
        }
        if (!prov_cipher_copy(&dst->cipher, &src->cipher)) {
            freectx(dst);
            return nullptr;
        }
        /* The GCM state points at its own context's key schedule. */
        dst->gcm.key = &dst->ks;
        return dst;
    }

    // Restarts the message under the stored IV, dropping data already fed in. After a final there
    // is no IV left, so this fails until a new one is set.
    static int init(void *vctx) { return start(static_cast<gmac_prov *>(vctx)) ? 1 : 0; }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *m = static_cast<gmac_prov *>(vctx);
        if (!m->live) {
            // A keyed context that is not live lacks a usable IV, typically because a final has
            // consumed it; the reason raised tells that case from a missing key.
            ERR_raise(ERR_LIB_PROV, m->keyed ? PROV_R_MISSING_IV : PROV_R_NO_KEY_SET);
            return 0;
        }
        // An empty update succeeds even with a null pointer; a null pointer with a length fails.
        if (inl != 0 && (in == nullptr || !gcm_aad(&m->gcm, in, inl))) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        return 1;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *m = static_cast<gmac_prov *>(vctx);
        if (!m->live) {
            ERR_raise(ERR_LIB_PROV, m->keyed ? PROV_R_MISSING_IV : PROV_R_NO_KEY_SET);
            return 0;
        }
        // Tested before the tag is made, so a buffer under 16 bytes leaves the message live and
        // final can be called again with a larger one.
        if (!mac_check_output(out, outsize, kGmacTagSize))
            return 0;
        gcm_tag(&m->gcm, out);
        if (outl != nullptr)
            *outl = kGmacTagSize;
        m->live = false;
        drop_iv(m);
        return 1;
    }

    static int get_ctx_params(void *, CRVN_PARAM params[]) { return mac_get_size_param(params, kGmacTagSize); }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *m = static_cast<gmac_prov *>(vctx);
        if (params == nullptr)
            return 1;
        // The cipher is settled first because set_key checks the length against it. One call can
        // thus carry cipher, key and IV in any order within the array.
        if (!load_cipher(m, params))
            return 0;
        const unsigned char *key = nullptr, *iv = nullptr;
        size_t keylen = 0, ivlen = 0;
        bool has_key, has_iv;
        if (!mac_get_octets(params, CRVN_MAC_PARAM_KEY, &key, &keylen, &has_key)
            || !mac_get_octets(params, CRVN_MAC_PARAM_IV, &iv, &ivlen, &has_iv))
            return 0;
        if (has_iv && ivlen == 0) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
            return 0;
        }
        // The copy is made before set_key runs, so an allocation failure here disturbs neither the
        // key nor the IV. Until it is stored in the context it belongs to this function, which
        // frees it when the key is refused.
        unsigned char *iv_copy = nullptr;
        if (has_iv && (iv_copy = static_cast<unsigned char *>(CRVN_memdup(iv, ivlen))) == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        if (has_key && !set_key(m, key, keylen)) {
            CRVN_clear_free(iv_copy, ivlen);
            return 0;
        }
        if (has_iv) {
            drop_iv(m);
            m->iv = iv_copy;
            m->iv_len = ivlen;
        }
        /* A new key or IV starts a new message once both are there. */
        if ((has_key || has_iv) && m->keyed && m->iv != nullptr)
            return start(m) ? 1 : 0;
        return 1;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_CIPHER, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_PROPERTIES, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_ENGINE, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_IV, nullptr, 0),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

const CRVN_DISPATCH *const crvn_gmac_functions = mac_functions<gmac_impl>;
