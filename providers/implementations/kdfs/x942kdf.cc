/* The X9.42 KDF with the DER OtherInfo of RFC 2631. */
#include <cstdint>

#include <corvane/evp.h>

#include "internal/kdf_cores.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Derives a key-encryption key with X9.42, where the hashed data names the algorithm the key is
// meant for. apply stores the secret, the optional party and supplementary inputs and a flag, and
// set_cek resolves the algorithm name to a table entry by fetching the cipher and trying its names
// through find_cek. derive needs the secret, the digest and that entry; it packs the rest into an
// x942_params and calls the core. The optional inputs may stay unset.
struct cek_search {
    const x942_cek_alg *alg;
};

void find_cek(const char *name, void *arg)
{
    auto *s = static_cast<cek_search *>(arg);
    // Runs once for each name of the cipher. The first name that is known wins, and later ones are
    // not looked up.
    if (s->alg == nullptr)
        s->alg = x942_cek_alg_by_name(name);
}

struct x942kdf_kdf {
    struct state {
        kdf_digest md;
        kdf_buf secret, partyu, partyv, supp_pub, supp_priv;
        // Borrowed, not owned: clear does not free it and copy shares the pointer, so the entry
        // must outlive the contexts that use it.
        const x942_cek_alg *cek;
        bool use_keybits;
    };

    // The flag is on by default, which zeroed memory would not give.
    static void init(state *s) { s->use_keybits = true; }

    static void clear(state *s)
    {
        kdf_digest_clear(&s->md);
        kdf_buf_clear(&s->secret);
        kdf_buf_clear(&s->partyu);
        kdf_buf_clear(&s->partyv);
        kdf_buf_clear(&s->supp_pub);
        kdf_buf_clear(&s->supp_priv);
    }

