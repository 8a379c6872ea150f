/* Cipher contexts: init, update, final, copy and reset over a provider
 * implementation. */
#include <climits>
#include <cstring>

#include <corvane/err.h>
#include <corvane/params.h>

#include "internal/cryptlib.h"
#include "internal/evp_cipher_local.h"
#include "internal/provider.h"

namespace {

void ctx_clear(EVP_CIPHER_CTX *ctx)
{
    if (ctx->cipher != nullptr && ctx->alg_ctx != nullptr && ctx->cipher->freectx != nullptr)
        ctx->cipher->freectx(ctx->alg_ctx);
    EVP_CIPHER_free(ctx->fetched_cipher);
    CRYPTO_cleanse(ctx, sizeof(*ctx));
}

int set_padding_param(EVP_CIPHER_CTX *ctx, unsigned int pad)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("padding", &pad), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_set_params(ctx, params);
}

/* The out size an update may fill: the input plus one block for block
 * ciphers, saturated so that no int length can wrap it. */
size_t update_room(const EVP_CIPHER_CTX *ctx, int inl)
{
    int bs = ctx->cipher->block_size;
    return size_t(inl) + (bs == 1 ? 0 : size_t(bs));
}

int provider_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl, int enc)
{
    if (outl == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    *outl = 0;
    if (ctx == nullptr || ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    if (ctx->encrypting != enc) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_OPERATION);
        return 0;
    }
    if (inl < 0) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_INVALID_ARGUMENT);
        return 0;
    }
    if (ctx->cipher->cupdate == nullptr || ctx->cipher->block_size < 1) {
        ERR_raise(ERR_LIB_EVP, EVP_R_UPDATE_ERROR);
        return 0;
    }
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

int provider_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, int enc)
{
    if (outl == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    *outl = 0;
    if (ctx == nullptr || ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    if (ctx->encrypting != enc) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_OPERATION);
        return 0;
    }
    int bs = ctx->cipher->block_size;
    if (ctx->cipher->cfinal == nullptr || bs < 1) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    size_t n = 0;
    int ret = ctx->cipher->cfinal(ctx->alg_ctx, out, &n, bs == 1 ? 0 : size_t(bs));
    if (ret && n > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_FINAL_ERROR);
        return 0;
    }
    if (ret)
        *outl = int(n);
    return ret;
}

int get_size_t(const EVP_CIPHER_CTX *ctx, const char *name, size_t *v)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t(name, v), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(const_cast<EVP_CIPHER_CTX *>(ctx), params);
}

}  // namespace

extern "C" {

EVP_CIPHER_CTX *EVP_CIPHER_CTX_new(void)
{
    auto *ctx = static_cast<EVP_CIPHER_CTX *>(CRVN_zalloc(sizeof(EVP_CIPHER_CTX)));
    if (ctx == nullptr)
        ERR_raise(ERR_LIB_EVP, ERR_R_MALLOC_FAILURE);
    return ctx;
}

int EVP_CIPHER_CTX_reset(EVP_CIPHER_CTX *ctx)
{
    if (ctx != nullptr)
        ctx_clear(ctx);
    return 1;
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr)
        return;
    ctx_clear(ctx);
    CRVN_free(ctx);
}

int EVP_CIPHER_CTX_copy(EVP_CIPHER_CTX *out, const EVP_CIPHER_CTX *in)
{
    if (out == nullptr || in == nullptr || in->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INPUT_NOT_INITIALIZED);
        return 0;
    }
    if (out == in)
        return 1;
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
    ctx_clear(out);
    std::memcpy(out, in, sizeof(*out));
    out->alg_ctx = alg;
    return 1;
}

