/* Cipher contexts: init, update, final, copy and reset, over a provider
 * implementation or a legacy method. */
#include <atomic>
#include <climits>
#include <cstring>

#include <corvane/err.h>
#include <corvane/objects.h>
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "internal/evp_cipher_local.h"
#include "internal/provider.h"

namespace {

// Carries a cipher context through its life: init binds a method and key, update and final move
// data, copy duplicates the state, and reset or free releases it. Most steps branch on is_legacy.
// A provider method keeps its state in alg_ctx and is reached through parameters, while a legacy
// one uses cipher_data and the context's own iv, num and buf. Update and final need an earlier
// init in the same direction. This pointer is shared by all contexts; while it is null, no engine
// can be found or started.
std::atomic<const crvn_evp_cipher_engine_seam *> engine_seam{nullptr};

/* The engine framework's seams (see crvn_evp_cipher_set_engine_seam). */
ENGINE *default_engine_for(int nid)
{
    // The pointer is loaded once, so the null tests and the call use the same table even if
    // another thread swaps it in between.
    const crvn_evp_cipher_engine_seam *s = engine_seam.load();
    return s != nullptr && s->default_for_cipher != nullptr ? s->default_for_cipher(nid) : nullptr;
}
bool engine_init(ENGINE *e)
{
    const crvn_evp_cipher_engine_seam *s = engine_seam.load();
    // Without a seam this is a failure, so an init that names an engine is refused rather than run
    // without it.
    return s != nullptr && s->init != nullptr && s->init(e) != 0;
}
void engine_finish(ENGINE *e)
{
    const crvn_evp_cipher_engine_seam *s = engine_seam.load();
    if (e != nullptr && s != nullptr && s->finish != nullptr)
        s->finish(e);
}
const EVP_CIPHER *engine_cipher(ENGINE *e, int nid)
{
    const crvn_evp_cipher_engine_seam *s = engine_seam.load();
    return s != nullptr && s->get_cipher != nullptr ? s->get_cipher(e, nid) : nullptr;
}

// Null is not legacy, so a false answer does not prove there is a provider; callers check for null
// themselves.
bool is_legacy(const EVP_CIPHER *c) { return c != nullptr && c->prov == nullptr; }

// The size to wipe comes from ctx->cipher, so this must run before that pointer is cleared. If the
// method declares no state size, the pointer is only forgotten, not freed.
void free_cipher_data(EVP_CIPHER_CTX *ctx)
{
    if (ctx->cipher_data != nullptr && ctx->cipher != nullptr && ctx->cipher->impl_ctx_size > 0)
        CRVN_clear_free(ctx->cipher_data, size_t(ctx->cipher->impl_ctx_size));
    ctx->cipher_data = nullptr;
}

/* Releases everything the context owns and zeroes it; false (context left
 * as it is) when a legacy cleanup fails. */
bool ctx_clear(EVP_CIPHER_CTX *ctx)
{
    const EVP_CIPHER *c = ctx->cipher;
    if (is_legacy(c)) {
        // The cleanup runs while cipher_data is still there for it to use. If it refuses, nothing
        // has been released yet, which is what leaves the context intact.
        if (c->cleanup != nullptr && !c->cleanup(ctx))
            return false;
        free_cipher_data(ctx);
    } else if (c != nullptr && ctx->alg_ctx != nullptr && c->freectx != nullptr) {
        c->freectx(ctx->alg_ctx);
    }
    // The fetched method can be the very one c points to, so its reference is dropped only after
    // freectx has been called through it.
    EVP_CIPHER_free(ctx->fetched_cipher);
    engine_finish(ctx->engine);
    // Zeroing also clears the pointers released above, so clearing the context again finds nothing
    // to release.
    CRYPTO_cleanse(ctx, sizeof(*ctx));
    return true;
}

/* A fresh start for a new method, keeping the direction and the flags (a
 * no-padding choice among them). */
bool ctx_restart(EVP_CIPHER_CTX *ctx)
{
    // Saved first because ctx_clear zeroes the whole context. On failure nothing was zeroed, so
    // there is nothing to put back.
    int encrypting = ctx->encrypting;
    unsigned long flags = ctx->flags;
    if (!ctx_clear(ctx))
        return false;
    ctx->encrypting = encrypting;
    ctx->flags = flags;
    return true;
}

int set_padding_param(EVP_CIPHER_CTX *ctx, unsigned int pad)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("padding", &pad), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_set_params(ctx, params);
}

/* The out size an update may fill: the input plus one block for block
 * ciphers.  A key wrap writes more than it reads: a padded AES wrap up to
 * 15 bytes more (padding to 8 plus the 8-byte check), the triple-DES wrap
 * 16 (its IV and the check block), so key-wrap modes get 16. */
