/*
 * CCM (NIST SP 800-38C, RFC 3610): a CBC-MAC over B0, the encoded
 * additional data and the message, and counter mode for the message and the
 * tag.  B0 = flags | nonce | message length; the counter blocks share the
 * nonce and count in the length field.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

/* Bytes of counter mode and CBC-MAC done per step. */
constexpr size_t kChunk = 2048;
/* Block-cipher calls allowed under one key. */
constexpr uint64_t kMaxBlocks = uint64_t(1) << 61;

uint64_t message_length(const ccm128_ctx *ctx)
{
    uint64_t m = 0;
    for (unsigned int i = 16 - ctx->L; i < 16; i++)
        m = (m << 8) | ctx->nonce[i];
    return m;
}

/* The counter block A_i for i = 0 (the tag mask); data starts at A_1. */
void counter_block(const ccm128_ctx *ctx, uint8_t a[16])
{
    std::memcpy(a, ctx->nonce, 16);
    a[0] = static_cast<uint8_t>(ctx->L - 1);
    std::memset(a + 16 - ctx->L, 0, ctx->L);
}

/* Encrypts B0 into the MAC when nothing has started it yet. */
void begin(ccm128_ctx *ctx)
{
    if (ctx->aad_done)
        return;
    ctx->k.block(ctx->nonce, ctx->cmac, ctx->key);
    ctx->blocks++;
    ctx->aad_done = true;
}

/* CBC-MAC over whole blocks, then a zero-padded partial one. */
void mac_data(ccm128_ctx *ctx, const uint8_t *p, size_t len)
{
    for (; len >= 16; len -= 16, p += 16) {
        for (int i = 0; i < 16; i++)
            ctx->cmac[i] ^= p[i];
        ctx->k.block(ctx->cmac, ctx->cmac, ctx->key);
    }
    if (len != 0) {
        for (size_t i = 0; i < len; i++)
            ctx->cmac[i] ^= p[i];
        ctx->k.block(ctx->cmac, ctx->cmac, ctx->key);
    }
}

/* Reserves the block-cipher calls a message of len bytes needs. */
bool take_blocks(ccm128_ctx *ctx, uint64_t len)
{
    uint64_t need = 2 * ((len + 15) / 16) + 2;
    if (ctx->blocks > kMaxBlocks || need > kMaxBlocks - ctx->blocks)
        return false;
    ctx->blocks += need;
    return true;
}

template <bool Encrypt>
bool crypt(ccm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    if (len != message_length(ctx) || !take_blocks(ctx, len))
        return false;
    begin(ctx);
    uint8_t ctr[16];
    counter_block(ctx, ctr);
    ctr[15] = 1;
    const unsigned int first = 16 - ctx->L;
    ccm_bulk_fn bulk = Encrypt ? ctx->k.encrypt_bulk : ctx->k.decrypt_bulk;
    if (bulk != nullptr && len >= 16) {
        /* The kernel stops where the low 32 bits of the counter would wrap;
         * the carrying path below takes the rest. */
        size_t done = bulk(in, out, len, ctx->key, ctr, ctx->cmac);
        in += done;
        out += done;
        len -= done;
    }
    while (len >= 16) {
        size_t n = len & ~size_t(15);
        if (n > kChunk)
            n = kChunk;
        /* The MAC covers the plaintext: before encrypting, after decrypting
         * (either may be in place). */
        if (Encrypt)
            mac_data(ctx, in, n);
        aead_ctr_blocks(in, out, n / 16, ctx->key, ctx->k.block, ctx->k.ctr32, ctr, first);
        if (!Encrypt)
            mac_data(ctx, out, n);
        in += n;
        out += n;
        len -= n;
    }
    if (len != 0) {
        uint8_t ks[16];
        ctx->k.block(ctr, ks, ctx->key);
        if (Encrypt)
            mac_data(ctx, in, len);
        for (size_t i = 0; i < len; i++)
            out[i] = in[i] ^ ks[i];
        if (!Encrypt)
            mac_data(ctx, out, len);
        CRYPTO_cleanse(ks, sizeof ks);
    }
    CRYPTO_cleanse(ctr, sizeof ctr);
    return true;
}

}  // namespace

