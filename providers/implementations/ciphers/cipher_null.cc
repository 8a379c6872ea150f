/* The NULL cipher: output is the input.  In TLS records it still splits off
 * the MAC, so that a record layer can treat it as any stream cipher. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "prov/ciphercommon.h"
#include "prov/ciphers_null.h"

namespace corvane {

namespace {

// Passes data through unchanged while keeping the calling pattern of a real cipher. null_cipher
// serves as both the update and the one-shot call: it copies the input and, when decrypting with a
// MAC size set, leaves the trailing MAC out of the reported length and remembers where it is. The
// caller sets "tls-mac-size" beforehand and reads "tls-mac" afterwards. That pointer refers to the
// caller's own output buffer, so it is good only as long as the buffer is.
struct null_ctx {
    int enc;
    size_t tls_mac_size;
    unsigned char *tls_mac;
};

null_ctx *as_null(void *v) { return static_cast<null_ctx *>(v); }

void *null_newctx(void *)
{
    auto *ctx = static_cast<null_ctx *>(CRVN_zalloc(sizeof(null_ctx)));
    if (ctx == nullptr)
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
    return ctx;
}

// tls_mac is not freed, as it points into a buffer the context does not own.
void null_freectx(void *vctx) { CRVN_free(vctx); }

// A copy's tls_mac points into the same output buffer as the original's.
void *null_dupctx(void *vctx)
{
    auto *out = static_cast<null_ctx *>(CRVN_memdup(vctx, sizeof(null_ctx)));
    if (out == nullptr)
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
    return out;
}

/* There is no key or IV to take. */
int null_einit(void *vctx, const unsigned char *, size_t, const unsigned char *, size_t)
{
    as_null(vctx)->enc = 1;
    return 1;
}

int null_dinit(void *vctx, const unsigned char *, size_t, const unsigned char *, size_t)
{
    // The direction matters only for the MAC, which null_cipher splits off when enc is 0.
    as_null(vctx)->enc = 0;
    return 1;
}

int null_cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                size_t inl)
{
    null_ctx *ctx = as_null(vctx);
    *outl = 0;
    // Room is needed for the full input, even when the MAC will be left out of the reported
    // length.
    if (outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    // In-place calls need no copy, and memmove copes with buffers that partly overlap.
    if (inl != 0 && in != out)
        std::memmove(out, in, inl);
    size_t len = inl;
    // With 120 bytes in and a MAC size of 20, outl becomes 100 and tls_mac points at out + 100.
    // The MAC bytes stay in the output buffer. A record shorter than the MAC is refused.
    if (!ctx->enc && ctx->tls_mac_size > 0) {
        if (len < ctx->tls_mac_size) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        len -= ctx->tls_mac_size;
        ctx->tls_mac = out + len;
    }
    *outl = len;
    return 1;
}

// No input is held back between calls, so there is nothing to flush.
int null_final(void *, unsigned char *, size_t *outl, size_t)
{
    *outl = 0;
    return 1;
}

int null_get_params(CRVN_PARAM params[])
{
    // Key and IV lengths are 0 and the block size is 1, which describes a keyless stream cipher.
    static const prov_cipher_desc desc{0, 0, 0, 1, 0, 0, nullptr};
    return prov_cipher_get_params(params, &desc);
}

int null_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    null_ctx *ctx = as_null(vctx);
    CRVN_PARAM *p;
    bool ok = true;
    if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr)
        ok = ok && CRVN_PARAM_set_size_t(p, 0);
    if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
        ok = ok && CRVN_PARAM_set_size_t(p, 0);
    // Hands out the pointer itself, not a copy of the MAC; it is null until a decrypting call has
    // split one off.
    if ((p = CRVN_PARAM_locate(params, "tls-mac")) != nullptr)
        ok = ok && CRVN_PARAM_set_octet_ptr(p, ctx->tls_mac, ctx->tls_mac_size);
    if (!ok) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

int null_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    const CRVN_PARAM *p = CRVN_PARAM_locate_const(params, "tls-mac-size");
    // Stored straight into the context; 0 turns the splitting off.
    if (p != nullptr && !CRVN_PARAM_get_size_t(p, &as_null(vctx)->tls_mac_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    return 1;
}

const CRVN_PARAM null_gettable_ctx[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_octet_ptr("tls-mac", nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM null_settable_ctx[] = {
    CRVN_PARAM_size_t("tls-mac-size", nullptr),
    CRVN_PARAM_END,
};

const CRVN_PARAM *null_gettable_ctx_params(void *) { return null_gettable_ctx; }
const CRVN_PARAM *null_settable_ctx_params(void *) { return null_settable_ctx; }

const CRVN_DISPATCH null_table[] = {
    prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &null_newctx),
    prov_fn(CRVN_FUNC_CIPHER_FREECTX, &null_freectx),
    prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &null_dupctx),
    prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &null_einit),
    prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &null_dinit),
    prov_fn(CRVN_FUNC_CIPHER_UPDATE, &null_cipher),
    prov_fn(CRVN_FUNC_CIPHER_FINAL, &null_final),
    prov_fn(CRVN_FUNC_CIPHER_CIPHER, &null_cipher),
    prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &null_get_params),
    prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &null_get_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &null_set_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &null_gettable_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &null_settable_ctx_params),
    {0, nullptr},
};

}  // namespace

const CRVN_DISPATCH *const prov_null_functions = null_table;

}  // namespace corvane
