/*
 * GCM (NIST SP 800-38D) over a block function.  The counter mode and GHASH
 * run over the caller's buffers in chunks small enough to stay in the first
 * level cache between the two passes, or in one pass where the cipher
 * family supplies a fused kernel.  The counter is the low 32 bits of the
 * counter block, incremented without carry (inc32).
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"
#include "internal/constant_time.h"

namespace corvane {

namespace {

/* Bytes of counter mode done before they are hashed. */
constexpr size_t kChunk = 2048;

inline uint32_t load_be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void store_be64(uint8_t *p, uint64_t v)
{
    store_be32(p, static_cast<uint32_t>(v >> 32));
    store_be32(p + 4, static_cast<uint32_t>(v));
}

inline void inc32(uint8_t y[16], uint32_t n) { store_be32(y + 12, load_be32(y + 12) + n); }

/* Counter mode over whole blocks from the context's counter, which is
 * advanced past them. */
void ctr_blocks(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t blocks)
{
    if (ctx->k.ctr32 != nullptr) {
        ctx->k.ctr32(in, out, blocks, ctx->key, ctx->y);
        inc32(ctx->y, static_cast<uint32_t>(blocks));
        return;
    }
    uint8_t ks[16];
    for (size_t b = 0; b < blocks; b++, in += 16, out += 16) {
        ctx->k.block(ctx->y, ks, ctx->key);
        inc32(ctx->y, 1);
        for (int i = 0; i < 16; i++)
            out[i] = in[i] ^ ks[i];
    }
    CRYPTO_cleanse(ks, sizeof ks);
}

/* Finishes a pending partial block of additional data. */
void close_aad(gcm128_ctx *ctx)
{
    if (ctx->ares != 0) {
        ctx->gk.gmult(ctx->xi, &ctx->gk);
        ctx->ares = 0;
    }
}

/* Reserves len more bytes of data under the limit. */
bool take_data(gcm128_ctx *ctx, size_t len)
{
    uint64_t total = ctx->data_len + len;
    if (total > GCM_MAX_DATA_BYTES || total < ctx->data_len)
        return false;
    ctx->data_len = total;
    return true;
}

/* Uses up the key stream of a partial block left by an earlier call.
 * Returns the bytes consumed. */
template <bool Encrypt>
size_t continue_partial(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    unsigned int n = ctx->mres;
    size_t done = 0;
    for (; n != 0 && done < len; done++) {
        uint8_t c = in[done];
        uint8_t p = c ^ ctx->eki[n];
        out[done] = p;
        ctx->xi[n] ^= Encrypt ? p : c;
        n = (n + 1) % 16;
    }
    if (ctx->mres != 0 && n == 0)
        ctx->gk.gmult(ctx->xi, &ctx->gk);
    ctx->mres = n;
    return done;
}

/* Starts a partial last block of fewer than 16 bytes. */
template <bool Encrypt>
void start_partial(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    ctx->k.block(ctx->y, ctx->eki, ctx->key);
    inc32(ctx->y, 1);
    for (size_t i = 0; i < len; i++) {
        uint8_t c = in[i];
        uint8_t p = c ^ ctx->eki[i];
        out[i] = p;
        ctx->xi[i] ^= Encrypt ? p : c;
    }
    ctx->mres = static_cast<unsigned int>(len);
}

template <bool Encrypt>
bool crypt(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    if (len == 0)
        return true;
    if (!take_data(ctx, len))
        return false;
    close_aad(ctx);
    size_t done = continue_partial<Encrypt>(ctx, in, out, len);
    in += done;
    out += done;
    len -= done;
    if (len == 0)
        return true;
    gcm_bulk_fn bulk = Encrypt ? ctx->k.encrypt_bulk : ctx->k.decrypt_bulk;
    if (bulk != nullptr && ctx->gk.kernel != ghash_kernel::portable && len >= 16) {
        done = bulk(in, out, len, ctx->key, ctx->y, ctx->xi, &ctx->gk);
        in += done;
        out += done;
        len -= done;
    }
    while (len >= 16) {
        size_t n = len & ~size_t(15);
        if (n > kChunk)
            n = kChunk;
        /* GHASH runs over the ciphertext: after encrypting, before decrypting
         * (which may be in place). */
        if (!Encrypt)
            ctx->gk.ghash(ctx->xi, &ctx->gk, in, n);
        ctr_blocks(ctx, in, out, n / 16);
        if (Encrypt)
            ctx->gk.ghash(ctx->xi, &ctx->gk, out, n);
        in += n;
        out += n;
        len -= n;
    }
    if (len != 0)
        start_partial<Encrypt>(ctx, in, out, len);
    return true;
}

}  // namespace

