/*
 * Poly1305: the portable kernel, the powers of r for the vector kernels,
 * and the kernel choice.  Arithmetic is modulo p = 2^130 - 5 in five 26-bit
 * limbs with 32x32-bit products, which suits 32-bit processors; a product's
 * limbs of weight 2^130 and up fold back multiplied by 5.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/cryptlib.h"
#include "internal/poly1305.h"

namespace corvane {

namespace {

constexpr uint32_t M26 = 0x3ffffff;

inline uint32_t load_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

/* h = h * r mod p, h's limbs partly carried on return (each below 2^26
 * except h1, which may exceed it slightly). */
inline void mul_mod(uint32_t h[5], const uint32_t r[5])
{
    uint32_t s1 = r[1] * 5, s2 = r[2] * 5, s3 = r[3] * 5, s4 = r[4] * 5;
    uint64_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3], h4 = h[4];
    uint64_t d0 = h0 * r[0] + h1 * s4 + h2 * s3 + h3 * s2 + h4 * s1;
    uint64_t d1 = h0 * r[1] + h1 * r[0] + h2 * s4 + h3 * s3 + h4 * s2;
    uint64_t d2 = h0 * r[2] + h1 * r[1] + h2 * r[0] + h3 * s4 + h4 * s3;
    uint64_t d3 = h0 * r[3] + h1 * r[2] + h2 * r[1] + h3 * r[0] + h4 * s4;
    uint64_t d4 = h0 * r[4] + h1 * r[3] + h2 * r[2] + h3 * r[1] + h4 * r[0];
    d1 += d0 >> 26;
    d2 += d1 >> 26;
    d3 += d2 >> 26;
    d4 += d3 >> 26;
    uint64_t f0 = (d0 & M26) + (d4 >> 26) * 5;
    h[0] = static_cast<uint32_t>(f0 & M26);
    h[1] = static_cast<uint32_t>((d1 & M26) + (f0 >> 26));
    h[2] = static_cast<uint32_t>(d2 & M26);
    h[3] = static_cast<uint32_t>(d3 & M26);
    h[4] = static_cast<uint32_t>(d4 & M26);
}

/* Carries every limb below 2^26 (the value stays below 2^130 + small). */
inline void carry_full(uint32_t h[5])
{
    uint32_t c;
    c = h[1] >> 26, h[1] &= M26, h[2] += c;
    c = h[2] >> 26, h[2] &= M26, h[3] += c;
    c = h[3] >> 26, h[3] &= M26, h[4] += c;
    c = h[4] >> 26, h[4] &= M26, h[0] += c * 5;
    c = h[0] >> 26, h[0] &= M26, h[1] += c;
}

void blocks_dispatch(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept
{
#ifdef CRVN_POLY1305_SIMD
    /* Below these sizes the vector set-up costs more than it saves. */
    if (ctx->kernel == poly1305_kernel::avx512 && len >= 256) {
        poly1305_make_powers(ctx, 8);
        size_t n = poly1305_blocks_avx512(ctx, in, len);
        in += n;
        len -= n;
    }
    if (ctx->kernel != poly1305_kernel::portable && len >= 128) {
        poly1305_make_powers(ctx, 4);
        size_t n = poly1305_blocks_avx2(ctx, in, len);
        in += n;
        len -= n;
    }
#endif
    poly1305_blocks_portable(ctx, in, len, true);
}

}  // namespace

void poly1305_blocks_portable(poly1305_ctx *ctx, const uint8_t *in, size_t len, bool pad) noexcept
{
    const uint32_t hibit = pad ? 1u << 24 : 0;
    uint32_t *h = ctx->h;
    for (; len >= POLY1305_BLOCK_BYTES; len -= POLY1305_BLOCK_BYTES, in += POLY1305_BLOCK_BYTES) {
        uint32_t t0 = load_le32(in), t1 = load_le32(in + 4), t2 = load_le32(in + 8), t3 = load_le32(in + 12);
        h[0] += t0 & M26;
        h[1] += ((t0 >> 26) | (t1 << 6)) & M26;
        h[2] += ((t1 >> 20) | (t2 << 12)) & M26;
        h[3] += ((t2 >> 14) | (t3 << 18)) & M26;
        h[4] += (t3 >> 8) | hibit;
        mul_mod(h, ctx->r);
    }
}

void poly1305_make_powers(poly1305_ctx *ctx, int n) noexcept
{
    if (ctx->powers == 0) {
        std::memcpy(ctx->rpow[0], ctx->r, sizeof ctx->r);
        ctx->powers = 1;
    }
    for (; ctx->powers < n; ctx->powers++) {
        uint32_t *p = ctx->rpow[ctx->powers];
        std::memcpy(p, ctx->rpow[ctx->powers - 1], sizeof ctx->r);
        mul_mod(p, ctx->r);
        carry_full(p);
    }
}

