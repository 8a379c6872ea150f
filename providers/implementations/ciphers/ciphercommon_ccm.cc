/* CCM (RFC 3610) over any 128-bit block cipher family: the whole message in
 * one call, its length known before the data, and the TLS 1.2 record mode. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "prov/ciphercommon_aead.h"

namespace corvane {

namespace {

// Drives one CCM message at a time through init, an optional length and AAD announcement, a single
// data call and the tag. The calls meet in ccm_process, which reads null pointers as announcements
// and hands over to tls_record once TLS AAD has been stored. The iv_set, len_set, aad_set and
// tag_set flags record how far the message has come, and end_message clears them. The buf field is
// shared: it holds either the expected tag or the TLS AAD. M is the tag length and L the width of
// the length field, which also fixes the nonce length.
constexpr size_t CCM_L_DEFAULT = 8;
// In bytes; it applies until the "tag" parameter sets another M.
constexpr size_t CCM_M_DEFAULT = 12;
/* TLS CCM nonces: a 4-byte fixed part and the 8-byte explicit part. */
constexpr size_t TLS_CCM_FIXED_IV_LEN = 4;

prov_ccm_ctx *as_ccm(void *v) { return static_cast<prov_ccm_ctx *>(v); }

// The key schedule lies inside the algorithm's context, ks_offset bytes from its start, so its
// address differs for each context.
const void *schedule_of(const prov_ccm_ctx *ctx)
{
    return reinterpret_cast<const unsigned char *>(ctx) + ctx->desc->ks_offset;
}

// Nonce and length field share 15 bytes: the default L of 8 leaves a 7-byte nonce, and L = 3
// leaves 12.
size_t nonce_len(const prov_ccm_ctx *ctx) { return 15 - ctx->L; }

/* Forgets the message: the next one needs a new IV, tag and length. */
void end_message(prov_ccm_ctx *ctx)
{
    ctx->iv_set = 0;
    ctx->tag_set = 0;
    ctx->len_set = 0;
    ctx->aad_set = 0;
}

/* Starts the message of mlen bytes under the current nonce, M and L. */
bool set_length(prov_ccm_ctx *ctx, size_t mlen)
{
    // M, L, the nonce and the message length all enter the first block that CCM authenticates, so
    // they must be final before this call.
    if (!ccm_init(&ctx->ccm, unsigned(ctx->M), unsigned(ctx->L), schedule_of(ctx), ctx->kernels) ||
        !ccm_setiv(&ctx->ccm, ctx->iv, nonce_len(ctx), mlen))
        return false;
    ctx->len_set = 1;
    return true;
}

int ccm_start(prov_ccm_ctx *ctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
              size_t ivlen, bool enc)
{
    ctx->enc = enc ? 1 : 0;
    if (iv != nullptr) {
        // The expected length follows from L, so a different "ivlen" has to be set before the init
        // that brings the IV.
        if (ivlen != nonce_len(ctx)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
            return 0;
        }
        std::memcpy(ctx->iv, iv, ivlen);
        ctx->iv_set = 1;
    }
    if (key != nullptr) {
        if (keylen != ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEYLEN);
            return 0;
        }
        if (!ctx->desc->hw->setkey(ctx, key, keylen))
            return 0;
        ctx->key_set = 1;
    }
    /* A new init starts a new message; a tag given for decryption stays. */
    ctx->len_set = 0;
    ctx->aad_set = 0;
    // When encrypting, tag_set means that a computed tag is ready to read, which no longer holds
    // for a new message.
    if (ctx->enc)
        ctx->tag_set = 0;
    return 1;
}