void gcm_init(gcm128_ctx *ctx, const void *key, const gcm_kernels &k) noexcept
{
    std::memset(ctx, 0, sizeof *ctx);
    ctx->k = k;
    ctx->key = key;
    uint8_t h[16] = {0};
    k.block(h, h, key);
    ghash_init(&ctx->gk, h);
    CRYPTO_cleanse(h, sizeof h);
}

bool gcm_setiv(gcm128_ctx *ctx, const uint8_t *iv, size_t len) noexcept
{
    if (len == 0)
        return false;
    ctx->aad_len = ctx->data_len = 0;
    ctx->ares = ctx->mres = 0;
    std::memset(ctx->xi, 0, sizeof ctx->xi);
    if (len == 12) {
        std::memcpy(ctx->y, iv, 12);
        store_be32(ctx->y + 12, 1);
    } else {
        /* Y0 = GHASH(IV, padded to a block, then a block of its bit length). */
        std::memset(ctx->y, 0, sizeof ctx->y);
        size_t whole = len & ~size_t(15);
        ctx->gk.ghash(ctx->y, &ctx->gk, iv, whole);
        if (len > whole) {
            for (size_t i = 0; i < len - whole; i++)
                ctx->y[i] ^= iv[whole + i];
            ctx->gk.gmult(ctx->y, &ctx->gk);
        }
        uint8_t lenblock[16] = {0};
        store_be64(lenblock + 8, uint64_t(len) * 8);
        for (int i = 0; i < 16; i++)
            ctx->y[i] ^= lenblock[i];
        ctx->gk.gmult(ctx->y, &ctx->gk);
    }
    ctx->k.block(ctx->y, ctx->ek0, ctx->key);
    inc32(ctx->y, 1);
    return true;
}

bool gcm_aad(gcm128_ctx *ctx, const uint8_t *aad, size_t len) noexcept
{
    if (ctx->data_len != 0)
        return false;
    uint64_t total = ctx->aad_len + len;
    if (total > GCM_MAX_AAD_BYTES || total < ctx->aad_len)
        return false;
    ctx->aad_len = total;
    unsigned int n = ctx->ares;
    if (n != 0) {
        for (; n != 0 && len != 0; len--)
            ctx->xi[n++] ^= *aad++, n %= 16;
        if (n != 0) {
            ctx->ares = n;
            return true;
        }
        ctx->gk.gmult(ctx->xi, &ctx->gk);
    }
    size_t whole = len & ~size_t(15);
    if (whole != 0)
        ctx->gk.ghash(ctx->xi, &ctx->gk, aad, whole);
    for (size_t i = whole; i < len; i++)
        ctx->xi[i - whole] ^= aad[i];
    ctx->ares = static_cast<unsigned int>(len - whole);
    return true;
}

bool gcm_encrypt(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<true>(ctx, in, out, len);
}

bool gcm_decrypt(gcm128_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<false>(ctx, in, out, len);
}

void gcm_tag(gcm128_ctx *ctx, uint8_t tag[16]) noexcept
{
    close_aad(ctx);
    if (ctx->mres != 0) {
        ctx->gk.gmult(ctx->xi, &ctx->gk);
        ctx->mres = 0;
    }
    uint8_t lenblock[16];
    store_be64(lenblock, ctx->aad_len * 8);
    store_be64(lenblock + 8, ctx->data_len * 8);
    for (int i = 0; i < 16; i++)
        ctx->xi[i] ^= lenblock[i];
    ctx->gk.gmult(ctx->xi, &ctx->gk);
    for (int i = 0; i < 16; i++)
        tag[i] = ctx->xi[i] ^ ctx->ek0[i];
}

bool gcm_check_tag(gcm128_ctx *ctx, const uint8_t *expected, size_t len) noexcept
{
    uint8_t tag[16];
    gcm_tag(ctx, tag);
    bool ok = aead_tag_equal(tag, expected, len, 16);
    CRYPTO_cleanse(tag, sizeof tag);
    return ok;
}

void gcm_cleanse(gcm128_ctx *ctx) noexcept { CRYPTO_cleanse(ctx, sizeof *ctx); }

bool aead_tag_equal(const uint8_t *computed, const uint8_t *expected, size_t len, size_t max) noexcept
{
    if (len == 0 || len > max)
        return false;
    return ct::memcmp(computed, expected, len) == 0;
}

}  // namespace corvane
