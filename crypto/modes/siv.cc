/*
 * SIV (RFC 5297).  S2V folds CMACs of the associated-data strings into D,
 * doubling D before each, and takes the CMAC of the message with D xored
 * into its last 16 bytes (or, for a short message, of the padded message
 * xored with the doubled D); the result V is the tag and, with bits 31 and
 * 63 cleared, the initial counter of the encryption under the second key.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

void dbl(uint8_t out[16], const uint8_t in[16])
{
    uint8_t carry = static_cast<uint8_t>(0u - (in[0] >> 7));
    for (int i = 0; i < 15; i++)
        out[i] = static_cast<uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
    out[15] = static_cast<uint8_t>((in[15] << 1) ^ (carry & 0x87));
}

/* The CMAC of what was fed since the last restart; restarts for the next string. */
void mac_final(siv128_ctx *ctx, uint8_t out[16])
{
    size_t n = 0;
    (void)cmac_final(&ctx->mac, out, 16, &n);
    (void)cmac_restart(&ctx->mac);
}

/* The last S2V step over the message; leaves the context ready for a new one. */
void s2v_final(siv128_ctx *ctx, const uint8_t *msg, size_t len, uint8_t v[16])
{
    uint8_t t[16];
    if (len >= 16) {
        (void)cmac_update(&ctx->mac, msg, len - 16);
        for (int i = 0; i < 16; i++)
            t[i] = msg[len - 16 + i] ^ ctx->d[i];
    } else {
        dbl(t, ctx->d);
        for (size_t i = 0; i < len; i++)
            t[i] ^= msg[i];
        t[len] ^= 0x80;
    }
    (void)cmac_update(&ctx->mac, t, 16);
    mac_final(ctx, v);
    CRYPTO_cleanse(t, sizeof t);
    siv_reset(ctx);
}

void ctr(siv128_ctx *ctx, const uint8_t v[16], const uint8_t *in, uint8_t *out, size_t len)
{
    uint8_t q[16];
    std::memcpy(q, v, 16);
    q[8] &= 0x7f;
    q[12] &= 0x7f;
    size_t whole = len & ~size_t(15);
    aead_ctr_blocks(in, out, whole / 16, ctx->ctr_key, ctx->ctr_block, ctx->ctr32, q, 0);
    if (len > whole) {
        uint8_t ks[16];
        ctx->ctr_block(q, ks, ctx->ctr_key);
        for (size_t i = whole; i < len; i++)
            out[i] = in[i] ^ ks[i - whole];
        CRYPTO_cleanse(ks, sizeof ks);
    }
    CRYPTO_cleanse(q, sizeof q);
}

}  // namespace

bool siv_init(siv128_ctx *ctx, const block_core *mac_cipher, const uint8_t *mac_key, size_t keylen,
              const void *ctr_key, block_fn block, ctr128_f ctr32) noexcept
{
    std::memset(ctx, 0, sizeof *ctx);
    if (mac_cipher == nullptr || mac_cipher->block_size != 16 || !cmac_init(&ctx->mac, mac_cipher, mac_key, keylen))
        return false;
    ctx->ctr_block = block;
    ctx->ctr32 = ctr32;
    ctx->ctr_key = ctr_key;
    siv_reset(ctx);
    return true;
}

void siv_reset(siv128_ctx *ctx) noexcept
{
    static const uint8_t zero[16] = {0};
    (void)cmac_restart(&ctx->mac);
    (void)cmac_update(&ctx->mac, zero, 16);
    mac_final(ctx, ctx->d);
    ctx->aad_count = 0;
}

bool siv_aad(siv128_ctx *ctx, const uint8_t *aad, size_t len) noexcept
{
    if (ctx->aad_count >= SIV_MAX_AAD)
        return false;
    uint8_t m[16];
    (void)cmac_update(&ctx->mac, aad, len);
    mac_final(ctx, m);
    dbl(ctx->d, ctx->d);
    for (int i = 0; i < 16; i++)
        ctx->d[i] ^= m[i];
    ctx->aad_count++;
    return true;
}

void siv_encrypt(siv128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len, uint8_t v[16]) noexcept
{
    s2v_final(ctx, in, len, v);
    ctr(ctx, v, in, out, len);
}

bool siv_decrypt(siv128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len, const uint8_t v[16]) noexcept
{
    uint8_t expected[16], t[16];
    std::memcpy(expected, v, 16); /* v may lie in the output */
    ctr(ctx, expected, in, out, len);
    s2v_final(ctx, out, len, t);
    bool ok = aead_tag_equal(t, expected, 16, 16);
    if (!ok)
        CRYPTO_cleanse(out, len);
    CRYPTO_cleanse(t, sizeof t);
    return ok;
}

void siv_cleanse(siv128_ctx *ctx) noexcept
{
    cmac_cleanup(&ctx->mac);
    CRYPTO_cleanse(ctx, sizeof *ctx);
}

}  // namespace corvane
