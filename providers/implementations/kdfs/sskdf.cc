/* The SP 800-56C one-step KDF (hash, HMAC and KMAC forms) and ANSI X9.63. */
#include <cstdint>

#include <corvane/core_dispatch_mac.h>
#include <corvane/evp.h>

#include "internal/kdf_cores.h"
#include "kdf_mac.h"
#include "kdfcommon.h"
#include "prov/kdfs.h"

namespace corvane {

namespace {

// Derives keys with the one-step KDF and with X9.63, two front ends over one state type and one
// set of helpers. Parameters are collected by apply, and derive then checks what the chosen form
// needs and calls a core function. The one-step KDF has three routes: a plain hash when no MAC was
// named, a built-in HMAC or KMAC core, or a MAC driven through a prf object. X9.63 has the hash
// route alone and refuses a MAC. In both, the core's status passes through finish, which turns it
// into an error and a return value.
enum class mac_form { none, hmac, kmac128, kmac256 };

/* The MACs the one-step KDF runs, by index, and the form each selects. */
constexpr const char *kMacNames[] = {"HMAC", "KMAC128", "KMAC-128", "KMAC256", "KMAC-256", nullptr};
// Runs parallel to kMacNames, so the two must be changed together: index 2 is "KMAC-128" there and
// kmac128 here. The null that ends the names has no entry here.
constexpr mac_form kMacForms[] = {mac_form::hmac, mac_form::kmac128, mac_form::kmac128, mac_form::kmac256,
                                   mac_form::kmac256};

// Shared by both KDFs; the X9.63 one does not read salt, mac or maclen when it derives. A maclen
// of 0 means that no size was set and the default for the MAC applies.
struct sskdf_state {
    kdf_digest md;
    kdf_buf secret, info, salt;
    kdf_mac mac;
    size_t maclen;
};

void sskdf_clear(sskdf_state *s)
{
    kdf_mac_clear(&s->mac);
    kdf_digest_clear(&s->md);
    kdf_buf_clear(&s->secret);
    kdf_buf_clear(&s->info);
    kdf_buf_clear(&s->salt);
}

bool sskdf_copy(sskdf_state *d, const sskdf_state *s)
{
    // A failed copy stops the chain and leaves d partly filled, with maclen already set.
    d->maclen = s->maclen;
    return kdf_mac_copy(&d->mac, &s->mac) && kdf_digest_copy(&d->md, &s->md) && kdf_buf_copy(&d->secret, &s->secret)
           && kdf_buf_copy(&d->info, &s->info) && kdf_buf_copy(&d->salt, &s->salt);
}

/* The inputs both KDFs take: the digest, the secret (or "key") and "info". */
bool sskdf_apply_common(sskdf_state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
{
    if (!kdf_digest_load(&s->md, params, libctx))
        return false;
    // The secret may come under either of two names, and both fill the same buffer.
    const CRVN_PARAM *p = kdf_locate2(params, CRVN_KDF_PARAM_SECRET, CRVN_KDF_PARAM_KEY);
    if (p != nullptr && !kdf_buf_set(&s->secret, p))
        return false;
    p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_INFO);
    // No "info" in this call is a success, and a value from an earlier call stays.
    return p == nullptr || kdf_buf_set(&s->info, p);
}

int sskdf_digest_size(const sskdf_state *s, CRVN_PARAM params[])
{
    // A query that does not ask for the size succeeds even before a digest is set; the digest is
    // needed just to answer it. With SHA-256 the answer is 32.
    if (CRVN_PARAM_locate(params, CRVN_KDF_PARAM_SIZE) == nullptr)
        return 1;
    if (s->md.core == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
        return 0;
    }
    return kdf_answer_size(params, s->md.core->md_size);
}

/* The secret and, for the hash and HMAC forms, the digest. */
bool sskdf_ready(const sskdf_state *s, bool needs_digest)
{
    // Tests the pointer and not the length, so this asks whether a secret was set.
    if (s->secret.p == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_SECRET);
        return false;
    }
    if (needs_digest && s->md.core == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_MESSAGE_DIGEST);
        return false;
    }
    return true;
}