/* One whole TLS record in place: explicit nonce, payload, tag. */
int tls_record(prov_ccm_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in, size_t len)
{
    int rv = 0;
    // The nonce must be 4 + 8 = 12 bytes, so L has to be 3 before a record is processed. The
    // length test keeps the subtraction below from wrapping.
    if (in == nullptr || out != in || len < TLS_EXPLICIT_IV_LEN + ctx->M ||
        nonce_len(ctx) != TLS_CCM_FIXED_IV_LEN + TLS_EXPLICIT_IV_LEN)
        goto done;
    // buf holds the AAD, whose first eight bytes are the record's sequence number; they become the
    // explicit nonce. Since in and out are the same buffer, the next copy reads the bytes just
    // written.
    if (ctx->enc)
        std::memcpy(out, ctx->buf, TLS_EXPLICIT_IV_LEN);
    std::memcpy(ctx->iv + TLS_CCM_FIXED_IV_LEN, in, TLS_EXPLICIT_IV_LEN);
    // What remains is the payload: a 124-byte record with a 16-byte tag carries 124 - 8 - 16 = 100
    // bytes.
    len -= TLS_EXPLICIT_IV_LEN + ctx->M;
    if (!set_length(ctx, len))
        goto done;
    ccm_aad(&ctx->ccm, ctx->buf, size_t(ctx->tls_aad_len));
    in += TLS_EXPLICIT_IV_LEN;
    out += TLS_EXPLICIT_IV_LEN;
    if (ctx->enc) {
        if (!ccm_encrypt(&ctx->ccm, in, out, len))
            goto done;
        ccm_tag(&ctx->ccm, out + len);
        *outl = len + TLS_EXPLICIT_IV_LEN + ctx->M;
    } else {
        if (!ccm_decrypt(&ctx->ccm, in, out, len)) {
            CRYPTO_cleanse(out, len);
            goto done;
        }
        /* Wipes the output itself on a mismatch. */
        if (!ccm_check_tag(&ctx->ccm, in + len, out, len)) {
            rv = AEAD_AUTH_FAILED;
            goto done;
        }
        *outl = len;
    }
    rv = 1;
done:
    end_message(ctx);
    /* Each record brings its own sequence number, which is also its nonce:
     * reusing the last one would repeat a nonce. */
    ctx->tls_aad_len = -1;
    return rv;
}

/* 1, 0 or AEAD_AUTH_FAILED. */
int ccm_process(prov_ccm_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in, size_t len)
{
    if (!ctx->key_set)
        return 0;
    // Checked before iv_set because a record completes its nonce itself.
    if (ctx->tls_aad_len >= 0)
        return tls_record(ctx, out, outl, in, len);
    if (!ctx->iv_set)
        return 0;
    // A null out marks an announcement: with in also null, len is the message length; otherwise in
    // is the AAD. The length has to come first, because CCM authenticates it ahead of the AAD, and
    // AAD is accepted only once per message.
    if (out == nullptr) {
        if (in == nullptr) {
            /* The message length, announced before the data. */
            if (!set_length(ctx, len))
                return 0;
        } else if (len != 0) {
            if (!ctx->len_set || ctx->aad_set)
                return 0;
            ccm_aad(&ctx->ccm, in, len);
            ctx->aad_set = 1;
        }
        *outl = len;
        return 1;
    }
    // Without AAD the length need not be announced; it is taken from this call.
    if (!ctx->len_set && !set_length(ctx, len))
        return 0;
    if (ctx->enc) {
        if (!ccm_encrypt(&ctx->ccm, in, out, len))
            return 0;
        ctx->tag_set = 1;
        *outl = len;
        return 1;
    }
    if (!ctx->tag_set)
        return 0;
    // Decryption writes to out before the tag can be checked, so any failure wipes the output.
    // Either way the message ends, and the next one needs a fresh IV and tag.
    int rv = !ccm_decrypt(&ctx->ccm, in, out, len)           ? 0
             : !ccm_check_tag(&ctx->ccm, ctx->buf, out, len) ? AEAD_AUTH_FAILED
                                                             : 1;
    if (rv != 1)
        CRYPTO_cleanse(out, len);
    end_message(ctx);
    if (rv == 1)
        *outl = len;
    return rv;
}