int EVP_CipherInit_ex(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, struct engine_st *impl,
                      const unsigned char *key, const unsigned char *iv, int enc)
{
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    if (impl != nullptr) {
        /* No engine framework backs this library's contexts. */
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    if (enc != -1)
        ctx->encrypting = enc != 0;
    if (cipher == nullptr && ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    if (cipher != nullptr && ctx->cipher != nullptr) {
        /* A new method starts afresh, but direction and flags (a no-padding
         * choice among them) carry over to the new implementation. */
        int encrypting = ctx->encrypting;
        unsigned long flags = ctx->flags;
        ctx_clear(ctx);
        ctx->encrypting = encrypting;
        ctx->flags = flags;
    }
    if (cipher == nullptr)
        cipher = ctx->cipher;
    if (cipher->prov == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    ctx->cipher = cipher;
    if (ctx->alg_ctx == nullptr) {
        ctx->alg_ctx = cipher->newctx(crvn_provider_ctx(cipher->prov));
        if (ctx->alg_ctx == nullptr) {
            ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
            return 0;
        }
        ctx->key_length = cipher->key_length;
    }
    if ((ctx->flags & EVP_CIPH_NO_PADDING) != 0 && !set_padding_param(ctx, 0))
        return 0;
    auto *init = ctx->encrypting ? cipher->einit : cipher->dinit;
    if (init == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    /* The lengths are asked of the implementation, which knows about any
     * key or IV length change made since the method's defaults. */
    int keylen = key == nullptr ? 0 : EVP_CIPHER_CTX_key_length(ctx);
    int ivlen = iv == nullptr ? 0 : EVP_CIPHER_CTX_iv_length(ctx);
    if (keylen < 0 || ivlen < 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INITIALIZATION_ERROR);
        return 0;
    }
    return init(ctx->alg_ctx, key, size_t(keylen), iv, size_t(ivlen));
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
    return provider_update(ctx, out, outl, in, inl, 1);
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    return provider_update(ctx, out, outl, in, inl, 0);
}

int EVP_CipherUpdate(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    return provider_update(ctx, out, outl, in, inl, ctx == nullptr ? 1 : ctx->encrypting);
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return provider_final(ctx, out, outl, 1); }
int EVP_DecryptFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return provider_final(ctx, out, outl, 0); }
int EVP_CipherFinal_ex(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    return provider_final(ctx, out, outl, ctx == nullptr ? 1 : ctx->encrypting);
}
int EVP_EncryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_EncryptFinal_ex(ctx, out, outl); }
int EVP_DecryptFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_DecryptFinal_ex(ctx, out, outl); }
int EVP_CipherFinal(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl) { return EVP_CipherFinal_ex(ctx, out, outl); }

int EVP_Cipher(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, unsigned int inl)
{
    if (ctx == nullptr || ctx->cipher == nullptr || inl > INT_MAX) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return -1;
    }
    const EVP_CIPHER *c = ctx->cipher;
    size_t n = 0;
    if (c->ccipher != nullptr) {
        if (!c->ccipher(ctx->alg_ctx, out, &n, update_room(ctx, int(inl)), in, inl) || n > INT_MAX)
            return -1;
        return int(n);
    }
    int outl = 0;
    if (in != nullptr)
        return provider_update(ctx, out, &outl, in, int(inl), ctx->encrypting);
    return provider_final(ctx, out, &outl, ctx->encrypting);
}

int EVP_CIPHER_CTX_get_params(EVP_CIPHER_CTX *ctx, CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return 0;
    if (ctx->cipher->get_ctx_params == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CANNOT_GET_PARAMETERS);
        return 0;
    }
    return ctx->cipher->get_ctx_params(ctx->alg_ctx, params);
}

int EVP_CIPHER_CTX_set_params(EVP_CIPHER_CTX *ctx, const CRVN_PARAM params[])
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return 0;
    if (ctx->cipher->set_ctx_params == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_CANNOT_SET_PARAMETERS);
        return 0;
    }
    return ctx->cipher->set_ctx_params(ctx->alg_ctx, params);
}

const CRVN_PARAM *EVP_CIPHER_CTX_gettable_params(EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : EVP_CIPHER_gettable_ctx_params(ctx->cipher);
}

