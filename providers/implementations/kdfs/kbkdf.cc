/* The SP 800-108 key-based KDF in counter and feedback modes over HMAC or CMAC. */
#include <cstdint>

#include <corvane/evp.h>

#include "internal/kdf_cores.h"
#include "kdf_mac.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

/* The MACs KBKDF runs, by index. */
constexpr const char *kMacNames[] = {"HMAC", "CMAC", nullptr};
// Must equal the position of "HMAC" in kMacNames, since kdf_mac stores that index as its kind.
constexpr int kHmac = 0;

// Collects the settings of one KBKDF context. The MAC runs in one of two ways: from the library's
// own HMAC or CMAC code when core_path is set, or through a provider's MAC context. Both ways end
// in run, which drives the same kbkdf core through a kdf_prf, so the mode and the input fields are
// handled in one place.
struct kbkdf_kdf {
    struct state {
        kdf_digest md;
        // Not owned: clear does not free it and copy shares the pointer.
        const block_core *cipher;
        kdf_mac mac;
        kbkdf_mode mode;
        // In the terms of SP 800-108, salt is the label, info is the context and seed is the
        // feedback IV; run does this mapping.
        kdf_buf key, salt, info, seed;
        bool use_l, use_separator;
    };

    static void init(state *s)
    {
        // Needed even on a zeroed state, because "no MAC" is kind -1 and a kind of 0 would read as
        // HMAC.
        kdf_mac_init(&s->mac);
        s->mode = kbkdf_mode::counter;
        // Both the length field and the separator are on unless a parameter turns them off.
        s->use_l = true;
        s->use_separator = true;
    }

