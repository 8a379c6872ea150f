/* The generic cipher frame: init, block buffering with padding, stream
 * processing and the parameters every algorithm shares. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "prov/ciphercommon.h"

namespace corvane {

namespace {

// Takes a cipher from context creation through init, data processing and parameters, with the
// algorithm itself behind the descriptor's hw table. A new context copies sizes, mode and flags
// from its descriptor; einit or dinit then clears the per-message state and passes the key to
// hw->init. Data takes the block path, which holds partial blocks for a final call, the stream
// path, which keeps nothing back, or the oneshot, which wants whole blocks. These paths reach the
// algorithm through run, which fails until a key is set. A nonzero tls_version makes the updates
// treat their input as a TLS record.
prov_cipher_ctx *as_ctx(void *v) { return static_cast<prov_cipher_ctx *>(v); }

// Key and IV are each optional, so they can arrive in separate init calls; a null one leaves the
// stored value and its flag as they were. The counters and direction are reset first, even if a
// length check then fails.
int cipher_init(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                size_t ivlen, bool enc)
{
    ctx->num = 0;
    ctx->buf_len = 0;
    ctx->updated = 0;
    ctx->enc = enc ? 1 : 0;
    // ECB has no IV, so one passed in that mode is ignored. The second length test bounds the
    // copies into the fixed arrays. original_iv keeps the starting value for the "iv" parameter,
    // while iv is what "updated-iv" reports.
    if (iv != nullptr && ctx->mode != 0x1 /* ECB */) {
        if (ivlen != ctx->ivlen || ivlen > sizeof(ctx->iv)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
            return 0;
        }
        std::memcpy(ctx->original_iv, iv, ivlen);
        std::memcpy(ctx->iv, iv, ivlen);
        ctx->iv_set = 1;
    }
    if (key != nullptr) {
        // Flag 0x8 marks a variable key length, and the caller's length is adopted. Otherwise it
        // has to match exactly: a context with keylen 24 rejects a 16-byte key.
        if ((ctx->flags & 0x8) != 0)
            ctx->keylen = keylen;
        else if (keylen != ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEYLEN);
            return 0;
        }
        if (!ctx->hw->init(ctx, key, ctx->keylen))
            return 0;
        ctx->key_set = 1;
    }
    return 1;
}

// A missing key and a failure in the algorithm give the caller the same error. Buffer sizes and
// block multiples are not looked at here, so callers must settle them first.
bool run(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    if (!ctx->key_set || !ctx->hw->cipher(ctx, out, in, len)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return false;
    }
    return true;
}

// Each added byte holds the number of bytes added. With bs 16 and 13 bytes held, three bytes of
// value 3 follow; an empty buffer becomes a whole block of 16s, so the decrypting side finds a
// count in every message. A full buffer gives n = 0 and stays as it is, so a final repeated after
// a too-small output does not pad twice.
void add_padding(unsigned char *buf, size_t *buf_len, size_t bs)
{
    auto n = static_cast<unsigned char>(bs - *buf_len);
    std::memset(buf + *buf_len, n, n);
    *buf_len = bs;
}

/* The length of the plaintext in a decrypted last block, or bs + 1 when the
 * padding is malformed; every byte of the block is looked at. */
size_t unpadded_length(const unsigned char *buf, size_t bs)
{
    unsigned int n = buf[bs - 1];
    // Faults are gathered in bad with bitwise operators instead of an early exit, so the loop runs
    // its full length for good and bad padding alike. With bs 8 and a last byte of 3, in_pad is 1
    // for i = 5, 6 and 7, and the result is 5; a last byte of 0 or 9 gives 9.
    unsigned int bad = (n == 0) | (n > bs);
    for (size_t i = 0; i < bs; i++) {
        unsigned int in_pad = (bs - i) <= n;
        bad |= in_pad & (buf[i] != n);
    }
    return bad ? bs + 1 : bs - n;
}

// tls_mac either points into the caller's output or owns a heap copy, and mac_alloced tells which;
// only the copy is freed. Resetting both fields makes a repeated call harmless.
void release_tls_mac(prov_cipher_ctx *ctx)
{
    if (ctx->mac_alloced)
        CRVN_free(ctx->tls_mac);
    ctx->tls_mac = nullptr;
    ctx->mac_alloced = 0;
}

