/* ChaCha20-Poly1305 (RFC 8439) and its TLS 1.2 record mode, whose nonce is
 * the fixed IV with the record's sequence number mixed into its end. */
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/cryptlib.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Implements an AEAD context with two ways in: streamed messages and whole TLS records. For a
// streamed message, init stores key and nonce, the first non-empty update or the final keys the
// core through start_message, updates feed AAD or data, and final makes or checks the tag. Setting
// "tlsaad" sends the next update to tls_record, which handles one record in place and then drops
// back to streaming. Flags in the context track this order, and prov_aead_impl takes the methods
// of prov_chacha_poly to form the dispatch table.
constexpr size_t CHACHA_KEY_LEN = 32;
constexpr size_t CHACHA_NONCE_LEN = 12;
constexpr size_t POLY_TAG_LEN = 16;
// Zero is a real payload length, for a record with an empty body, so the marker for no pending
// record has to be another value.
constexpr size_t NO_TLS_PAYLOAD = SIZE_MAX;

struct prov_chacha_poly_ctx {
    chacha20_poly1305_ctx core;
    unsigned char nonce[CHACHA_NONCE_LEN]; /* a shorter nonce sits at the end, after zeros */
    // Length the next IV must have, 1 to 12; "ivlen" changes it.
    size_t nonce_len;
    unsigned char tag[POLY_TAG_LEN];
    size_t tag_len;
    // Payload bytes of the pending TLS record without its tag, or NO_TLS_PAYLOAD while streaming.
    size_t tls_payload_length;
    // Zero until a TLS header has been set, then the 16 bytes by which a record grows.
    size_t tls_aad_pad_sz;
    unsigned char tls_aad[TLS_AAD_LEN];
    unsigned int enc : 1;
    unsigned int key_set : 1;
    unsigned int iv_set : 1;
    unsigned int started : 1; /* the nonce has keyed Poly1305 for this message */
    unsigned int tag_set : 1; /* produced when encrypting, given when decrypting */
    void *provctx;
};

prov_chacha_poly_ctx *as_cp(void *v) { return static_cast<prov_chacha_poly_ctx *>(v); }

// Keys the core with the nonce once per message, on first use rather than at init, since key and
// nonce may come in separate calls. Returns false, without raising an error, while either is
// absent.
bool start_message(prov_chacha_poly_ctx *ctx)
{
    if (ctx->started)
        return true;
    if (!ctx->key_set || !ctx->iv_set)
        return false;
    chacha20_poly1305_setiv(&ctx->core, ctx->nonce);
    ctx->started = 1;
    return true;
}

// Shared by both inits. A null key or IV leaves the stored one in place. A message or TLS record
// in progress is dropped.
int cp_start(prov_chacha_poly_ctx *ctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
             size_t ivlen, bool enc)
{
    ctx->enc = enc ? 1 : 0;
    ctx->started = 0;
    ctx->tls_payload_length = NO_TLS_PAYLOAD;
    // An old tag must not be readable as the result of the new encryption. When decrypting, a tag
    // supplied before the init is kept.
    if (enc)
        ctx->tag_set = 0;
    if (key != nullptr) {
        if (keylen != CHACHA_KEY_LEN) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        chacha20_poly1305_init(&ctx->core, key, nullptr);
        ctx->key_set = 1;
    }
    if (iv != nullptr) {
        if (ivlen != ctx->nonce_len) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
            return 0;
        }
        // With an 8-byte nonce, bytes 0 to 3 become zero and the nonce fills bytes 4 to 11.
        std::memset(ctx->nonce, 0, CHACHA_NONCE_LEN - ivlen);
        std::memcpy(ctx->nonce + CHACHA_NONCE_LEN - ivlen, iv, ivlen);
        ctx->iv_set = 1;
    }
    return 1;
}

/* One whole TLS record in place: payload, then the tag.  1, 0 or
 * AEAD_AUTH_FAILED. */
int tls_record(prov_chacha_poly_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in,
               size_t len)
{
    size_t plen = ctx->tls_payload_length;
    // The pending length is used up even if the record then fails, so each record needs its own
    // "tlsaad" first.
    ctx->tls_payload_length = NO_TLS_PAYLOAD;
    ctx->started = 0;
    // The record is processed in place and len counts the tag in both directions: a 100-byte
    // payload needs len 116.
    if (!ctx->key_set || !ctx->iv_set || in == nullptr || out != in || len != plen + POLY_TAG_LEN)
        return 0;
    unsigned char nonce[CHACHA_NONCE_LEN];
    std::memcpy(nonce, ctx->nonce, CHACHA_NONCE_LEN);
    // The TLS header begins with the 8-byte sequence number, which is XORed into nonce bytes 4 to
    // 11. Working on a local copy keeps the fixed IV intact for the next record.
    for (size_t i = 0; i < 8; i++)
        nonce[CHACHA_NONCE_LEN - 8 + i] ^= ctx->tls_aad[i];
    chacha20_poly1305_setiv(&ctx->core, nonce);
    if (!chacha20_poly1305_aad(&ctx->core, ctx->tls_aad, TLS_AAD_LEN))
        return 0;
    if (ctx->enc) {
        if (!chacha20_poly1305_encrypt(&ctx->core, in, out, plen))
            return 0;
        chacha20_poly1305_tag(&ctx->core, out + plen);
        *outl = len;
        return 1;
    }
    if (!chacha20_poly1305_decrypt(&ctx->core, in, out, plen)) {
        CRYPTO_cleanse(out, plen);
        return 0;
    }
    // Decryption has already overwritten the buffer, so on a bad tag the plaintext is wiped before
    // the failure is reported.
    if (!chacha20_poly1305_check_tag(&ctx->core, in + plen, POLY_TAG_LEN)) {
        CRYPTO_cleanse(out, plen);
        return AEAD_AUTH_FAILED;
    }
    *outl = plen;
    return 1;
}

