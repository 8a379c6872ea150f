/* MAC contexts: one provider-side context wrapped with the method that
 * made it; every setting travels as parameter records. */
#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "internal/evp_mac_local.h"
#include "internal/provider.h"

namespace {

/* The "size" of the context, asked through the context getter or, for a
 * method without one, the method getter; 0 when neither answers. */
size_t mac_size(EVP_MAC_CTX *ctx)
{
    // Both the context and its provider side are tested here, so callers can pass what they were
    // given and read 0 as no size.
    if (ctx == nullptr || ctx->alg_ctx == nullptr)
        return 0;
    size_t sz = 0;
    // The record holds the address of sz, so a getter answers by writing straight into the local
    // variable.
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(CRVN_MAC_PARAM_SIZE, &sz), CRVN_PARAM_construct_end()};
    const EVP_MAC *m = ctx->meth;
    int ok = 0;
    // The context getter comes first because it receives alg_ctx and can reflect settings made on
    // this context. The method getter sees only the parameter list.
    if (m->get_ctx_params != nullptr)
        ok = m->get_ctx_params(ctx->alg_ctx, params);
    else if (m->get_params != nullptr)
        ok = m->get_params(params);
    // A getter that succeeds without filling in the record leaves sz at its initial 0, so that
    // case also reads as no size.
    return ok ? sz : 0;
}

}  // namespace

extern "C" {

// Takes its own reference to mac, so the caller keeps and later frees the one it holds. On success
// the result must go to EVP_MAC_CTX_free.
EVP_MAC_CTX *EVP_MAC_CTX_new(EVP_MAC *mac)
{
    auto *ctx = static_cast<EVP_MAC_CTX *>(CRVN_zalloc(sizeof(EVP_MAC_CTX)));
    if (ctx == nullptr || mac == nullptr || !EVP_MAC_up_ref(mac)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        CRVN_free(ctx);
        return nullptr;
    }
    ctx->meth = mac;
    ctx->alg_ctx = mac->newctx(crvn_provider_ctx(mac->prov));
    // From here the method reference is held, so this exit must drop it as well as free the
    // wrapper.
    if (ctx->alg_ctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        EVP_MAC_free(mac);
        CRVN_free(ctx);
        return nullptr;
    }
    return ctx;
}

// Copies a context in its current state through the method's dupctx. Source and copy share one
// method, each with its own reference, and are freed separately. A method without dupctx gives
// null.
EVP_MAC_CTX *EVP_MAC_CTX_dup(const EVP_MAC_CTX *src)
{
    if (src == nullptr || src->alg_ctx == nullptr || src->meth->dupctx == nullptr)
        return nullptr;
    auto *dst = static_cast<EVP_MAC_CTX *>(CRVN_zalloc(sizeof(EVP_MAC_CTX)));
    if (dst == nullptr || !EVP_MAC_up_ref(src->meth)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        CRVN_free(dst);
        return nullptr;
    }
    dst->meth = src->meth;
    dst->alg_ctx = src->meth->dupctx(src->alg_ctx);
    if (dst->alg_ctx == nullptr) {
        EVP_MAC_free(dst->meth);
        CRVN_free(dst);
        return nullptr;
    }
    return dst;
}

// Undoes EVP_MAC_CTX_new and EVP_MAC_CTX_dup. A null ctx is accepted.
void EVP_MAC_CTX_free(EVP_MAC_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    // The provider context goes first: freectx is reached through the method, whose reference is
    // dropped just after.
    if (ctx->alg_ctx != nullptr)
        ctx->meth->freectx(ctx->alg_ctx);
    EVP_MAC_free(ctx->meth);
    CRVN_free(ctx);
}

// Returns the context's own pointer without a new reference, so the caller must not free it.
EVP_MAC *EVP_MAC_CTX_mac(EVP_MAC_CTX *ctx) { return ctx == nullptr ? nullptr : ctx->meth; }

int EVP_MAC_CTX_get_params(EVP_MAC_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx == nullptr)
        return 0;
    // A method with no getter counts as success and leaves the caller's records untouched, so 1
    // alone does not prove that a value was filled in.
    if (ctx->meth->get_ctx_params == nullptr)
        return 1;
    return ctx->meth->get_ctx_params(ctx->alg_ctx, params);
}

int EVP_MAC_CTX_set_params(EVP_MAC_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx == nullptr)
        return 0;
    // Without a setter the records are ignored and the call still returns 1.
    if (ctx->meth->set_ctx_params == nullptr)
        return 1;
    return ctx->meth->set_ctx_params(ctx->alg_ctx, params);
}

size_t EVP_MAC_CTX_get_mac_size(EVP_MAC_CTX *ctx) { return mac_size(ctx); }

int EVP_MAC_init(EVP_MAC_CTX *ctx)
{
    // The && chain turns the method's result into exactly 0 or 1.
    return ctx != nullptr && ctx->alg_ctx != nullptr && ctx->meth->init(ctx->alg_ctx);
}

int EVP_MAC_update(EVP_MAC_CTX *ctx, const unsigned char *data, size_t datalen)
{
    return ctx != nullptr && ctx->alg_ctx != nullptr && ctx->meth->update(ctx->alg_ctx, data, datalen);
}

int EVP_MAC_final(EVP_MAC_CTX *ctx, unsigned char *out, size_t *outl, size_t outsize)
{
    if (ctx == nullptr || ctx->alg_ctx == nullptr)
        return 0;
    // A null out is a size query: outl receives the MAC size and the running computation is left
    // alone. The result is 1 even when that size is 0.
    if (out == nullptr) {
        if (outl != nullptr)
            *outl = mac_size(ctx);
        return 1;
    }
    size_t n = 0;
    int ok = ctx->meth->final(ctx->alg_ctx, out, &n, outsize);
    // The length is cleared on failure, so a caller that reads only outl sees no output.
    if (outl != nullptr)
        *outl = ok ? n : 0;
    return ok;
}

}  // extern "C"