/* One whole record in place (TLS record mode).  Encryption appends the
 * padding; decryption checks and strips it and the MAC in constant time. */
int tls_block_update(prov_cipher_ctx *ctx, unsigned char *out, size_t *outl, size_t outsize,
                     const unsigned char *in, size_t inl)
{
    const size_t bs = ctx->blocksize;
    *outl = 0;
    // The record is processed in its own buffer, and outsize >= inl must hold before the
    // encrypting branch computes outsize - inl, which would otherwise wrap.
    if (in == nullptr || in != out || outsize < inl || !ctx->pad) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    if (ctx->enc) {
        // p runs from 1 to bs, so a record that already fills its blocks gains a whole one. With
        // bs 16 and inl 50, p is 14: thirteen filler bytes and a count byte of 13 bring the record
        // to 64.
        const size_t p = bs - inl % bs;
        if (p > 256 || outsize - inl < p) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        /* SSL 3.0 leaves the filler undefined (zero here); TLS repeats the
         * count in every byte. */
        const auto count = static_cast<unsigned char>(p - 1);
        std::memset(out + inl, ctx->tls_version == 0x300 ? 0 : count, p - 1);
        out[inl + p - 1] = count;
        inl += p;
    }
    if (inl % bs != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    if (!run(ctx, out, out, inl))
        return 0;
    // The previous record's MAC has to go before the unpad call stores a new pointer, or an
    // allocated copy would leak.
    release_tls_mac(ctx);
    size_t len = inl;
    if (!ctx->enc &&
        !prov_cipher_tls_unpad(ctx, ctx->tls_version, out, &len, bs, &ctx->tls_mac, &ctx->mac_alloced,
                               ctx->tls_mac_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    *outl = len;
    return 1;
}

// The type the caller gave its parameter decides whether the IV goes through the pointer setter or
// the string setter.
int set_iv_param(CRVN_PARAM *p, unsigned char *iv, size_t ivlen)
{
    if (p->data_type == CRVN_PARAM_TYPE_OCTET_PTR)
        return CRVN_PARAM_set_octet_ptr(p, iv, ivlen);
    return CRVN_PARAM_set_octet_string(p, iv, ivlen);
}

}  // namespace

void *prov_cipher_newctx(void *provctx, const prov_cipher_desc *desc)
{
    // The size comes from the descriptor because an algorithm's context is larger than the generic
    // part it starts with. Zeroed memory matters: key_set, iv_set, tls_version and mac_alloced
    // must start at 0.
    auto *ctx = static_cast<prov_cipher_ctx *>(CRVN_zalloc(desc->ctx_size));
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ctx->desc = desc;
    ctx->mode = desc->mode;
    ctx->keylen = desc->keylen;
    ctx->ivlen = desc->ivlen;
    ctx->blocksize = desc->blocksize;
    ctx->flags = desc->flags;
    // Padding is on until the "padding" parameter turns it off.
    ctx->pad = 1;
    ctx->hw = desc->hw;
    ctx->provctx = provctx;
    return ctx;
}

void prov_cipher_freectx(void *vctx)
{
    if (vctx == nullptr)
        return;
    // The MAC goes first, while the context that points to it still exists. The context itself is
    // wiped as it is freed because it holds key material.
    release_tls_mac(as_ctx(vctx));
    CRVN_clear_free(vctx, as_ctx(vctx)->desc->ctx_size);
}

void *prov_cipher_dupctx(void *vctx)
{
    prov_cipher_ctx *in = as_ctx(vctx);
    auto *out = static_cast<prov_cipher_ctx *>(CRVN_malloc(in->desc->ctx_size));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    // This copies the whole algorithm context, so pointers in it still refer to whatever the
    // original's did. A tls_mac that is not owned keeps pointing into the same output buffer.
    std::memcpy(out, in, in->desc->ctx_size);
    /* A private MAC copy has one owner: the duplicate gets its own. */
    if (in->mac_alloced && in->tls_mac != nullptr) {
        out->tls_mac = static_cast<unsigned char *>(CRVN_memdup(in->tls_mac, in->tls_mac_size));
        if (out->tls_mac == nullptr) {
            // The duplicate already holds the copied key material, so it is wiped and not just
            // freed.
            CRVN_clear_free(out, in->desc->ctx_size);
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
    }
    // Runs last, on top of the byte copy, so that the algorithm can correct what a plain copy gets
    // wrong; a null hook means there is nothing to correct.
    if (in->hw->copyctx != nullptr)
        in->hw->copyctx(out, in);
    return out;
}

int prov_cipher_einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen)
{
    return cipher_init(as_ctx(vctx), key, keylen, iv, ivlen, true);
}

int prov_cipher_dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen)
{
    return cipher_init(as_ctx(vctx), key, keylen, iv, ivlen, false);
}

// Tops up the held block, runs whole blocks straight from the input, then stores the tail.
// Encrypting 20 and then 30 bytes with bs 16: the first call writes 16 and holds 4; the second
// uses 12 bytes to fill the block, writes 32 in all and holds 2.
int prov_cipher_block_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize,
                             const unsigned char *in, size_t inl)
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    const size_t bs = ctx->blocksize;
    size_t outlint = 0;
    if (ctx->tls_version != 0)
        return tls_block_update(ctx, out, outl, outsize, in, inl);
    if (inl == 0) {
        *outl = 0;
        return 1;
    }
    if (ctx->buf_len != 0) {
        size_t take = bs - ctx->buf_len < inl ? bs - ctx->buf_len : inl;
        std::memcpy(ctx->buf + ctx->buf_len, in, take);
        ctx->buf_len += take;
        in += take;
        inl -= take;
    }
    // When decrypting with padding, a full buffer is run only if more input follows. Without more,
    // it may be the last block, whose padding final has to check.
    if (ctx->buf_len == bs && (ctx->enc || inl > 0 || !ctx->pad)) {
        if (outsize < bs) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        if (!run(ctx, out, ctx->buf, bs))
            return 0;
        ctx->buf_len = 0;
        outlint = bs;
        out += bs;
    }
    // Decrypting with padding and bs 16, 32 remaining bytes give whole = 16 and leave 16 for the
    // buffer, while 40 give whole = 32 and leave 8.
    size_t whole = inl - inl % bs;
    /* Decrypting with padding keeps the last whole block for final, where
     * the padding is checked. */
    if (whole != 0 && whole == inl && !ctx->enc && ctx->pad)
        whole -= bs;
    if (whole != 0) {
        if (outsize < outlint || outsize - outlint < whole) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        if (!run(ctx, out, in, whole))
            return 0;
        in += whole;
        inl -= whole;
        outlint += whole;
    }
    if (inl != 0) {
        // A partly filled buffer would have taken the input or been run by now, so it is empty
        // whenever input remains. The check protects the copy if a change breaks that rule.
        if (ctx->buf_len + inl > bs) {
            ERR_raise(ERR_LIB_PROV, ERR_R_INTERNAL_ERROR);
            return 0;
        }
        std::memcpy(ctx->buf + ctx->buf_len, in, inl);
        ctx->buf_len += inl;
    }
    *outl = outlint;
    return 1;
}