size_t update_room(const EVP_CIPHER_CTX *ctx, int inl)
{
    if (EVP_CIPHER_mode(ctx->cipher) == EVP_CIPH_WRAP_MODE)
        return size_t(inl) + 16;
    // A block cipher may still hold bytes from earlier updates. With blocks of 16, 15 waiting
    // bytes and 17 new ones make 32 of output, within the 17 + 16 = 33 allowed. A block size of 1
    // holds nothing back and needs no extra room.
    int bs = ctx->cipher->block_size;
    return size_t(inl) + (bs == 1 ? 0 : size_t(bs));
}

/* The checks every update and final starts with. */
bool ready(EVP_CIPHER_CTX *ctx, int *outl, int enc)
{
    // Tested first because the length is zeroed next. That zero is what callers see after every
    // later failure in these checks.
    if (outl == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return false;
    }
    *outl = 0;
    if (ctx == nullptr || ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return false;
    }
    // Init stores the direction as 0 or 1, and enc must use the same values for this comparison to
    // work.
    if (ctx->encrypting != enc) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_OPERATION);
        return false;
    }
    return true;
}

int provider_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    // Turned into a size_t below, a negative length would be enormous.
    if (inl < 0) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    // update_room adds the block size to the input length, so a value below 1 would give a wrong
    // limit.
    if (ctx->cipher->cupdate == nullptr || ctx->cipher->block_size < 1) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
        return 0;
    }
    // The count is taken in a local size_t and reaches *outl only on success and when it fits an
    // int. Otherwise *outl keeps the 0 that ready put there.
    size_t n = 0;
    int ret = ctx->cipher->cupdate(ctx->alg_ctx, out, &n, update_room(ctx, inl), in, size_t(inl));
    if (ret && n > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
        return 0;
    }
    if (ret)
        *outl = int(n);
    return ret;
}

int provider_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    int bs = ctx->cipher->block_size;
    if (ctx->cipher->cfinal == nullptr || bs < 1) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    size_t n = 0;
    // Final may write at most one block: 16 bytes of room for a block size of 16, and none for a
    // block size of 1.
    int ret = ctx->cipher->cfinal(ctx->alg_ctx, out, &n, bs == 1 ? 0 : size_t(bs));
    if (ret && n > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    if (ret)
        *outl = int(n);
    return ret;
}

int cipher_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl, int enc)
{
    if (!ready(ctx, outl, enc))
        return 0;
    if (!is_legacy(ctx->cipher))
        return provider_update(ctx, out, outl, in, inl);
    // Legacy methods can be built without a do_cipher callback, and the buffering helpers are not
    // entered without one.
    if (ctx->cipher->do_cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
        return 0;
    }
    return enc ? crvn_evp_legacy_encrypt_update(ctx, out, outl, in, inl)
               : crvn_evp_legacy_decrypt_update(ctx, out, outl, in, inl);
}

