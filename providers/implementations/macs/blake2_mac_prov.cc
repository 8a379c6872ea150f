/*
 * BLAKE2BMAC and BLAKE2SMAC: the keyed mode of RFC 7693, with the output
 * size ("size"), personalisation ("custom") and salt ("salt") of the
 * parameter block.  Setting a key, or any setting once keyed, starts a
 * message with the settings in force.
 */
#include "internal/blake2_mac.h"
#include "maccommon.h"
#include "prov/macs.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Puts the two widths of keyed BLAKE2 behind the provider's MAC interface with one template.
// blake2_ops maps a width to its core functions, blake2_impl is written once against those names,
// and raise_status turns a core status into a provider error. Settings are tried on a copy of the
// MAC state and, with a key present, a new message is begun on that copy before it replaces the
// old state. update and final refuse to run until a key has made the state live.
bool raise_status(core_status st)
{
    switch (st) {
    case core_status::ok: return true;
    case core_status::invalid_key_length: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH); break;
    case core_status::invalid_custom_length: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_CUSTOM_LENGTH); break;
    case core_status::invalid_salt_length: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_SALT_LENGTH); break;
    case core_status::invalid_size: ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_OUTPUT_LENGTH); break;
    case core_status::no_key_set: ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET); break;
    // A status without its own reason, including one added to the core later, is reported as an
    // internal error.
    default: ERR_raise(ERR_LIB_PROV, ERR_R_INTERNAL_ERROR); break;
    }
    return false;
}

/* The core functions of one width. */
template <typename Mac>
struct blake2_ops;

// Both specialisations must offer the same member names, since blake2_impl reaches the core
// through them alone.
template <>
struct blake2_ops<blake2b_mac> {
    static constexpr auto fresh = blake2b_mac_new;
    static constexpr auto cleanup = blake2b_mac_cleanup;
    static constexpr auto set_key = blake2b_mac_set_key;
    static constexpr auto set_custom = blake2b_mac_set_custom;
    static constexpr auto set_salt = blake2b_mac_set_salt;
    static constexpr auto set_size = blake2b_mac_set_size;
    static constexpr auto size = blake2b_mac_size;
    static constexpr auto init = blake2b_mac_init;
    static constexpr auto update = blake2b_mac_update;
    static constexpr auto final = blake2b_mac_final;
};

template <>
struct blake2_ops<blake2s_mac> {
    static constexpr auto fresh = blake2s_mac_new;
    static constexpr auto cleanup = blake2s_mac_cleanup;
    static constexpr auto set_key = blake2s_mac_set_key;
    static constexpr auto set_custom = blake2s_mac_set_custom;
    static constexpr auto set_salt = blake2s_mac_set_salt;
    static constexpr auto set_size = blake2s_mac_set_size;
    static constexpr auto size = blake2s_mac_size;
    static constexpr auto init = blake2s_mac_init;
    static constexpr auto update = blake2s_mac_update;
    static constexpr auto final = blake2s_mac_final;
};

// The MAC state is held by value, so assigning the struct duplicates the key, the settings and the
// message in progress.
template <typename Mac>
struct blake2_prov {
    void *provctx;
    Mac m;
};

template <typename Mac>
struct blake2_impl {
    using ops = blake2_ops<Mac>;
    using ctx = blake2_prov<Mac>;

