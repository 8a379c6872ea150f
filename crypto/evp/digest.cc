/* Digest contexts: init, update, final, copy, control and parameters,
 * routed to a provider implementation or to a legacy method table. */
#include <climits>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/evp.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/evp_md.h"
#include "internal/provider.h"

namespace {

/*
 * The engine framework's seams.  No engine can be loaded yet, so there is
 * never a default engine for a digest and an explicit one cannot be
 * initialised; the legacy path below is reached only through
 * EVP_MD_CTX_FLAG_NO_INIT until engines exist.
 */
ENGINE *default_engine_for_digest(int) { return nullptr; }
bool engine_init(ENGINE *) { return false; }
// Reset and init pass ctx->engine here without testing it, so a body added later has to accept
// null.
void engine_release(ENGINE *) {}
const EVP_MD *engine_digest(ENGINE *, int) { return nullptr; }

// The presence of a provider is what selects the path: with prov set, state lives in algctx and
// the d-prefixed functions run, otherwise it lives in md_data.
bool provided(const EVP_MD *md) { return md != nullptr && md->prov != nullptr; }

// Frees through the freectx of ctx->digest, so it has to run before digest is changed or its
// method released. Clearing the pointer makes a second call harmless.
void free_algctx(EVP_MD_CTX *ctx)
{
    if (ctx->algctx != nullptr && ctx->digest != nullptr && ctx->digest->freectx != nullptr)
        ctx->digest->freectx(ctx->algctx);
    ctx->algctx = nullptr;
}

// fetched_digest is the one method reference the context owns. digest and reqdigest are plain
// pointers that may point at the same method.
void drop_fetched(EVP_MD_CTX *ctx)
{
    EVP_MD_free(ctx->fetched_digest);
    ctx->fetched_digest = nullptr;
}

// Takes the number of bytes to wipe from ctx->digest, so callers run it while digest is still the
// method that allocated the buffer.
void free_md_data(EVP_MD_CTX *ctx)
{
    if (ctx->md_data != nullptr && ctx->digest != nullptr && ctx->digest->ctx_size > 0)
        CRVN_clear_free(ctx->md_data, static_cast<size_t>(ctx->digest->ctx_size));
    ctx->md_data = nullptr;
}

// Binds the context to a provider method and starts it. A method without a provider is first
// swapped for a fetched one of the same name, so a static table entry can be passed in as well.
int provider_init(EVP_MD_CTX *ctx, const EVP_MD *type)
{
    // Legacy state goes first: once digest is reassigned below, its size would be read from the
    // wrong method.
    free_md_data(ctx);
    if (!provided(type)) {
        const char *name = OBJ_nid2sn(type->type);
        // The fetch comes before the old reference is dropped, so a failed fetch leaves the
        // context holding the method it had.
        EVP_MD *fetched = EVP_MD_fetch(nullptr, name != nullptr ? name : "", "");
        if (fetched == nullptr)
            return 0;
        drop_fetched(ctx);
        ctx->fetched_digest = fetched;
        type = fetched;
    } else if (type != ctx->fetched_digest) {
        // The caller owns this method and no reference is taken, so it must outlive its use in the
        // context. A re-init with the context's own fetched method skips this line, which would
        // otherwise release the method about to be used.
        drop_fetched(ctx);
    }
    if (ctx->algctx != nullptr && ctx->digest != type)
        free_algctx(ctx);
    ctx->digest = type;
    if (ctx->algctx == nullptr) {
        // EVP_DigestInit_ex has already freed algctx, so each init builds new provider state. If
        // this fails, digest is set while algctx is null, a state that update and final reject.
        ctx->algctx = type->newctx != nullptr ? type->newctx(crvn_provider_ctx(type->prov)) : nullptr;
        if (ctx->algctx == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
    }
    if (type->dinit == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    return type->dinit(ctx->algctx);
}

// Binds the context to a method table. Called again with the same digest it keeps md_data and just
// runs init over it; a different digest gets a new zeroed buffer.
int legacy_init(EVP_MD_CTX *ctx, const EVP_MD *type, ENGINE *impl)
{
    if (impl != nullptr) {
        if (!engine_init(impl)) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        const EVP_MD *d = engine_digest(impl, type->type);
        if (d == nullptr) {
            engine_release(impl);
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        type = d;
        // The engine reference passes to the context, and the next full init or a reset gives it
        // back.
        ctx->engine = impl;
    }
    if (ctx->digest != type) {
        // Must precede the assignment below, since the old digest supplies the size to wipe.
        free_md_data(ctx);
        ctx->digest = type;
        // With NO_INIT the caller supplies the update function and the state, so neither is
        // touched here and the method's init is not run either.
        if (!(ctx->flags & EVP_MD_CTX_FLAG_NO_INIT)) {
            ctx->update = type->update;
            if (type->ctx_size > 0) {
                ctx->md_data = CRVN_zalloc(static_cast<size_t>(type->ctx_size));
                if (ctx->md_data == nullptr) {
                    ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
                    return 0;
                }
            }
        }
    }
    if (ctx->flags & EVP_MD_CTX_FLAG_NO_INIT)
        return 1;
    return ctx->digest->init != nullptr ? ctx->digest->init(ctx) : 0;
}

/* Runs the legacy cleanup and wipes md_data once a legacy final is done. */
void legacy_finish(EVP_MD_CTX *ctx)
{
    if (ctx->digest->cleanup != nullptr) {
        // The flag records that cleanup has run, so a later EVP_MD_CTX_reset does not run it a
        // second time on the same state.
        ctx->digest->cleanup(ctx);
        EVP_MD_CTX_set_flags(ctx, EVP_MD_CTX_FLAG_CLEANED);
    }
    // The buffer is wiped but stays allocated, ready for another init with the same digest.
    if (ctx->md_data != nullptr && ctx->digest->ctx_size > 0)
        CRYPTO_cleanse(ctx->md_data, static_cast<size_t>(ctx->digest->ctx_size));
}

int set_size_param(EVP_MD_CTX *ctx, const char *key, size_t value)
{
    // The parameter points at this function's own copy of value, so it is valid just for the
    // duration of the call.
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(key, &value), CRVN_PARAM_construct_end()};
    return EVP_MD_CTX_set_params(ctx, params);
}

}  // namespace

// Zeroed memory is the empty state: no digest, no owned pointers and no flags, the same as after
// EVP_MD_CTX_reset.
EVP_MD_CTX *EVP_MD_CTX_new(void) { return static_cast<EVP_MD_CTX *>(CRVN_zalloc(sizeof(EVP_MD_CTX))); }

void EVP_MD_CTX_free(EVP_MD_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    EVP_MD_CTX_reset(ctx);
    CRVN_free(ctx);
}

// Releases what the context owns and returns it to the all-zero state, ready for another init. A
// null context counts as success, which lets callers reset without checking.
int EVP_MD_CTX_reset(EVP_MD_CTX *ctx)
{
    if (ctx == nullptr)
        return 1;
    /* No public-key context can be attached until signing contexts exist. */
    ctx->pctx = nullptr;
    if (ctx->algctx != nullptr) {
        // Comes before drop_fetched because freectx belongs to the method which that reference may
        // be keeping alive.
        free_algctx(ctx);
        EVP_MD_CTX_set_flags(ctx, EVP_MD_CTX_FLAG_CLEANED);
    }
    drop_fetched(ctx);
    ctx->reqdigest = nullptr;
    if (ctx->digest != nullptr && ctx->digest->cleanup != nullptr
        && !EVP_MD_CTX_test_flags(ctx, EVP_MD_CTX_FLAG_CLEANED))
        ctx->digest->cleanup(ctx);
    // EVP_MD_CTX_copy_ex sets REUSE after saving the md_data pointer for itself; freeing the
    // buffer here would leave it with a dangling one.
    if (!EVP_MD_CTX_test_flags(ctx, EVP_MD_CTX_FLAG_REUSE))
        free_md_data(ctx);
    engine_release(ctx->engine);
    // This clears the flags too, so NO_INIT or REUSE set earlier does not survive a reset.
    CRYPTO_cleanse(ctx, sizeof(*ctx));
    return 1;
}

// Chooses between the engine, legacy and provider paths. A null type restarts the digest already
// set, and is an error when there is none.
int EVP_DigestInit_ex(EVP_MD_CTX *ctx, const EVP_MD *type, ENGINE *impl)
{
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // New state will need its own cleanup, so the mark left by an earlier final has to go.
    EVP_MD_CTX_clear_flags(ctx, EVP_MD_CTX_FLAG_CLEANED);
    free_algctx(ctx);
    if (type != nullptr) {
        // Keeps the method the caller asked for, which EVP_MD_CTX_md reports even when
        // provider_init puts a fetched one in digest.
        ctx->reqdigest = type;
    } else if (ctx->digest == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_DIGEST_SET);
        return 0;
    } else {
        type = ctx->digest;
    }

    // An engine already bound to the same digest type is kept: passing null as impl makes
    // legacy_init skip engine setup and just restart the state.
    if (ctx->engine != nullptr && ctx->digest != nullptr && type->type == ctx->digest->type)
        return legacy_init(ctx, ctx->digest, nullptr);

    engine_release(ctx->engine);
    ctx->engine = nullptr;
    ENGINE *eng = impl != nullptr ? impl : default_engine_for_digest(type->type);
    if (eng != nullptr || (ctx->flags & EVP_MD_CTX_FLAG_NO_INIT)) {
        drop_fetched(ctx);
        return legacy_init(ctx, type, eng);
    }
    return provider_init(ctx, type);
}

int EVP_DigestInit(EVP_MD_CTX *ctx, const EVP_MD *type)
{
    // The reset also drops flags set beforehand, so a caller that needs NO_INIT must use
    // EVP_DigestInit_ex. A null context passes through here and is reported by the next call.
    EVP_MD_CTX_reset(ctx);
    return EVP_DigestInit_ex(ctx, type, nullptr);
}

int EVP_DigestUpdate(EVP_MD_CTX *ctx, const void *data, size_t count)
{
    // Tested before the pointers, so an empty update succeeds even with null data or a null
    // context.
    if (count == 0)
        return 1;
    if (ctx == nullptr || data == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // NO_INIT sends even a provider digest to ctx->update, because no algctx was created for it.
    if (!provided(ctx->digest) || (ctx->flags & EVP_MD_CTX_FLAG_NO_INIT)) {
        if (ctx->update == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
            return 0;
        }
        return ctx->update(ctx, data, count);
    }
    if (ctx->digest->dupdate == nullptr || ctx->algctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
        return 0;
    }
    return ctx->digest->dupdate(ctx->algctx, static_cast<const unsigned char *>(data), count);
}

// Writes the digest to md, which must have room for EVP_MD_size bytes. The context keeps its
// digest, so it can be initialised again with a null type.
int EVP_DigestFinal_ex(EVP_MD_CTX *ctx, unsigned char *md, unsigned int *size)
{
    if (ctx == nullptr || ctx->digest == nullptr || md == nullptr)
        return 0;
    int sz = EVP_MD_size(ctx->digest);
    if (sz < 0)
        return 0;
    if (!provided(ctx->digest)) {
        if (sz > EVP_MAX_MD_SIZE || ctx->digest->final == nullptr)
            return 0;
        int ret = ctx->digest->final(ctx, md);
        // On this path size is written whatever final returned; the provider path below writes it
        // on success alone. Callers should go by the return value.
        if (size != nullptr)
            *size = static_cast<unsigned int>(sz);
        // Has to follow final, which still reads the md_data that this wipes.
        legacy_finish(ctx);
        return ret;
    }
    if (ctx->digest->dfinal == nullptr || ctx->algctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    size_t outl = 0;
    // The digest size is passed as the capacity of md, and outl receives the length actually
    // produced.
    int ret = ctx->digest->dfinal(ctx->algctx, md, &outl, static_cast<size_t>(sz));
    if (ret && size != nullptr)
        *size = static_cast<unsigned int>(outl);
    return ret;
}

int EVP_DigestFinal(EVP_MD_CTX *ctx, unsigned char *md, unsigned int *size)
{
    int ret = EVP_DigestFinal_ex(ctx, md, size);
    // Runs after failure as well, so the context is empty whatever the result.
    EVP_MD_CTX_reset(ctx);
    return ret;
}

int EVP_DigestFinalXOF(EVP_MD_CTX *ctx, unsigned char *md, size_t len)
{
    if (ctx == nullptr || ctx->digest == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NOT_XOF_OR_INVALID_LENGTH);
        return 0;
    }
    if (provided(ctx->digest)) {
        if (ctx->digest->dfinal == nullptr || ctx->algctx == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
            return 0;
        }
        // The length is set as a parameter first and then passed again as the capacity of md. A
        // provider that refuses the parameter ends the call before any output.
        if (!set_size_param(ctx, CRVN_DIGEST_PARAM_XOFLEN, len))
            return 0;
        size_t outl = 0;
        return ctx->digest->dfinal(ctx->algctx, md, &outl, len);
    }
    // md_ctrl takes the length as an int, hence the INT_MAX bound, and it must accept that length
    // before final is run.
    if ((ctx->digest->flags & EVP_MD_FLAG_XOF) && len <= INT_MAX && ctx->digest->md_ctrl != nullptr
        && ctx->digest->final != nullptr
        && ctx->digest->md_ctrl(ctx, EVP_MD_CTRL_XOF_LEN, static_cast<int>(len), nullptr) > 0) {
        int ret = ctx->digest->final(ctx, md);
        legacy_finish(ctx);
        return ret;
    }
    ERR_raise(ERR_LIB_EVP, EVP_R_NOT_XOF_OR_INVALID_LENGTH);
    return 0;
}

int EVP_Digest(const void *data, size_t count, unsigned char *md, unsigned int *size, const EVP_MD *type,
               ENGINE *impl)
{
    EVP_MD_CTX ctx{};
    EVP_MD_CTX_set_flags(&ctx, EVP_MD_CTX_FLAG_ONESHOT);
    // The chain stops at the first failure and yields 1 or 0. The reset below runs in either case,
    // since a failed step may leave allocated state behind.
    int ret = EVP_DigestInit_ex(&ctx, type, impl) && EVP_DigestUpdate(&ctx, data, count)
              && EVP_DigestFinal_ex(&ctx, md, size);
    EVP_MD_CTX_reset(&ctx);
    return ret;
}

// Makes out an independent duplicate of a running digest, so both can continue separately, for
// instance to hash two messages with a common prefix.
int EVP_MD_CTX_copy_ex(EVP_MD_CTX *out, const EVP_MD_CTX *in)
{
    if (out == nullptr || in == nullptr || in->digest == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INPUT_NOT_INITIALIZED);
        return 0;
    }
    if (provided(in->digest) && !(in->flags & EVP_MD_CTX_FLAG_NO_INIT)) {
        // Checked before out is reset, so a method that cannot be copied leaves out as it was.
        if (in->digest->dupctx == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_NOT_ABLE_TO_COPY_CTX);
            return 0;
        }
        EVP_MD_CTX_reset(out);
        *out = *in;
        // The struct copy left out pointing at in's state. It is cleared at once so that the reset
        // on the failure path cannot free state that in still uses.
        out->algctx = nullptr;
        // Both contexts will drop this reference later, so out needs one of its own.
        if (out->fetched_digest != nullptr)
            EVP_MD_up_ref(out->fetched_digest);
        EVP_MD_CTX_clear_flags(out, EVP_MD_CTX_FLAG_KEEP_PKEY_CTX);
        out->pctx = nullptr;
        if (in->algctx != nullptr) {
            out->algctx = in->digest->dupctx(in->algctx);
            if (out->algctx == nullptr) {
                EVP_MD_CTX_reset(out);
                ERR_raise(ERR_LIB_EVP, EVP_R_NOT_ABLE_TO_COPY_CTX);
                return 0;
            }
        }
        return 1;
    }

