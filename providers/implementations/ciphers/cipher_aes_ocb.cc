/* AES-OCB (RFC 7253).  Data and additional data are buffered separately in
 * blocks; whole blocks go straight through and final takes the partial
 * ones.  The context holds both AES schedules. */
#include <cstddef>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/cryptlib.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Implements AES-OCB with its own context and hands the functions to prov_aead_impl as the class
// prov_ocb. ocb_start stores the IV and expands the key, and ensure_iv passes the nonce on at the
// first update with input or at final. Updates send additional data (null output) and message data
// through buffer_blocks, and final processes the leftovers, then makes or checks the tag.
// Decrypted blocks leave update before the tag is checked, so they must not be relied on until
// final succeeds.
constexpr size_t OCB_BLOCK = 16;
constexpr size_t OCB_IV_DEFAULT = 12;
constexpr size_t OCB_IV_MAX = 15;
constexpr size_t OCB_TAG_MAX = 16;

struct ocb_desc {
    prov_cipher_desc c;
};

struct prov_ocb_ctx {
    // Decryption needs both: whole blocks go through the inverse cipher, but the offsets and the
    // partial block are computed with forward AES.
    aes_key_schedule eks, dks;
    const aes_kernel *kernel;
    const ocb_desc *desc;
    size_t keylen;
    size_t ivlen;
    size_t taglen;
    // Buffered means iv holds a nonce that ocb hasn't received, copied that it has, and finished
    // that final has used it up.
    gcm_iv_state iv_state;
    unsigned int enc : 1;
    unsigned int key_set : 1;
    unsigned int tag_set : 1; /* produced when encrypting, given when decrypting */
    size_t data_len, aad_len; /* bytes held in data_buf and aad_buf */
    unsigned char iv[16];
    unsigned char data_buf[OCB_BLOCK];
    unsigned char aad_buf[OCB_BLOCK];
    unsigned char tag[OCB_TAG_MAX];
    // Keeps pointers to eks and dks of this same context, which dupctx has to redirect.
    ocb128_ctx ocb;
};

prov_ocb_ctx *as_ocb(void *v) { return static_cast<prov_ocb_ctx *>(v); }

int ocb_start(prov_ocb_ctx *ctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
              size_t ivlen, bool enc)
{
    ctx->enc = enc ? 1 : 0;
    ctx->data_len = ctx->aad_len = 0;
    // Drops the tag of an earlier encryption. When decrypting, the flag is kept, so a tag given
    // before this init still counts.
    if (enc)
        ctx->tag_set = 0;
    if (iv != nullptr) {
        // A length equal to the current one passes at once; another must lie in 1 to 15 and
        // becomes current. Starting from 12, a length of 8 is accepted and 16 refused. The copy
        // below therefore fits in iv.
        if (ivlen != ctx->ivlen && (ivlen == 0 || ivlen > OCB_IV_MAX)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
            return 0;
        }
        ctx->ivlen = ivlen;
        std::memcpy(ctx->iv, iv, ivlen);
        // The nonce isn't handed over yet, because ocb_setiv also needs the key and the tag
        // length, which may still be to come.
        ctx->iv_state = gcm_iv_state::buffered;
    }
    if (key != nullptr) {
        if (keylen != ctx->keylen) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        if (ctx->kernel == nullptr)
            ctx->kernel = aes_select_kernel();
        const aes_kernel *k = ctx->kernel;
        // Both schedules are built whatever the direction, so a later init without a key can
        // switch between encrypting and decrypting.
        if (k->set_encrypt_key(key, int(keylen * 8), &ctx->eks) != 0 ||
            k->set_decrypt_key(key, int(keylen * 8), &ctx->dks) != 0) {
            ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
            return 0;
        }
        ocb_init(&ctx->ocb, &ctx->eks, &ctx->dks,
                 ocb_kernels{k->encrypt, k->decrypt, k->ecb_encrypt, k->ecb_decrypt});
        ctx->key_set = 1;
        /* A keyed state has no nonce yet: a buffered IV is given again. */
        if (ctx->iv_state == gcm_iv_state::copied)
            ctx->iv_state = gcm_iv_state::buffered;
    }
    return 1;
}

