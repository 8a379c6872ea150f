/* The PKCS#12 key derivation (RFC 7292 appendix B). */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Derives key material from a password, salt, iteration count and id with a chosen digest, as a
// traits class for the shared frame. Settings accumulate over calls, and derive refuses to run
// until digest, password and salt are all there. Unlike the count, the digest has no default.
struct pkcs12_kdf {
    struct state {
        kdf_digest md;
        kdf_buf pass, salt;
        uint64_t iter;
        // Stays zero until set, since the frame zeroes the state and init leaves this field alone.
        int id;
    };

    // The digest core remains null here, which is what derive later tests for.
    static void init(state *s) { s->iter = kPbkdf2DefaultIterations; }

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->pass);
        kdf_buf_clear(&s->salt);
    }

    static bool copy(state *d, const state *s)
    {
        d->iter = s->iter;
        d->id = s->id;
        // The chain stops at the first failure. Strings not reached are still null from the zeroed
        // destination, so the frame can clear the partial copy.
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->pass, &s->pass) && kdf_buf_copy(&d->salt, &s->salt);
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PASSWORD)) != nullptr && !kdf_buf_set(&s->pass, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr && !kdf_buf_set(&s->salt, p))
            return 0;
        // The value is written straight into the state. That is acceptable because the frame
        // passes a working copy and drops it if a later setting is refused.
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PKCS12_ID)) != nullptr && !kdf_get_int(p, &s->id))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_ITER)) != nullptr) {
            uint64_t iter = 0;
            // A count of zero is refused like an unreadable one, so the stored count stays at
            // least 1 as long as the default is.
            if (!kdf_get_uint64(p, &iter) || iter == 0)
                return 0;
            s->iter = iter;
        }
        return 1;
    }

    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The checks run in the order digest, password, salt, and the first one missing gives the
        // reason. Empty strings pass, as their pointers are non-null.
        if (s->md.core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
            return 0;
        }
        if (s->pass.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_PASS);
            return 0;
        }
        if (s->salt.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_SALT);
            return 0;
        }
        core_status st = pkcs12kdf(s->md.core, s->pass.p, s->pass.n, s->salt.p, s->salt.n, s->id, s->iter, key, keylen);
        // Raises nothing when the status is ok, so it can be called without a test.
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
        CRVN_PARAM_int(CRVN_KDF_PARAM_PKCS12_ID, nullptr),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

// The table has external scope while the class stays in the unnamed namespace; callers reach the
// class only through these function pointers.
const CRVN_DISPATCH crvn_kdf_pkcs12_functions[] = CRVN_KDF_DISPATCH(corvane::pkcs12_kdf);