    /* A legacy method: out keeps its buffer when it already holds the same method. */
    unsigned char *keep = nullptr;
    if (out->digest == in->digest && out->md_data != nullptr) {
        keep = static_cast<unsigned char *>(out->md_data);
        EVP_MD_CTX_set_flags(out, EVP_MD_CTX_FLAG_REUSE);
    }
    EVP_MD_CTX_reset(out);
    *out = *in;
    // These belong to in after the struct copy. Keeping them would have both contexts release the
    // same objects.
    out->fetched_digest = nullptr;
    out->algctx = nullptr;
    out->engine = nullptr;
    out->pctx = nullptr;
    // in's flags were copied as well; a REUSE bit left here would stop the next reset from freeing
    // md_data.
    EVP_MD_CTX_clear_flags(out, EVP_MD_CTX_FLAG_KEEP_PKEY_CTX | EVP_MD_CTX_FLAG_REUSE);
    out->md_data = nullptr;
    if (in->md_data != nullptr && in->digest->ctx_size > 0) {
        size_t n = static_cast<size_t>(in->digest->ctx_size);
        // The kept buffer has the right size because it was allocated for the same method.
        out->md_data = keep != nullptr ? keep : CRVN_malloc(n);
        if (out->md_data == nullptr) {
            ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
            return 0;
        }
        std::memcpy(out->md_data, in->md_data, n);
    } else if (keep != nullptr) {
        CRVN_free(keep);
    }
    out->update = in->update;
    // The memcpy is shallow. A method whose state holds pointers can use its copy function to
    // duplicate what they refer to.
    if (in->digest->copy != nullptr)
        return in->digest->copy(out, in);
    return 1;
}

