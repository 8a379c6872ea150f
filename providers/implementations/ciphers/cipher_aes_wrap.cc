/* AES key wrap (RFC 3394) and its inverse form, which runs the block
 * cipher's decryption direction to wrap.  One update wraps or unwraps a
 * whole key; without an output buffer it reports the size only. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aes.h"

namespace corvane {

namespace {

struct prov_wrap_ctx {
    prov_cipher_ctx base;
    aes_key_schedule ks;
    const aes_kernel *kernel;
};
static_assert(offsetof(prov_wrap_ctx, ks) % 16 == 0 || sizeof(void *) == 4);

prov_wrap_ctx *wrap_of(void *ctx) { return static_cast<prov_wrap_ctx *>(ctx); }

bool inverse(const prov_cipher_ctx *ctx) { return (ctx->flags & 0x8000000) != 0; }

/* Wrapping uses the forward cipher and unwrapping the inverse one; the
 * inverse form swaps them. */
bool forward_block(const prov_cipher_ctx *ctx) { return (ctx->enc != 0) != inverse(ctx); }

int wrap_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    prov_wrap_ctx *w = wrap_of(ctx);
    if (w->kernel == nullptr)
        w->kernel = aes_select_kernel();
    auto set = forward_block(ctx) ? w->kernel->set_encrypt_key : w->kernel->set_decrypt_key;
    if (set(key, int(keylen * 8), &w->ks) != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

/* The whole transform; the length checks live in the update. */
int wrap_cipher(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_wrap_ctx *w = wrap_of(ctx);
    block_fn block = forward_block(ctx) ? w->kernel->encrypt : w->kernel->decrypt;
    const unsigned char *iv = ctx->iv_set ? ctx->iv : nullptr;
    size_t n = ctx->enc ? wrap128(&w->ks, iv, out, in, len, block) : unwrap128(&w->ks, iv, out, in, len, block);
    return n != 0;
}

void wrap_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

int wrap_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in, size_t inl)
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    *outl = 0;
    if (inl == 0)
        return 1;
    /* Unwrapping needs the 8-byte check value and one semiblock at least;
     * wrapping needs two semiblocks. */
    if (inl % 8 != 0 || inl < (ctx->enc ? 16u : 24u)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    const size_t need = ctx->enc ? inl + 8 : inl - 8;
    if (out == nullptr) {
        *outl = need;
        return 1;
    }
    if (outsize < need) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    if (!ctx->key_set || !wrap_cipher(ctx, out, in, inl)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    *outl = need;
    return 1;
}

int wrap_oneshot(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in, size_t inl)
{
    return wrap_update(vctx, out, outl, outsize, in, inl);
}

constexpr prov_cipher_hw hw_wrap{wrap_init_key, wrap_cipher, wrap_copy};

constexpr unsigned int WRAP = 0x10002;

#define WRAP_DESC(name, flags, kbytes) \
    constexpr prov_cipher_desc name{WRAP, flags, kbytes, 8, 8, sizeof(prov_wrap_ctx), &hw_wrap}

WRAP_DESC(aes256wrap, 0x10032, 32);
WRAP_DESC(aes192wrap, 0x10032, 24);
WRAP_DESC(aes128wrap, 0x10032, 16);
WRAP_DESC(aes256wrapinv, 0x8010032, 32);
WRAP_DESC(aes192wrapinv, 0x8010032, 24);
WRAP_DESC(aes128wrapinv, 0x8010032, 16);

#undef WRAP_DESC

template <const prov_cipher_desc *D>
struct wrap_impl {
    static void *newctx(void *provctx) { return prov_cipher_newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, D); }
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, &wrap_update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, &prov_cipher_stream_final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &wrap_oneshot),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_cipher_get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_cipher_gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &prov_cipher_settable_ctx_params),
        {0, nullptr},
    };
};

}  // namespace

const CRVN_DISPATCH *const prov_aes256wrap_functions = wrap_impl<&aes256wrap>::table;
const CRVN_DISPATCH *const prov_aes192wrap_functions = wrap_impl<&aes192wrap>::table;
const CRVN_DISPATCH *const prov_aes128wrap_functions = wrap_impl<&aes128wrap>::table;
const CRVN_DISPATCH *const prov_aes256wrapinv_functions = wrap_impl<&aes256wrapinv>::table;
const CRVN_DISPATCH *const prov_aes192wrapinv_functions = wrap_impl<&aes192wrapinv>::table;
const CRVN_DISPATCH *const prov_aes128wrapinv_functions = wrap_impl<&aes128wrapinv>::table;

}  // namespace corvane
