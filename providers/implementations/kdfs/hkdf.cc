/* HKDF (RFC 5869) in its three modes. */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Holds the settings of one HKDF context and hands them to the hkdf core. Parameters arrive
// through apply, possibly over several calls, and stay in the state until derive checks that a
// digest and key are present and runs the core in the chosen mode. The get function answers the
// output size, which depends on the mode. The dispatch table at the end is generated from this
// struct, so its function names and signatures are part of that contract.
struct hkdf_kdf {
    struct state {
        kdf_digest md;
        hkdf_mode mode;
        kdf_buf key, salt, info;
    };

    // Sets the mode only; the digest and the buffers are left as they were.
    static void init(state *s) { s->mode = hkdf_mode::extract_and_expand; }

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->key);
        kdf_buf_clear(&s->salt);
        kdf_buf_clear(&s->info);
    }

    // Stops at the first part that fails to copy, so on false the destination may be partly filled
    // and still has to be cleared.
    static bool copy(state *d, const state *s)
    {
        d->mode = s->mode;
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->key, &s->key) && kdf_buf_copy(&d->salt, &s->salt)
               && kdf_buf_copy(&d->info, &s->info);
    }

    // Accepts the mode as text or as an integer. A name's position in kNames is cast to hkdf_mode,
    // so the order must match the enum: "EXPAND_ONLY" gives 2. The output is written only on
    // success.
    static bool parse_mode(const CRVN_PARAM *p, hkdf_mode *mode)
    {
        static constexpr const char *kNames[] = {"EXTRACT_AND_EXPAND", "EXTRACT_ONLY", "EXPAND_ONLY"};
        // Stays -1 when the text matches no name, so the range check below rejects unknown names
        // and out-of-range integers alike.
        int n = -1;
        const char *text = nullptr;
        if (p->data_type == CRVN_PARAM_TYPE_UTF8_STRING) {
            if (!kdf_get_utf8(p, &text))
                return false;
            for (int i = 0; i < 3; i++)
                if (kdf_iequal(text, kNames[i]))
                    n = i;
        } else if (!kdf_get_int(p, &n)) {
            return false;
        }
        if (n < 0 || n > 2) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_MODE);
            return false;
        }
        *mode = static_cast<hkdf_mode>(n);
        return true;
    }

    // Settings are applied in order and not rolled back: if the salt fails, a new mode and key are
    // already stored.
    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_MODE)) != nullptr && !parse_mode(p, &s->mode))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_KEY)) != nullptr && !kdf_buf_set(&s->key, p))
            return 0;
        // An empty salt is skipped, so it does not replace one set earlier.
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr && p->data_size > 0
            && !kdf_buf_set(&s->salt, p))
            return 0;
        // Takes the whole array, not one located entry, because info may be given in several
        // pieces that are joined.
        return kdf_buf_concat(&s->info, params, CRVN_KDF_PARAM_INFO, kHkdfMaxInfo);
    }

    static int get(state *s, CRVN_PARAM params[])
    {
        if (CRVN_PARAM_locate(params, CRVN_KDF_PARAM_SIZE) == nullptr)
            return 1;
        // The expanding modes report SIZE_MAX, meaning no fixed size. Extract-only yields one
        // digest, for example 32 bytes with SHA-256, so that case needs a digest to be set.
        if (s->mode != hkdf_mode::extract_only)
            return kdf_answer_size(params, SIZE_MAX);
        if (s->md.core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
            return 0;
        }
        return kdf_answer_size(params, s->md.core->md_size);
    }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        if (s->md.core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
            return 0;
        }
        // Tests the pointer, not the length, so what counts is whether a key was stored.
        if (s->key.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_KEY);
            return 0;
        }
        if (keylen == 0) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        core_status st = hkdf(s->md.core, s->mode, s->salt.p, s->salt.n, s->key.p, s->key.n, s->info.p, s->info.n,
                              key, keylen);
        // Called with any status, success included; the return value is decided separately on the
        // next line.
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    // The mode is listed twice because parse_mode takes both a string and an integer.
    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_MODE, nullptr, 0),
        CRVN_PARAM_int(CRVN_KDF_PARAM_MODE, nullptr),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SALT, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_INFO, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_hkdf_functions[] = CRVN_KDF_DISPATCH(corvane::hkdf_kdf);