int finish(core_status st)
{
    kdf_raise_status(st);
    return st == core_status::ok;
}

struct sskdf_kdf {
    using state = sskdf_state;

    // form reads a negative kind as "no MAC" and 0 as the first name, HMAC, so zeroed memory is
    // not enough here and the MAC needs its own initialisation.
    static void init(state *s) { kdf_mac_init(&s->mac); }
    static void clear(state *s) { sskdf_clear(s); }
    static bool copy(state *d, const state *s) { return sskdf_copy(d, s); }

    // kind is an index into kMacNames: 3 stands for "KMAC256" and gives kmac256, and a negative
    // value gives the plain hash form.
    static mac_form form(const state *s) { return s->mac.kind < 0 ? mac_form::none : kMacForms[s->mac.kind]; }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        // The digest is loaded first because its name is passed on to the MAC load. While no
        // digest has been fetched, a null name is passed.
        if (!sskdf_apply_common(s, params, libctx)
            || !kdf_mac_load(&s->mac, params, libctx, kMacNames, PROV_R_UNSUPPORTED_MAC_TYPE,
                             s->md.pd.md != nullptr ? EVP_MD_name(s->md.pd.md) : nullptr, nullptr))
            return 0;
        const CRVN_PARAM *p;
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_SALT)) != nullptr && !kdf_buf_set(&s->salt, p))
            return 0;
        // A size of 0 is refused because derive takes 0 to mean that none was set.
        if ((p = CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_MAC_SIZE)) != nullptr
            && (!kdf_get_size(p, &s->maclen) || s->maclen == 0))
            return 0;
        return 1;
    }

    static int get(state *s, CRVN_PARAM params[]) { return sskdf_digest_size(s, params); }

    static int derive_core(state *s, mac_form f, unsigned char *key, size_t keylen)
    {
        // The HMAC form takes no MAC size, so a maclen that was set has no effect on this route.
        if (f == mac_form::hmac)
            return finish(sskdf_hmac(s->md.core, s->salt.p, s->salt.n, s->secret.p, s->secret.n, s->info.p,
                                     s->info.n, key, keylen));
        // The hash form does not reach this function and HMAC has returned above, so whatever is
        // not kmac128 here is kmac256.
        size_t bits = f == mac_form::kmac128 ? 128 : 256;
        // The default is twice the strength in bytes: 128 / 4 gives 32 and 256 / 4 gives 64.
        // derive_mac uses the same defaults, and the two must agree or the routes would give
        // different keys.
        size_t maclen = s->maclen != 0 ? s->maclen : bits / 4;
        return finish(sskdf_kmac(bits, maclen, s->salt.p, s->salt.n, s->secret.p, s->secret.n, s->info.p, s->info.n,
                                 key, keylen));
    }

    /* MAC(salt; counter || Z || info) with the fetched MAC; without a salt
     * the key is zeros: the digest size for HMAC, 164 or 132 bytes for KMAC. */
    static int derive_mac(state *s, mac_form f, unsigned char *key, size_t keylen)
    {
        static const char kCustom[] = "KDF";
        bool kmac = f != mac_form::hmac;
        size_t maclen = s->maclen != 0 ? s->maclen : (f == mac_form::kmac128 ? 32 : 64);
        // The length 3 leaves out the terminator of "KDF". The size entry holds the address of
        // maclen, so maclen must stay in scope while the array is in use.
        CRVN_PARAM extra[] = {
            CRVN_PARAM_construct_octet_string(CRVN_MAC_PARAM_CUSTOM, const_cast<char *>(kCustom), 3),
            CRVN_PARAM_construct_size_t(CRVN_MAC_PARAM_SIZE, &maclen),
            CRVN_PARAM_construct_end(),
        };
        // Must hold the largest default key. That is 164 bytes for KMAC128, and an HMAC digest
        // size must fit in it too.
        unsigned char zeros[164] = {0};
        size_t zlen = f == mac_form::hmac ? s->md.core->md_size : f == mac_form::kmac128 ? 164 : 132;
        // An empty salt is treated like an absent one. For kmac256 without a salt the key is 132
        // zero bytes, while a 16-byte salt is used as it is with length 16.
        const unsigned char *salt = s->salt.p != nullptr && s->salt.n != 0 ? s->salt.p : zeros;
        size_t saltlen = salt == zeros ? zlen : s->salt.n;
        kdf_mac_prf prf;
        // The custom string and the size are passed for KMAC alone; HMAC gets a null list.
        if (!kdf_mac_prf_begin(&prf, &s->mac, salt, saltlen, kmac ? extra : nullptr)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        // The result is held in rv so that the prf is ended whether or not the derivation worked.
        int rv = finish(sskdf_mac(prf.prf, s->secret.p, s->secret.n, s->info.p, s->info.n, key, keylen));
        kdf_mac_prf_end(&prf);
        return rv;
    }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        mac_form f = form(s);
        // The KMAC forms need no digest, so a missing one is an error just for the hash and HMAC
        // forms.
        if (!sskdf_ready(s, f == mac_form::none || f == mac_form::hmac))
            return 0;
        if (f == mac_form::none)
            return finish(sskdf_hash(s->md.core, s->secret.p, s->secret.n, s->info.p, s->info.n, key, keylen));
        // core_path picks between two routes that take the same form, salt, secret and info.
        return s->mac.core_path ? derive_core(s, f, key, keylen) : derive_mac(s, f, key, keylen);
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_MAC, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_CIPHER, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SECRET, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_INFO, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SALT, nullptr, 0),
        CRVN_PARAM_size_t(CRVN_KDF_PARAM_MAC_SIZE, nullptr),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

