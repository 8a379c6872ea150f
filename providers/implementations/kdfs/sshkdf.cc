/* The SSH key derivation (RFC 4253 section 7.2). */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Gathers the inputs of the SSH key derivation and runs it for the provider's KDF interface. apply
// stores the digest, key, exchange hash, session id and type letter in the state, and derive
// checks that all five are there before it hands them to the core function. An input left out of a
// call to apply keeps its earlier value, so the inputs may arrive over several calls and in any
// order, as long as they are complete before derive. The dispatch table at the end is built from
// these static functions.
struct sshkdf_kdf {
    struct state {
        kdf_digest md;
        kdf_buf key, xcghash, session_id;
        char type;  /* 0 until set */
    };

    // Does nothing, so the null pointers and the 0 type that derive tests for must come from state
    // memory that is already zeroed.
    static void init(state *) {}

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->key);
        kdf_buf_clear(&s->xcghash);
        kdf_buf_clear(&s->session_id);
    }

    static bool copy(state *d, const state *s)
    {
        // The copies run in turn and stop at the first failure, which leaves d partly filled.
        d->type = s->type;
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->key, &s->key)
               && kdf_buf_copy(&d->xcghash, &s->xcghash) && kdf_buf_copy(&d->session_id, &s->session_id);
    }

    static bool set_type(state *s, const CRVN_PARAM *p)
    {
        const char *t = nullptr;
        if (!kdf_get_utf8(p, &t))
            return false;
        // Accepts exactly one letter from A to F: "C" passes, "G" is out of range and "AB" fails
        // on its second character. An empty string fails on t[0], because its terminator is below
        // 'A', so t[1] is not read.
        if (t[0] < 'A' || t[0] > 'F' || t[1] != '\0') {
            ERR_raise(ERR_LIB_PROV, PROV_R_VALUE_ERROR);
            return false;
        }
        s->type = t[0];
        return true;
    }

    // Inputs are stored one by one, so a failure leaves those before it in place.
    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_KEY)) != nullptr && !kdf_buf_set(&s->key, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SSHKDF_XCGHASH)) != nullptr
            && !kdf_buf_set(&s->xcghash, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SSHKDF_SESSION_ID)) != nullptr
            && !kdf_buf_set(&s->session_id, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SSHKDF_TYPE)) != nullptr && !set_type(s, p))
            return 0;
        return 1;
    }

    // SIZE_MAX is the answer because the digest does not fix the output length.
    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    static bool require(bool present, int reason)
    {
        if (!present)
            ERR_raise(ERR_LIB_PROV, reason);
        return present;
    }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The chain stops at the first missing input, so one error is raised even if several are
        // absent. Buffers count as present by pointer, not by length.
        if (!require(s->md.core != nullptr, PROV_R_MISSING_MESSAGE_DIGEST) || !require(s->key.p != nullptr, PROV_R_MISSING_KEY)
            || !require(s->xcghash.p != nullptr, PROV_R_MISSING_XCGHASH)
            || !require(s->session_id.p != nullptr, PROV_R_MISSING_SESSION_ID)
            || !require(s->type != 0, PROV_R_MISSING_TYPE))
            return 0;
        core_status st = sshkdf(s->md.core, s->key.p, s->key.n, s->xcghash.p, s->xcghash.n, s->session_id.p,
                                s->session_id.n, s->type, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SSHKDF_XCGHASH, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SSHKDF_SESSION_ID, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_SSHKDF_TYPE, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_sshkdf_functions[] = CRVN_KDF_DISPATCH(corvane::sshkdf_kdf);