int get_tag(prov_chacha_poly_ctx *ctx, CRVN_PARAM *p)
{
    // A tag can be read only after an encryption has finished. A smaller buffer gets a truncated
    // tag: 12 bytes receive the first 12 of 16.
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data_size == 0 || p->data_size > POLY_TAG_LEN ||
        !ctx->enc || !ctx->tag_set) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    if (!CRVN_PARAM_set_octet_string(p, ctx->tag, p->data_size)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
        return 0;
    }
    return 1;
}

int set_tag(prov_chacha_poly_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    if (p->data_size == 0 || p->data_size > POLY_TAG_LEN) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    // Null data sets only the tag length, which is allowed in either direction; actual tag bytes
    // are taken only when decrypting.
    if (p->data != nullptr) {
        if (ctx->enc) {
            ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOT_NEEDED);
            return 0;
        }
        std::memcpy(ctx->tag, p->data, p->data_size);
        ctx->tag_set = 1;
    }
    ctx->tag_len = p->data_size;
    return 1;
}

// Must follow the init, which fixes the direction and clears a pending record.
int set_tls_aad(prov_chacha_poly_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data_size != TLS_AAD_LEN || p->data == nullptr) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_AAD);
        return 0;
    }
    unsigned char aad[TLS_AAD_LEN];
    std::memcpy(aad, p->data, TLS_AAD_LEN);
    size_t len = tls_aad_length(aad);
    // On receipt the header length counts the tag, but the authenticated length is that of the
    // plaintext. A header saying 116 is rewritten to 100; below 16 there is no room for a tag.
    if (!ctx->enc) {
        if (len < POLY_TAG_LEN) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_AAD);
            return 0;
        }
        len -= POLY_TAG_LEN;
        tls_aad_set_length(aad, len);
    }
    std::memcpy(ctx->tls_aad, aad, TLS_AAD_LEN);
    ctx->tls_payload_length = len;
    ctx->tls_aad_pad_sz = POLY_TAG_LEN;
    return 1;
}

int set_size(const CRVN_PARAM *p, size_t *v)
{
    if (!CRVN_PARAM_get_size_t(p, v)) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    return 1;
}

const CRVN_PARAM cp_gettable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_size_t("taglen", nullptr),    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_size_t("tlsaadpad", nullptr), CRVN_PARAM_END,
};

const CRVN_PARAM cp_settable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_octet_string("tlsaad", nullptr, 0),
    CRVN_PARAM_octet_string("tlsivfixed", nullptr, 0),
    CRVN_PARAM_END,
};

struct cp_desc {
    prov_cipher_desc c;
};

struct prov_chacha_poly {
    using desc_type = cp_desc;

    static void *newctx(void *provctx, const cp_desc *)
    {
        auto *ctx = static_cast<prov_chacha_poly_ctx *>(CRVN_zalloc(sizeof(prov_chacha_poly_ctx)));
        if (ctx == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        // Zeroed memory leaves the flags clear, so a new context has neither key nor nonce; only
        // these fields need another starting value.
        ctx->nonce_len = CHACHA_NONCE_LEN;
        ctx->tag_len = POLY_TAG_LEN;
        ctx->tls_payload_length = NO_TLS_PAYLOAD;
        ctx->provctx = provctx;
        return ctx;
    }

    static void freectx(void *vctx)
    {
        if (vctx != nullptr)
            CRVN_clear_free(vctx, sizeof(prov_chacha_poly_ctx));
    }

    /* The state holds no pointer into itself, so a bytewise copy is complete. */
    static void *dupctx(void *vctx)
    {
        void *out = CRVN_memdup(vctx, sizeof(prov_chacha_poly_ctx));
        if (out == nullptr)
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
        return out;
    }

    static int einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen)
    {
        return cp_start(as_cp(vctx), key, keylen, iv, ivlen, true);
    }

