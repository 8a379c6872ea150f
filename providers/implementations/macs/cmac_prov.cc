/*
 * CMAC over the block cipher chosen by "cipher".  The state keeps the
 * expanded key and subkeys, so init restarts a message without the key.
 */
#include <corvane/evp.h>

#include "internal/block_core.h"
#include "internal/cmac.h"
#include "maccommon.h"
#include "prov/macs.h"
#include "prov/provider_util.h"

namespace {

using namespace corvane;
using namespace corvane::prov;

// Computes CMAC with a block cipher chosen at run time. load_cipher turns the parameters into a
// built-in block core, set_ctx_params expands the key for that core into the CMAC state, and init,
// update and final work on that state. A cipher must be known before a key is accepted, though
// both may come in the same call. Changing to another core discards the key, so it has to be set
// again before the next message.
struct cmac_prov {
    void *provctx;
    PROV_CIPHER cipher;
    const block_core *core;
    cmac_ctx c;
};

/* The built-in core for any of the cipher's names: the name map's first
 * name may be an alias the core table does not know ("DES3"). */
const block_core *core_of(const EVP_CIPHER *cipher)
{
    const block_core *core = nullptr;
    // The callback captures nothing, so the result travels through its void argument. The first
    // name with a core is kept and the remaining names are skipped.
    EVP_CIPHER_names_do_all(
        cipher,
        [](const char *name, void *arg) {
            auto **found = static_cast<const block_core **>(arg);
            if (*found == nullptr)
                *found = block_core_by_name(name);
        },
        &core);
    return core;
}

/*
 * The block core of the "cipher" parameter: the fetched cipher's, or for a
 * name no provider publishes, the built-in core of that name (triple DES
 * among them).  The fetch's errors are kept only when neither is found.
 */
bool load_cipher(cmac_prov *m, const CRVN_PARAM params[])
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_CIPHER);
    // Nothing to do when neither a cipher nor an engine is given. With an engine alone the load
    // still runs, and name stays null.
    if (p == nullptr && CRVN_PARAM_locate_const(params, CRVN_MAC_PARAM_ENGINE) == nullptr)
        return true;
    const char *name = nullptr;
    if (p != nullptr && (p->data_type != CRVN_PARAM_TYPE_UTF8_STRING || !CRVN_PARAM_get_utf8_string_ptr(p, &name))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return false;
    }
    // Errors from the fetch are held under a mark until it is known whether a core was found.
    ERR_set_mark();
    const block_core *core = nullptr;
    // The lookup by the given name is tried just when the fetch itself fails. A cipher that was
    // fetched but has no core under its names is refused.
    if (prov_cipher_load_params(&m->cipher, params, mac_libctx(m->provctx)))
        core = core_of(prov_cipher_cipher(&m->cipher));
    else if (name != nullptr)
        core = block_core_by_name(name);
    // Popping drops the fetch's errors along with the mark; clearing removes the mark and keeps
    // them, so they stand below the invalid-cipher error.
    if (core != nullptr)
        ERR_pop_to_mark();
    else
        ERR_clear_last_mark();
    if (core == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_CIPHER);
        return false;
    }
    // Naming the same core again keeps the key and the message in progress. With another core the
    // expanded key no longer fits, so it is wiped and the state goes back to unkeyed.
    if (core != m->core) {
        cmac_cleanup(&m->c);
        m->c = cmac_ctx{};
        m->core = core;
    }
    return true;
}

struct cmac_impl {
    static void *newctx(void *provctx)
    {
        auto *m = static_cast<cmac_prov *>(CRVN_zalloc(sizeof(cmac_prov)));
        if (m == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        m->provctx = provctx;
        return m;
    }

    static void freectx(void *vctx)
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        if (m == nullptr)
            return;
        // The CMAC state is cleaned up before its memory is released, and the memory is then wiped
        // as a whole.
        cmac_cleanup(&m->c);
        prov_cipher_reset(&m->cipher);
        CRVN_clear_free(m, sizeof(*m));
    }