int EVP_MD_CTX_copy(EVP_MD_CTX *out, const EVP_MD_CTX *in)
{
    // Unlike a direct call to EVP_MD_CTX_copy_ex, this empties out even if the copy then fails,
    // and no buffer is left to reuse.
    EVP_MD_CTX_reset(out);
    return EVP_MD_CTX_copy_ex(out, in);
}

// Legacy methods get the command as it is; for providers the known commands are translated to
// parameters. The result is 1 or 0, with negative answers folded into 0.
int EVP_MD_CTX_ctrl(EVP_MD_CTX *ctx, int cmd, int p1, void *p2)
{
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (ctx->digest != nullptr && !provided(ctx->digest)) {
        if (ctx->digest->md_ctrl == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_CTRL_NOT_IMPLEMENTED);
            return 0;
        }
        return ctx->digest->md_ctrl(ctx, cmd, p1, p2) > 0 ? 1 : 0;
    }
    int ret = 0;
    switch (cmd) {
    case EVP_MD_CTRL_MICALG: {
        CRVN_PARAM params[] = {
            CRVN_PARAM_construct_utf8_string(CRVN_DIGEST_PARAM_MICALG, static_cast<char *>(p2),
                                             p1 != 0 ? static_cast<size_t>(p1) : 9999),
            CRVN_PARAM_construct_end(),
        };
        // The arguments are judged only here, after the array is built, so a bad p1 or p2 may sit
        // in it but is not passed on.
        ret = p2 != nullptr && p1 >= 0 ? EVP_MD_CTX_get_params(ctx, params) : 0;
        break;
    }
    case EVP_MD_CTRL_XOF_LEN:
        ret = p1 >= 0 ? set_size_param(ctx, CRVN_DIGEST_PARAM_XOFLEN, static_cast<size_t>(p1)) : 0;
        break;
    case EVP_CTRL_SSL3_MASTER_SECRET: {
        CRVN_PARAM params[] = {
            CRVN_PARAM_construct_octet_string(CRVN_DIGEST_PARAM_SSL3_MS, p2, static_cast<size_t>(p1)),
            CRVN_PARAM_construct_end(),
        };
        ret = p1 >= 0 && (p2 != nullptr || p1 == 0) ? EVP_MD_CTX_set_params(ctx, params) : 0;
        break;
    }
    default:
        break;
    }
    return ret > 0 ? 1 : 0;
}

