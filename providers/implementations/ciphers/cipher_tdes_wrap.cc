/* The CMS triple-DES key wrap (RFC 3217): the key and the first 8 bytes of
 * its SHA-1 are encrypted in CBC under a random IV, the IV is prepended,
 * the whole is byte-reversed and encrypted again under a fixed IV.  One
 * update wraps or unwraps a whole key. */
#include <algorithm>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/constant_time.h"
#include "internal/des.h"
#include "internal/modes.h"
#include "internal/sha.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_des.h"
#include "prov/tdes.h"

namespace corvane {

namespace {

constexpr unsigned char kWrapIv[8] = {0x4a, 0xdd, 0xa2, 0x2c, 0x79, 0xe8, 0x21, 0x05};

const des_ede_key *ks_of(prov_cipher_ctx *ctx) { return &reinterpret_cast<prov_tdes_ctx *>(ctx)->ks; }

/* The CMS key checksum: the first 8 bytes of SHA-1. */
void key_checksum(const unsigned char *key, size_t len, unsigned char icv[8])
{
    sha1_ctx sha;
    unsigned char md[20];
    sha1_init(&sha);
    sha1_update(&sha, key, len);
    sha1_final(&sha, md);
    std::memcpy(icv, md, 8);
    CRYPTO_cleanse(md, sizeof md);
}

void cbc(prov_cipher_ctx *ctx, unsigned char *buf, size_t len, const unsigned char iv_in[8], bool enc)
{
    unsigned char iv[8];
    std::memcpy(iv, iv_in, 8);
    if (enc)
        cbc_encrypt(buf, buf, len, ks_of(ctx), iv, des_ede_encrypt, 8);
    else
        cbc_decrypt(buf, buf, len, ks_of(ctx), iv, des_ede_decrypt, 8);
}

/* out holds inl + 16 bytes. */
bool wrap(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t inl)
{
    unsigned char iv[8];
    if (!prov_cipher_random(ctx, 0, iv, sizeof iv))
        return false;
    std::memmove(out + 8, in, inl);
    key_checksum(out + 8, inl, out + 8 + inl);
    cbc(ctx, out + 8, inl + 8, iv, true);
    std::memcpy(out, iv, 8);
    std::reverse(out, out + inl + 16);
    cbc(ctx, out, inl + 16, kWrapIv, true);
    return true;
}

/* out holds inl - 16 bytes; works through a private copy so that nothing
 * unchecked reaches the caller. */
bool unwrap(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t inl)
{
    auto *tmp = static_cast<unsigned char *>(CRVN_malloc(inl));
    if (tmp == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return false;
    }
    std::memcpy(tmp, in, inl);
    cbc(ctx, tmp, inl, kWrapIv, false);
    std::reverse(tmp, tmp + inl);
    cbc(ctx, tmp + 8, inl - 8, tmp, false);
    const size_t keylen = inl - 16;
    unsigned char icv[8];
    key_checksum(tmp + 8, keylen, icv);
    bool ok = ct::memcmp(icv, tmp + 8 + keylen, 8) == 0;
    if (ok)
        std::memcpy(out, tmp + 8, keylen);
    CRVN_clear_free(tmp, inl);
    CRYPTO_cleanse(icv, sizeof icv);
    return ok;
}

int tdes_wrap_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl)
{
    auto *ctx = static_cast<prov_cipher_ctx *>(vctx);
    *outl = 0;
    if (inl == 0)
        return 1;
    /* Whole DES blocks only; an unwrap holds two blocks of overhead and a
     * key of one block at least. */
    if (inl % 8 != 0 || (!ctx->enc && inl < 24) || inl > (size_t(1) << 30)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    const size_t need = ctx->enc ? inl + 16 : inl - 16;
    if (out == nullptr) {
        *outl = need;
        return 1;
    }
    if (outsize < need) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    if (!ctx->key_set || !(ctx->enc ? wrap(ctx, out, in, inl) : unwrap(ctx, out, in, inl))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    *outl = need;
    return 1;
}

/* The generic frame's cipher entry is not used: the update does it all. */
int tdes_wrap_hw_cipher(prov_cipher_ctx *, unsigned char *, const unsigned char *, size_t) { return 0; }

void tdes_wrap_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_wrap{prov_tdes_init_key, tdes_wrap_hw_cipher, tdes_wrap_copy};

constexpr prov_cipher_desc tdes_wrap{0x10002, 0x10012, 24, 8, 0, sizeof(prov_tdes_ctx), &hw_wrap};

void *wrap_newctx(void *provctx) { return prov_cipher_newctx(provctx, &tdes_wrap); }
int wrap_get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, &tdes_wrap); }

const CRVN_DISPATCH wrap_table[] = {
    prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &wrap_newctx),
    prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
    prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
    prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
    prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
    prov_fn(CRVN_FUNC_CIPHER_UPDATE, &tdes_wrap_update),
    prov_fn(CRVN_FUNC_CIPHER_FINAL, &prov_cipher_stream_final),
    prov_fn(CRVN_FUNC_CIPHER_CIPHER, &tdes_wrap_update),
    prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &wrap_get_params),
    prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_tdes_get_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
    prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_tdes_gettable_ctx_params),
    prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &prov_cipher_settable_ctx_params),
    {0, nullptr},
};

}  // namespace

const CRVN_DISPATCH *const prov_tdes_wrap_cbc_functions = wrap_table;

}  // namespace corvane