int cipher_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, int enc)
{
    if (!ready(ctx, outl, enc))
        return 0;
    if (!is_legacy(ctx->cipher))
        return provider_final(ctx, out, outl);
    if (ctx->cipher->do_cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    return enc ? crvn_evp_legacy_encrypt_final(ctx, out, outl) : crvn_evp_legacy_decrypt_final(ctx, out, outl);
}

int provider_init(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                  const unsigned char *iv)
{
    // Remembered before cipher is replaced by the present method, because a newly given method
    // restarts the context while a plain re-key keeps alg_ctx and its settings.
    const bool given = cipher != nullptr;
    if (cipher == nullptr)
        cipher = ctx->cipher;
    /* A given method, or a legacy method's state, starts afresh. */
    if ((given || is_legacy(ctx->cipher)) && ctx->cipher != nullptr && !ctx_restart(ctx))
        return 0;
    if (is_legacy(cipher)) {
        /* A predefined handle names the provider method of its short name. */
        const char *name = cipher->nid == NID_undef ? "NULL" : OBJ_nid2sn(cipher->nid);
        // A handle with no identifier stands for the null cipher, which is fetched as "NULL". The
        // null first argument selects the default library context.
        EVP_CIPHER *fetched = EVP_CIPHER_fetch(nullptr, name != nullptr ? name : "", "");
        if (fetched == nullptr)
            return 0;
        EVP_CIPHER_free(ctx->fetched_cipher);
        // Holds the reference the fetch handed over, so that ctx_clear can release it.
        ctx->fetched_cipher = fetched;
        cipher = fetched;
    }
    ctx->cipher = cipher;
    // Made only when there is none. On a re-key the state survives, and so does a key length
    // chosen with EVP_CIPHER_CTX_set_key_length, because key_length is reset only here.
    if (ctx->alg_ctx == nullptr) {
        ctx->alg_ctx = cipher->newctx(crvn_provider_ctx(cipher->prov));
        if (ctx->alg_ctx == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        ctx->key_length = cipher->key_length;
    }
    // The choice may have been made before this implementation existed, so the context's flag is
    // passed on before the key is set.
    if ((ctx->flags & EVP_CIPH_NO_PADDING) != 0 && !set_padding_param(ctx, 0))
        return 0;
    // Relies on EVP_CipherInit_ex having stored the direction already.
    auto *init = ctx->encrypting ? cipher->einit : cipher->dinit;
    if (init == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    /* The lengths are asked of the implementation, which knows about any
     * key or IV length change made since the method's defaults. */
    int keylen = key == nullptr ? 0 : EVP_CIPHER_CTX_key_length(ctx);
    // A null key or IV is passed with length 0 and its length is not asked for.
    int ivlen = iv == nullptr ? 0 : EVP_CIPHER_CTX_iv_length(ctx);
    // The length calls answer -1 on failure, which must be caught before the casts to size_t.
    if (keylen < 0 || ivlen < 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    return init(ctx->alg_ctx, key, size_t(keylen), iv, size_t(ivlen));
}

/* Binds a legacy method (an engine's, when one is given) to the context. */
int legacy_bind(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, ENGINE *impl, ENGINE *dflt)
{
    // dflt arrives with an engine reference already taken, so leaving early has to finish it. An
    // engine the caller names gets its reference only from engine_init below.
    if (ctx->cipher != nullptr && !ctx_restart(ctx)) {
        engine_finish(dflt);
        return 0;
    }
    if (impl != nullptr) {
        if (!engine_init(impl)) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
    } else {
        impl = dflt;
    }
    if (impl != nullptr) {
        // With an engine, the given cipher only supplies the identifier; the method that gets
        // bound is the engine's own for it.
        const EVP_CIPHER *c = engine_cipher(impl, cipher->nid);
        if (c == nullptr) {
            engine_finish(impl);
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        cipher = c;
    }
    // From here the engine reference belongs to the context, and ctx_clear finishes it.
    ctx->engine = impl;
    ctx->cipher = cipher;
    if (cipher->impl_ctx_size > 0) {
        ctx->cipher_data = CRVN_zalloc(size_t(cipher->impl_ctx_size));
        if (ctx->cipher_data == nullptr) {
            ctx->cipher = nullptr;
            ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
            return 0;
        }
    }
    ctx->key_length = cipher->key_length;
    // Only the permission to use key wrap survives. A no-padding choice made earlier is dropped,
    // so on this path it has to be made after init.
    ctx->flags &= EVP_CIPHER_CTX_FLAG_WRAP_ALLOW;
    // Lets the method prepare its state, so it must come after cipher_data is allocated and the
    // fields above are set. A method that asks for this call but has no ctrl is refused.
    if ((cipher->flags & EVP_CIPH_CTRL_INIT) != 0
        && (cipher->ctrl == nullptr || cipher->ctrl(ctx, EVP_CTRL_INIT, 0, nullptr) <= 0)) {
        // Freed while ctx->cipher is still set, because the size comes from there.
        free_cipher_data(ctx);
        ctx->cipher = nullptr;
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    return 1;
}

// The length is checked even when iv is null and nothing is copied. allow_empty admits a length of
// 0, which CBC, CFB and OFB accept and counter mode does not.
bool copy_iv(EVP_CIPHER_CTX *ctx, unsigned char *to, const unsigned char *iv, bool allow_empty)
{
    int n = EVP_CIPHER_CTX_iv_length(ctx);
    if (n < (allow_empty ? 0 : 1) || n > EVP_MAX_IV_LENGTH) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_IV_LENGTH);
        return false;
    }
    if (iv != nullptr)
        std::memcpy(to, iv, size_t(n));
    return true;
}

/* The key and IV step of a legacy method. */
int legacy_key_iv(EVP_CIPHER_CTX *ctx, const unsigned char *key, const unsigned char *iv)
{
    const EVP_CIPHER *c = ctx->cipher;
    /* The buffering relies on a power of two that fits the buffers. */
    if (c->block_size != 1 && c->block_size != 8 && c->block_size != 16) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_BLOCK_SIZE);
        return 0;
    }
    unsigned long mode = EVP_CIPHER_mode(c);
    // Key wrap has to be allowed explicitly with EVP_CIPHER_CTX_set_flags before init; legacy_bind
    // keeps that flag when it drops the others.
    if (mode == EVP_CIPH_WRAP_MODE && (ctx->flags & EVP_CIPHER_CTX_FLAG_WRAP_ALLOW) == 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_WRAP_MODE_NOT_ALLOWED);
        return 0;
    }
    // Methods flagged this way handle the IV in their own init. For the rest, the context's arrays
    // are filled here, before init runs.
    if ((c->flags & EVP_CIPH_CUSTOM_IV) == 0) {
        switch (mode) {
        case EVP_CIPH_STREAM_CIPHER:
        case EVP_CIPH_ECB_MODE:
            break;
        case EVP_CIPH_CFB_MODE:
        case EVP_CIPH_OFB_MODE:
        case EVP_CIPH_CBC_MODE:
            // num is the position within the current keystream block, so CFB and OFB start again
            // at 0. CBC has no such position.
            if (mode != EVP_CIPH_CBC_MODE)
                ctx->num = 0;
            // With a null iv, original_iv keeps its old value and the copy below rewinds the
            // working IV to it, so a re-key without an IV starts again from the previous starting
            // IV.
            if (!copy_iv(ctx, ctx->original_iv, iv, true))
                return 0;
            std::memcpy(ctx->iv, ctx->original_iv, sizeof(ctx->iv));
            break;
        case EVP_CIPH_CTR_MODE:
            ctx->num = 0;
            // The counter goes straight into iv and original_iv is not touched. A null iv leaves
            // the counter where it stood, unlike the modes above.
            if (iv != nullptr && !copy_iv(ctx, ctx->iv, iv, false))
                return 0;
            break;
        // Any other mode, key wrap for example, gets through only with the custom IV flag.
        default:
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
    }
    // Without a key the init callback is skipped, so the existing key setup stays and only the IV
    // changes. Methods that must see such a change as well set the always-call flag.
    if (key != nullptr || (c->flags & EVP_CIPH_ALWAYS_CALL_INIT) != 0) {
        if (c->init == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        if (!c->init(ctx, key, iv, ctx->encrypting))
            return 0;
    }
    // Discards any partial or held-back block, so data from an earlier message cannot run into the
    // next one.
    ctx->buf_len = 0;
    ctx->final_used = 0;
    // For the sizes allowed above, a length ANDed with this mask gives the bytes past the last
    // full block: with blocks of 16 the mask is 15, and 35 & 15 is 3. A block size of 1 gives 0.
    ctx->block_mask = c->block_size - 1;
    return 1;
}

// Callers load *v with a fallback first. For a legacy method the answer is -1 and *v is untouched,
// so the fallback stands.
int get_size_t(const EVP_CIPHER_CTX *ctx, const char *name, size_t *v)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(name, v), CRVN_PARAM_construct_end()};
    return crvn_evp_cipher_ctx_get(ctx, params);
}

/* A pointer-valued IV read, defaulting to the context's own array. */
unsigned char *iv_pointer(const EVP_CIPHER_CTX *ctx, const char *name, const unsigned char *dflt)
{
    // The context's array is the starting value. A legacy method answers -1, which is not 0, so
    // that array is returned; a provider may point v somewhere else. Only a 0 gives null.
    void *v = const_cast<unsigned char *>(dflt);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_ptr(name, &v, EVP_MAX_IV_LENGTH), CRVN_PARAM_construct_end()};
    return crvn_evp_cipher_ctx_get(ctx, params) != 0 ? static_cast<unsigned char *>(v) : nullptr;
}

}  // namespace