// Returns 0 without raising an error when there is no provider state, which includes legacy
// digests and contexts not yet initialised.
int EVP_MD_CTX_set_params(EVP_MD_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx != nullptr && ctx->digest != nullptr && ctx->digest->set_ctx_params != nullptr
        && ctx->algctx != nullptr)
        return ctx->digest->set_ctx_params(ctx->algctx, params);
    return 0;
}

int EVP_MD_CTX_get_params(EVP_MD_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx != nullptr && ctx->digest != nullptr && ctx->digest->get_ctx_params != nullptr
        && ctx->algctx != nullptr)
        return ctx->digest->get_ctx_params(ctx->algctx, params);
    return 0;
}

// Needs just a digest with this function, not a running state, so it does not test algctx.
const CRVN_PARAM *EVP_MD_CTX_settable_params(EVP_MD_CTX *ctx)
{
    if (ctx == nullptr || ctx->digest == nullptr || ctx->digest->settable_ctx_params == nullptr)
        return nullptr;
    return ctx->digest->settable_ctx_params(crvn_provider_ctx(ctx->digest->prov));
}

const CRVN_PARAM *EVP_MD_CTX_gettable_params(EVP_MD_CTX *ctx)
{
    if (ctx == nullptr || ctx->digest == nullptr || ctx->digest->gettable_ctx_params == nullptr)
        return nullptr;
    return ctx->digest->gettable_ctx_params(crvn_provider_ctx(ctx->digest->prov));
}