    static void *dupctx(void *vsrc)
    {
        auto *src = static_cast<cmac_prov *>(vsrc);
        auto *dst = static_cast<cmac_prov *>(newctx(src->provctx));
        if (dst == nullptr)
            return nullptr;
        // Done first because it can fail. At that point dst is still zeroed apart from provctx,
        // and freectx disposes of it.
        if (!prov_cipher_copy(&dst->cipher, &src->cipher)) {
            freectx(dst);
            return nullptr;
        }
        dst->core = src->core;
        cmac_copy(&dst->c, &src->c);
        return dst;
    }

    static int init(void *vctx)
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        // Restarts from the stored subkeys; its failure is reported as a missing key.
        if (!cmac_restart(&m->c)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return 1;
    }

    static int update(void *vctx, const unsigned char *in, size_t inl)
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        // A state that was not keyed, or lost its key to a change of cipher, stops here.
        if (!m->c.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        return cmac_update(&m->c, in, inl) ? 1 : 0;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        if (!m->c.live) {
            ERR_raise(ERR_LIB_PROV, PROV_R_NO_KEY_SET);
            return 0;
        }
        // The size is checked before the core's final, so a buffer that is too small does not use
        // up the message.
        if (!mac_check_output(out, outsize, cmac_size(&m->c)))
            return 0;
        return cmac_final(&m->c, out, outsize, outl) ? 1 : 0;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        // The tag is one block long, 16 bytes for AES and 8 for triple DES. Before a cipher is
        // chosen the size is reported as 0.
        return mac_get_size_param(params, m->core != nullptr ? m->core->block_size : 0);
    }

    static const CRVN_PARAM *gettable_ctx_params(void *provctx) { return mac_size_gettable(provctx); }

    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        auto *m = static_cast<cmac_prov *>(vctx);
        if (params == nullptr)
            return 1;
        // Runs before the key is read, so that a call with both measures the key against the new
        // cipher. If the key is then refused, the change of cipher stands.
        if (!load_cipher(m, params))
            return 0;
        const unsigned char *key = nullptr;
        size_t keylen = 0;
        bool found;
        if (!mac_get_octets(params, CRVN_MAC_PARAM_KEY, &key, &keylen, &found))
            return 0;
        // A call without a key is a success; it may have brought just a cipher, or nothing known.
        if (!found)
            return 1;
        if (m->core == nullptr) {
            ERR_raise(ERR_LIB_PROV, PROV_R_MISSING_CIPHER);
            return 0;
        }
        // The length must match exactly: a core with a key_len of 16 refuses 24 or 32 bytes and
        // does not switch to a larger variant.
        if (keylen != m->core->key_len) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        // The key is expanded into a separate state, so if that fails the one in use is left
        // alone.
        cmac_ctx fresh{};
        if (!cmac_init(&fresh, m->core, key, keylen)) {
            cmac_cleanup(&fresh);
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        // The old key is wiped before the new state is copied in, and fresh is wiped after, since
        // it holds the same expanded key.
        cmac_cleanup(&m->c);
        cmac_copy(&m->c, &fresh);
        cmac_cleanup(&fresh);
        return 1;
    }

    static const CRVN_PARAM *settable_ctx_params(void *)
    {
        static const CRVN_PARAM known[] = {
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_CIPHER, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_PROPERTIES, nullptr, 0),
            CRVN_PARAM_utf8_string(CRVN_MAC_PARAM_ENGINE, nullptr, 0),
            CRVN_PARAM_octet_string(CRVN_MAC_PARAM_KEY, nullptr, 0),
            CRVN_PARAM_END,
        };
        return known;
    }
};

}  // namespace

// The table is built from cmac_impl, and the cipher is left to the parameters, so one entry serves
// all the block cores.
const CRVN_DISPATCH *const crvn_cmac_functions = mac_functions<cmac_impl>;
