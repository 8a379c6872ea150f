/* ARIA (RFC 5794) in ECB, CBC, OFB, CFB (128-, 8- and 1-bit segments)
 * and CTR over the generic modes.  ECB and CBC decryption use the inverse schedule. */
#include <cstddef>

#include <corvane/err.h>
#include <corvane/proverr.h>

#include "internal/aria.h"
#include "internal/modes.h"
#include "prov/ciphercommon.h"
#include "prov/ciphers_aria.h"

namespace corvane {

namespace {

// Connects the ARIA block function to the generic mode routines, with one small adapter for each
// mode. A descriptor ties a mode, key size, block size and IV length to a hardware table holding
// the shared key setup and one adapter. aria_init_key must know mode and direction before it
// builds the schedule, since the adapters pass the same aria_crypt either way and rely on the
// schedule to decide what it computes. IV and stream position live in the base context.
struct prov_aria_ctx {
    prov_cipher_ctx base;
    aria_key ks;
};

// Valid because base is the first member of prov_aria_ctx.
aria_key *ks_of(prov_cipher_ctx *ctx) { return &reinterpret_cast<prov_aria_ctx *>(ctx)->ks; }

int aria_init_key(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen)
{
    // 0x1 and 0x2 are ECB and CBC as defined below. OFB, CFB and CTR encrypt blocks to make a
    // keystream even when decrypting, so they need the encryption schedule.
    bool inverse = !ctx->enc && (ctx->mode == 0x1 || ctx->mode == 0x2);
    bool ok = inverse ? aria_set_decrypt_key(key, int(keylen * 8), ks_of(ctx))
                      : aria_set_encrypt_key(key, int(keylen * 8), ks_of(ctx));
    // Unlike the AES kernels, which return 0 on success, these setup functions return true.
    if (!ok) {
        ERR_raise(ERR_LIB_PROV, PROV_R_ARIA_KEY_SETUP_FAILED);
        return 0;
    }
    return 1;
}

// ARIA uses one block function for both directions; the schedule from aria_init_key makes the
// difference.
int aria_ecb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    ecb_encrypt(in, out, len, ks_of(ctx), ctx->enc ? aria_crypt : aria_crypt, 16);
    return 1;
}

// The direction still matters here, since encryption XORs the chaining value before the block
// function and decryption after it.
int aria_cbc(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    if (ctx->enc)
        cbc_encrypt(in, out, len, ks_of(ctx), ctx->iv, aria_crypt, 16);
    else
        cbc_decrypt(in, out, len, ks_of(ctx), ctx->iv, aria_crypt, 16);
    return 1;
}

// No direction is passed, because XOR with the keystream both encrypts and decrypts. num is the
// position within the current keystream block.
int aria_ofb(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    ofb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, aria_crypt, 16);
    return 1;
}

int aria_cfb128(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    cfb_encrypt(in, out, len, ks_of(ctx), ctx->iv, &ctx->num, ctx->enc, aria_crypt, 16);
    return 1;
}

// Needs no num: a segment is one whole byte, so no partly used block is left between calls.
int aria_cfb8(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    cfb8_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->enc, aria_crypt, 16);
    return 1;
}

int aria_cfb1(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    /* Counted in bits, so chunked to keep the count from wrapping a 32-bit
     * size_t. */
    constexpr size_t chunk = size_t(1) << 28;
    // A full chunk is 2^28 bytes or 2^31 bits, which fits 32 bits. A length of 2^28 + 5 takes two
    // passes, the second with 5 bytes, and a length of 0 takes none.
    while (len > 0) {
        size_t n = len < chunk ? len : chunk;
        cfb1_encrypt(in, out, n * 8, ks_of(ctx), ctx->iv, ctx->enc, aria_crypt, 16);
        in += n;
        out += n;
        len -= n;
    }
    return 1;
}

// buf holds the current keystream block and num how much of it is used, so a message may be split
// at any byte.
int aria_ctr(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    ctr128_encrypt(in, out, len, ks_of(ctx), ctx->iv, ctx->buf, &ctx->num, aria_crypt);
    return 1;
}

void aria_copy(prov_cipher_ctx *, const prov_cipher_ctx *) {}