// Returns the previous table, so a caller can put it back later. Only the pointer is stored, so
// the table must outlive its use here. Null switches the engine hooks off.
const crvn_evp_cipher_engine_seam *crvn_evp_cipher_set_engine_seam(const crvn_evp_cipher_engine_seam *seam)
{
    return engine_seam.exchange(seam);
}

// Has three kinds of answer: -1 says the method is legacy and has no parameters, 0 is a failure,
// and otherwise the provider's result is passed on. Callers that compare with 0 alone let -1
// through on purpose and use the context's own fields.
int crvn_evp_cipher_ctx_get(const EVP_CIPHER_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return 0;
    if (is_legacy(ctx->cipher))
        return -1;
    if (ctx->cipher->get_ctx_params == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CANNOT_GET_PARAMETERS);
        return 0;
    }
    return ctx->cipher->get_ctx_params(ctx->alg_ctx, params);
}

// Follows the same scheme as crvn_evp_cipher_ctx_get, which lets EVP_CIPHER_CTX_set_num treat -1
// as permission to store the value in the context.
int crvn_evp_cipher_ctx_set(EVP_CIPHER_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return 0;
    if (is_legacy(ctx->cipher))
        return -1;
    if (ctx->cipher->set_ctx_params == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CANNOT_SET_PARAMETERS);
        return 0;
    }
    return ctx->cipher->set_ctx_params(ctx->alg_ctx, params);
}

