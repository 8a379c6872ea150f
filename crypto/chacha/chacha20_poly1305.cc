/*
 * The ChaCha20-Poly1305 construction (RFC 8439, section 2.8): block 0 of the
 * key stream keys Poly1305, the data is encrypted from block 1, and the MAC
 * runs over the additional data and the ciphertext, each padded to 16
 * bytes, then both lengths as 64-bit little-endian numbers.
 */
#include <cstring>

#include <corvane/crypto.h>

#include "internal/aead.h"

namespace corvane {

namespace {

/* Bytes encrypted before they are authenticated, to stay in the first-level cache. */
constexpr size_t kChunk = 4096;

// Reads bytes in little-endian order whatever the host's byte order or the alignment of p.
inline uint32_t load_le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store_le64(uint8_t *p, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Brings the MAC input to a multiple of 16 bytes: a len of 20 adds 12 zero bytes, while a len of 0
// or 32 adds none.
void pad16(poly1305_ctx *poly, uint64_t len)
{
    static const uint8_t zero[16] = {0};
    size_t rem = static_cast<size_t>(len % 16);
    if (rem != 0)
        poly1305_update(poly, zero, 16 - rem);
}

// Ends the additional data by padding it. The flag makes this happen once per message, whether the
// first data call or the tag gets here first.
void close_aad(chacha20_poly1305_ctx *ctx)
{
    if (!ctx->aad_done) {
        pad16(&ctx->poly, ctx->aad_len);
        ctx->aad_done = true;
    }
}

/* XORs the key stream into in -> out, continuing a partial block. */
void stream(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    while (ctx->ks_used < 64 && len != 0) {
        *out++ = *in++ ^ ctx->ks[ctx->ks_used++];
        len--;
    }
    // The kernel gets whole blocks only. A fresh 100-byte call sends 64 bytes to it and takes 36
    // from a new block in ks, leaving 28 for the next call.
    size_t whole = len & ~size_t(63);
    if (whole != 0) {
        ctx->chacha(out, in, whole, ctx->key, ctx->counter);
        // No carry leaves counter[0], because the other three words hold the nonce. The length
        // limit in crypt bounds how far it counts.
        ctx->counter[0] += static_cast<uint32_t>(whole / 64);
        in += whole;
        out += whole;
        len -= whole;
    }
    if (len != 0) {
        chacha20_block(ctx->ks, ctx->key, ctx->counter);
        ctx->counter[0]++;
        for (size_t i = 0; i < len; i++)
            out[i] = in[i] ^ ctx->ks[i];
        ctx->ks_used = static_cast<unsigned int>(len);
    }
}

// Shared by both directions; the flag only decides whether the MAC reads the data before or after
// the XOR, so that it sees ciphertext either way. This lets in and out be the same buffer.
template <bool Encrypt>
bool crypt(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len)
{
    uint64_t total = ctx->data_len + len;
    // The second test catches a 64-bit wrap of the sum. A refused call changes neither the length
    // nor the MAC state.
    if (total > CHACHA20_POLY1305_MAX_DATA || total < ctx->data_len)
        return false;
    ctx->data_len = total;
    // Runs even when len is 0, so an empty data call also closes the additional data.
    close_aad(ctx);
    while (len != 0) {
        size_t n = len < kChunk ? len : kChunk;
        /* Poly1305 runs over the ciphertext, which decryption may overwrite. */
        if (!Encrypt)
            poly1305_update(&ctx->poly, in, n);
        stream(ctx, in, out, n);
        if (Encrypt)
            poly1305_update(&ctx->poly, out, n);
        in += n;
        out += n;
        len -= n;
    }
    return true;
}

}  // namespace

// Sets up the key and kernel, which stay in place for any number of messages.
// chacha20_poly1305_setiv must follow before data is passed in, since the MAC has no key yet. A
// null chacha selects the kernel by processor.
void chacha20_poly1305_init(chacha20_poly1305_ctx *ctx, const uint8_t key[32], chacha20_fn chacha) noexcept
{
    std::memset(ctx, 0, sizeof *ctx);
    for (int i = 0; i < 8; i++)
        ctx->key[i] = load_le32(key + 4 * i);
    ctx->chacha = chacha != nullptr ? chacha : chacha20_select_kernel()->ctr32;
    ctx->ks_used = 64;
}

// Starts a message. A nonce must not be used twice with one key, as both the key stream and the
// one-time MAC key would repeat.
void chacha20_poly1305_setiv(chacha20_poly1305_ctx *ctx, const uint8_t nonce[12]) noexcept
{
    ctx->counter[0] = 0;
    for (int i = 0; i < 3; i++)
        ctx->counter[1 + i] = load_le32(nonce + 4 * i);
    uint8_t block0[64];
    chacha20_block(block0, ctx->key, ctx->counter);
    poly1305_init(&ctx->poly, block0);
    CRYPTO_cleanse(block0, sizeof block0);
    // Block 0 is spent on the MAC key, so data starts at block 1, and ks_used = 64 drops any key
    // stream left from the previous message.
    ctx->counter[0] = 1;
    ctx->ks_used = 64;
    ctx->aad_len = ctx->data_len = 0;
    ctx->aad_done = false;
}

bool chacha20_poly1305_aad(chacha20_poly1305_ctx *ctx, const uint8_t *aad, size_t len) noexcept
{
    // Once the padding is in, more additional data would change what the MAC covers, so late calls
    // are refused.
    if (ctx->aad_done)
        return false;
    poly1305_update(&ctx->poly, aad, len);
    ctx->aad_len += len;
    return true;
}

bool chacha20_poly1305_encrypt(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<true>(ctx, in, out, len);
}

// Plaintext is written before the tag is known to match, so it must not be relied on until
// chacha20_poly1305_check_tag returns true.
bool chacha20_poly1305_decrypt(chacha20_poly1305_ctx *ctx, const uint8_t *in, uint8_t *out, size_t len) noexcept
{
    return crypt<false>(ctx, in, out, len);
}

// Finishes the MAC: closes the additional data if no data call did, pads the ciphertext, then adds
// both lengths. The MAC state is used up, so the next message needs chacha20_poly1305_setiv.
void chacha20_poly1305_tag(chacha20_poly1305_ctx *ctx, uint8_t tag[16]) noexcept
{
    close_aad(ctx);
    pad16(&ctx->poly, ctx->data_len);
    uint8_t lens[16];
    store_le64(lens, ctx->aad_len);
    store_le64(lens + 8, ctx->data_len);
    poly1305_update(&ctx->poly, lens, sizeof lens);
    poly1305_final(&ctx->poly, tag);
}

bool chacha20_poly1305_check_tag(chacha20_poly1305_ctx *ctx, const uint8_t *expected, size_t len) noexcept
{
    uint8_t tag[16];
    chacha20_poly1305_tag(ctx, tag);
    bool ok = aead_tag_equal(tag, expected, len, 16);
    // Clears the computed tag, which for a rejected message would be the value that passes.
    CRYPTO_cleanse(tag, sizeof tag);
    return ok;
}

void chacha20_poly1305_cleanse(chacha20_poly1305_ctx *ctx) noexcept { CRYPTO_cleanse(ctx, sizeof *ctx); }

}  // namespace corvane
