/* GCM over any 128-bit block cipher family: the plain mode (additional
 * data, data and tag through separate calls), IV generation and the TLS 1.2
 * record mode with its explicit nonce. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "prov/ciphercommon_aead.h"

namespace corvane {

namespace {

// Drives one GCM message, or one TLS 1.2 record, from key and IV to tag. The init calls store a
// key and buffer an IV; update, cipher and final then meet in gcm_process, which loads or draws
// the IV, handles additional data and payload, and finishes the tag. The iv_state field moves from
// uninitialised through buffered and copied to finished, where data calls are refused until
// another IV arrives. Setting "tlsaad" diverts the next data call to tls_record. The buffer
// ctx->buf is shared: it holds either the tag or the TLS additional data.
constexpr size_t GCM_IV_MAX = 128;
constexpr size_t GCM_IV_DEFAULT = 12;
// The shortest IV that gcm_start takes in a fresh context; newctx copies it to ivlen_min.
constexpr size_t GCM_IV_MIN_INIT = 8;
constexpr size_t GCM_TAG_MAX = 16;
/* The fixed part of a TLS nonce, and the invocation part it leaves. */
constexpr size_t TLS_FIXED_IV_MIN = 4;

prov_gcm_ctx *as_gcm(void *v) { return static_cast<prov_gcm_ctx *>(v); }

// The key schedule sits in the same allocation as the context, ks_offset bytes from its start, so
// a pointer to it is valid for that one context only.
void *schedule_of(prov_gcm_ctx *ctx) { return reinterpret_cast<unsigned char *>(ctx) + ctx->desc->ks_offset; }

/* Increments the last 8 bytes of the IV as a big-endian counter. */
void increment_invocation(unsigned char *iv, size_t ivlen)
{
    // The carry stops at the first byte that does not wrap to zero: an ending of 00 ff becomes 01
    // 00. With a 12-byte IV the first 4 bytes, the fixed part, are never touched.
    for (size_t i = ivlen; i > ivlen - 8; i--)
        if (++iv[i - 1] != 0)
            break;
}

bool give_iv_to_kernel(prov_gcm_ctx *ctx)
{
    if (!gcm_setiv(&ctx->gcm, ctx->iv, ctx->ivlen))
        return false;
    // Marks the IV as loaded, so that later calls of gcm_process for the same message do not load
    // it again and restart the counter.
    ctx->iv_state = gcm_iv_state::copied;
    return true;
}

/* An encrypting context without an IV draws one; a decrypting one cannot. */
bool generate_iv(prov_gcm_ctx *ctx)
{
    // A drawn IV must have at least 12 bytes, although gcm_start takes a supplied one of 8.
    if (!ctx->enc || ctx->ivlen < GCM_IV_DEFAULT || ctx->ivlen > GCM_IV_MAX)
        return false;
    if (!prov_aead_random(ctx->provctx, ctx->iv, ctx->ivlen))
        return false;
    ctx->iv_gen_rand = 1;
    ctx->iv_state = gcm_iv_state::buffered;
    return true;
}

// Key and IV are each optional, and a null one leaves the stored value alone, so they may come in
// separate calls. The IV is only buffered here, since the kernel cannot process it before a key is
// set. A rejected key does not undo an IV stored by the same call.
int gcm_start(prov_gcm_ctx *ctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
              size_t ivlen, bool enc)
{
    ctx->enc = enc ? 1 : 0;
    if (iv != nullptr) {
        if (ivlen < ctx->ivlen_min || ivlen > GCM_IV_MAX) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
            return 0;
        }
        ctx->ivlen = ivlen;
        std::memcpy(ctx->iv, iv, ivlen);
        ctx->iv_state = gcm_iv_state::buffered;
    }
    if (key != nullptr) {
        if (keylen != ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        if (!ctx->desc->hw->setkey(ctx, key, keylen))
            return 0;
        ctx->key_set = 1;
        /* A new key starts a new nonce space for the record counter. */
        ctx->tls_enc_records = 0;
    }
    return 1;
}

/* Gives out the explicit part of the next TLS nonce and moves on: the IV
 * goes to the kernel first, so the bytes returned are those it uses. */