int prov_cipher_block_final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    const size_t bs = ctx->blocksize;
    *outl = 0;
    /* Records are complete in their update and never finalised. */
    if (ctx->tls_version != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    // With padding, encryption writes one more block even for an empty message. Without it,
    // leftover bytes are an error and an empty buffer ends with no output.
    if (ctx->enc) {
        if (ctx->pad) {
            add_padding(ctx->buf, &ctx->buf_len, bs);
        } else if (ctx->buf_len == 0) {
            *outl = 0;
            return 1;
        } else {
            ERR_raise(ERR_LIB_PROV, PROV_R_WRONG_FINAL_BLOCK_LENGTH);
            return 0;
        }
        if (outsize < bs) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        if (!run(ctx, out, ctx->buf, bs))
            return 0;
        ctx->buf_len = 0;
        *outl = bs;
        return 1;
    }
    // Padded decryption needs the one block that the update held back. An empty buffer is accepted
    // only when padding is off.
    if (ctx->buf_len != bs) {
        if (ctx->buf_len == 0 && !ctx->pad) {
            *outl = 0;
            return 1;
        }
        ERR_raise(ERR_LIB_PROV, PROV_R_WRONG_FINAL_BLOCK_LENGTH);
        return 0;
    }
    // The block is decrypted inside the context, so malformed padding is rejected before any of
    // its plaintext is copied to out.
    if (!run(ctx, ctx->buf, ctx->buf, bs))
        return 0;
    ctx->buf_len = 0;
    size_t n = bs;
    if (ctx->pad) {
        n = unpadded_length(ctx->buf, bs);
        if (n > bs) {
            CRYPTO_cleanse(ctx->buf, bs);
            ERR_raise(ERR_LIB_PROV, PROV_R_BAD_DECRYPT);
            return 0;
        }
    }
    // The space needed is known only after the padding is read: a 16-byte block ending in a count
    // of 5 needs 11 bytes.
    if (outsize < n) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    std::memcpy(out, ctx->buf, n);
    CRYPTO_cleanse(ctx->buf, bs);
    *outl = n;
    return 1;
}