constexpr prov_cipher_hw hw_ecb{aria_init_key, aria_ecb, aria_copy};
constexpr prov_cipher_hw hw_cbc{aria_init_key, aria_cbc, aria_copy};
constexpr prov_cipher_hw hw_ofb{aria_init_key, aria_ofb, aria_copy};
constexpr prov_cipher_hw hw_cfb128{aria_init_key, aria_cfb128, aria_copy};
constexpr prov_cipher_hw hw_cfb8{aria_init_key, aria_cfb8, aria_copy};
constexpr prov_cipher_hw hw_cfb1{aria_init_key, aria_cfb1, aria_copy};
constexpr prov_cipher_hw hw_ctr{aria_init_key, aria_ctr, aria_copy};

// ECB and CBC must keep the values that aria_init_key tests as literals. The three CFB widths
// share one mode and differ just in their hardware table.
constexpr unsigned int ECB = 0x1, CBC = 0x2, CFB = 0x3, OFB = 0x4, CTR = 0x5;

#define ARIA_DESC(name, mode, kbytes, bs, iv, hw) \
    constexpr prov_cipher_desc name{mode, 0, kbytes, bs, iv, sizeof(prov_aria_ctx), &hw}

// ECB has no chaining value, hence the IV length of 0.
ARIA_DESC(aria256ecb, ECB, 32, 16, 0, hw_ecb);
ARIA_DESC(aria192ecb, ECB, 24, 16, 0, hw_ecb);
ARIA_DESC(aria128ecb, ECB, 16, 16, 0, hw_ecb);
ARIA_DESC(aria256cbc, CBC, 32, 16, 16, hw_cbc);
ARIA_DESC(aria192cbc, CBC, 24, 16, 16, hw_cbc);
ARIA_DESC(aria128cbc, CBC, 16, 16, 16, hw_cbc);
// From here on the block size is 1, as these modes accept input that is not a multiple of 16
// bytes.
ARIA_DESC(aria256ofb, OFB, 32, 1, 16, hw_ofb);
ARIA_DESC(aria192ofb, OFB, 24, 1, 16, hw_ofb);
ARIA_DESC(aria128ofb, OFB, 16, 1, 16, hw_ofb);
ARIA_DESC(aria256cfb, CFB, 32, 1, 16, hw_cfb128);
ARIA_DESC(aria192cfb, CFB, 24, 1, 16, hw_cfb128);
ARIA_DESC(aria128cfb, CFB, 16, 1, 16, hw_cfb128);
ARIA_DESC(aria256cfb1, CFB, 32, 1, 16, hw_cfb1);
ARIA_DESC(aria192cfb1, CFB, 24, 1, 16, hw_cfb1);
ARIA_DESC(aria128cfb1, CFB, 16, 1, 16, hw_cfb1);
ARIA_DESC(aria256cfb8, CFB, 32, 1, 16, hw_cfb8);
ARIA_DESC(aria192cfb8, CFB, 24, 1, 16, hw_cfb8);
ARIA_DESC(aria128cfb8, CFB, 16, 1, 16, hw_cfb8);
ARIA_DESC(aria256ctr, CTR, 32, 1, 16, hw_ctr);
ARIA_DESC(aria192ctr, CTR, 24, 1, 16, hw_ctr);
ARIA_DESC(aria128ctr, CTR, 16, 1, 16, hw_ctr);

#undef ARIA_DESC

}  // namespace

// Pastes the descriptor's name into the table's name, so aria256ecb yields
// prov_aria256ecb_functions.
#define ARIA_TABLE(name) \
    const CRVN_DISPATCH *const prov_##name##_functions = prov_cipher_impl<&name>::table

ARIA_TABLE(aria256ecb);
ARIA_TABLE(aria192ecb);
ARIA_TABLE(aria128ecb);
ARIA_TABLE(aria256cbc);
ARIA_TABLE(aria192cbc);
ARIA_TABLE(aria128cbc);
ARIA_TABLE(aria256ofb);
ARIA_TABLE(aria192ofb);
ARIA_TABLE(aria128ofb);
ARIA_TABLE(aria256cfb);
ARIA_TABLE(aria192cfb);
ARIA_TABLE(aria128cfb);
ARIA_TABLE(aria256cfb1);
ARIA_TABLE(aria192cfb1);
ARIA_TABLE(aria128cfb1);
ARIA_TABLE(aria256cfb8);
ARIA_TABLE(aria192cfb8);
ARIA_TABLE(aria128cfb8);
ARIA_TABLE(aria256ctr);
ARIA_TABLE(aria192ctr);
ARIA_TABLE(aria128ctr);

}  // namespace corvane