bool iv_gen_next(prov_gcm_ctx *ctx, unsigned char *out, size_t outlen)
{
    if (!ctx->iv_gen || !ctx->key_set || !give_iv_to_kernel(ctx))
        return false;
    // A size of 0, or one beyond the IV, means the whole IV. For a TLS record, 8 bytes of a
    // 12-byte IV are asked for, and bytes 4 to 11 are copied.
    if (outlen == 0 || outlen > ctx->ivlen)
        outlen = ctx->ivlen;
    std::memcpy(out, ctx->iv + ctx->ivlen - outlen, outlen);
    increment_invocation(ctx->iv, ctx->ivlen);
    return true;
}

// The decrypting counterpart of iv_gen_next: the sender's explicit nonce replaces the tail of the
// IV, the fixed part stays, and the result is loaded at once. An encrypting context is refused, as
// it must count its own nonces.
bool iv_set_invocation(prov_gcm_ctx *ctx, const unsigned char *in, size_t inlen)
{
    if (!ctx->iv_gen || !ctx->key_set || ctx->enc || inlen == 0 || inlen > ctx->ivlen)
        return false;
    std::memcpy(ctx->iv + ctx->ivlen - inlen, in, inlen);
    return give_iv_to_kernel(ctx);
}

/* One whole TLS record in place: explicit nonce, payload, tag. */
int tls_record(prov_gcm_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in, size_t len)
{
    int rv = 0;
    // Declared before the first goto, because C++ does not let a jump to done pass over an
    // initialisation.
    size_t plen = 0;
    bool opened = false;
    if (!ctx->key_set || in == nullptr || out != in || len < TLS_EXPLICIT_IV_LEN + TLS_TAG_LEN)
        goto done;
    if (ctx->enc) {
        // The counter is stepped before the nonce is used. When it wraps to 0 it is put back to
        // its maximum, so the next attempt wraps and fails as well.
        if (++ctx->tls_enc_records == 0) {
            /* The explicit nonce space is spent: another record would
             * repeat one. */
            ctx->tls_enc_records--;
            ERR_raise(ERR_LIB_PROV, PROV_R_TOO_MANY_RECORDS);
            goto done;
        }
        if (!iv_gen_next(ctx, out, TLS_EXPLICIT_IV_LEN))
            goto done;
    } else if (!iv_set_invocation(ctx, in, TLS_EXPLICIT_IV_LEN)) {
        goto done;
    }
    // The additional data must follow the IV and precede the payload. Its length is not negative
    // here, because gcm_process enters this function only when it is at least 0.
    if (!gcm_aad(&ctx->gcm, ctx->buf, size_t(ctx->tls_aad_len)))
        goto done;
    // With the TLS sizes of 8 and 16, a 40-byte record has 40 - 8 - 16 = 16 bytes of payload. The
    // length check at the top keeps this from going below zero.
    plen = len - TLS_EXPLICIT_IV_LEN - TLS_TAG_LEN;
    in += TLS_EXPLICIT_IV_LEN;
    out += TLS_EXPLICIT_IV_LEN;
    if (ctx->enc) {
        if (!gcm_encrypt(&ctx->gcm, in, out, plen))
            goto done;
        // The tag goes directly behind the ciphertext, which completes the record, so the output
        // length is the full len. When opening, only plen is reported, and the plaintext starts
        // after the explicit nonce rather than at the start of the buffer.
        gcm_tag(&ctx->gcm, out + plen);
        *outl = len;
        rv = 1;
    } else {
        // Set before decryption starts, because it works in place: from here on, a failure may
        // leave unauthenticated plaintext in the buffer, which the exit path wipes.
        opened = true;
        if (!gcm_decrypt(&ctx->gcm, in, out, plen))
            goto done;
        if (!gcm_check_tag(&ctx->gcm, in + plen, TLS_TAG_LEN)) {
            rv = AEAD_AUTH_FAILED;
            goto done;
        }
        *outl = plen;
        rv = 1;
    }
done:
    if (rv != 1 && opened)
        CRYPTO_cleanse(out, plen);
    // Every exit ends the record, early refusals included. The next one needs a new "tlsaad",
    // while its nonce is loaded by iv_gen_next or iv_set_invocation, which do not look at
    // iv_state.
    ctx->iv_state = gcm_iv_state::finished;
    ctx->tls_aad_len = -1;
    return rv;
}

// Wipes the per-message state only; the key schedule stays, so the context can go on with another
// IV.
void gcm_cleanse_message(prov_gcm_ctx *ctx)
{
    CRYPTO_cleanse(ctx->gcm.eki, sizeof(ctx->gcm.eki));
    CRYPTO_cleanse(ctx->gcm.xi, sizeof(ctx->gcm.xi));
    CRYPTO_cleanse(ctx->gcm.ek0, sizeof(ctx->gcm.ek0));
}