extern "C" {

// The zeroed memory is a valid empty context: no method, no flags, and the direction set to
// decrypt until an init says otherwise.
EVP_CIPHER_CTX *EVP_CIPHER_CTX_new(void)
{
    auto *ctx = static_cast<EVP_CIPHER_CTX *>(CRVN_zalloc(sizeof(EVP_CIPHER_CTX)));
    if (ctx == nullptr)
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
    return ctx;
}

// A null context counts as success. A 0 means a legacy cleanup refused and the context is
// unchanged.
int EVP_CIPHER_CTX_reset(EVP_CIPHER_CTX *ctx) { return ctx == nullptr || ctx_clear(ctx); }

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    // Only a legacy cleanup can make this fail, and it leaves ctx->cipher in place, which
    // free_cipher_data needs for the size.
    if (!ctx_clear(ctx)) {
        /* The method refused to clean up; its state still goes. */
        free_cipher_data(ctx);
        engine_finish(ctx->engine);
    }
    CRVN_free(ctx);
}

namespace {

// The duplicate state and the extra reference are obtained before out is touched, so if either
// fails, out still holds what it had.
int copy_provider(EVP_CIPHER_CTX *out, const EVP_CIPHER_CTX *in)
{
    if (in->cipher->dupctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NOT_ABLE_TO_COPY_CTX);
        return 0;
    }
    void *alg = nullptr;
    if (in->alg_ctx != nullptr && (alg = in->cipher->dupctx(in->alg_ctx)) == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NOT_ABLE_TO_COPY_CTX);
        return 0;
    }
    if (in->fetched_cipher != nullptr && !EVP_CIPHER_up_ref(in->fetched_cipher)) {
        in->cipher->freectx(alg);
        ERR_raise(ERR_LIB_EVP, EVP_R_NOT_ABLE_TO_COPY_CTX);
        return 0;
    }
    // If out cannot be cleared, both things obtained above are given back and out stays as it was.
    if (!ctx_clear(out)) {
        in->cipher->freectx(alg);
        EVP_CIPHER_free(in->fetched_cipher);
        return 0;
    }
    // Copies every field, pointers included. alg_ctx is then replaced by the duplicate and
    // fetched_cipher is covered by the reference taken above, while app_data stays shared by both
    // contexts.
    std::memcpy(out, in, sizeof(*out));
    out->alg_ctx = alg;
    return 1;
}

/* Undoes a half-made legacy copy: the state is not the method's to clean. */
void abandon_copy(EVP_CIPHER_CTX *out)
{
    // The method's cleanup is not called because cipher_data is only a byte copy, and pointers
    // inside it may still belong to the source context.
    free_cipher_data(out);
    engine_finish(out->engine);
    CRYPTO_cleanse(out, sizeof(*out));
}

int copy_legacy(EVP_CIPHER_CTX *out, const EVP_CIPHER_CTX *in)
{
    // Both contexts will finish the engine some day, so the copy needs its own reference.
    if (in->engine != nullptr && !engine_init(in->engine)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_ENGINE_LIB);
        return 0;
    }
    if (!ctx_clear(out)) {
        engine_finish(in->engine);
        return 0;
    }
    std::memcpy(out, in, sizeof(*out));
    // After the memcpy, out points at the source's block; this gives it one of its own. With a
    // state size of 0 the pointer stays shared, and free_cipher_data will not free it.
    if (in->cipher_data != nullptr && in->cipher->impl_ctx_size > 0) {
        out->cipher_data = CRVN_memdup(in->cipher_data, size_t(in->cipher->impl_ctx_size));
        if (out->cipher_data == nullptr) {
            engine_finish(out->engine);
            // The failed duplicate already left cipher_data null, so the wipe only has to remove
            // the other copied pointers, with the engine finished just before.
            CRYPTO_cleanse(out, sizeof(*out));
            ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
            return 0;
        }
    }
    // A byte copy is enough for flat state. A method whose state holds pointers sets this flag,
    // and its ctrl is called on the source with out as the argument to repair the copy.
    if ((in->cipher->flags & EVP_CIPH_CUSTOM_COPY) != 0
        && (in->cipher->ctrl == nullptr
            || in->cipher->ctrl(const_cast<EVP_CIPHER_CTX *>(in), EVP_CTRL_COPY, 0, out) <= 0)) {
        abandon_copy(out);
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    return 1;
}

}  // namespace

int EVP_CIPHER_CTX_copy(EVP_CIPHER_CTX *out, const EVP_CIPHER_CTX *in)
{
    if (out == nullptr || in == nullptr || in->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INPUT_NOT_INITIALIZED);
        return 0;
    }
    // Copying a context onto itself must stop here, because clearing out would destroy the source.
    if (out == in)
        return 1;
    return is_legacy(in->cipher) ? copy_legacy(out, in) : copy_provider(out, in);
}

