/* ChaCha20 as a stream cipher: a 32-byte key and a 16-byte IV (the block
 * counter, then the 96-bit nonce, as RFC 8439 lays out the state).  Key
 * and IV may arrive in separate inits; the stream starts once both are
 * known and restarts whenever either changes. */
#include <cstring>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/chacha.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_chacha.h"

namespace corvane {

namespace {

// Runs ChaCha20 behind the generic stream-cipher calls, with init wrappers and a dispatch table of
// its own. An init goes through the generic code first, then chacha_restart builds the stream
// state from the kept key and the IV in the base context. Updates XOR data through that state,
// which keeps its place between calls. No data is processed until a restart has set started.
struct prov_chacha_ctx {
    prov_cipher_ctx base;
    chacha20_stream stream;
    unsigned char key[32];
    bool started;
};

// Also accepts a prov_cipher_ctx pointer, which has the same address because base comes first.
prov_chacha_ctx *chacha_of(void *ctx) { return static_cast<prov_chacha_ctx *>(ctx); }

int chacha_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    if (keylen != sizeof(chacha_of(ctx)->key)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEYLEN);
        return 0;
    }
    // The raw key is kept because a later init may bring only a new IV, and the stream is then
    // rebuilt from this copy.
    std::memcpy(chacha_of(ctx)->key, key, keylen);
    return 1;
}

int chacha_cipher(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    prov_chacha_ctx *c = chacha_of(ctx);
    if (!c->started)
        return 0;
    // Encryption and decryption are the same XOR, so enc is not looked at.
    chacha20_stream_xor(&c->stream, out, in, len);
    return 1;
}

/* The stream holds no pointer into the context; a bytewise copy is whole. */
void chacha_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_chacha{chacha_init_key, chacha_cipher, chacha_copy};
constexpr prov_cipher_desc chacha20_desc{0, 0x30, 32, 1, 16, sizeof(prov_chacha_ctx), &hw_chacha};

// ok is the generic init's result and is returned unchanged. given is false when an init brought
// neither key nor IV; a running stream then carries on from its current position instead of
// starting over.
int chacha_restart(void *vctx, int ok, bool given)
{
    prov_chacha_ctx *c = chacha_of(vctx);
    if (ok && given && c->base.key_set && c->base.iv_set) {
        chacha20_stream_init(&c->stream, c->key, c->base.iv);
        c->started = true;
    }
    return ok;
}

int chacha_einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen)
{
    // The generic init is evaluated as an argument, so key_set, iv_set and base.iv are up to date
    // before chacha_restart reads them.
    return chacha_restart(vctx, prov_cipher_einit(vctx, key, keylen, iv, ivlen), key != nullptr || iv != nullptr);
}

int chacha_dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen)
{
    return chacha_restart(vctx, prov_cipher_dinit(vctx, key, keylen, iv, ivlen), key != nullptr || iv != nullptr);
}

// The dispatch call passes no descriptor, so this wrapper binds it.
void *chacha_newctx(void *provctx) { return prov_cipher_newctx(provctx, &chacha20_desc); }
int chacha_get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, &chacha20_desc); }

const CRVN_DISPATCH chacha20_table[] = {
    prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &chacha_newctx),
    prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
    prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
    prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &chacha_einit),
    prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &chacha_dinit),
    prov_fn(CRVN_FUNC_CIPHER_UPDATE, &prov_cipher_stream_update),
    prov_fn(CRVN_FUNC_CIPHER_FINAL, &prov_cipher_stream_final),
    prov_fn(CRVN_FUNC_CIPHER_CIPHER, &prov_cipher_oneshot),
    prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &chacha_get_params),
    prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_cipher_get_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_cipher_gettable_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &prov_cipher_settable_ctx_params),
    {0, nullptr},
};

}  // namespace

const CRVN_DISPATCH *const prov_chacha20_functions = chacha20_table;

}  // namespace corvane