const EVP_MD *EVP_MD_CTX_md(const EVP_MD_CTX *ctx) { return ctx != nullptr ? ctx->reqdigest : nullptr; }
void *EVP_MD_CTX_md_data(const EVP_MD_CTX *ctx) { return ctx != nullptr ? ctx->md_data : nullptr; }

// Meant to be paired with NO_INIT: without that flag, legacy_init overwrites this pointer when it
// binds a different digest.
void EVP_MD_CTX_set_update_fn(EVP_MD_CTX *ctx, int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count))
{
    if (ctx != nullptr)
        ctx->update = update;
}

int (*EVP_MD_CTX_update_fn(EVP_MD_CTX *ctx))(EVP_MD_CTX *ctx, const void *data, size_t count)
{
    return ctx != nullptr ? ctx->update : nullptr;
}

void EVP_MD_CTX_set_flags(EVP_MD_CTX *ctx, int flags)
{
    if (ctx != nullptr)
        ctx->flags |= static_cast<unsigned long>(flags);
}

void EVP_MD_CTX_clear_flags(EVP_MD_CTX *ctx, int flags)
{
    if (ctx != nullptr)
        ctx->flags &= ~static_cast<unsigned long>(flags);
}

// Returns the matching bits themselves, not 1: flags 0x5 tested with 0x6 give 0x4. With several
// flags asked for, nonzero means at least one is set.
int EVP_MD_CTX_test_flags(const EVP_MD_CTX *ctx, int flags)
{
    return ctx != nullptr ? static_cast<int>(ctx->flags & static_cast<unsigned long>(flags)) : 0;
}
