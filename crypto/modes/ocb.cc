/*
 * OCB (RFC 7253) over a 128-bit block cipher.  Block i is whitened with
 * Offset_i = Offset_(i-1) ^ L_ntz(i); the tag enciphers the checksum of the
 * plaintext and adds the hash of the additional data, which runs the same
 * offsets from zero.  Runs of blocks go through the family's ECB kernel
 * when it has one.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

/* Blocks whitened and enciphered per kernel call. */
constexpr size_t kRun = 8;

inline void xor16(uint8_t *d, const uint8_t *a, const uint8_t *b)
{
    for (int i = 0; i < 16; i++)
        d[i] = a[i] ^ b[i];
}

/* Multiplication by x in GF(2^128) with the polynomial x^128 + x^7 + x^2 + x + 1,
 * first bit most significant. */
void dbl(uint8_t out[16], const uint8_t in[16])
{
    uint8_t carry = static_cast<uint8_t>(0u - (in[0] >> 7)); /* all ones when the top bit is set */
    for (int i = 0; i < 15; i++)
        out[i] = static_cast<uint8_t>((in[i] << 1) | (in[i + 1] >> 7));
    out[15] = static_cast<uint8_t>((in[15] << 1) ^ (carry & 0x87));
}

inline unsigned int ntz(uint64_t i) { return static_cast<unsigned int>(__builtin_ctzll(i)); }

const uint8_t *l_entry(ocb128_ctx *ctx, unsigned int i)
{
    while (ctx->l_count <= i) {
        dbl(ctx->l[ctx->l_count], ctx->l[ctx->l_count - 1]);
        ctx->l_count++;
    }
    return ctx->l[i];
}

/* Whitens, enciphers (or deciphers) and whitens n blocks.  offset and the
 * block count advance; the offsets used are left in offs. */
void run_blocks(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t n, bool encrypt, uint8_t *offset,
                uint64_t *count, uint8_t offs[kRun][16])
{
    uint8_t tmp[kRun * 16];
    for (size_t j = 0; j < n; j++) {
        xor16(offset, offset, l_entry(ctx, ntz(++*count)));
        std::memcpy(offs[j], offset, 16);
        xor16(tmp + 16 * j, in + 16 * j, offset);
    }
    ecb_fn ecb = encrypt ? ctx->k.ecb_encrypt : ctx->k.ecb_decrypt;
    if (ecb != nullptr) {
        ecb(tmp, tmp, n, encrypt ? ctx->enc_key : ctx->dec_key);
    } else {
        block_fn f = encrypt ? ctx->k.encrypt : ctx->k.decrypt;
        for (size_t j = 0; j < n; j++)
            f(tmp + 16 * j, tmp + 16 * j, encrypt ? ctx->enc_key : ctx->dec_key);
    }
    for (size_t j = 0; j < n; j++)
        xor16(out + 16 * j, tmp + 16 * j, offs[j]);
    CRYPTO_cleanse(tmp, 16 * n);
}

template <bool Encrypt>
bool crypt(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    if (ctx->data_final)
        return false;
    if (!Encrypt && ctx->dec_key == nullptr)
        return false;
    uint8_t offs[kRun][16];
    while (len >= 16) {
        size_t n = len / 16;
        if (n > kRun)
            n = kRun;
        /* The checksum is over the plaintext: read it before an in-place
         * encryption overwrites it, after a decryption produced it. */
        if (Encrypt)
            for (size_t j = 0; j < n; j++)
                xor16(ctx->checksum, ctx->checksum, in + 16 * j);
        run_blocks(ctx, in, out, n, Encrypt, ctx->offset, &ctx->blocks, offs);
        if (!Encrypt)
            for (size_t j = 0; j < n; j++)
                xor16(ctx->checksum, ctx->checksum, out + 16 * j);
        in += 16 * n;
        out += 16 * n;
        len -= 16 * n;
    }
    if (len != 0) {
        uint8_t pad[16], last[16] = {0};
        xor16(ctx->offset, ctx->offset, ctx->l_star);
        ctx->k.encrypt(ctx->offset, pad, ctx->enc_key);
        if (Encrypt)
            std::memcpy(last, in, len);
        for (size_t i = 0; i < len; i++)
            out[i] = in[i] ^ pad[i];
        if (!Encrypt)
            std::memcpy(last, out, len);
        last[len] = 0x80;
        xor16(ctx->checksum, ctx->checksum, last);
        CRYPTO_cleanse(pad, sizeof pad);
        CRYPTO_cleanse(last, sizeof last);
        ctx->data_final = true;
    }
    CRYPTO_cleanse(offs, sizeof offs);
    return true;
}

}  // namespace