// Chooses between three routes. An engine method with the same identifier just takes a new key, IV
// or direction; with no engine bound, found or named, provider_init does the work; otherwise
// legacy_bind and legacy_key_iv do it in turn. Any of cipher, key and iv may be null to keep or
// postpone that part, as long as the context ends up with a method.
int EVP_CipherInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                      const unsigned char *key, const unsigned char *iv, int enc)
{
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // -1 keeps the present direction. It is stored before the other checks, so a new direction
    // remains even if the init fails later.
    if (enc != -1)
        ctx->encrypting = enc != 0;
    if (cipher == nullptr && ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    /* Same engine method again: only the key, IV or direction change. */
    if (ctx->engine != nullptr && ctx->cipher != nullptr && (cipher == nullptr || cipher->nid == ctx->cipher->nid))
        return legacy_key_iv(ctx, key, iv);
    // A default engine is looked up only when a method is given and the caller names no engine. If
    // one is found, it comes with a reference that every exit below must pass on or finish.
    ENGINE *dflt = cipher != nullptr && impl == nullptr ? default_engine_for(cipher->nid) : nullptr;
    if (ctx->engine == nullptr && dflt == nullptr && impl == nullptr)
        return provider_init(ctx, cipher, key, iv);
    /* Leaving the provider path releases its implementation (and any
     * implicitly fetched method) before an engine's method takes over. */
    if (ctx->cipher != nullptr && !is_legacy(ctx->cipher) && !ctx_restart(ctx)) {
        engine_finish(dflt);
        return 0;
    }
    if (cipher != nullptr && !legacy_bind(ctx, cipher, impl, dflt))
        return 0;
    // Needed when an engine is named without a cipher: the restart above has removed the provider
    // method and nothing was bound in its place.
    if (ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    return legacy_key_iv(ctx, key, iv);
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                       const unsigned char *key, const unsigned char *iv)
{
    return EVP_CipherInit_ex(ctx, cipher, impl, key, iv, 1);
}

int EVP_DecryptInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                       const unsigned char *key, const unsigned char *iv)
{
    return EVP_CipherInit_ex(ctx, cipher, impl, key, iv, 0);
}

int EVP_CipherInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                       const unsigned char *iv, int enc, const CRVN_PARAM params[])
{
    if (!EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, enc))
        return 0;
    return params == nullptr || EVP_CIPHER_CTX_set_params(ctx, params);
}

int EVP_EncryptInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                        const unsigned char *iv, const CRVN_PARAM params[])
{
    return EVP_CipherInit_ex2(ctx, cipher, key, iv, 1, params);
}

int EVP_DecryptInit_ex2(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                        const unsigned char *iv, const CRVN_PARAM params[])
{
    return EVP_CipherInit_ex2(ctx, cipher, key, iv, 0, params);
}

int EVP_CipherInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                   const unsigned char *iv, int enc)
{
    // Unlike the _ex form, giving a cipher here wipes the context first, including the flags and
    // the padding choice. With a null cipher everything is kept and only the key, IV or direction
    // changes.
    if (cipher != nullptr)
        EVP_CIPHER_CTX_reset(ctx);
    return EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, enc);
}

int EVP_EncryptInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                    const unsigned char *iv)
{
    return EVP_CipherInit(ctx, cipher, key, iv, 1);
}

int EVP_DecryptInit(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const unsigned char *key,
                    const unsigned char *iv)
{
    return EVP_CipherInit(ctx, cipher, key, iv, 0);
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    return cipher_update(ctx, out, outl, in, inl, 1);
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    return cipher_update(ctx, out, outl, in, inl, 0);
}

int EVP_CipherUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    // The context's own direction always passes the check in ready. For a null context the 1 is
    // only a filler, since ready rejects null before comparing directions.
    return cipher_update(ctx, out, outl, in, inl, ctx == nullptr ? 1 : ctx->encrypting);
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return cipher_final(ctx, out, outl, 1); }
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return cipher_final(ctx, out, outl, 0); }
int EVP_CipherFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    return cipher_final(ctx, out, outl, ctx == nullptr ? 1 : ctx->encrypting);
}
// The plain forms do exactly what the _ex forms do; neither resets the context.
int EVP_EncryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_EncryptFinal_ex(ctx, out, outl); }
int EVP_DecryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_DecryptFinal_ex(ctx, out, outl); }
int EVP_CipherFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_CipherFinal_ex(ctx, out, outl); }

// Passes data to the method without the legacy buffering helpers. A legacy method's own result is
// returned as it is. A provider's ccipher gives the byte count, or -1 on failure.
int EVP_Cipher(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, unsigned int inl)
{
    if (ctx == nullptr || ctx->cipher == nullptr || inl > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return -1;
    }
    const EVP_CIPHER *c = ctx->cipher;
    if (is_legacy(c)) {
        if (c->do_cipher == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
            return -1;
        }
        return c->do_cipher(ctx, out, in, inl);
    }
    size_t n = 0;
    if (c->ccipher != nullptr) {
        if (!c->ccipher(ctx->alg_ctx, out, &n, update_room(ctx, int(inl)), in, inl) || n > INT_MAX)
            return -1;
        return int(n);
    }
    int outl = 0;
    // Without ccipher, a non-null input means update and a null one means final. The result is
    // then their status, not a byte count, and outl is dropped.
    if (in != nullptr)
        return cipher_update(ctx, out, &outl, in, int(inl), ctx->encrypting);
    return cipher_final(ctx, out, &outl, ctx->encrypting);
}

