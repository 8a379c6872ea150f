/* KDF contexts: one provider-side context per EVP_KDF_CTX, driven through
 * parameter records. */
#include <cstdint>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>

#include "evp_kdf_local.h"
#include "internal/provider.h"

// Creates, copies and frees KDF contexts and forwards work on them to the provider's functions
// held in the method. A context owns the provider-side object in algctx and one reference on its
// method, so the method outlives the context. newctx, freectx and derive are called without a null
// test because kdf_from_algorithm refuses a method that lacks one; the optional slots are tested
// before use.
EVP_KDF_CTX *EVP_KDF_CTX_new(EVP_KDF *kdf)
{
    if (kdf == nullptr)
        return nullptr;
    auto *ctx = static_cast<EVP_KDF_CTX *>(CRVN_zalloc(sizeof(EVP_KDF_CTX)));
    // The reference is taken last, so the failure path has none to give back.
    if (ctx == nullptr || (ctx->algctx = kdf->newctx(crvn_provider_ctx(kdf->prov))) == nullptr
        || !EVP_KDF_up_ref(kdf)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        // ctx->meth is not set yet at this point, so the provider object is released through kdf
        // itself.
        if (ctx != nullptr && ctx->algctx != nullptr)
            kdf->freectx(ctx->algctx);
        CRVN_free(ctx);
        return nullptr;
    }
    ctx->meth = kdf;
    return ctx;
}

void EVP_KDF_CTX_free(EVP_KDF_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    // The provider object goes first: dropping the method reference may free the method, and
    // freectx is read from it.
    ctx->meth->freectx(ctx->algctx);
    EVP_KDF_free(ctx->meth);
    CRVN_free(ctx);
}

// Copying is optional for a provider: without dupctx the result is null and no error is raised
// here.
EVP_KDF_CTX *EVP_KDF_CTX_dup(const EVP_KDF_CTX *src)
{
    if (src == nullptr || src->algctx == nullptr || src->meth->dupctx == nullptr)
        return nullptr;
    auto *dst = static_cast<EVP_KDF_CTX *>(CRVN_zalloc(sizeof(EVP_KDF_CTX)));
    if (dst == nullptr || !EVP_KDF_up_ref(src->meth)) {
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
        CRVN_free(dst);
        return nullptr;
    }
    dst->meth = src->meth;
    dst->algctx = src->meth->dupctx(src->algctx);
    // The new context already holds a method reference here, which must be given back before the
    // memory goes.
    if (dst->algctx == nullptr) {
        EVP_KDF_free(dst->meth);
        CRVN_free(dst);
        return nullptr;
    }
    return dst;
}

// The method is lent, not counted: a caller that keeps it beyond the context needs its own
// EVP_KDF_up_ref.
EVP_KDF *EVP_KDF_CTX_kdf(EVP_KDF_CTX *ctx) { return ctx != nullptr ? ctx->meth : nullptr; }

void EVP_KDF_CTX_reset(EVP_KDF_CTX *ctx)
{
    if (ctx != nullptr && ctx->meth->reset != nullptr)
        ctx->meth->reset(ctx->algctx);
}

size_t EVP_KDF_CTX_get_kdf_size(EVP_KDF_CTX *ctx)
{
    if (ctx == nullptr)
        return 0;
    size_t s = 0;
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(CRVN_KDF_PARAM_SIZE, &s), CRVN_PARAM_construct_end()};
    // The context is asked first, since its settings may decide the size; the method-wide answer
    // is the fallback, and 0 means that neither getter returned 1.
    if (ctx->meth->get_ctx_params != nullptr && ctx->meth->get_ctx_params(ctx->algctx, params) == 1)
        return s;
    if (ctx->meth->get_params != nullptr && ctx->meth->get_params(params) == 1)
        return s;
    return 0;
}

int EVP_KDF_derive(EVP_KDF_CTX *ctx, unsigned char *key, size_t keylen)
{
    if (ctx == nullptr)
        return 0;
    return ctx->meth->derive(ctx->algctx, key, keylen);
}

int EVP_KDF_CTX_get_params(EVP_KDF_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx != nullptr && ctx->meth->get_ctx_params != nullptr)
        return ctx->meth->get_ctx_params(ctx->algctx, params);
    // A null context or a missing getter counts as success and leaves params untouched, so 1 does
    // not prove that a value was read.
    return 1;
}

int EVP_KDF_CTX_set_params(EVP_KDF_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx != nullptr && ctx->meth->set_ctx_params != nullptr)
        return ctx->meth->set_ctx_params(ctx->algctx, params);
    return 1;
}

const CRVN_PARAM *EVP_KDF_CTX_gettable_params(EVP_KDF_CTX *ctx)
{
    return ctx != nullptr ? EVP_KDF_gettable_ctx_params(ctx->meth) : nullptr;
}

const CRVN_PARAM *EVP_KDF_CTX_settable_params(EVP_KDF_CTX *ctx)
{
    return ctx != nullptr ? EVP_KDF_settable_ctx_params(ctx->meth) : nullptr;
}