void ocb_init(ocb128_ctx *ctx, const void *enc_key, const void *dec_key, const ocb_kernels &k) noexcept
{
    std::memset(ctx, 0, sizeof *ctx);
    ctx->k = k;
    ctx->enc_key = enc_key;
    ctx->dec_key = dec_key;
    k.encrypt(ctx->l_star, ctx->l_star, enc_key); /* L_* = E(0) */
    dbl(ctx->l_dollar, ctx->l_star);
    dbl(ctx->l[0], ctx->l_dollar);
    ctx->l_count = 1;
}

bool ocb_setiv(ocb128_ctx *ctx, const uint8_t *nonce, size_t nlen, size_t taglen) noexcept
{
    if (nlen < 1 || nlen > 15 || taglen < 1 || taglen > 16)
        return false;
    /* Nonce = num2str(TAGLEN mod 128, 7) || zeros || 1 || N. */
    uint8_t n[16] = {0};
    n[0] = static_cast<uint8_t>(((taglen * 8) % 128) << 1);
    n[15 - nlen] |= 1;
    std::memcpy(n + 16 - nlen, nonce, nlen);
    unsigned int bottom = n[15] & 0x3f;
    n[15] &= 0xc0;
    /* Stretch = Ktop || (Ktop[1..64] ^ Ktop[9..72]); Offset_0 = Stretch[1+bottom..128+bottom]. */
    uint8_t stretch[25];
    ctx->k.encrypt(n, stretch, ctx->enc_key);
    for (int i = 0; i < 8; i++)
        stretch[16 + i] = stretch[i] ^ stretch[i + 1];
    stretch[24] = 0;
    unsigned int bytes = bottom / 8, bits = bottom % 8;
    for (int i = 0; i < 16; i++)
        ctx->offset[i] = static_cast<uint8_t>((stretch[i + bytes] << bits) |
                                              (bits != 0 ? stretch[i + bytes + 1] >> (8 - bits) : 0));
    CRYPTO_cleanse(stretch, sizeof stretch);
    std::memset(ctx->checksum, 0, 16);
    std::memset(ctx->aad_offset, 0, 16);
    std::memset(ctx->aad_sum, 0, 16);
    ctx->blocks = ctx->aad_blocks = 0;
    ctx->data_final = ctx->aad_final = false;
    ctx->taglen = taglen;
    return true;
}

bool ocb_aad(ocb128_ctx *ctx, const uint8_t *aad, size_t len) noexcept
{
    if (ctx->aad_final)
        return false;
    uint8_t offs[kRun][16], tmp[kRun * 16];
    while (len >= 16) {
        size_t n = len / 16;
        if (n > kRun)
            n = kRun;
        run_blocks(ctx, aad, tmp, n, true, ctx->aad_offset, &ctx->aad_blocks, offs);
        /* run_blocks whitened the output again; take that back. */
        for (size_t j = 0; j < n; j++) {
            xor16(tmp + 16 * j, tmp + 16 * j, offs[j]);
            xor16(ctx->aad_sum, ctx->aad_sum, tmp + 16 * j);
        }
        aad += 16 * n;
        len -= 16 * n;
    }
    if (len != 0) {
        uint8_t last[16] = {0};
        std::memcpy(last, aad, len);
        last[len] = 0x80;
        xor16(ctx->aad_offset, ctx->aad_offset, ctx->l_star);
        xor16(last, last, ctx->aad_offset);
        ctx->k.encrypt(last, last, ctx->enc_key);
        xor16(ctx->aad_sum, ctx->aad_sum, last);
        CRYPTO_cleanse(last, sizeof last);
        ctx->aad_final = true;
    }
    CRYPTO_cleanse(offs, sizeof offs);
    CRYPTO_cleanse(tmp, sizeof tmp);
    return true;
}

bool ocb_encrypt(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<true>(ctx, in, out, len);
}

bool ocb_decrypt(ocb128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<false>(ctx, in, out, len);
}

size_t ocb_tag(ocb128_ctx *ctx, uint8_t *tag) noexcept
{
    uint8_t t[16];
    xor16(t, ctx->checksum, ctx->offset);
    xor16(t, t, ctx->l_dollar);
    ctx->k.encrypt(t, t, ctx->enc_key);
    xor16(t, t, ctx->aad_sum);
    std::memcpy(tag, t, ctx->taglen);
    CRYPTO_cleanse(t, sizeof t);
    return ctx->taglen;
}

bool ocb_check_tag(ocb128_ctx *ctx, const uint8_t *expected, size_t len) noexcept
{
    uint8_t t[16];
    ocb_tag(ctx, t);
    bool ok = len == ctx->taglen && aead_tag_equal(t, expected, len, 16);
    CRYPTO_cleanse(t, sizeof t);
    return ok;
}

void ocb_cleanse(ocb128_ctx *ctx) noexcept { CRYPTO_cleanse(ctx, sizeof *ctx); }

}  // namespace corvane