int prov_cipher_stream_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize,
                              const unsigned char *in, size_t inl)
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    if (inl == 0) {
        *outl = 0;
        return 1;
    }
    if (outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    *outl = 0;
    if (!run(ctx, out, in, inl))
        return 0;
    size_t len = inl;
    if (!ctx->enc && ctx->tls_version != 0) {
        /* Every length taken from the record is checked against what is
         * left of it. */
        const size_t pad = ctx->remove_tls_pad ? size_t(out[inl - 1]) + 1 : 0;
        // The tests run in this order so that no unsigned subtraction wraps. For a 100-byte record
        // ending in 7, with no fixed part and a 20-byte MAC, pad is 8, len falls to 92 and then
        // 72, and the MAC starts at out + 72.
        if (pad > len || ctx->remove_tls_fixed > len - pad ||
            ctx->tls_mac_size > len - pad - ctx->remove_tls_fixed) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        len -= pad + ctx->remove_tls_fixed;
        if (ctx->tls_mac_size > 0) {
            // Any owned copy is released before tls_mac is pointed into the caller's output. The
            // new pointer is not owned, so it lasts only as long as that buffer.
            release_tls_mac(ctx);
            len -= ctx->tls_mac_size;
            ctx->tls_mac = out + len;
        }
    }
    *outl = len;
    return 1;
}

// Stream updates hold nothing back, so nothing is left to flush. The triple-DES wrap uses this
// too, since its update handles the whole key.
int prov_cipher_stream_final(void *, unsigned char *, size_t *outl, size_t)
{
    *outl = 0;
    return 1;
}

int prov_cipher_oneshot(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                        size_t inl)
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    if (outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    /* Block modes take whole blocks here; anything else is the caller's
     * fault, not something to round silently. */
    if (ctx->blocksize > 1 && inl % ctx->blocksize != 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_WRONG_FINAL_BLOCK_LENGTH);
        return 0;
    }
    // Empty input succeeds without calling the algorithm, and so without the key check in run.
    if (inl != 0 && !run(ctx, out, in, inl))
        return 0;
    *outl = inl;
    return 1;
}

int prov_cipher_get_params(CRVN_PARAM params[], const prov_cipher_desc *d)
{
    // Each result starts as true, so a parameter the caller did not ask for counts as a success;
    // the loop at the end names the first one that failed.
    struct {
        const char *name;
        bool ok;
    } results[] = {
        {"mode", true}, {"flags", true}, {"keylen", true}, {"blocksize", true}, {"ivlen", true},
    };
    CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate(params, "mode")) != nullptr)
        results[0].ok = CRVN_PARAM_set_uint(p, d->mode);
    if ((p = CRVN_PARAM_locate(params, "flags")) != nullptr)
        results[1].ok = CRVN_PARAM_set_ulong(p, d->flags);
    if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
        results[2].ok = CRVN_PARAM_set_size_t(p, d->keylen);
    if ((p = CRVN_PARAM_locate(params, "blocksize")) != nullptr)
        results[3].ok = CRVN_PARAM_set_size_t(p, d->blocksize);
    if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr)
        results[4].ok = CRVN_PARAM_set_size_t(p, d->ivlen);
    for (const auto &r : results)
        if (!r.ok) {
            ERR_raise_data(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER, "%s", r.name);
            return 0;
        }
    return 1;
}