    static int dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen)
    {
        return cp_start(as_cp(vctx), key, keylen, iv, ivlen, false);
    }

    static int process(prov_chacha_poly_ctx *ctx, unsigned char *out, size_t *outl, const unsigned char *in,
                       size_t inl)
    {
        if (ctx->tls_payload_length != NO_TLS_PAYLOAD)
            return tls_record(ctx, out, outl, in, inl);
        if (!start_message(ctx))
            return 0;
        bool ok;
        // A null out marks the input as AAD, which is authenticated but not written anywhere; outl
        // still reports inl.
        if (out == nullptr)
            ok = chacha20_poly1305_aad(&ctx->core, in, inl);
        else if (ctx->enc)
            ok = chacha20_poly1305_encrypt(&ctx->core, in, out, inl);
        else
            ok = chacha20_poly1305_decrypt(&ctx->core, in, out, inl);
        if (!ok)
            return 0;
        *outl = inl;
        return 1;
    }

    static int update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        prov_chacha_poly_ctx *ctx = as_cp(vctx);
        *outl = 0;
        // An empty piece is a no-op while streaming and does not start the message. With a TLS
        // record pending it goes on and fails instead, since a record holds at least a tag.
        if (inl == 0 && ctx->tls_payload_length == NO_TLS_PAYLOAD)
            return 1;
        if (out != nullptr && outsize < inl) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        int r = in == nullptr ? 0 : process(ctx, out, outl, in, inl);
        if (r == 0)
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
        // AEAD_AUTH_FAILED becomes 0 here too, but unlike the other failures it raises no error.
        return r == 1 ? 1 : 0;
    }

    static int final(void *vctx, unsigned char *, size_t *outl, size_t)
    {
        prov_chacha_poly_ctx *ctx = as_cp(vctx);
        *outl = 0;
        // Needed for a message without updates, whose tag still depends on key and nonce.
        if (!start_message(ctx)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        ctx->started = 0;
        if (ctx->enc) {
            chacha20_poly1305_tag(&ctx->core, ctx->tag);
            ctx->tag_set = 1;
            /* The nonce is spent: encrypting again needs a new one. */
            ctx->iv_set = 0;
            return 1;
        }
        if (!ctx->tag_set) {
            ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOTSET);
            return 0;
        }
        // Each decryption needs its own tag, so this one is used up whether or not it matches.
        // Updates have already handed out their plaintext, so the caller must not rely on it until
        // this returns 1.
        ctx->tag_set = 0;
        return chacha20_poly1305_check_tag(&ctx->core, ctx->tag, ctx->tag_len) ? 1 : 0;
    }

    static int cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        // A null input marks the end of the message.
        if (in == nullptr)
            return final(vctx, out, outl, outsize);
        return update(vctx, out, outl, outsize, in, inl);
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        prov_chacha_poly_ctx *ctx = as_cp(vctx);
        CRVN_PARAM *p;
        bool ok = true;
        if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->nonce_len);
        if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, CHACHA_KEY_LEN);
        if ((p = CRVN_PARAM_locate(params, "taglen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->tag_len);
        if ((p = CRVN_PARAM_locate(params, "tlsaadpad")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->tls_aad_pad_sz);
        if (!ok) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
        if ((p = CRVN_PARAM_locate(params, "tag")) != nullptr && !get_tag(ctx, p))
            return 0;
        return 1;
    }

    // Parameters are applied one after another, so those handled before a failing one stay in
    // effect.
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        prov_chacha_poly_ctx *ctx = as_cp(vctx);
        if (params == nullptr)
            return 1;
        const CRVN_PARAM *p;
        size_t sz = 0;
        if ((p = CRVN_PARAM_locate_const(params, "keylen")) != nullptr) {
            if (!set_size(p, &sz))
                return 0;
            // The key length is fixed; stating the same value is accepted and changes nothing.
            if (sz != CHACHA_KEY_LEN) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
                return 0;
            }
        }
        if ((p = CRVN_PARAM_locate_const(params, "ivlen")) != nullptr) {
            if (!set_size(p, &sz))
                return 0;
            if (sz == 0 || sz > CHACHA_NONCE_LEN) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
                return 0;
            }
            // Has to be set before the init that passes the IV, as cp_start compares the two
            // lengths.
            ctx->nonce_len = sz;
        }
        if ((p = CRVN_PARAM_locate_const(params, "tag")) != nullptr && !set_tag(ctx, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, "tlsaad")) != nullptr && !set_tls_aad(ctx, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, "tlsivfixed")) != nullptr) {
            if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr ||
                p->data_size != CHACHA_NONCE_LEN) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IVLEN);
                return 0;
            }
            // Base nonce for the records. tls_record changes neither it nor iv_set, so one call
            // serves many records.
            std::memcpy(ctx->nonce, p->data, CHACHA_NONCE_LEN);
            ctx->nonce_len = CHACHA_NONCE_LEN;
            ctx->iv_set = 1;
        }
        return 1;
    }

    static const CRVN_PARAM *gettable_ctx_params(void *) { return cp_gettable; }
    static const CRVN_PARAM *settable_ctx_params(void *) { return cp_settable; }
};

/* Stream-like, but with the AEAD flags and a cipher call of its own. */
constexpr cp_desc chacha20_poly1305{
    {PROV_MODE_STREAM, 0x300c70, CHACHA_KEY_LEN, 1, CHACHA_NONCE_LEN, 0, nullptr}};

}  // namespace

const CRVN_DISPATCH *const prov_chacha20_poly1305_functions =
    prov_aead_impl<prov_chacha_poly, &chacha20_poly1305>::table;

}  // namespace corvane
