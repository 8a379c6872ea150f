/*
 * SipHash with a 64- or 128-bit result ("size") and, beyond the usual
 * SipHash-2-4, settable round counts ("c-rounds", "d-rounds"; 0 means the
 * default).  A change of size or rounds starts the message over.
 */
#include "internal/siphash.h"
#include "maccommon.h"
#include "prov/macs.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Wraps the internal SipHash code as a provider MAC whose context holds the hash state next to the
// round counts the caller asked for. The key comes in through set_ctx_params, and init then starts
// a message with that stored key, update feeds it and final writes the tag. Two flags in the
// shared state gate the calls: restart needs s.keyed, while update and final need s.live.
struct siphash_prov {
    void *provctx;
    siphash_ctx s;
    // The counts as requested, where 0 stands for the default; restart turns them into the
    // effective counts in s.
    unsigned int crounds, drounds;
};

// When the parameter is absent, *val is left alone and *found is false, so a caller can preload
// the current count. 1024 is accepted and 1025 refused, but a refused count has already been
// written to *val, so pass a local.
bool get_rounds(const CRVN_PARAM params[], const char *key, unsigned int *val, bool *found)
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, key);
    *found = p != nullptr;
    if (p != nullptr && (!CRVN_PARAM_get_uint(p, val) || *val > 1024)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    return true;
}

/* Applies the round counts and starts a message with the stored key. */
bool restart(siphash_prov *m)
{
    if (!m->s.keyed) {
        ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
        return false;
    }
    // With c-rounds 4 and d-rounds 0, s gets 4 and kSipHashDRounds, while m keeps the 0.
    m->s.crounds = m->crounds != 0 ? int(m->crounds) : kSipHashCRounds;
    m->s.drounds = m->drounds != 0 ? int(m->drounds) : kSipHashDRounds;
    return siphash_restart(&m->s);
}

struct siphash_impl {
    static void *newctx(void *provctx)
    {
        // Zeroed memory matters here: both round counts begin at 0, meaning the defaults, and
        // s.keyed and s.live begin false.
        auto *m = static_cast<siphash_prov *>(CRVN_zalloc(sizeof(siphash_prov)));
        if (m == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        m->provctx = provctx;
        return m;
    }

    static void freectx(void *vctx)
    {
        auto *m = static_cast<siphash_prov *>(vctx);
        if (m == nullptr)
            return;
        siphash_cleanup(&m->s);
        CRVN_clear_free(m, sizeof(*m));
    }

    static void *dupctx(void *vsrc)
    {
        // newctx supplies the memory, then the assignment overwrites the whole struct, so key,
        // rounds and a message under way carry over. vsrc must not be null.
        auto *dst = static_cast<siphash_prov *>(newctx(static_cast<siphash_prov *>(vsrc)->provctx));
        if (dst != nullptr)
            *dst = *static_cast<siphash_prov *>(vsrc);
        return dst;
    }

    // Takes no key, so one must have been set before; calling it again begins a new message under
    // the same key.
    static int init(void *vctx) { return restart(static_cast<siphash_prov *>(vctx)) ? 1 : 0; }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *m = static_cast<siphash_prov *>(vctx);
        if (!m->s.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return siphash_update(&m->s, in, inl) ? 1 : 0;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *m = static_cast<siphash_prov *>(vctx);
        if (!m->s.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // Checked before siphash_final, so a refused buffer leaves the message unfinished and
        // final can be called again.
        if (!mac_check_output(out, outsize, siphash_hash_size(&m->s)))
            return 0;
        return siphash_final(&m->s, out, outsize, outl) ? 1 : 0;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        return mac_get_size_param(params, siphash_hash_size(&static_cast<siphash_prov *>(vctx)->s));
    }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *m = static_cast<siphash_prov *>(vctx);
        if (params == nullptr)
            return 1;
        bool has_size, has_c, has_d, has_key;
        size_t size = 0;
        // Preloaded with the stored counts, so a count that is not in params keeps its value.
        unsigned int c = m->crounds, d = m->drounds;
        const unsigned char *key = nullptr;
        size_t keylen = 0;
        // Everything is read and checked before the context changes, so a bad size, count or key
        // length leaves it as it was.
        if (!mac_get_size(params, CRVN_MAC_PARAM_SIZE, &size, &has_size)
            || !get_rounds(params, CRVN_MAC_PARAM_C_ROUNDS, &c, &has_c)
            || !get_rounds(params, CRVN_MAC_PARAM_D_ROUNDS, &d, &has_d)
            || !mac_get_octets(params, CRVN_MAC_PARAM_KEY, &key, &keylen, &has_key))
            return 0;
        if (has_size && size != kSipHashMinSize && size != kSipHashMaxSize) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_OUTPUT_LENGTH);
            return 0;
        }
        if (has_key && keylen != kSipHashKeySize) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        // The size goes in before siphash_init or restart, so that the message they start is made
        // for the new size.
        if (has_size && !siphash_set_hash_size(&m->s, size))
            return 0;
        m->crounds = c;
        m->drounds = d;
        if (has_key && !siphash_init(&m->s, key, int(c), int(d)))
            return 0;
        // Without a key the settings are just stored: c-rounds 1 set first returns 1 here, and a
        // later call with the key hands 1 to siphash_init. A key in the same call has already gone
        // through siphash_init with the new counts.
        if ((has_size || has_c || has_d) && !has_key && m->s.keyed)
            return restart(m) ? 1 : 0;
        return 1;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_size_t(CRVN_MAC_PARAM_SIZE, nullptr),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_uint(CRVN_MAC_PARAM_C_ROUNDS, nullptr),
            CRVN_PARAM_uint(CRVN_MAC_PARAM_D_ROUNDS, nullptr),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

const CRVN_DISPATCH *const crvn_siphash_functions = mac_functions<siphash_impl>;