    static bool copy(state *d, const state *s)
    {
        // The plain members cannot fail, so they go first; a buffer copy that fails after them
        // leaves d partly filled.
        d->cek = s->cek;
        d->use_keybits = s->use_keybits;
        return kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->secret, &s->secret)
               && kdf_buf_copy(&d->partyu, &s->partyu) && kdf_buf_copy(&d->partyv, &s->partyv)
               && kdf_buf_copy(&d->supp_pub, &s->supp_pub) && kdf_buf_copy(&d->supp_priv, &s->supp_priv);
    }

    /* The named cipher is fetched with "properties" and looked up by its names. */
    static bool set_cek(state *s, const CRVN_PARAM *p, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        const char *name = nullptr, *propq = nullptr;
        if (!kdf_get_utf8(p, &name))
            return false;
        // The property query is read from the same call as the algorithm name. One given in an
        // earlier call is not remembered here.
        const CRVN_PARAM *pq = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_PROPERTIES);
        if (pq != nullptr && !kdf_get_utf8(pq, &propq))
            return false;
        cek_search found{nullptr};
        // A failed fetch may still be followed by a match by name, so its errors are set aside
        // under a mark and dropped below. The unsupported-algorithm error is raised after the mark
        // is popped, or it would be lost with them.
        ERR_set_mark();
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(libctx, name, propq);
        if (cipher != nullptr) {
            // Going through all the names lets a cipher fetched under an alias match the one name
            // that the table knows.
            EVP_CIPHER_names_do_all(cipher, find_cek, &found);
            // The cipher can be released at once, because found.alg came from the lookup by name
            // and does not point into it.
            EVP_CIPHER_free(cipher);
        } else if (propq == nullptr || *propq == '\0') {
            /* Only the identifier and key length are used, so a key-wrap
             * cipher not published here is still known by its name. */
            found.alg = x942_cek_alg_by_name(name);
        }
        ERR_pop_to_mark();
        // Reached with null when no name matched, or when the fetch failed under a non-empty
        // property query, for which there is no fallback by name. s->cek keeps its earlier value
        // then.
        if (found.alg == nullptr) {
            ERR_raise_data(ERR_LIB_PROV, PROV_R_UNSUPPORTED_CEK_ALG, "cekalg=%s", name);
            return false;
        }
        s->cek = found.alg;
        return true;
    }

    // A null p means the parameter was not given; that is a success and leaves the buffer alone.
    static bool set_buf(const CRVN_PARAM *p, kdf_buf *b) { return p == nullptr || kdf_buf_set(b, p); }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        if (!kdf_digest_load(&s->md, params, libctx))
            return 0;
        // The secret and the first party's info can each come under two names. The chain stops at
        // the first bad value, and buffers set before it keep their new contents.
        if (!set_buf(kdf_locate2(params, CRVN_KDF_PARAM_SECRET, CRVN_KDF_PARAM_KEY), &s->secret)
            || !set_buf(kdf_locate2(params, CRVN_KDF_PARAM_X942_PARTYUINFO, CRVN_KDF_PARAM_UKM), &s->partyu)
            || !set_buf(CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_X942_PARTYVINFO), &s->partyv)
            || !set_buf(CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_X942_SUPP_PUBINFO), &s->supp_pub)
            || !set_buf(CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_X942_SUPP_PRIVINFO), &s->supp_priv))
            return 0;
        const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_X942_USE_KEYBITS);
        if (p != nullptr) {
            int v = 0;
            if (!kdf_get_int(p, &v))
                return 0;
            // Any non-zero integer turns the flag on, so 1 and -1 do the same.
            s->use_keybits = v != 0;
        }
        p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_CEK_ALG);
        return p == nullptr || set_cek(s, p, params, libctx);
    }

    static int get(state *s, CRVN_PARAM params[])
    {
        // Succeeds without a digest when the size is not asked for; otherwise the size is that of
        // the digest.
        if (CRVN_PARAM_locate(params, CRVN_KDF_PARAM_SIZE) == nullptr)
            return 1;
        if (s->md.core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
            return 0;
        }
        return kdf_answer_size(params, s->md.core->md_size);
    }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The secret is tested before the digest, so a state that lacks both reports the missing
        // secret.
        int reason = 0;
        if (s->secret.p == nullptr)
            reason = PROV_R_MISSING_SECRET;
        else if (s->md.core == nullptr)
            reason = PROV_R_MISSING_MESSAGE_DIGEST;
        else if (s->cek == nullptr)
            reason = PROV_R_MISSING_CEK_ALG;
        if (reason != 0) {
            ERR_raise(ERR_LIB_PROV, reason);
            return 0;
        }
        // Passes pointers into the state without copying them, so the state must not change during
        // the call. An optional input that was not set goes through as it stands in the zeroed
        // state, a null pointer with length 0.
        x942_params p;
        p.cek_oid = s->cek->oid;
        p.cek_oid_len = s->cek->oid_len;
        p.partyu = s->partyu.p;
        p.partyulen = s->partyu.n;
        p.partyv = s->partyv.p;
        p.partyvlen = s->partyv.n;
        p.supp_pub = s->supp_pub.p;
        p.supp_publen = s->supp_pub.n;
        p.supp_priv = s->supp_priv.p;
        p.supp_privlen = s->supp_priv.n;
        p.use_keybits = s->use_keybits;
        core_status st = x942kdf(s->md.core, s->secret.p, s->secret.n, p, key, keylen);
        kdf_raise_status(st);
        return st == core_status::ok;
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SECRET, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_UKM, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_X942_PARTYUINFO, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_X942_PARTYVINFO, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_X942_SUPP_PUBINFO, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_X942_SUPP_PRIVINFO, nullptr, 0),
        CRVN_PARAM_int(CRVN_KDF_PARAM_X942_USE_KEYBITS, nullptr),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_CEK_ALG, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_x942kdf_functions[] = CRVN_KDF_DISPATCH(corvane::x942kdf_kdf);
