/* The TLS 1.0 to 1.2 pseudorandom function. */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Runs the TLS pseudorandom function on a digest, a secret and a seed collected beforehand. apply
// stores whichever of these a call brings, and derive refuses to run until all three are present
// and the requested length is above zero. The state must start out zeroed, because init does
// nothing and derive takes null pointers to mean "not set".
struct tls1_prf_kdf {
    struct state {
        kdf_digest md;
        kdf_buf secret, seed;
    };

    static void init(state *) {}

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->secret);
        kdf_buf_clear(&s->seed);
    }

    static bool copy(state *d, const state *s)
    {
        // Stops at the first copy that fails, with the earlier members of d already filled.
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->secret, &s->secret)
               && kdf_buf_copy(&d->seed, &s->seed);
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SECRET);
        if (p != nullptr && !kdf_buf_set(&s->secret, p))
            return 0;
        // Takes the whole parameter array, not one located entry, so a seed given in several parts
        // can be put together here, up to kTls1PrfMaxSeed.
        return kdf_buf_concat(&s->seed, params, CRVN_KDF_PARAM_SEED, kTls1PrfMaxSeed);
    }

    // The digest does not limit the output length, so no fixed size can be reported.
    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The first failed test picks the reason, so a state with neither digest nor secret
        // reports the missing digest. A length of 0 is looked at last, once the inputs are
        // complete.
        int reason = 0;
        if (s->md.core == nullptr)
            reason = PROV_R_MISSING_MESSAGE_DIGEST;
        else if (s->secret.p == nullptr)
            reason = PROV_R_MISSING_SECRET;
        else if (s->seed.p == nullptr)
            reason = PROV_R_MISSING_SEED;
        else if (keylen == 0)
            reason = PROV_R_INVALID_KEY_LENGTH;
        if (reason != 0) {
            ERR_raise(ERR_LIB_PROV, reason);
            return 0;
        }
        core_status st = tls1_prf(s->md.core, s->secret.p, s->secret.n, s->seed.p, s->seed.n, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SECRET, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SEED, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_tls1_prf_functions[] = CRVN_KDF_DISPATCH(corvane::tls1_prf_kdf);