// Makes sure the nonce is in place before any data. It fails without a key, without an IV, and
// after final until ocb_start gets a new IV.
bool ensure_iv(prov_ocb_ctx *ctx)
{
    if (!ctx->key_set)
        return false;
    if (ctx->iv_state == gcm_iv_state::buffered) {
        // The tag length is part of OCB's nonce block, so it has to be settled before the first
        // data arrives.
        if (!ocb_setiv(&ctx->ocb, ctx->iv, ctx->ivlen, ctx->taglen))
            return false;
        ctx->iv_state = gcm_iv_state::copied;
    }
    return ctx->iv_state == gcm_iv_state::copied;
}

// Updates pass whole blocks only; final alone may pass a shorter length, which ends the message.
bool crypt(prov_ocb_ctx *ctx, const unsigned char *in, unsigned char *out, size_t len)
{
    return ctx->enc ? ocb_encrypt(&ctx->ocb, in, out, len) : ocb_decrypt(&ctx->ocb, in, out, len);
}

// The unnamed output parameter is there to match block_step, so buffer_blocks can treat both
// streams alike.
bool aad(prov_ocb_ctx *ctx, const unsigned char *in, unsigned char *, size_t len)
{
    return ocb_aad(&ctx->ocb, in, len);
}

using block_step = bool (*)(prov_ocb_ctx *, const unsigned char *, unsigned char *, size_t);

/* Feeds whole blocks through step, keeping the fringe in buf; out receives
 * what step writes (nothing for additional data). */
bool buffer_blocks(prov_ocb_ctx *ctx, unsigned char *buf, size_t *buf_len, const unsigned char *in,
                   size_t len, unsigned char *out, size_t *written, block_step step)
{
    size_t done = 0;
    if (*buf_len != 0) {
        // Takes the smaller of the free room and the input. With 10 bytes held and 30 arriving, 6
        // complete the block and 24 are left.
        size_t take = OCB_BLOCK - *buf_len < len ? OCB_BLOCK - *buf_len : len;
        std::memcpy(buf + *buf_len, in, take);
        *buf_len += take;
        in += take;
        len -= take;
        // Still short of a block, so nothing is processed and no output is reported.
        if (*buf_len < OCB_BLOCK) {
            *written = 0;
            return true;
        }
        if (!step(ctx, buf, out, OCB_BLOCK))
            return false;
        *buf_len = 0;
        done = OCB_BLOCK;
    }
    // Of the 24 bytes left in that example, 16 are processed now and 8 are kept, for 32 bytes
    // written in total.
    size_t whole = len - len % OCB_BLOCK;
    // A null output is passed on as null rather than having an offset added to it.
    if (whole != 0 && !step(ctx, in, out == nullptr ? nullptr : out + done, whole))
        return false;
    done += whole;
    // Fewer than 16 bytes remain, so they fit. A full block is never held back, so input that ends
    // on a boundary leaves the buffer empty.
    std::memcpy(buf, in + whole, len - whole);
    *buf_len = len - whole;
    *written = done;
    return true;
}

const CRVN_PARAM ocb_gettable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_size_t("taglen", nullptr),
    CRVN_PARAM_octet_string("iv", nullptr, 0),
    CRVN_PARAM_octet_string("updated-iv", nullptr, 0),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_END,
};

// "taglen" is absent because the length is set through "tag" with null data.
const CRVN_PARAM ocb_settable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("ivlen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_END,
};

int set_tag(prov_ocb_ctx *ctx, const CRVN_PARAM *p)
{
    if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING) {
        ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
        return 0;
    }
    // Null data sets only the length: a size of 12 makes later tags 12 bytes long, and a 16-byte
    // tag is then refused.
    if (p->data == nullptr) {
        if (p->data_size == 0 || p->data_size > OCB_TAG_MAX) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAGLEN);
            return 0;
        }
        ctx->taglen = p->data_size;
        return 1;
    }
    if (p->data_size != ctx->taglen) {
        ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
        return 0;
    }
    // When encrypting, final computes the tag, so a supplied one is an error.
    if (ctx->enc) {
        ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOT_NEEDED);
        return 0;
    }
    std::memcpy(ctx->tag, p->data, ctx->taglen);
    ctx->tag_set = 1;
    return 1;
}

// The set of static functions that prov_aead_impl builds its table from. They cast the context
// straight to prov_ocb_ctx, which has no prov_cipher_ctx at its head.
struct prov_ocb {
    using desc_type = ocb_desc;