/* update, cipher and final all end here; in == NULL finishes the tag.
 * 1, 0 or AEAD_AUTH_FAILED. */
int gcm_process(prov_gcm_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in, size_t len)
{
    // Record mode comes first and takes the whole record in one call. A final call made in this
    // state has no input, so tls_record refuses it.
    if (ctx->tls_aad_len >= 0)
        return tls_record(ctx, out, outl, in, len);
    if (!ctx->key_set || ctx->iv_state == gcm_iv_state::finished)
        return 0;
    // The two steps chain: a drawn IV becomes buffered and the next test loads it. Later calls
    // find the state copied and skip both.
    if (ctx->iv_state == gcm_iv_state::uninitialised && !generate_iv(ctx))
        return 0;
    if (ctx->iv_state == gcm_iv_state::buffered && !give_iv_to_kernel(ctx))
        return 0;
    if (in != nullptr) {
        bool ok;
        // Input without an output buffer is additional data.
        if (out == nullptr)
            ok = gcm_aad(&ctx->gcm, in, len);
        else if (ctx->enc)
            ok = gcm_encrypt(&ctx->gcm, in, out, len);
        else
            ok = gcm_decrypt(&ctx->gcm, in, out, len);
        if (!ok)
            return 0;
        *outl = len;
        return 1;
    }
    if (ctx->enc) {
        // The tag is kept in ctx->buf, and the length set with it is what lets get_tag hand it out
        // afterwards.
        gcm_tag(&ctx->gcm, ctx->buf);
        ctx->taglen = int(GCM_TAG_MAX);
    } else if (ctx->taglen < 0) {
        return 0;
    } else if (!gcm_check_tag(&ctx->gcm, ctx->buf, size_t(ctx->taglen))) {
        /* The plaintext has already gone to the caller; what is left of it
         * here (the key stream and the hash state) goes now. */
        gcm_cleanse_message(ctx);
        ctx->iv_state = gcm_iv_state::finished;
        return AEAD_AUTH_FAILED;
    }
    ctx->iv_state = gcm_iv_state::finished;
    *outl = 0;
    return 1;
}

// The size of the caller's buffer chooses the tag length: 12 returns the first 12 of the 16 bytes.
// This works only when encrypting, once the tag has been computed.
int get_tag(prov_gcm_ctx *ctx, CRVN_PARAM *p)
{
    size_t sz = p->data_size;
    if (sz == 0 || sz > GCM_TAG_MAX || !ctx->enc || ctx->taglen < 0) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    if (!CRVN_PARAM_set_octet_string(p, ctx->buf, sz)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

// Serves both "iv" and "updated-iv". After iv_gen_next the stored IV has already been stepped, so
// this gives the next IV and not the one last loaded.
int get_iv(prov_gcm_ctx *ctx, CRVN_PARAM *p)
{
    if (ctx->iv_state == gcm_iv_state::uninitialised) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    if (!prov_aead_set_iv_param(p, ctx->iv, ctx->ivlen)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
        return 0;
    }
    return 1;
}

// Reading this parameter changes the context: each successful call loads the current IV into the
// kernel and steps the stored one.
int get_ivgen(prov_gcm_ctx *ctx, CRVN_PARAM *p)
{
    /* An empty buffer cannot take the whole IV that a size of 0 asks for. */
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr || p->data_size == 0 ||
        !iv_gen_next(ctx, static_cast<unsigned char *>(p->data), p->data_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    // Reports what was really copied: 8 for an 8-byte buffer, but 12 for a 20-byte buffer and a
    // 12-byte IV.
    p->return_size = p->data_size == 0 || p->data_size > ctx->ivlen ? ctx->ivlen : p->data_size;
    return 1;
}

int set_tag(prov_gcm_ctx *ctx, const CRVN_PARAM *p)
{
    // Points at ctx->buf so that the expected tag lands where gcm_process compares it.
    void *vp = ctx->buf;
    size_t sz = 0;
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    if (p->data_size == 0 || p->data_size > GCM_TAG_MAX) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    if (ctx->enc) {
        ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOT_NEEDED);
        return 0;
    }
    if (!CRVN_PARAM_get_octet_string(p, &vp, sizeof(ctx->buf), &sz)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    ctx->taglen = int(sz);
    return 1;
}

// Prepares a record: TLS 1.2 authenticates the plaintext length, so the length in the header is
// reduced first. For 100 bytes of payload, sealing turns 108 into 100 and opening turns 124 into
// 100. The edit is made on a local copy, so a rejected header leaves ctx->buf as it was.
int set_tls_aad(prov_gcm_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data_size != TLS_AAD_LEN || p->data == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_AAD);
        return 0;
    }
    unsigned char aad[TLS_AAD_LEN];
    std::memcpy(aad, p->data, TLS_AAD_LEN);
    size_t len = tls_aad_length(aad);
    size_t overhead = ctx->enc ? TLS_EXPLICIT_IV_LEN : TLS_EXPLICIT_IV_LEN + TLS_TAG_LEN;
    if (len < overhead) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_AAD);
        return 0;
    }
    tls_aad_set_length(aad, len - overhead);
    std::memcpy(ctx->buf, aad, TLS_AAD_LEN);
    // A length of 0 or more is the switch that sends the next data call to tls_record.
    ctx->tls_aad_len = long(TLS_AAD_LEN);
    ctx->tls_aad_pad_sz = TLS_TAG_LEN;
    return 1;
}