poly1305_kernel poly1305_kernel_available() noexcept
{
#ifdef CRVN_POLY1305_SIMD
    /* Word 2 is leaf 7 EBX: AVX2 is bit 5, AVX-512 F bit 16, BW bit 30, VL bit 31. */
    constexpr unsigned int avx2 = 1u << 5;
    constexpr unsigned int avx512 = avx2 | (1u << 16) | (1u << 30) | (1u << 31);
    if ((ia32cap[2] & avx512) == avx512)
        return poly1305_kernel::avx512;
    if ((ia32cap[2] & avx2) == avx2)
        return poly1305_kernel::avx2;
#endif
    return poly1305_kernel::portable;
}

void poly1305_init(poly1305_ctx *ctx, const uint8_t key[POLY1305_KEY_BYTES]) noexcept
{
    std::memset(ctx, 0, sizeof *ctx);
    /* r &= 0x0ffffffc0ffffffc0ffffffc0fffffff */
    uint32_t t0 = load_le32(key) & 0x0fffffff, t1 = load_le32(key + 4) & 0x0ffffffc;
    uint32_t t2 = load_le32(key + 8) & 0x0ffffffc, t3 = load_le32(key + 12) & 0x0ffffffc;
    ctx->r[0] = t0 & M26;
    ctx->r[1] = ((t0 >> 26) | (t1 << 6)) & M26;
    ctx->r[2] = ((t1 >> 20) | (t2 << 12)) & M26;
    ctx->r[3] = ((t2 >> 14) | (t3 << 18)) & M26;
    ctx->r[4] = t3 >> 8;
    for (int i = 0; i < 4; i++)
        ctx->s[i] = load_le32(key + 16 + 4 * i);
    ctx->kernel = poly1305_kernel_available();
}

void poly1305_update(poly1305_ctx *ctx, const uint8_t *in, size_t len) noexcept
{
    if (ctx->num != 0) {
        size_t take = POLY1305_BLOCK_BYTES - ctx->num;
        if (take > len)
            take = len;
        std::memcpy(ctx->buf + ctx->num, in, take);
        ctx->num += take;
        in += take;
        len -= take;
        if (ctx->num < POLY1305_BLOCK_BYTES)
            return;
        poly1305_blocks_portable(ctx, ctx->buf, POLY1305_BLOCK_BYTES, true);
        ctx->num = 0;
    }
    size_t whole = len & ~(POLY1305_BLOCK_BYTES - 1);
    if (whole != 0)
        blocks_dispatch(ctx, in, whole);
    if (len > whole) {
        std::memcpy(ctx->buf, in + whole, len - whole);
        ctx->num = len - whole;
    }
}

void poly1305_final(poly1305_ctx *ctx, uint8_t mac[POLY1305_TAG_BYTES]) noexcept
{
    if (ctx->num != 0) {
        /* The last partial block carries its 1 bit in the byte after it. */
        ctx->buf[ctx->num] = 1;
        std::memset(ctx->buf + ctx->num + 1, 0, POLY1305_BLOCK_BYTES - ctx->num - 1);
        poly1305_blocks_portable(ctx, ctx->buf, POLY1305_BLOCK_BYTES, false);
    }
    uint32_t *h = ctx->h;
    carry_full(h);
    carry_full(h);
    /* g = h + 5 - 2^130; keep it when it did not borrow, that is when h >= p. */
    uint32_t g[5], c = 5;
    for (int i = 0; i < 4; i++) {
        g[i] = h[i] + c;
        c = g[i] >> 26;
        g[i] &= M26;
    }
    g[4] = h[4] + c - (1u << 26);
    uint32_t keep_g = (g[4] >> 31) - 1;
    for (int i = 0; i < 5; i++)
        h[i] = (h[i] & ~keep_g) | (g[i] & keep_g);
    uint32_t w[4] = {h[0] | (h[1] << 26), (h[1] >> 6) | (h[2] << 20), (h[2] >> 12) | (h[3] << 14),
                     (h[3] >> 18) | (h[4] << 8)};
    uint64_t f = 0;
    for (int i = 0; i < 4; i++) {
        f += uint64_t(w[i]) + ctx->s[i];
        store_le32(mac + 4 * i, static_cast<uint32_t>(f));
        f >>= 32;
    }
    CRYPTO_cleanse(ctx, sizeof *ctx);
}

}  // namespace corvane