    static void *newctx(void *, const ocb_desc *desc)
    {
        // Zeroed memory leaves kernel null, so the first key selects one, and key_set, tag_set and
        // the buffer lengths clear.
        auto *ctx = static_cast<prov_ocb_ctx *>(CRVN_zalloc(sizeof(prov_ocb_ctx)));
        if (ctx == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        ctx->desc = desc;
        ctx->keylen = desc->c.keylen;
        ctx->ivlen = OCB_IV_DEFAULT;
        ctx->taglen = OCB_TAG_MAX;
        return ctx;
    }

    static void freectx(void *vctx)
    {
        // Cleared before release because the context holds key schedules and perhaps buffered
        // plaintext.
        if (vctx != nullptr)
            CRVN_clear_free(vctx, sizeof(prov_ocb_ctx));
    }

    static void *dupctx(void *vctx)
    {
        auto *out = static_cast<prov_ocb_ctx *>(CRVN_memdup(vctx, sizeof(prov_ocb_ctx)));
        if (out == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        // After the bytewise copy these still point into the source context, so the duplicate
        // would break once the source was freed or given another key.
        out->ocb.enc_key = &out->eks;
        out->ocb.dec_key = &out->dks;
        return out;
    }

    static int einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen)
    {
        return ocb_start(as_ocb(vctx), key, keylen, iv, ivlen, true);
    }

    static int dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen)
    {
        return ocb_start(as_ocb(vctx), key, keylen, iv, ivlen, false);
    }