int set_iv_fixed(prov_gcm_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    const auto *fixed = static_cast<const unsigned char *>(p->data);
    size_t len = p->data_size;
    // With the all-ones size, ctx->ivlen bytes are still read, so the caller's buffer must hold
    // that many.
    if (len == SIZE_MAX || len == ctx->ivlen) {
        /* The whole IV at once: the all-ones size, or exactly the IV. */
        std::memcpy(ctx->iv, fixed, ctx->ivlen);
    } else {
        // The part left over must have room for the explicit nonce: for a 12-byte IV, 4 fixed
        // bytes leave 8 and pass, while 5 leave 7 and fail. Testing len against ivlen first keeps
        // the subtraction from wrapping.
        if (len < TLS_FIXED_IV_MIN || len > ctx->ivlen || ctx->ivlen - len < TLS_EXPLICIT_IV_LEN) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        std::memcpy(ctx->iv, fixed, len);
        // An encrypting context starts its invocation part at a random value and counts up from
        // there. A decrypting one leaves it to be filled from each record by iv_set_invocation.
        if (ctx->enc && !prov_aead_random(ctx->provctx, ctx->iv + len, ctx->ivlen - len)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
    }
    // Without this flag both iv_gen_next and iv_set_invocation refuse to work.
    ctx->iv_gen = 1;
    ctx->iv_state = gcm_iv_state::buffered;
    ctx->tls_enc_records = 0;
    return 1;
}

int set_iv_inv(prov_gcm_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr ||
        !iv_set_invocation(ctx, static_cast<const unsigned char *>(p->data), p->data_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    return 1;
}

// Each name here has its branch in get_ctx_params; keep the two in step.
const CRVN_PARAM gcm_gettable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_size_t("taglen", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),
    CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_size_t("tlsaadpad", nullptr),
    CRVN_PARAM_octet_string("tlsivgen", nullptr, 0),
    CRVN_PARAM_END,
};

// Likewise matched by the branches of set_ctx_params.
const CRVN_PARAM gcm_settable[] = {
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_octet_string("tlsaad", nullptr, 0),
    CRVN_PARAM_octet_string("tlsivfixed", nullptr, 0),
    CRVN_PARAM_octet_string("tlsivinv", nullptr, 0),
    CRVN_PARAM_END,
};

}  // namespace

namespace {

// Reduces the three results to 1 or 0. A failed tag check returns 0 without raising an error here,
// which sets it apart from other failures.
int finish_call(int r)
{
    if (r == 0)
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
    return r == 1 ? 1 : 0;
}

}  // namespace

void *prov_gcm::newctx(void *provctx, const prov_gcm_desc *desc)
{
    auto *ctx = static_cast<prov_gcm_ctx *>(CRVN_zalloc(desc->c.ctx_size));
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ctx->desc = desc;
    ctx->mode = desc->c.mode;
    ctx->keylen = desc->c.keylen;
    ctx->ivlen = GCM_IV_DEFAULT;
    ctx->ivlen_min = GCM_IV_MIN_INIT;
    // Both lengths use -1 for "not set"; the zero left by the allocation would switch on record
    // mode through tls_aad_len.
    ctx->taglen = -1;
    ctx->tls_aad_len = -1;
    ctx->pad = 1;
    ctx->provctx = provctx;
    return ctx;
}