int get_tag(prov_ccm_ctx *ctx, CRVN_PARAM *p)
{
    if (!ctx->enc || !ctx->tag_set) {
        ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOTSET);
        return 0;
    }
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr || p->data_size != ctx->M) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    ccm_tag(&ctx->ccm, static_cast<unsigned char *>(p->data));
    p->return_size = ctx->M;
    // A tag can be read once: a second read fails as not set, and the next encryption needs a new
    // IV.
    end_message(ctx);
    return 1;
}

int set_tag(prov_ccm_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    size_t sz = p->data_size;
    // CCM tags have an even length from 4 to 16 bytes. A parameter with null data sets only the
    // length, which is the one form accepted when encrypting.
    if ((sz & 1) != 0 || sz < 4 || sz > 16) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    if (p->data != nullptr) {
        if (ctx->enc) {
            ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOT_NEEDED);
            return 0;
        }
        std::memcpy(ctx->buf, p->data, sz);
        ctx->tag_set = 1;
    }
    ctx->M = sz;
    return 1;
}

int set_tls_aad(prov_ccm_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data_size != TLS_AAD_LEN || p->data == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_AAD);
        return 0;
    }
    unsigned char aad[TLS_AAD_LEN];
    std::memcpy(aad, p->data, TLS_AAD_LEN);
    size_t len = tls_aad_length(aad);
    // The length in the AAD is reduced to the payload alone. Encrypting, 108 becomes 100, as the
    // tag is not counted yet; decrypting with M = 16, 124 becomes 100.
    size_t overhead = ctx->enc ? TLS_EXPLICIT_IV_LEN : TLS_EXPLICIT_IV_LEN + ctx->M;
    if (len < overhead) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_DATA);
        return 0;
    }
    tls_aad_set_length(aad, len - overhead);
    std::memcpy(ctx->buf, aad, TLS_AAD_LEN);
    // A value of 0 or more arms record mode for the next data call; tls_record sets it back to -1,
    // so each record needs its own AAD.
    ctx->tls_aad_len = long(TLS_AAD_LEN);
    ctx->tls_aad_pad_sz = ctx->M;
    return 1;
}

const CRVN_PARAM ccm_gettable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_size_t("taglen", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),
    CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_size_t("tlsaadpad", nullptr),
    CRVN_PARAM_END,
};

const CRVN_PARAM ccm_settable[] = {
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_octet_string("tlsaad", nullptr, 0),
    CRVN_PARAM_octet_string("tlsivfixed", nullptr, 0),
    CRVN_PARAM_END,
};

}  // namespace

void *prov_ccm::newctx(void *provctx, const prov_ccm_desc *desc)
{
    (void)provctx;
    auto *ctx = static_cast<prov_ccm_ctx *>(CRVN_zalloc(desc->c.ctx_size));
    if (ctx == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    ctx->desc = desc;
    ctx->keylen = desc->c.keylen;
    ctx->L = CCM_L_DEFAULT;
    ctx->M = CCM_M_DEFAULT;
    // The zeroed memory would otherwise read as record mode being armed.
    ctx->tls_aad_len = -1;
    return ctx;
}

void prov_ccm::freectx(void *vctx)
{
    if (vctx != nullptr)
        CRVN_clear_free(vctx, as_ccm(vctx)->desc->c.ctx_size);
}

void *prov_ccm::dupctx(void *vctx)
{
    prov_ccm_ctx *in = as_ccm(vctx);
    auto *out = static_cast<prov_ccm_ctx *>(CRVN_malloc(in->desc->c.ctx_size));
    if (out == nullptr) {
        ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return nullptr;
    }
    std::memcpy(out, in, in->desc->c.ctx_size);
    // The byte copy still points at the original's key schedule, which would dangle once that
    // context is freed.
    out->ccm.key = schedule_of(out);
    return out;
}

int prov_ccm::einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                    size_t ivlen)
{
    return ccm_start(as_ccm(vctx), key, keylen, iv, ivlen, true);
}

