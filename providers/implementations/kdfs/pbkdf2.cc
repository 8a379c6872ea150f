/* PBKDF2 (RFC 8018) with HMAC over the chosen digest, SHA-1 by default. */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Stretches a password and salt into key material of the requested length, as a traits class for
// the shared frame. Settings are read in a fixed order because the lower bounds on salt and
// iterations depend on a flag that may arrive in the same parameter array. Derive needs only the
// password and salt from the caller, since init provides the digest and the iteration count.
struct pbkdf2_kdf {
    struct state {
        kdf_digest md;
        kdf_buf pass, salt;
        uint64_t iter;
        bool checks;  /* the SP 800-132 lower bounds */
    };

    static void init(state *s)
    {
        // Only the core is preset; the provider digest stays zeroed until a digest is named.
        s->md.core = hash_core_sha1();
        s->iter = kPbkdf2DefaultIterations;
        s->checks = false;
    }

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->pass);
        kdf_buf_clear(&s->salt);
    }

    static bool copy(state *d, const state *s)
    {
        d->iter = s->iter;
        d->checks = s->checks;
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->pass, &s->pass) && kdf_buf_copy(&d->salt, &s->salt);
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        const CRVN_PARAM *p;
        // Read before the salt and the iteration count, so that a flag in the same call governs
        // both, wherever it stands in the array.
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PKCS5)) != nullptr) {
            int v = 0;
            if (!kdf_get_int(p, &v))
                return 0;
            // The sense is inverted: a value of 0 turns the lower bounds on, and any other value
            // turns them off.
            s->checks = v == 0;
        }
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PASSWORD)) != nullptr && !kdf_buf_set(&s->pass, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr) {
            // Only a salt in this call is tested here. One stored while the bounds were off is not
            // looked at again when they are turned on; derive hands the flag to the core along
            // with the salt.
            if (s->checks && p->data_size < kPbkdf2MinSalt) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_SALT_LENGTH);
                return 0;
            }
            if (!kdf_buf_set(&s->salt, p))
                return 0;
        }
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_ITER)) != nullptr) {
            uint64_t iter = 0;
            if (!kdf_get_uint64(p, &iter))
                return 0;
            // Without the bounds the minimum is still 1, so a count of 0 is refused either way.
            if (iter < (s->checks ? kPbkdf2MinIterations : 1)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_ITERATION_COUNT);
                return 0;
            }
            s->iter = iter;
        }
        return 1;
    }

    // SIZE_MAX stands for an output length that is not fixed by the settings.
    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The digest needs no such test: init sets one, and when loading another fails the frame
        // discards the copy that was being changed.
        if (s->pass.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_PASS);
            return 0;
        }
        if (s->salt.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_SALT);
            return 0;
        }
        core_status st = pbkdf2(s->md.core, s->pass.p, s->pass.n, s->salt.p, s->salt.n, s->iter, s->checks, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_PASSWORD, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SALT, nullptr, 0),
        CRVN_PARAM_uint64(CRVN_KDF_PARAM_ITER, nullptr),
        CRVN_PARAM_int(CRVN_KDF_PARAM_PKCS5, nullptr),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_pbkdf2_functions[] = CRVN_KDF_DISPATCH(corvane::pbkdf2_kdf);