// The public form answers 0 for a legacy method, so the internal -1 never reaches outside callers
// that way.
int EVP_CIPHER_CTX_get_params(EVP_CIPHER_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr || is_legacy(ctx->cipher))
        return 0;
    return crvn_evp_cipher_ctx_get(ctx, params);
}

int EVP_CIPHER_CTX_set_params(EVP_CIPHER_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr || is_legacy(ctx->cipher))
        return 0;
    return crvn_evp_cipher_ctx_set(ctx, params);
}

const CRVN_PARAM *EVP_CIPHER_CTX_gettable_params(EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : EVP_CIPHER_gettable_ctx_params(ctx->cipher);
}

const CRVN_PARAM *EVP_CIPHER_CTX_settable_params(EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : EVP_CIPHER_settable_ctx_params(ctx->cipher);
}

int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX *ctx, int pad)
{
    if (ctx == nullptr)
        return 0;
    // The flag is stored before the cipher is looked at. Without a cipher the call answers 0, yet
    // a no-padding choice is remembered and provider_init applies it later.
    if (pad)
        ctx->flags &= ~static_cast<unsigned long>(EVP_CIPH_NO_PADDING);
    else
        ctx->flags |= EVP_CIPH_NO_PADDING;
    if (is_legacy(ctx->cipher))
        return 1;
    if (ctx->cipher == nullptr)
        return 0;
    // The implementation sees only 0 or 1, so a pad of 5 is sent as 1.
    return set_padding_param(ctx, pad != 0);
}

int EVP_CIPHER_CTX_set_key_length(EVP_CIPHER_CTX *ctx, int keylen)
{
    if (ctx == nullptr || ctx->cipher == nullptr || keylen < 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_KEY_LENGTH);
        return 0;
    }
    // A legacy method with custom key lengths decides through its ctrl. Otherwise the present
    // length is accepted as it is, and another one needs a positive value and the variable-length
    // flag.
    if (is_legacy(ctx->cipher)) {
        if ((ctx->cipher->flags & EVP_CIPH_CUSTOM_KEY_LENGTH) != 0)
            return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_KEY_LENGTH, keylen, nullptr);
        if (ctx->key_length == keylen)
            return 1;
        if (keylen > 0 && (ctx->cipher->flags & EVP_CIPH_VARIABLE_LENGTH) != 0) {
            ctx->key_length = keylen;
            return 1;
        }
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_KEY_LENGTH);
        return 0;
    }
    // Asking for the current length succeeds even when the implementation offers no way to set
    // one: 16 on a cipher that already uses 16 answers 1.
    if (EVP_CIPHER_CTX_key_length(ctx) == keylen)
        return 1;
    const CRVN_PARAM *settable = EVP_CIPHER_CTX_settable_params(ctx);
    if (settable == nullptr || CRVN_PARAM_locate_const(settable, "keylen") == nullptr)
        return 0;
    size_t len = size_t(keylen);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t("keylen", &len), CRVN_PARAM_construct_end()};
    if (crvn_evp_cipher_ctx_set(ctx, params) <= 0)
        return 0;
    // Recorded only after the implementation accepted it, so the context's copy, which is the
    // fallback when the length is asked for, agrees with it.
    ctx->key_length = keylen;
    return 1;
}