int prov_ccm::dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                    size_t ivlen)
{
    return ccm_start(as_ccm(vctx), key, keylen, iv, ivlen, false);
}

int prov_ccm::update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl)
{
    if (out != nullptr && outsize < inl) {
        ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
        return 0;
    }
    int r = ccm_process(as_ccm(vctx), out, outl, in, inl);
    // A tag mismatch also returns 0 to the caller, but without raising this error.
    if (r == 0)
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
    return r == 1 ? 1 : 0;
}

// The data call has already finished the message, so this only reports a missing key.
int prov_ccm::final(void *vctx, unsigned char *, size_t *outl, size_t)
{
    *outl = 0;
    if (!as_ccm(vctx)->key_set) {
        ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        return 0;
    }
    return 1;
}

int prov_ccm::cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl)
{
    // Null input with a real output buffer stands for the final call; a null output goes to update
    // as an announcement.
    if (in == nullptr && out != nullptr)
        return final(vctx, out, outl, outsize);
    return update(vctx, out, outl, outsize, in, inl);
}

int prov_ccm::get_ctx_params(void *vctx, CRVN_PARAM params[])
{
    prov_ccm_ctx *ctx = as_ccm(vctx);
    CRVN_PARAM *p;
    if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr && !CRVN_PARAM_set_size_t(p, nonce_len(ctx)))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "taglen")) != nullptr && !CRVN_PARAM_set_size_t(p, ctx->M))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr && !CRVN_PARAM_set_size_t(p, ctx->keylen))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "tlsaadpad")) != nullptr &&
        !CRVN_PARAM_set_size_t(p, ctx->tls_aad_pad_sz))
        goto set_failed;
    if ((p = CRVN_PARAM_locate(params, "iv")) != nullptr &&
        !prov_aead_set_iv_param(p, ctx->iv, nonce_len(ctx))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
        return 0;
    }
    if ((p = CRVN_PARAM_locate(params, "updated-iv")) != nullptr &&
        !prov_aead_set_iv_param(p, ctx->iv, nonce_len(ctx))) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
        return 0;
    }
    // Handled last because reading the tag ends the message.
    if ((p = CRVN_PARAM_locate(params, "tag")) != nullptr && !get_tag(ctx, p))
        return 0;
    return 1;
set_failed:
    ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
    return 0;
}

int prov_ccm::set_ctx_params(void *vctx, const CRVN_PARAM params[])
{
    prov_ccm_ctx *ctx = as_ccm(vctx);
    if (params == nullptr)
        return 1;
    const CRVN_PARAM *p;
    // The tag comes before "tlsaad" because it may change M, which set_tls_aad uses to work out
    // the payload length.
    if ((p = CRVN_PARAM_locate_const(params, "tag")) != nullptr && !set_tag(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate_const(params, "ivlen")) != nullptr) {
        size_t sz = 0;
        if (!CRVN_PARAM_get_size_t(p, &sz)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
            return 0;
        }
        // Nonces of 7 to 13 bytes give L from 8 down to 2; 12 gives L = 3.
        if (sz < 7 || sz > 13) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
            return 0;
        }
        ctx->L = 15 - sz;
    }
    if ((p = CRVN_PARAM_locate_const(params, "tlsaad")) != nullptr && !set_tls_aad(ctx, p))
        return 0;
    if ((p = CRVN_PARAM_locate_const(params, "tlsivfixed")) != nullptr) {
        if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr ||
            p->data_size != TLS_CCM_FIXED_IV_LEN) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
            return 0;
        }
        // Fills only the first four nonce bytes; tls_record supplies the other eight for each
        // record.
        std::memcpy(ctx->iv, p->data, TLS_CCM_FIXED_IV_LEN);
    }
    return 1;
}

const CRVN_PARAM *prov_ccm::gettable_ctx_params(void *) { return ccm_gettable; }
const CRVN_PARAM *prov_ccm::settable_ctx_params(void *) { return ccm_settable; }

}  // namespace corvane