    static int update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        prov_ocb_ctx *ctx = as_ocb(vctx);
        *outl = 0;
        // Empty input succeeds before the key and IV are checked; final makes that check for a
        // message with no data.
        if (inl == 0)
            return 1;
        if (in == nullptr || !ensure_iv(ctx)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        size_t written = 0;
        // A null output marks the input as additional data. The full length is reported as
        // consumed even if some bytes are only buffered.
        if (out == nullptr) {
            if (!buffer_blocks(ctx, ctx->aad_buf, &ctx->aad_len, in, inl, nullptr, &written, aad)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
                return 0;
            }
            *outl = inl;
            return 1;
        }
        // Rounds held plus new bytes down to whole blocks: 10 + 30 gives 32, and 7 + 5 gives 0.
        // The size is checked before any state changes, so a refused call can be repeated.
        size_t produced = (ctx->data_len + inl) - (ctx->data_len + inl) % OCB_BLOCK;
        if (outsize < produced) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        /* With a block part held back, the output runs ahead of the input:
         * in place, it would overwrite input not yet read. */
        unsigned char *copy = nullptr;
        // True when the input and output ranges overlap while bytes are held. With 10 held and out
        // equal to in, the first block reads 6 input bytes but writes 16, destroying 10 unread
        // ones.
        if (ctx->data_len != 0 && out < in + inl && in < out + produced) {
            if ((copy = static_cast<unsigned char *>(CRVN_memdup(in, inl))) == nullptr) {
                ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
                return 0;
            }
            in = copy;
        }
        bool ok = buffer_blocks(ctx, ctx->data_buf, &ctx->data_len, in, inl, out, &written, crypt);
        // The copy may hold plaintext, so it is wiped as it is freed.
        if (copy != nullptr)
            CRVN_clear_free(copy, inl);
        if (!ok) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        *outl = written;
        return 1;
    }

    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize)
    {
        prov_ocb_ctx *ctx = as_ocb(vctx);
        *outl = 0;
        // Called even when no data came, so an empty message still gets a tag. A null output is
        // accepted if no bytes are held.
        if (!ensure_iv(ctx) || (ctx->data_len != 0 && out == nullptr)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        // Checked before the leftovers are processed, so the caller can try again with a larger
        // buffer.
        if (outsize < ctx->data_len) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        size_t n = ctx->data_len;
        // A partial block closes its stream in OCB, which is why the leftovers wait until now.
        bool ok = (ctx->aad_len == 0 || ocb_aad(&ctx->ocb, ctx->aad_buf, ctx->aad_len)) &&
                  (n == 0 || crypt(ctx, ctx->data_buf, out, n));
        ctx->aad_len = ctx->data_len = 0;
        CRYPTO_cleanse(ctx->data_buf, sizeof(ctx->data_buf));
        // Set on failure too, so the same nonce can't carry on into another message without a new
        // init.
        ctx->iv_state = gcm_iv_state::finished;
        if (ok && ctx->enc) {
            // No length is passed here; taglen is applied when get_ctx_params reads the tag out.
            ocb_tag(&ctx->ocb, ctx->tag);
            ctx->tag_set = 1;
        } else if (ok) {
            // A missing tag counts as a failed check, and clearing the flag means that each
            // message needs its own tag.
            ok = ctx->taglen != 0 && ctx->tag_set && ocb_check_tag(&ctx->ocb, ctx->tag, ctx->taglen);
            ctx->tag_set = 0;
        }
        if (!ok) {
            // Wipes the last partial block if the check fails; blocks already returned by update
            // are beyond its reach.
            if (n != 0)
                CRYPTO_cleanse(out, n);
            return 0;
        }
        *outl = n;
        return 1;
    }

    static int cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        // Null input means the end of the message, so one entry point serves both steps.
        if (in == nullptr)
            return final(vctx, out, outl, outsize);
        return update(vctx, out, outl, outsize, in, inl);
    }

    // Serves both "iv" and "updated-iv", which give the same value because the stored nonce isn't
    // advanced by processing data.
    static int get_iv(prov_ocb_ctx *ctx, CRVN_PARAM *p)
    {
        if (!prov_aead_set_iv_param(p, ctx->iv, ctx->ivlen)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
            return 0;
        }
        return 1;
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        prov_ocb_ctx *ctx = as_ocb(vctx);
        CRVN_PARAM *p;
        bool ok = true;
        if ((p = CRVN_PARAM_locate(params, "ivlen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->ivlen);
        if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->keylen);
        if ((p = CRVN_PARAM_locate(params, "taglen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->taglen);
        if (!ok) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
        if ((p = CRVN_PARAM_locate(params, "iv")) != nullptr && !get_iv(ctx, p))
            return 0;
        if ((p = CRVN_PARAM_locate(params, "updated-iv")) != nullptr && !get_iv(ctx, p))
            return 0;
        if ((p = CRVN_PARAM_locate(params, "tag")) != nullptr) {
            // Available only after a successful encrypting final, and the caller's buffer must be
            // exactly taglen bytes.
            if (!ctx->enc || !ctx->tag_set || p->data_type != CRVN_PARAM_TYPE_OCTET_STRING ||
                p->data_size != ctx->taglen) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
                return 0;
            }
            if (!CRVN_PARAM_set_octet_string(p, ctx->tag, ctx->taglen)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
                return 0;
            }
        }
        return 1;
    }

    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        prov_ocb_ctx *ctx = as_ocb(vctx);
        if (params == nullptr)
            return 1;
        const CRVN_PARAM *p;
        size_t sz = 0;
        // Parameters take effect one by one, so a tag stored here remains even if a later one is
        // rejected.
        if ((p = CRVN_PARAM_locate_const(params, "tag")) != nullptr && !set_tag(ctx, p))
            return 0;
        if ((p = CRVN_PARAM_locate_const(params, "ivlen")) != nullptr) {
            if (!CRVN_PARAM_get_size_t(p, &sz)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
                return 0;
            }
            if (sz == 0 || sz > OCB_IV_MAX) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_IV_LENGTH);
                return 0;
            }
            ctx->ivlen = sz;
        }
        if ((p = CRVN_PARAM_locate_const(params, "keylen")) != nullptr) {
            if (!CRVN_PARAM_get_size_t(p, &sz)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
                return 0;
            }
            // The key size is fixed by the descriptor; setting it succeeds only with the value it
            // already has.
            if (sz != ctx->keylen) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
                return 0;
            }
        }
        return 1;
    }

    static const CRVN_PARAM *gettable_ctx_params(void *) { return ocb_gettable; }
    static const CRVN_PARAM *settable_ctx_params(void *) { return ocb_settable; }
};

constexpr ocb_desc aes_ocb(size_t kbytes)
{
    // The context size is 0 and the hw pointer null because newctx allocates prov_ocb_ctx itself
    // and ocb_start calls the AES kernel directly.
    return {{PROV_MODE_OCB, PROV_AEAD_FLAGS, kbytes, 16, OCB_IV_DEFAULT, 0, nullptr}};
}

constexpr ocb_desc aes256ocb = aes_ocb(32), aes192ocb = aes_ocb(24), aes128ocb = aes_ocb(16);

}  // namespace

const CRVN_DISPATCH *const prov_aes256ocb_functions = prov_aead_impl<prov_ocb, &aes256ocb>::table;
const CRVN_DISPATCH *const prov_aes192ocb_functions = prov_aead_impl<prov_ocb, &aes192ocb>::table;
const CRVN_DISPATCH *const prov_aes128ocb_functions = prov_aead_impl<prov_ocb, &aes128ocb>::table;

}  // namespace corvane