bool ccm_init(ccm128_ctx *ctx, unsigned int M, unsigned int L, const void *key, const ccm_kernels &k) noexcept
{
    if (M < 4 || M > 16 || (M & 1) != 0 || L < 2 || L > 8)
        return false;
    std::memset(ctx, 0, sizeof *ctx);
    ctx->M = M;
    ctx->L = L;
    ctx->key = key;
    ctx->k = k;
    return true;
}

bool ccm_setiv(ccm128_ctx *ctx, const uint8_t *nonce, size_t nlen, uint64_t mlen) noexcept
{
    const unsigned int L = ctx->L;
    if (nlen != 15 - L || (L < 8 && (mlen >> (8 * L)) != 0))
        return false;
    ctx->nonce[0] = static_cast<uint8_t>(((ctx->M - 2) / 2) << 3 | (L - 1));
    std::memcpy(ctx->nonce + 1, nonce, nlen);
    for (unsigned int i = 0; i < L; i++)
        ctx->nonce[15 - i] = static_cast<uint8_t>(mlen >> (8 * i));
    std::memset(ctx->cmac, 0, sizeof ctx->cmac);
    ctx->aad_done = false;
    return true;
}

void ccm_aad(ccm128_ctx *ctx, const uint8_t *aad, size_t alen) noexcept
{
    if (alen == 0 || ctx->aad_done)
        return;
    ctx->nonce[0] |= 0x40; /* Adata */
    begin(ctx);
    /* The length: two bytes below 2^16 - 2^8, else a marker and four or eight. */
    uint8_t prefix[10];
    size_t plen;
    uint64_t a = alen;
    if (a < 0xff00) {
        plen = 2;
    } else if ((a >> 32) == 0) {
        prefix[0] = 0xff;
        prefix[1] = 0xfe;
        plen = 6;
    } else {
        prefix[0] = 0xff;
        prefix[1] = 0xff;
        plen = 10;
    }
    size_t digits = plen == 2 ? 2 : plen - 2;
    for (size_t i = 0; i < digits; i++)
        prefix[plen - 1 - i] = static_cast<uint8_t>(a >> (8 * i));
    size_t at = 0;
    for (size_t i = 0; i < plen; i++)
        ctx->cmac[at++] ^= prefix[i];
    for (; alen != 0; alen--) {
        ctx->cmac[at++] ^= *aad++;
        if (at == 16) {
            ctx->k.block(ctx->cmac, ctx->cmac, ctx->key);
            at = 0;
        }
    }
    if (at != 0)
        ctx->k.block(ctx->cmac, ctx->cmac, ctx->key);
    ctx->blocks += (plen + a + 15) / 16 + 1;
}

bool ccm_encrypt(ccm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<true>(ctx, in, out, len);
}

bool ccm_decrypt(ccm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<false>(ctx, in, out, len);
}

size_t ccm_tag(ccm128_ctx *ctx, uint8_t *tag) noexcept
{
    begin(ctx);
    uint8_t a0[16], s0[16];
    counter_block(ctx, a0);
    ctx->k.block(a0, s0, ctx->key);
    for (unsigned int i = 0; i < ctx->M; i++)
        tag[i] = ctx->cmac[i] ^ s0[i];
    CRYPTO_cleanse(s0, sizeof s0);
    return ctx->M;
}

bool ccm_check_tag(ccm128_ctx *ctx, const uint8_t *expected, uint8_t *out, size_t len) noexcept
{
    uint8_t tag[16];
    ccm_tag(ctx, tag);
    bool ok = aead_tag_equal(tag, expected, ctx->M, 16);
    CRYPTO_cleanse(tag, sizeof tag);
    if (!ok && out != nullptr)
        CRYPTO_cleanse(out, len);
    return ok;
}

void ccm_cleanse(ccm128_ctx *ctx) noexcept { CRYPTO_cleanse(ctx, sizeof *ctx); }

}  // namespace corvane
