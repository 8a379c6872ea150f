/*
 * Creates and frees the context a built-in provider carries, and gives null-tolerant access to its
 * fields. prov_builtin_ctx_new builds a complete one from the core's handle and dispatch table,
 * and prov_ctx_free undoes it. The context owns its core BIO method, while the library context and
 * the handle are borrowed and never freed here.
 */
#include "internal/cryptlib.h"
#include "prov/bio.h"
#include "prov/provider_ctx.h"

// Zeroed memory makes all fields start out null, so a half-built context can go to prov_ctx_free.
PROVIDER_CONTEXT *prov_ctx_new(void)
{
    return static_cast<PROVIDER_CONTEXT *>(CRVN_zalloc(sizeof(PROVIDER_CONTEXT)));
}

void prov_ctx_free(PROVIDER_CONTEXT *ctx)
{
    if (ctx == nullptr)
        return;
    BIO_meth_free(ctx->corebiometh);
    CRVN_free(ctx);
}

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

// Hands the method over to the context, which frees it in prov_ctx_free. A method set earlier is
// overwritten without being freed.
void prov_ctx_set0_core_bio_method(PROVIDER_CONTEXT *ctx, BIO_METHOD *corebiometh)
{
    if (ctx != nullptr)
        ctx->corebiometh = corebiometh;
}

BIO_METHOD *prov_ctx_get0_core_bio_method(const PROVIDER_CONTEXT *ctx)
{
    return ctx != nullptr ? ctx->corebiometh : nullptr;
}

PROVIDER_CONTEXT *prov_builtin_ctx_new(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in)
{
    CRVN_FUNC_core_get_libctx_fn *c_get_libctx = nullptr;
    // The table ends at function id 0. If the core lists the entry twice, the first one counts.
    for (const CRVN_DISPATCH *d = in; d != nullptr && d->function_id != 0; d++)
        if (d->function_id == CRVN_FUNC_CORE_GET_LIBCTX && c_get_libctx == nullptr)
            c_get_libctx = CRVN_FUNC_core_get_libctx(d);
    // Both checks come before any allocation, so these failures have nothing to undo.
    if (c_get_libctx == nullptr || !prov_bio_from_dispatch(in))
        return nullptr;
    PROVIDER_CONTEXT *ctx = prov_ctx_new();
    if (ctx == nullptr)
        return nullptr;
    ctx->corebiometh = prov_bio_core_method_new();
    if (ctx->corebiometh == nullptr) {
        prov_ctx_free(ctx);
        return nullptr;
    }
    // Filled in last, once nothing can fail any more. A null library context from the core is
    // stored as it is.
    ctx->libctx = c_get_libctx(handle);
    ctx->handle = handle;
    return ctx;
}