// Wipes the full ctx_size, which covers the key schedule behind the structure. A null context is
// accepted.
void prov_gcm::freectx(void *vctx)
{
    if (vctx != nullptr)
        CRVN_clear_free(vctx, as_gcm(vctx)->desc->c.ctx_size);
}

void *prov_gcm::dupctx(void *vctx)
{
    prov_gcm_ctx *in = as_gcm(vctx);
    auto *out = static_cast<prov_gcm_ctx *>(CRVN_malloc(in->desc->c.ctx_size));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    std::memcpy(out, in, in->desc->c.ctx_size);
    // The copied pointer still refers to the schedule inside the source context and would dangle
    // once that is freed.
    out->gcm.key = schedule_of(out);
    return out;
}

int prov_gcm::einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                    size_t ivlen)
{
    return gcm_start(as_gcm(vctx), key, keylen, iv, ivlen, true);
}

int prov_gcm::dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                    size_t ivlen)
{
    return gcm_start(as_gcm(vctx), key, keylen, iv, ivlen, false);
}

int prov_gcm::update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl)
{
    *outl = 0;
    // gcm_process takes null input as the request to finish, so it is stopped here and left to
    // final.
    if (in == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    // Returns before gcm_process, so an empty update neither draws an IV nor changes the state.
    if (inl == 0) {
        *outl = 0;
        return 1;
    }
    if (out != nullptr && outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    return finish_call(gcm_process(as_gcm(vctx), out, outl, in, inl));
}

// Writes no output bytes: the tag is fetched through "tag" after encryption, or must have been set
// through it before decryption.
int prov_gcm::final(void *vctx, unsigned char *, size_t *outl, size_t)
{
    *outl = 0;
    return finish_call(gcm_process(as_gcm(vctx), nullptr, outl, nullptr, 0));
}

// Unlike update, this lets null input through, which finishes the message.
int prov_gcm::cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl)
{
    if (out != nullptr && outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    return finish_call(gcm_process(as_gcm(vctx), out, outl, in, inl));
}

// Stops at the first failure, with earlier parameters already filled in. The helpers raise their
// own errors and so return directly, without passing set_failed.
int prov_gcm::get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    prov_gcm_ctx *ctx = as_gcm(vctx);
    CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr && !CRVN_PARAM_set_size_t(p, ctx->ivlen))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr && !CRVN_PARAM_set_size_t(p, ctx->keylen))
        goto set_failed;
    // Until a tag length is known, the full 16 bytes are reported.
    if ((p = CRVN_PARAM_locate(params, "taglen")) != nullptr &&
        !CRVN_PARAM_set_size_t(p, ctx->taglen < 0 ? GCM_TAG_MAX : size_t(ctx->taglen)))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "iv")) != nullptr && !get_iv(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate(params, "updated-iv")) != nullptr && !get_iv(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate(params, "tlsaadpad")) != nullptr &&
        !CRVN_PARAM_set_size_t(p, ctx->tls_aad_pad_sz))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "tag")) != nullptr && !get_tag(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate(params, "tlsivgen")) != nullptr && !get_ivgen(ctx, p))
        return 0;
    return 1;
set_failed:
    ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
    return 0;
}

// The order of the branches matters, not the order in the caller's array: "ivlen" is applied
// before "tlsivfixed", whose split into fixed and invocation parts depends on it, and "tlsivinv"
// comes last because it needs the flag that "tlsivfixed" sets.
int prov_gcm::set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    prov_gcm_ctx *ctx = as_gcm(vctx);
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate_const(params, "tag")) != nullptr && !set_tag(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate_const(params, "ivlen")) != nullptr) {
        size_t sz = 0;
        if (!CRVN_PARAM_get_size_t(p, &sz)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        if (sz == 0 || sz > GCM_IV_MAX) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
            return 0;
        }
        ctx->ivlen = sz;
    }
    if ((p = CRVN_PARAM_locate_const(params, "tlsaad")) != nullptr && !set_tls_aad(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate_const(params, "tlsivfixed")) != nullptr && !set_iv_fixed(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate_const(params, "tlsivinv")) != nullptr && !set_iv_inv(ctx, p))
        return 0;
    return 1;
}

const CRVN_PARAM *prov_gcm::gettable_ctx_params(void *) { return gcm_gettable; }
const CRVN_PARAM *prov_gcm::settable_ctx_params(void *) { return gcm_settable; }

}  // namespace corvane
