/* Block buffering and padding for legacy cipher methods, whose do_cipher
 * only ever sees whole blocks (unless the method handles whole messages
 * itself, the custom-cipher flag). */
#include <climits>
#include <cstdint>
#include <cstring>

#include <corvane/err.h>

#include "internal/constant_time.h"
#include "internal/evp_cipher_local.h"

namespace {

/* Two ranges of len bytes overlap partially when they share bytes without
 * being the same range; in-place processing stays allowed. */
bool partially_overlapping(const void *a, const void *b, int len)
{
    // Only the gap between the two start addresses matters. With len 16, starts 1000 and 1008
    // share bytes and count as partial, 1000 and 1016 do not touch, and a gap of zero is the
    // in-place case.
    auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    uintptr_t d = pa > pb ? pa - pb : pb - pa;
    return len > 0 && d != 0 && d < uintptr_t(len);
}

bool custom_cipher(const EVP_CIPHER_CTX *ctx) { return (ctx->cipher->flags & EVP_CIPH_FLAG_CUSTOM_CIPHER) != 0; }

// A custom method returns a byte count and signals failure with a negative value, so zero is a
// success without output. For the block methods in buffered_update, zero means failure.
int custom_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl, int cmpl)
{
    /* Wider blocks leave the check to the method, which knows its layout. */
    if (ctx->cipher->block_size == 1 && partially_overlapping(out, in, cmpl)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_PARTIALLY_OVERLAPPING);
        return 0;
    }
    int n = ctx->cipher->do_cipher(ctx, out, in, size_t(inl));
    if (n < 0)
        return 0;
    *outl = n;
    return 1;
}

int custom_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    int n = ctx->cipher->do_cipher(ctx, out, nullptr, 0);
    if (n < 0)
        return 0;
    *outl = n;
    return 1;
}

/* The update both directions share. */
int buffered_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in, int inl)
{
    // The length may count bits, while the overlap check needs bytes: 12 bits round up to 2 bytes.
    // The sum is widened because inl + 7 can overflow an int.
    int cmpl = (ctx->flags & EVP_CIPH_FLAG_LENGTH_BITS) != 0 ? int((int64_t(inl) + 7) / 8) : inl;
    if (custom_cipher(ctx))
        return custom_update(ctx, out, outl, in, inl, cmpl);
    *outl = 0;
    if (inl <= 0)
        return inl == 0;
    if (out == nullptr || in == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // Held bytes come out first, so input byte i lands at offset buf_len + i and the ranges are
    // compared with that shift.
    if (partially_overlapping(out + ctx->buf_len, in, cmpl)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_PARTIALLY_OVERLAPPING);
        return 0;
    }
    const int bl = ctx->cipher->block_size;
    if (ctx->buf_len == 0 && (inl & ctx->block_mask) == 0) {
        if (!ctx->cipher->do_cipher(ctx, out, in, size_t(inl)))
            return 0;
        *outl = inl;
        return 1;
    }
    int held = ctx->buf_len;
    if (held != 0) {
        // The comparison is strict, so input that exactly fills the block is processed now: with
        // 16-byte blocks and 5 held, 10 bytes are only stored, 11 go through. This keeps buf_len
        // below the block size, which encrypt final needs for its padding.
        if (bl - held > inl) {
            std::memcpy(ctx->buf + held, in, size_t(inl));
            ctx->buf_len += inl;
            return 1;
        }
        int j = bl - held;
        /* The completed block and the whole blocks after it must fit an int. */
        if (((inl - j) & ~(bl - 1)) > INT_MAX - bl) {
            ERR_raise(ERR_LIB_EVP, EVP_R_OUTPUT_WOULD_OVERFLOW);
            return 0;
        }
        std::memcpy(ctx->buf + held, in, size_t(j));
        in += j;
        inl -= j;
        if (!ctx->cipher->do_cipher(ctx, out, ctx->buf, size_t(bl)))
            return 0;
        out += bl;
        *outl = bl;
    }
    // The mask gives the remainder only for power-of-two block sizes. With 16-byte blocks, 5 held
    // and 40 in, 11 bytes complete a block, 29 are left, 13 of those stay in buf and *outl ends at
    // 32.
    int rest = inl & (bl - 1);
    inl -= rest;
    if (inl > 0) {
        if (!ctx->cipher->do_cipher(ctx, out, in, size_t(inl)))
            return 0;
        *outl += inl;
    }
    if (rest != 0)
        std::memcpy(ctx->buf, in + inl, size_t(rest));
    ctx->buf_len = rest;
    return 1;
}

}  // namespace

int crvn_evp_legacy_encrypt_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                   int inl)
{
    return buffered_update(ctx, out, outl, in, inl);
}