// X9.63 over the same state and helpers as the one-step KDF, with the hash as its one form.
struct x963kdf_kdf {
    using state = sskdf_state;

    static void init(state *) {}
    static void clear(state *s) { sskdf_clear(s); }
    static bool copy(state *d, const state *s) { return sskdf_copy(d, s); }

    static int apply(state *s, const CRVN_PARAM params[], CRVN_LIB_CTX *libctx)
    {
        // Checked before anything is stored, so a call that names a MAC leaves the state as it
        // was.
        if (CRVN_PARAM_locate_const(params, CRVN_KDF_PARAM_MAC) != nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NOT_SUPPORTED);
            return 0;
        }
        return sskdf_apply_common(s, params, libctx);
    }

    static int get(state *s, CRVN_PARAM params[]) { return sskdf_digest_size(s, params); }

    static int derive(state *s, unsigned char *key, size_t keylen)
    {
        // The digest is required without condition, since there is no MAC form that could do
        // without it.
        if (!sskdf_ready(s, true))
            return 0;
        return finish(x963kdf(s->md.core, s->secret.p, s->secret.n, s->info.p, s->info.n, key, keylen));
    }

    static inline const CRVN_PARAM settable[] = {
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_PROPERTIES, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_DIGEST, nullptr, 0),
        CRVN_PARAM_utf8_string(CRVN_KDF_PARAM_ENGINE, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_SECRET, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_KEY, nullptr, 0),
        CRVN_PARAM_octet_string(CRVN_KDF_PARAM_INFO, nullptr, 0),
        CRVN_PARAM_END,
    };
    static inline const CRVN_PARAM gettable[] = {CRVN_PARAM_size_t(CRVN_KDF_PARAM_SIZE, nullptr), CRVN_PARAM_END};
};

}  // namespace

}  // namespace corvane

const CRVN_DISPATCH crvn_kdf_sskdf_functions[] = CRVN_KDF_DISPATCH(corvane::sskdf_kdf);
const CRVN_DISPATCH crvn_kdf_x963kdf_functions[] = CRVN_KDF_DISPATCH(corvane::x963kdf_kdf);
