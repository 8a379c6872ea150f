/* SM4 (GB/T 32907) in ECB, CBC, OFB, CFB (128-bit segments)
 * and CTR over the generic modes.  One schedule serves both directions. */
#include <cstddef>

#include "internal/sm4.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_sm4.h"

namespace corvane {

namespace {

// Connects the SM4 block function to the generic mode routines. Each mode function passes on the
// schedule from the context, and the chained modes also keep their IV and position in the base
// context. A descriptor joins sm4_init_key, a mode function and the sizes, and prov_cipher_impl
// yields the dispatch table for it. The key has to be set before data is processed.
struct prov_sm4_ctx {
    prov_cipher_ctx base;
    sm4_key ks;
};

sm4_key *ks_of(prov_cipher_ctx *ctx) { return &reinterpret_cast<prov_sm4_ctx *>(ctx)->ks; }

// SM4 keys are 16 bytes, the one length the descriptors state, so the length argument is ignored
// and no failure is reported.
int sm4_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t)
{
    sm4_set_key(key, ks_of(ctx));
    return 1;
}

int sm4_ecb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // Decrypting ECB or CBC needs the inverse block function; CFB, OFB and CTR run the forward one
    // both ways.
    ecb_encrypt(in, out, len, ks_of(ctx), ctx->enc ? sm4_encrypt : sm4_decrypt, 16);
    return 1;
}

int sm4_cbc(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    if (ctx->enc)
        cbc_encrypt(in, out, len, ks_of(ctx), ctx->iv, sm4_encrypt, 16);
    else
        cbc_decrypt(in, out, len, ks_of(ctx), ctx->iv, sm4_decrypt, 16);
    return 1;
}

int sm4_ofb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    ofb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, sm4_encrypt, 16);
    return 1;
}

int sm4_cfb128(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    cfb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, ctx->enc, sm4_encrypt, 16);
    return 1;
}

int sm4_ctr(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // num counts the used bytes of the keystream block in buf, so a call may stop mid-block and
    // the next resumes there.
    ctr128_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->buf, &ctx->num, sm4_encrypt);
    return 1;
}

void sm4_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_ecb{sm4_init_key, sm4_ecb, sm4_copy};
constexpr prov_cipher_hw hw_cbc{sm4_init_key, sm4_cbc, sm4_copy};
constexpr prov_cipher_hw hw_ofb{sm4_init_key, sm4_ofb, sm4_copy};
constexpr prov_cipher_hw hw_cfb128{sm4_init_key, sm4_cfb128, sm4_copy};
constexpr prov_cipher_hw hw_ctr{sm4_init_key, sm4_ctr, sm4_copy};

constexpr unsigned int ECB = 0x1, CBC = 0x2, CFB = 0x3, OFB = 0x4, CTR = 0x5;

#define SM4_DESC(name, mode, bs, iv, hw) \
    constexpr prov_cipher_desc name{mode, 0, 16, bs, iv, sizeof(prov_sm4_ctx), &hw}

// Block size is 16 for the modes that work on whole blocks and 1 for those that take any length.
SM4_DESC(sm4ecb, ECB, 16, 0, hw_ecb);
SM4_DESC(sm4cbc, CBC, 16, 16, hw_cbc);
SM4_DESC(sm4ctr, CTR, 1, 16, hw_ctr);
SM4_DESC(sm4ofb, OFB, 1, 16, hw_ofb);
SM4_DESC(sm4cfb, CFB, 1, 16, hw_cfb128);

#undef SM4_DESC

}  // namespace

#define SM4_TABLE(name) \
    const CRVN_DISPATCH *const prov_##name##_functions = prov_cipher_impl<&name>::table

SM4_TABLE(sm4ecb);
SM4_TABLE(sm4cbc);
SM4_TABLE(sm4ctr);
SM4_TABLE(sm4ofb);
SM4_TABLE(sm4cfb);

}  // namespace corvane
