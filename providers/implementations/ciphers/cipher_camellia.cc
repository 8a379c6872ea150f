/* Camellia (RFC 3713) in ECB, CBC, OFB, CFB (128-, 8- and 1-bit segments)
 * and CTR over the generic modes.  One schedule serves both directions. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/camellia.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_camellia.h"

namespace corvane {

namespace {

// Adapts the Camellia block function to the provider's cipher interface. Each mode function passes
// the caller's data, the schedule and the chaining state in the base context to a generic mode
// routine. A prov_cipher_hw pairs cam_init_key with one mode function, a descriptor adds the
// sizes, and prov_cipher_impl turns each descriptor into a dispatch table. The key must be set
// before a mode function runs, as they all read the same schedule.
struct prov_camellia_ctx {
    prov_cipher_ctx base;
    camellia_key ks;
};

// Valid only while base stays the first member, since the pointer is reinterpreted as one to the
// larger struct.
camellia_key *ks_of(prov_cipher_ctx *ctx) { return &reinterpret_cast<prov_camellia_ctx *>(ctx)->ks; }

int cam_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    if (!camellia_set_key(key, int(keylen * 8), ks_of(ctx))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CAMELLIA_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

int cam_ecb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // ECB and CBC need the inverse cipher to decrypt; the other modes only make a keystream, with
    // the forward one.
    ecb_encrypt(in, out, len, ks_of(ctx), ctx->enc ? camellia_encrypt : camellia_decrypt, 16);
    return 1;
}

int cam_cbc(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    if (ctx->enc)
        cbc_encrypt(in, out, len, ks_of(ctx), ctx->iv, camellia_encrypt, 16);
    else
        cbc_decrypt(in, out, len, ks_of(ctx), ctx->iv, camellia_decrypt, 16);
    return 1;
}

int cam_ofb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // XORing with the keystream undoes itself, so enc is not consulted. num carries the position
    // in the current keystream block, so a call may end mid-block and the next goes on from there.
    ofb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, camellia_encrypt, 16);
    return 1;
}

int cam_cfb128(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    // The block function runs forward both ways; enc tells the routine which side is the
    // ciphertext to feed back.
    cfb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, ctx->enc, camellia_encrypt, 16);
    return 1;
}

int cam_cfb8(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    cfb8_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->enc, camellia_encrypt, 16);
    return 1;
}

int cam_cfb1(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    /* Counted in bits, so chunked to keep the count from wrapping a 32-bit
     * size_t. */
    constexpr size_t chunk = size_t(1) << 28;
    // A full chunk of 2^28 bytes is 2^31 bits, which still fits in 32 bits. The feedback register
    // in iv carries over from chunk to chunk.
    while (len > 0) {
        size_t n = len < chunk ? len : chunk;
        cfb1_encrypt(in, out, n * 8, ks_of(ctx), ctx->iv, ctx->enc, camellia_encrypt, 16);
        in += n;
        out += n;
        len -= n;
    }
    return 1;
}

int cam_ctr(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    ctr128_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->buf, &ctx->num, camellia_encrypt);
    return 1;
}

// Nothing needs repair after a copy, since the mode functions look up the schedule through ks_of
// on each call instead of storing its address.
void cam_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_ecb{cam_init_key, cam_ecb, cam_copy};
constexpr prov_cipher_hw hw_cbc{cam_init_key, cam_cbc, cam_copy};
constexpr prov_cipher_hw hw_ofb{cam_init_key, cam_ofb, cam_copy};
constexpr prov_cipher_hw hw_cfb128{cam_init_key, cam_cfb128, cam_copy};
constexpr prov_cipher_hw hw_cfb8{cam_init_key, cam_cfb8, cam_copy};
constexpr prov_cipher_hw hw_cfb1{cam_init_key, cam_cfb1, cam_copy};
constexpr prov_cipher_hw hw_ctr{cam_init_key, cam_ctr, cam_copy};

constexpr unsigned int ECB = 0x1, CBC = 0x2, CFB = 0x3, OFB = 0x4, CTR = 0x5;

#define CAM_DESC(name, mode, kbytes, bs, iv, hw) \
    constexpr prov_cipher_desc name{mode, 0, kbytes, bs, iv, sizeof(prov_camellia_ctx), &hw}

// Block size 16 marks the modes that work on whole blocks, 1 those that take any length. ECB uses
// no IV, hence 0.
CAM_DESC(cam256ecb, ECB, 32, 16, 0, hw_ecb);
CAM_DESC(cam192ecb, ECB, 24, 16, 0, hw_ecb);
CAM_DESC(cam128ecb, ECB, 16, 16, 0, hw_ecb);
CAM_DESC(cam256cbc, CBC, 32, 16, 16, hw_cbc);
CAM_DESC(cam192cbc, CBC, 24, 16, 16, hw_cbc);
CAM_DESC(cam128cbc, CBC, 16, 16, 16, hw_cbc);
CAM_DESC(cam256ofb, OFB, 32, 1, 16, hw_ofb);
CAM_DESC(cam192ofb, OFB, 24, 1, 16, hw_ofb);
CAM_DESC(cam128ofb, OFB, 16, 1, 16, hw_ofb);
CAM_DESC(cam256cfb, CFB, 32, 1, 16, hw_cfb128);
CAM_DESC(cam192cfb, CFB, 24, 1, 16, hw_cfb128);
CAM_DESC(cam128cfb, CFB, 16, 1, 16, hw_cfb128);
// The three CFB segment sizes report the same mode; only the hw entry tells them apart.
CAM_DESC(cam256cfb1, CFB, 32, 1, 16, hw_cfb1);
CAM_DESC(cam192cfb1, CFB, 24, 1, 16, hw_cfb1);
CAM_DESC(cam128cfb1, CFB, 16, 1, 16, hw_cfb1);
CAM_DESC(cam256cfb8, CFB, 32, 1, 16, hw_cfb8);
CAM_DESC(cam192cfb8, CFB, 24, 1, 16, hw_cfb8);
CAM_DESC(cam128cfb8, CFB, 16, 1, 16, hw_cfb8);
CAM_DESC(cam256ctr, CTR, 32, 1, 16, hw_ctr);
CAM_DESC(cam192ctr, CTR, 24, 1, 16, hw_ctr);
CAM_DESC(cam128ctr, CTR, 16, 1, 16, hw_ctr);

#undef CAM_DESC

}  // namespace

#define CAM_TABLE(name) \
    const CRVN_DISPATCH *const prov_##name##_functions = prov_cipher_impl<&name>::table

CAM_TABLE(cam256ecb);
CAM_TABLE(cam192ecb);
CAM_TABLE(cam128ecb);
CAM_TABLE(cam256cbc);
CAM_TABLE(cam192cbc);
CAM_TABLE(cam128cbc);
CAM_TABLE(cam256ofb);
CAM_TABLE(cam192ofb);
CAM_TABLE(cam128ofb);
CAM_TABLE(cam256cfb);
CAM_TABLE(cam192cfb);
CAM_TABLE(cam128cfb);
CAM_TABLE(cam256cfb1);
CAM_TABLE(cam192cfb1);
CAM_TABLE(cam128cfb1);
CAM_TABLE(cam256cfb8);
CAM_TABLE(cam192cfb8);
CAM_TABLE(cam128cfb8);
CAM_TABLE(cam256ctr);
CAM_TABLE(cam192ctr);
CAM_TABLE(cam128ctr);

}  // namespace corvane