const CRVN_PARAM *EVP_CIPHER_CTX_settable_params(EVP_CIPHER_CTX *ctx)
{
    return ctx == nullptr ? nullptr : EVP_CIPHER_settable_ctx_params(ctx->cipher);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr)
{
    if (ctx == nullptr || ctx->cipher == nullptr) {
        ERR_raise(ERR_LIB_EVP, EVP_R_NO_CIPHER_SET);
        return 0;
    }
    if (type == EVP_CTRL_GET_IVLEN && ptr != nullptr) {
        int ivlen = EVP_CIPHER_CTX_iv_length(ctx);
        if (ivlen < 0)
            return 0;
        *static_cast<int *>(ptr) = ivlen;
        return 1;
    }
    (void)arg;
    ERR_raise(ERR_LIB_EVP, EVP_R_CTRL_OPERATION_NOT_IMPLEMENTED);
    return 0;
}

int EVP_CIPHER_CTX_set_padding(EVP_CIPHER_CTX *ctx, int pad)
{
    if (ctx == nullptr)
        return 0;
    if (pad)
        ctx->flags &= ~static_cast<unsigned long>(EVP_CIPH_NO_PADDING);
    else
        ctx->flags |= EVP_CIPH_NO_PADDING;
    if (ctx->cipher == nullptr)
        return 0;
    return set_padding_param(ctx, pad != 0);
}

int EVP_CIPHER_CTX_set_key_length(EVP_CIPHER_CTX *ctx, int keylen)
{
    if (ctx == nullptr || ctx->cipher == nullptr || keylen < 0) {
        ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_KEY_LENGTH);
        return 0;
    }
    if (EVP_CIPHER_CTX_key_length(ctx) == keylen)
        return 1;
    const CRVN_PARAM *settable = EVP_CIPHER_CTX_settable_params(ctx);
    if (settable == nullptr || CRVN_PARAM_locate_const(settable, "keylen") == nullptr)
        return 0;
    size_t len = size_t(keylen);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_size_t("keylen", &len), CRVN_PARAM_construct_end()};
    if (EVP_CIPHER_CTX_set_params(ctx, params) <= 0)
        return 0;
    ctx->key_length = keylen;
    return 1;
}

int EVP_CIPHER_CTX_key_length(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    size_t v = size_t(ctx->key_length);
    if (!get_size_t(ctx, "keylen", &v) || v > INT_MAX)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_iv_length(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    size_t v = size_t(ctx->cipher->iv_length);
    if (!get_size_t(ctx, "ivlen", &v) || v > EVP_MAX_IV_LENGTH)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_num(const EVP_CIPHER_CTX *ctx)
{
    if (ctx == nullptr || ctx->cipher == nullptr)
        return -1;
    unsigned int v = unsigned(ctx->num);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("num", &v), CRVN_PARAM_construct_end()};
    if (!EVP_CIPHER_CTX_get_params(const_cast<EVP_CIPHER_CTX *>(ctx), params) || v > INT_MAX)
        return -1;
    return int(v);
}

int EVP_CIPHER_CTX_set_num(EVP_CIPHER_CTX *ctx, int num)
{
    if (num < 0)
        return 0;
    unsigned int v = unsigned(num);
    CRVN_PARAM params[] = {CRVN_PARAM_construct_uint("num", &v), CRVN_PARAM_construct_end()};
    int ret = EVP_CIPHER_CTX_set_params(ctx, params);
    if (ret != 0)
        ctx->num = num;
    return ret;
}

int EVP_CIPHER_CTX_get_original_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("iv", buf, len), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, params);
}

int EVP_CIPHER_CTX_get_updated_iv(EVP_CIPHER_CTX *ctx, void *buf, size_t len)
{
    CRVN_PARAM params[] = {CRVN_PARAM_construct_octet_string("updated-iv", buf, len), CRVN_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, params);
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
    return ctx == nullptr ? 0 : int(ctx->flags & static_cast<unsigned long>(flags));
}

}  // extern "C"