    static void clear(state *s)
    {
        kdf_mac_clear(&s->mac);
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->key);
        kdf_buf_clear(&s->salt);
        kdf_buf_clear(&s->info);
        kdf_buf_clear(&s->seed);
    }

    // Plain fields go first, then the parts whose copy can fail. On false the destination may be
    // incomplete and still has to be cleared.
    static bool copy(state *d, const state *s)
    {
        d->cipher = s->cipher;
        d->mode = s->mode;
        d->use_l = s->use_l;
        d->use_separator = s->use_separator;
        return kdf_mac_copy(&d->mac, &s->mac) && kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->key, &s->key)
               && kdf_buf_copy(&d->salt, &s->salt) && kdf_buf_copy(&d->info, &s->info)
               && kdf_buf_copy(&d->seed, &s->seed);
    }

    // An unknown name raises an error and leaves the current mode in place.
    static bool set_mode(state *s, const CRVN_PARAM *p)
    {
        const char *name = nullptr;
        if (!kdf_get_utf8(p, &name))
            return false;
        if (kdf_iequal(name, "counter")) {
            s->mode = kbkdf_mode::counter;
        } else if (kdf_iequal(name, "feedback")) {
            s->mode = kbkdf_mode::feedback;
        } else {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_MODE);
            return false;
        }
        return true;
    }

    // A missing parameter keeps the current flag and counts as success. Any nonzero integer turns
    // it on, so 1 and -1 have the same effect.
    static bool set_flag(const CRVN_PARAM params[], const char *key, bool *flag)
    {
        const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
        int v = 0;
        if (p == nullptr)
            return true;
        if (!kdf_get_int(p, &v))
            return false;
        *flag = v != 0;
        return true;
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        const CRVN_PARAM *p;
        // The digest and cipher must load before the MAC, because their names are passed on as
        // defaults for a new MAC context. A digest set in an earlier call therefore still reaches
        // an HMAC chosen now.
        if (!kdf_digest_load(&s->md, params, libctx) || !kdf_cipher_load(&s->cipher, params, libctx)
            || !kdf_mac_load(&s->mac, params, libctx, kMacNames, PROV_R_INVALID_MAC,
                             s->md.pd.md != nullptr ? EVP_MD_name(s->md.pd.md) : nullptr,
                             s->cipher != nullptr ? s->cipher->name : nullptr))
            return 0;
        // From here on each setting is optional and stored as soon as it is read, so a later
        // failure does not undo earlier ones.
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_MODE)) != nullptr && !set_mode(s, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_KEY)) != nullptr && !kdf_buf_set(&s->key, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr && !kdf_buf_set(&s->salt, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_INFO)) != nullptr && !kdf_buf_set(&s->info, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SEED)) != nullptr && !kdf_buf_set(&s->seed, p))
            return 0;
        return set_flag(params, CRVN_KDF_PARAM_KBKDF_USE_L, &s->use_l)
               && set_flag(params, CRVN_KDF_PARAM_KBKDF_USE_SEPARATOR, &s->use_separator);
    }

    // The output length is not fixed by the settings, so SIZE_MAX is reported without looking at
    // the state.
    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    // Expects a PRF that is already keyed, and leaves its cleanup to the caller. The structure it
    // fills only borrows the state's buffers, which must stay unchanged until the core returns.
    static int run(const state *s, const kdf_prf &prf, unsigned char *key, size_t keylen)
    {
        kbkdf_params kp;
        kp.mode = s->mode;
        kp.label = s->salt.p;
        kp.labellen = s->salt.n;
        kp.context = s->info.p;
        kp.contextlen = s->info.n;
        kp.iv = s->seed.p;
        kp.ivlen = s->seed.n;
        kp.use_l = s->use_l;
        kp.use_separator = s->use_separator;
        core_status st = kbkdf(prf, kp, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    // Runs the MAC from the library's own code. It relies on derive having checked that the key
    // and the digest or cipher this MAC needs are set.
    static int derive_core(const state *s, unsigned char *key, size_t keylen)
    {
        if (s->mac.kind == kHmac) {
            hmac_ctx h{};
            if (!hmac_init(&h, s->md.core, s->key.p, s->key.n)) {
                ERR_raise(ERR_LIB_PROV, ERR_R_OPERATION_FAIL);
                return 0;
            }
            int rv = run(s, kdf_prf_hmac(&h), key, keylen);
            // The keyed context lives on the stack, so it is cleaned up after run whether or not
            // the derivation succeeded.
            hmac_cleanup(&h);
            return rv;
        }
        cmac_ctx c{};
        // A key that does not fit the cipher is the failure reported here, as CMAC uses the key
        // directly as the cipher key.
        if (!cmac_init(&c, s->cipher, s->key.p, s->key.n)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        int rv = run(s, kdf_prf_cmac(&c), key, keylen);
        cmac_cleanup(&c);
        return rv;
    }

    // Checks the settings, then picks the path. The checks form one chain, so just the first
    // problem is raised: with neither key nor MAC set, the missing key is reported.
    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        int reason = 0;
        if (s->key.p == nullptr)
            reason = PROV_R_NO_KEY_SET;
        else if (s->mac.kind < 0)
            reason = PROV_R_MISSING_MAC;
        else if (keylen == 0)
            reason = PROV_R_INVALID_KEY_LENGTH;
        else if (s->mac.kind == kHmac && s->md.core == nullptr)
            reason = PROV_R_MISSING_MESSAGE_DIGEST;
        else if (s->mac.kind != kHmac && s->cipher == nullptr)
            reason = PROV_R_MISSING_CIPHER;
        if (reason != 0) {
            ERR_raise(ERR_LIB_PROV, reason);
            return 0;
        }
        // Set by kdf_mac_load when no provider publishes the MAC; there is then no provider
        // context to copy.
        if (s->mac.core_path)
            return derive_core(s, key, keylen);
        kdf_mac_prf prf;
        if (!kdf_mac_prf_begin(&prf, &s->mac, s->key.p, s->key.n, nullptr)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        // The PRF works on a keyed copy of the MAC context, so the stored one is not changed and
        // derive can be called again.
        int rv = run(s, prf.prf, key, keylen);
        kdf_mac_prf_end(&prf);
        return rv;
    }

    // Should list the keys that apply and the loaders it calls read, so a new parameter has to be
    // added in both places.
    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_MAC, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_CIPHER, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_MODE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SALT, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_INFO, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SEED, nullptr, 0),
        CRVN_PARAM_int(CRVN_KDF_PARAM_KBKDF_USE_L, nullptr),
        CRVN_PARAM_int(CRVN_KDF_PARAM_KBKDF_USE_SEPARATOR, nullptr),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_kbkdf_functions[] = CRVN_KDF_DISPATCH(corvane::kbkdf_kdf);