    static void *newctx(void *provctx)
    {
        auto *c = static_cast<ctx *>(CRVN_zalloc(sizeof(ctx)));
        if (c == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        c->provctx = provctx;
        // Zeroed memory is not taken as a ready state; the core sets up its own starting values.
        ops::fresh(&c->m);
        return c;
    }

    static void freectx(void *vctx)
    {
        auto *c = static_cast<ctx *>(vctx);
        if (c == nullptr)
            return;
        ops::cleanup(&c->m);
        // The context holds key material, so it is wiped as it is freed.
        CRVN_clear_free(c, sizeof(*c));
    }

    static void *dupctx(void *vsrc)
    {
        auto *dst = static_cast<ctx *>(newctx(static_cast<ctx *>(vsrc)->provctx));
        // Copies the whole struct over the new one, so a duplicate taken in the middle of a
        // message goes on from the same point. provctx is the same on both sides.
        if (dst != nullptr)
            *dst = *static_cast<ctx *>(vsrc);
        return dst;
    }

    // Starts a message with the key and settings held. Without a key it fails through
    // raise_status.
    static int init(void *vctx) { return raise_status(ops::init(&static_cast<ctx *>(vctx)->m)) ? 1 : 0; }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *c = static_cast<ctx *>(vctx);
        // Tested here because the core's update returns just success or failure, which would not
        // tell the caller that the key is missing.
        if (!c->m.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return ops::update(&c->m, in, inl) ? 1 : 0;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *c = static_cast<ctx *>(vctx);
        if (!c->m.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // The buffer is checked before the core's final runs, so a refused size leaves the message
        // unfinished and final can be called again.
        if (!mac_check_output(out, outsize, ops::size(&c->m)))
            return 0;
        return ops::final(&c->m, out, outsize, outl) ? 1 : 0;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        return mac_get_size_param(params, ops::size(&static_cast<ctx *>(vctx)->m));
    }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    /* Checks every setting on a copy first, so that a refused one leaves
     * the context as it was. */
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *c = static_cast<ctx *>(vctx);
        if (params == nullptr)
            return 1;
        // The copy includes the message in progress. If no known setting is found, it is put back
        // unchanged and the message goes on.
        Mac next = c->m;
        bool found, any = false;
        size_t size = 0;
        // found is written by the lookup, so set_size runs just when a size was given.
        if (!mac_get_size(params, CRVN_MAC_PARAM_SIZE, &size, &found)
            || (found && !raise_status(ops::set_size(&next, size))))
            goto fail;
        any |= found;
        using setter = core_status (*)(Mac *, const unsigned char *, size_t) noexcept;
        // One table serves the three octet settings, whose core setters share a signature. The key
        // comes last, after the size, custom string and salt of the same call.
        static const struct {
            const char *name;
            setter set;
        } octets[] = {{CRVN_MAC_PARAM_CUSTOM, ops::set_custom},
                      {CRVN_MAC_PARAM_SALT, ops::set_salt},
                      {CRVN_MAC_PARAM_KEY, ops::set_key}};
        for (const auto &o : octets) {
            // Declared inside the loop, so a value from one setting cannot carry over to the next.
            const unsigned char *v = nullptr;
            size_t len = 0;
            if (!mac_get_octets(params, o.name, &v, &len, &found))
                goto fail;
            if (!found)
                continue;
            any = true;
            if (!raise_status(o.set(&next, v, len)))
                goto fail;
        }
        // A setting changed under an existing key starts a new message, and data fed in before it
        // is dropped. Without a key the setting is just stored: a salt given first waits here, and
        // the later call that brings the key starts the message with it.
        if (any && next.keylen != 0 && !raise_status(ops::init(&next)))
            goto fail;
        // The old state is wiped before it is overwritten, and the working copy after it, so the
        // key stays in the context alone.
        ops::cleanup(&c->m);
        c->m = next;
        CRYPTO_cleanse(&next, sizeof(next));
        return 1;
    // Reached before c->m is touched. The copy may already hold the new key, so it is wiped here
    // too.
    fail:
        CRYPTO_cleanse(&next, sizeof(next));
        return 0;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_size_t(CRVN_MAC_PARAM_SIZE, nullptr),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_CUSTOM, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_SALT, nullptr, 0),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

// Both tables come from the same template and differ in the core state type they are built on.
const CRVN_DISPATCH *const crvn_blake2bmac_functions = mac_functions<blake2_impl<blake2b_mac>>;
const CRVN_DISPATCH *const crvn_blake2smac_functions = mac_functions<blake2_impl<blake2s_mac>>;