int crvn_evp_legacy_decrypt_update(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl, const unsigned char *in,
                                   int inl)
{
    if (custom_cipher(ctx) || (ctx->flags & EVP_CIPH_NO_PADDING) != 0)
        return buffered_update(ctx, out, outl, in, inl);
    *outl = 0;
    // Empty input must stop here; further down it would release the held block and then subtract a
    // block that was never produced.
    if (inl <= 0)
        return inl == 0;
    if (out == nullptr || in == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    /* The last whole block stays back until final, which strips its
     * padding; it is released here once more input shows it is not last. */
    const int b = ctx->cipher->block_size;
    bool released = false;
    if (ctx->final_used) {
        // The held block is written before any input is read, so even out == in is refused: it
        // would overwrite the first input block.
        if (out == in || partially_overlapping(out, in, b)) {
            ERR_raise(ERR_LIB_EVP, EVP_R_PARTIALLY_OVERLAPPING);
            return 0;
        }
        if ((inl & ~(b - 1)) > INT_MAX - b) {
            ERR_raise(ERR_LIB_EVP, EVP_R_OUTPUT_WOULD_OVERFLOW);
            return 0;
        }
        std::memcpy(out, ctx->final, size_t(b));
        out += b;
        released = true;
    }
    if (!buffered_update(ctx, out, outl, in, inl))
        return 0;
    // An empty buf means the data so far ends on a block boundary, so the last block may carry the
    // padding. It is already written to out but not counted. With 16-byte blocks, 32 bytes in
    // report 16; 16 more release the held block, hold back the new one and report 16 again.
    if (b > 1 && ctx->buf_len == 0) {
        *outl -= b;
        std::memcpy(ctx->final, out + *outl, size_t(b));
        ctx->final_used = 1;
    } else {
        ctx->final_used = 0;
    }
    if (released)
        *outl += b;
    return 1;
}

int crvn_evp_legacy_encrypt_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    *outl = 0;
    if (custom_cipher(ctx))
        return custom_final(ctx, out, outl);
    const int b = ctx->cipher->block_size;
    if (b == 1)
        return 1;
    const int held = ctx->buf_len;
    if ((ctx->flags & EVP_CIPH_NO_PADDING) != 0) {
        if (held != 0) {
            ERR_raise(ERR_LIB_EVP, EVP_R_DATA_NOT_MULTIPLE_OF_BLOCK_LENGTH);
            return 0;
        }
        return 1;
    }
    if (out == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    // The pad value is also the pad length: 13 held bytes of 16 get three bytes of 3, and an empty
    // buf becomes a full block of 16s, so decryption has padding to strip in either case.
    const auto pad = static_cast<unsigned char>(b - held);
    std::memset(ctx->buf + held, pad, size_t(b - held));
    if (!ctx->cipher->do_cipher(ctx, out, ctx->buf, size_t(b)))
        return 0;
    *outl = b;
    return 1;
}

int crvn_evp_legacy_decrypt_final(EVP_CIPHER_CTX *ctx, unsigned char *out, int *outl)
{
    *outl = 0;
    if (custom_cipher(ctx))
        return custom_final(ctx, out, outl);
    const int b = ctx->cipher->block_size;
    if ((ctx->flags & EVP_CIPH_NO_PADDING) != 0) {
        if (ctx->buf_len != 0) {
            ERR_raise(ERR_LIB_EVP, EVP_R_DATA_NOT_MULTIPLE_OF_BLOCK_LENGTH);
            return 0;
        }
        return 1;
    }
    if (b == 1)
        return 1;
    // Leftover bytes mean the total was no multiple of the block size; an unset final_used with an
    // empty buf means no data came at all.
    if (ctx->buf_len != 0 || !ctx->final_used) {
        ERR_raise(ERR_LIB_EVP, EVP_R_WRONG_FINAL_BLOCK_LENGTH);
        return 0;
    }
    if (out == nullptr) {
        ERR_raise(ERR_LIB_EVP, ERR_R_PASSED_NULL_PARAMETER);
        return 0;
    }
    /* The padding is read without branching on its bytes, so that the
     * time taken says nothing about where a bad byte sits. */
    const uint32_t n = ctx->final[b - 1];
    // The mask stays all ones only while every test holds. The length must lie in 1..b; for b = 16
    // and n = 3, bytes 13 to 15 must equal 3, and the other bytes are read but have no effect.
    uint32_t good = ~constant_time_is_zero_32(n) & constant_time_ge_32(uint32_t(b), n);
    for (int i = 0; i < b; i++) {
        uint32_t in_pad = constant_time_lt_32(uint32_t(b - 1 - i), n);
        good &= ~in_pad | constant_time_eq_32(ctx->final[i], n);
    }
    if (good != ~uint32_t(0)) {
        ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
        return 0;
    }
    // As n is at least 1 here, at most b - 1 bytes are copied, and none when the whole block is
    // padding.
    std::memcpy(out, ctx->final, size_t(b) - n);
    *outl = b - int(n);
    return 1;
}
