#include "internal/cryptlib.h"
#include "prov/provider_ctx.h"

PROVIDER_CONTEXT *prov_ctx_new(void)
{
    return static_cast<PROVIDER_CONTEXT *>(CRVN_zalloc(sizeof(PROVIDER_CONTEXT)));
}

void prov_ctx_free(PROVIDER_CONTEXT *ctx) { CRVN_free(ctx); }

void prov_ctx_set0_libctx(PROVIDER_CONTEXT *ctx, CRVN_LIB_CTX *libctx)
{
    if (ctx != nullptr)
        ctx->libctx = libctx;
}

void prov_ctx_set0_handle(PROVIDER_CONTEXT *ctx, const CRVN_CORE_HANDLE *handle)
{
    if (ctx != nullptr)
        ctx->handle = handle;
}

CRVN_LIB_CTX *prov_ctx_get0_libctx(const PROVIDER_CONTEXT *ctx) { return ctx != nullptr ? ctx->libctx : nullptr; }

const CRVN_CORE_HANDLE *prov_ctx_get0_handle(const PROVIDER_CONTEXT *ctx)
{
    return ctx != nullptr ? ctx->handle : nullptr;
}
