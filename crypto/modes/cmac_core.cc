/*
 * CMAC (NIST SP 800-38B) over a block function of 8 or 16 bytes.  The last
 * block, whole or not, is held back until the final call, which whitens it
 * with K1 (whole) or pads it and whitens it with K2.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

/* Doubling in GF(2^b): shift left, folding the top bit back with Rb
 * (0x87 for 128-bit blocks, 0x1b for 64-bit ones) without branching. */
void dbl(uint8_t *out, const uint8_t *in, size_t bs)
{
    uint8_t rb = bs == 16 ? 0x87 : 0x1b;
    uint8_t carry = static_cast<uint8_t>(0u - (in[0] >> 7));
    for (size_t i = 0; i + 1 < bs; i++)
        out[i] = static_cast<uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
    out[bs - 1] = static_cast<uint8_t>((in[bs - 1] << 1) ^ (carry & rb));
}

void absorb(cmac_core *ctx, const uint8_t *block)
{
    for (size_t i = 0; i < ctx->bs; i++)
        ctx->x[i] ^= block[i];
    ctx->block(ctx->x, ctx->x, ctx->key);
}

}  // namespace

bool cmac_core_init(cmac_core *ctx, const void *key, block_fn block, size_t bs) noexcept
{
    if (bs != 8 && bs != 16)
        return false;
    std::memset(ctx, 0, sizeof *ctx);
    ctx->bs = bs;
    ctx->block = block;
    ctx->key = key;
    uint8_t l[16] = {0};
    block(l, l, key);
    dbl(ctx->k1, l, bs);
    dbl(ctx->k2, ctx->k1, bs);
    CRYPTO_cleanse(l, sizeof l);
    return true;
}

void cmac_core_reset(cmac_core *ctx) noexcept
{
    std::memset(ctx->x, 0, sizeof ctx->x);
    std::memset(ctx->buf, 0, sizeof ctx->buf);
    ctx->nbuf = 0;
}

void cmac_core_update(cmac_core *ctx, const uint8_t *in, size_t len) noexcept
{
    const size_t bs = ctx->bs;
    if (len == 0)
        return;
    if (ctx->nbuf < bs) {
        size_t take = bs - ctx->nbuf < len ? bs - ctx->nbuf : len;
        std::memcpy(ctx->buf + ctx->nbuf, in, take);
        ctx->nbuf += take;
        in += take;
        len -= take;
        if (len == 0)
            return;
    }
    /* More follows, so the held block is not the last. */
    absorb(ctx, ctx->buf);
    for (; len > bs; len -= bs, in += bs)
        absorb(ctx, in);
    std::memcpy(ctx->buf, in, len);
    ctx->nbuf = len;
}

void cmac_core_final(cmac_core *ctx, uint8_t *mac) noexcept
{
    const size_t bs = ctx->bs;
    const uint8_t *k = ctx->k1;
    if (ctx->nbuf < bs) {
        ctx->buf[ctx->nbuf] = 0x80;
        std::memset(ctx->buf + ctx->nbuf + 1, 0, bs - ctx->nbuf - 1);
        k = ctx->k2;
    }
    for (size_t i = 0; i < bs; i++)
        ctx->buf[i] ^= k[i];
    absorb(ctx, ctx->buf);
    std::memcpy(mac, ctx->x, bs);
    cmac_core_reset(ctx);
}

void cmac_core_cleanse(cmac_core *ctx) noexcept { CRYPTO_cleanse(ctx, sizeof *ctx); }

}  // namespace corvane
