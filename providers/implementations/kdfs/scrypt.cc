/* scrypt (RFC 7914). */
#include <cstdint>

#include <corvane/evp.h>
#include <corvane/evperr.h>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Derives key material from a password and salt with the memory-hard scrypt function, as a traits
// class for the shared frame. Init supplies the cost parameters and the memory limit, so a caller
// must provide only the password and salt. Each numeric setting is checked by itself when it is
// set, while their combination goes to the core at derive time. The state also holds a counted
// reference to a fetched SHA-256, which copy and clear must keep balanced.
struct scrypt_kdf {
    struct state {
        kdf_buf pass, salt;
        uint64_t n, r, p, maxmem;
        EVP_MD *sha256;  /* fetched with "properties", so that the query is honoured */
    };

    static void init(state *s)
    {
        s->n = kScryptDefaultN;
        s->r = kScryptDefaultR;
        s->p = kScryptDefaultP;
        s->maxmem = kScryptDefaultMaxMem;
    }

    static void clear(state *s)
    {
        kdf_buf_clear(&s->pass);
        kdf_buf_clear(&s->salt);
        EVP_MD_free(s->sha256);
        // Nulling the pointer keeps a second clear from dropping the same reference twice.
        s->sha256 = nullptr;
    }

    static bool copy(state *d, const state *s)
    {
        d->n = s->n;
        d->r = s->r;
        d->p = s->p;
        d->maxmem = s->maxmem;
        // Both states share one digest object, so each needs its own reference. On failure
        // d->sha256 is still null, and clearing d does not release a reference that was never
        // taken.
        if (s->sha256 != nullptr && !EVP_MD_up_ref(s->sha256))
            return false;
        d->sha256 = s->sha256;
        return kdf_buf_copy(&d->pass, &s->pass) && kdf_buf_copy(&d->salt, &s->salt);
    }

    static bool set_properties(state *s, const CRVN_PARAM *p, CRVN_LIB_CTX *libctx)
    {
        const char *propq = nullptr;
        if (!kdf_get_utf8(p, &propq))
            return false;
        // The fetch tests whether the property query can be met, so an impossible query fails when
        // it is set and not at derive time. The handle itself is not passed to the core.
        EVP_MD *md = EVP_MD_fetch(libctx, "sha256", propq);
        if (md == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_UNABLE_TO_LOAD_SHA256);
            return false;
        }
        // The previous digest is released only after the new fetch succeeded, so a failure keeps
        // the old one.
        EVP_MD_free(s->sha256);
        s->sha256 = md;
        return true;
    }

    /* A non-zero value, and for N a power of two of at least 2. */
    static bool set_u64(const CRVN_PARAM params[], const char *key, uint64_t *out, bool is_n)
    {
        const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
        if (p == nullptr)
            return true;
        uint64_t v = 0;
        // With is_n set, 1024 is accepted and 1000 is refused; for the other parameters 1000 is
        // fine.
        if (!kdf_get_uint64(p, &v) || v == 0 || (is_n && !scrypt_n_valid(v)))
            return false;
        *out = v;
        return true;
    }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PASSWORD)) != nullptr && !kdf_buf_set(&s->pass, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr && !kdf_buf_set(&s->salt, p))
            return 0;
        // Values ahead of a refused one have already been stored in s. The frame then throws this
        // working copy away, so the context never holds half of a new set.
        if (!set_u64(params, CRVN_KDF_PARAM_SCRYPT_N, &s->n, true)
            || !set_u64(params, CRVN_KDF_PARAM_SCRYPT_R, &s->r, false)
            || !set_u64(params, CRVN_KDF_PARAM_SCRYPT_P, &s->p, false)
            || !set_u64(params, CRVN_KDF_PARAM_SCRYPT_MAXMEM, &s->maxmem, false))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PROPERTIES)) != nullptr
            && !set_properties(s, p, libctx))
            return 0;
        return 1;
    }

    // SIZE_MAX again means that the settings fix no output length.
    static int get(state *, CRVN_PARAM params[]) { return kdf_answer_size(params, SIZE_MAX); }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        if (s->pass.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_PASS);
            return 0;
        }
        if (s->salt.p == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_SALT);
            return 0;
        }
        core_status st = scrypt(s->pass.p, s->pass.n, s->salt.p, s->salt.n, s->n, s->r, s->p, s->maxmem, key, keylen);
        switch (st) {
        case core_status::ok:
            return 1;
        // These statuses keep their own reason, so a caller can tell a memory limit that is too
        // low from a bad argument. For malloc_failure the call adds no further error.
        case core_status::memory_limit_exceeded:
        case core_status::invalid_argument:
        case core_status::invalid_key_length:
        case core_status::malloc_failure:
            kdf_raise_status(st);
            return 0;
        default:
            // Any other failure is reported as one general error of the EVP library, not through
            // the shared table.
            ERR_raise(ERR_LIB_EVP, EVP_R_PBKDF2_ERROR);
            return 0;
        }
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_PASSWORD, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SALT, nullptr, 0),
        CRVN_PARAM_uint64(CRVN_KDF_PARAM_SCRYPT_N, nullptr),
        CRVN_PARAM_uint64(CRVN_KDF_PARAM_SCRYPT_R, nullptr),
        CRVN_PARAM_uint64(CRVN_KDF_PARAM_SCRYPT_P, nullptr),
        CRVN_PARAM_uint64(CRVN_KDF_PARAM_SCRYPT_MAXMEM, nullptr),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_scrypt_functions[] = CRVN_KDF_DISPATCH(corvane::scrypt_kdf);
