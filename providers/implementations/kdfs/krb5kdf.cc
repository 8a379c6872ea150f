/* The Kerberos derive-key function DK (RFC 3961) over AES or triple DES. */
#include <cstdint>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Derives a key from a base key and a constant with a block cipher, as a traits class for the
// shared frame. Settings fill the cipher pointer and the two owned strings, and derive checks that
// all three are present before handing them to the core. There are no defaults, so a fresh or
// reset context cannot derive until it has been configured.
struct krb5kdf_kdf {
    struct state {
        const block_core *cipher;
        kdf_buf key, constant;
    };

    // Nothing to set: the frame passes in zeroed state, where null pointers mean that the cipher,
    // key and constant are still missing.
    static void init(state *) {}

    static void clear(state *s)
    {
        kdf_buf_clear(&s->key);
        kdf_buf_clear(&s->constant);
    }

    static bool copy(state *d, const state *s)
    {
        d->cipher = s->cipher;
        // If the second copy fails, the first is already owned by d; the frame clears d in that
        // case.
        return kdf_buf_copy(&d->key, &s->key) && kdf_buf_copy(&d->constant, &s->constant);
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_cipher_load(&s->cipher, params, libctx))
            return 0;
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_KEY)) != nullptr && !kdf_buf_set(&s->key, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_CONSTANT)) != nullptr
            && !kdf_buf_set(&s->constant, p))
            return 0;
        return 1;
    }

    static int get(state *s, CRVN_PARAM params[])
    {
        // Checked first so that a query for other parameters succeeds even before a cipher is
        // chosen.
        if (CRVN_PARAM_locate(params, CRVN_KDF_PARAM_SIZE) == nullptr)
            return 1;
        if (s->cipher == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_CIPHER);
            return 0;
        }
        // The size reported is the key length of the chosen cipher.
        return kdf_answer_size(params, s->cipher->key_len);
    }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The first missing input decides the reason, in the order cipher, key, constant. The
        // tests look at pointers, so an empty constant counts as present and its length is left to
        // the core.
        int reason = 0;
        if (s->cipher == nullptr)
            reason = PROV_R_MISSING_CIPHER;
        else if (s->key.p == nullptr)
            reason = PROV_R_MISSING_KEY;
        else if (s->constant.p == nullptr)
            reason = PROV_R_MISSING_CONSTANT;
        if (reason != 0) {
            ERR_raise(ERR_LIB_PROV, reason);
            return 0;
        }
        core_status st = krb5kdf(s->cipher, s->key.p, s->key.n, s->constant.p, s->constant.n, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_CIPHER, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_CONSTANT, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_krb5kdf_functions[] = CRVN_KDF_DISPATCH(corvane::krb5kdf_kdf);