int prov_cipher_get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    CRVN_PARAM *p;
    // Once a setter fails, the short-circuit skips the later ones, but values already written stay
    // in the caller's array.
    bool ok = true;
    if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr)
        ok = ok && CRVN_PARAM_set_size_t(p, ctx->ivlen);
    if ((p = CRVN_PARAM_locate(params, "padding")) != nullptr)
        ok = ok && CRVN_PARAM_set_uint(p, ctx->pad);
    if ((p = CRVN_PARAM_locate(params, "iv")) != nullptr)
        ok = ok && set_iv_param(p, ctx->original_iv, ctx->ivlen);
    if ((p = CRVN_PARAM_locate(params, "updated-iv")) != nullptr)
        ok = ok && set_iv_param(p, ctx->iv, ctx->ivlen);
    if ((p = CRVN_PARAM_locate(params, "num")) != nullptr)
        ok = ok && CRVN_PARAM_set_uint(p, ctx->num);
    if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
        ok = ok && CRVN_PARAM_set_size_t(p, ctx->keylen);
    if ((p = CRVN_PARAM_locate(params, "tls-mac")) != nullptr)
        ok = ok && CRVN_PARAM_set_octet_ptr(p, ctx->tls_mac, ctx->tls_mac_size);
    if (!ok) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

// Parameters take effect one by one, so a failure leaves the earlier ones applied.
int prov_cipher_set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    prov_cipher_ctx *ctx = as_ctx(vctx);
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate_const(params, "padding")) != nullptr) {
        unsigned int pad = 0;
        if (!CRVN_PARAM_get_uint(p, &pad)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        ctx->pad = pad != 0;
    }
    if ((p = CRVN_PARAM_locate_const(params, "num")) != nullptr) {
        unsigned int num = 0;
        if (!CRVN_PARAM_get_uint(p, &num)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        /* The position inside a feedback block cannot pass the block. */
        if (num >= 16) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
        ctx->num = num;
    }
    // A nonzero value switches block updates to whole-record processing and makes the block final
    // refuse to run.
    if ((p = CRVN_PARAM_locate_const(params, "tls-version")) != nullptr) {
        if (!CRVN_PARAM_get_uint(p, &ctx->tls_version)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
    }
    if ((p = CRVN_PARAM_locate_const(params, "tls-mac-size")) != nullptr) {
        if (!CRVN_PARAM_get_size_t(p, &ctx->tls_mac_size)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
    }
    if ((p = CRVN_PARAM_locate_const(params, "keylen")) != nullptr) {
        size_t keylen = 0;
        if (!CRVN_PARAM_get_size_t(p, &keylen)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        // A fixed-length cipher accepts only the length it already has. With flag 0x8 the new
        // length is stored, but a later init that brings a key replaces it with that key's length.
        if ((ctx->flags & 0x8) == 0 && keylen != ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        ctx->keylen = keylen;
    }
    return 1;
}

namespace {

const CRVN_PARAM gettable_params[] = {
    CRVN_PARAM_uint("mode", nullptr),         CRVN_PARAM_ulong("flags", nullptr),
    CRVN_PARAM_size_t("keylen", nullptr),     CRVN_PARAM_size_t("blocksize", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),      CRVN_PARAM_END,
};

// These entries only describe names and types. They mirror the lookups in
// prov_cipher_get_ctx_params and have to change along with them.
const CRVN_PARAM gettable_ctx_params[] = {
    CRVN_PARAM_size_t("keylen", nullptr),           CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_uint("padding", nullptr),            CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),      CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_ptr("tls-mac", nullptr, 0),    CRVN_PARAM_END,
};

const CRVN_PARAM settable_ctx_params[] = {
    CRVN_PARAM_uint("padding", nullptr),
    CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_uint("tls-version", nullptr),
    CRVN_PARAM_size_t("tls-mac-size", nullptr),
    CRVN_PARAM_END,
};

// Adds keylen to the list above. prov_cipher_set_ctx_params serves both lists.
const CRVN_PARAM var_keylen_settable_ctx_params[] = {
    CRVN_PARAM_uint("padding", nullptr),
    CRVN_PARAM_uint("num", nullptr),
    CRVN_PARAM_uint("tls-version", nullptr),
    CRVN_PARAM_size_t("tls-mac-size", nullptr),
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_END,
};

}  // namespace

const CRVN_PARAM *prov_cipher_gettable_params(void *) { return gettable_params; }
const CRVN_PARAM *prov_cipher_gettable_ctx_params(void *) { return gettable_ctx_params; }
const CRVN_PARAM *prov_cipher_settable_ctx_params(void *) { return settable_ctx_params; }
const CRVN_PARAM *prov_cipher_var_keylen_settable_ctx_params(void *) { return var_keylen_settable_ctx_params; }

}  // namespace corvane