int EVP_CIPHER_CTX_key_length(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    // The context's value is the fallback. A legacy method answers -1 and leaves it in v, so only
    // 0 counts as failure here.
    size_t v = size_t(ctx->key_length);
    if (get_size_t(ctx, "keylen", &v) == 0 || v > INT_MAX)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_iv_length(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    const EVP_CIPHER *c = ctx->cipher;
    if (is_legacy(c)) {
        // A fixed length comes straight from the method. One that can change is asked of the ctrl,
        // which must answer exactly 1; a missing ctrl gives -1.
        if ((c->flags & EVP_CIPH_CUSTOM_IV_LENGTH) == 0)
            return c->iv_length;
        int len = 0;
        if (c->ctrl == nullptr || c->ctrl(const_cast<EVP_CIPHER_CTX *>(ctx), EVP_CTRL_GET_IVLEN, 0, &len) != 1)
            return -1;
        return len;
    }
    size_t v = size_t(c->iv_length);
    // Legacy methods have returned already, so here, unlike in the key length, a negative answer
    // is also a failure.
    if (get_size_t(ctx, "ivlen", &v) <= 0 || v > INT_MAX)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_tag_length(const EVP_CIPHER_CTX *ctx)
{
    size_t v = 0;
    // Legacy methods and null contexts do not answer 1 either, so they report a tag length of 0.
    if (get_size_t(ctx, "taglen", &v) != 1 || v > INT_MAX)
        return 0;
    return int(v);
}

int EVP_CIPHER_CTX_num(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    // The context's num is the answer for a legacy method. A negative one becomes larger than
    // INT_MAX as unsigned and so reads back as -1.
    unsigned int v = unsigned(ctx->num);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("num", &v), CRVN_PARAM_construct_end()};
    if (crvn_evp_cipher_ctx_get(ctx, params) == 0 || v > INT_MAX)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_set_num(EVP_CIPHER_CTX *ctx, int num)
{
    if (num < 0)
        return 0;
    unsigned int v = unsigned(num);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("num", &v), CRVN_PARAM_construct_end()};
    // Only 0 stops here. For a legacy method the -1 falls through, and the context's field is the
    // one that counts.
    if (crvn_evp_cipher_ctx_set(ctx, params) == 0)
        return 0;
    ctx->num = num;
    return 1;
}

int EVP_CIPHER_CTX_get_original_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("iv", buf, len), CRVN_PARAM_construct_end()};
    // A legacy method gets 0 here; its IV can be read through EVP_CIPHER_CTX_original_iv instead.
    return EVP_CIPHER_CTX_get_params(ctx, params);
}

int EVP_CIPHER_CTX_get_updated_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("updated-iv", buf, len), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, params);
}

const unsigned char *EVP_CIPHER_CTX_original_iv(const EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : iv_pointer(ctx, "iv", ctx->original_iv);
}
const unsigned char *EVP_CIPHER_CTX_iv(const EVP_CIPHER_CTX *ctx)
{
    // For a legacy method this is the live working IV inside the context, so what it shows changes
    // as the context is used.
    return ctx == nullptr ? nullptr : iv_pointer(ctx, "updated-iv", ctx->iv);
}
unsigned char *EVP_CIPHER_CTX_iv_noconst(EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : iv_pointer(ctx, "updated-iv", ctx->iv);
}
unsigned char *EVP_CIPHER_CTX_buf_noconst(EVP_CIPHER_CTX *ctx) { return ctx == nullptr ? nullptr : ctx->buf; }
void *EVP_CIPHER_CTX_get_cipher_data(const EVP_CIPHER_CTX *ctx) { return ctx == nullptr ? nullptr : ctx->cipher_data; }
void *EVP_CIPHER_CTX_set_cipher_data(EVP_CIPHER_CTX *ctx, void *cipher_data)
{
    if (ctx == nullptr)
        return nullptr;
    // The old block is handed back and the context no longer frees it. The new one is released
    // with CRVN_clear_free if the method declares a state size, so it must come from the matching
    // allocator and have that size.
    void *old = ctx->cipher_data;
    ctx->cipher_data = cipher_data;
    return old;
}

const EVP_CIPHER *EVP_CIPHER_CTX_cipher(const EVP_CIPHER_CTX *ctx) { return ctx == nullptr ? nullptr : ctx->cipher; }
int EVP_CIPHER_CTX_nid(const EVP_CIPHER_CTX *ctx) { return ctx == nullptr ? 0 : EVP_CIPHER_nid(ctx->cipher); }
int EVP_CIPHER_CTX_block_size(const EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? 0 : EVP_CIPHER_block_size(ctx->cipher);
}
int EVP_CIPHER_CTX_encrypting(const EVP_CIPHER_CTX *ctx) { return ctx != nullptr && ctx->encrypting; }
void *EVP_CIPHER_CTX_get_app_data(const EVP_CIPHER_CTX *ctx) { return ctx == nullptr ? nullptr : ctx->app_data; }
void EVP_CIPHER_CTX_set_app_data(EVP_CIPHER_CTX *ctx, void *data)
{
    if (ctx != nullptr)
        ctx->app_data = data;
}
void EVP_CIPHER_CTX_set_flags(EVP_CIPHER_CTX *ctx, int flags)
{
    if (ctx != nullptr)
        ctx->flags |= static_cast<unsigned long>(flags);
}
void EVP_CIPHER_CTX_clear_flags(EVP_CIPHER_CTX *ctx, int flags)
{
    if (ctx != nullptr)
        ctx->flags &= ~static_cast<unsigned long>(flags);
}
int EVP_CIPHER_CTX_test_flags(const EVP_CIPHER_CTX *ctx, int flags)
{
    // Returns the matching bits themselves, not 1, so test the result against 0.
    return ctx == nullptr ? 0 : int(ctx->flags & static_cast<unsigned long>(flags));
}

}  // extern "C"
