/* AES-SIV (RFC 5297): the first key half keys S2V over AES-CMAC, the
 * second the counter mode.  Each update without output is one
 * associated-data string; the message goes through in one update. */
#include <cstddef>
#include <cstring>

#include <corvane/crypto.h>
#include <corvane/err.h>
#include <corvane/params.h>
#include <corvane/proverr.h>

#include "internal/aes.h"
#include "internal/block_core.h"
#include "internal/cryptlib.h"
#include "prov/ciphercommon_aead.h"
#include "prov/ciphers_aead.h"

namespace corvane {

namespace {

// Runs AES-SIV as a provider cipher whose context carries a key, the associated data absorbed so
// far, one message and a 16-byte tag. The init calls reach siv_start, which keys the SIV state and
// opens a message. update then feeds associated data or hands the message to run_message, and
// final closes that message and opens the next under the same key. The flags in prov_siv_ctx
// enforce the order: key first, associated data before the message, and a tag before a message is
// decrypted.
constexpr size_t SIV_TAG_LEN = 16;

struct siv_desc {
    prov_cipher_desc c;
    const char *cbc_name; /* the CMAC half's cipher */
};

// The siv state keeps a pointer to ctr_ks in this same struct, so a byte copy of the context must
// have that pointer set again, as dupctx does.
struct prov_siv_ctx {
    aes_key_schedule ctr_ks;
    const aes_kernel *kernel;
    const siv_desc *desc;
    // Both halves together, in bytes; taken from the descriptor and not changed afterwards.
    size_t keylen;
    unsigned int speed;
    unsigned int enc : 1;
    unsigned int key_set : 1;
    unsigned int tag_set : 1;   /* produced when encrypting, given when decrypting */
    unsigned int data_done : 1; /* the message went through */
    // Keeps the verdict of a decryption so that final can report a mismatch that update has
    // already returned.
    unsigned int verified : 1;
    unsigned char tag[SIV_TAG_LEN];
    siv128_ctx siv;
};

prov_siv_ctx *as_siv(void *v) { return static_cast<prov_siv_ctx *>(v); }

// Opens the next message under the same key. tag_set is left alone because an encryption tag must
// stay readable after final.
void new_message(prov_siv_ctx *ctx)
{
    // Before the first key there is no initialised SIV state to reset.
    if (ctx->key_set)
        siv_reset(&ctx->siv);
    ctx->data_done = 0;
    ctx->verified = 0;
}

// A null key keeps the current one and just opens a new message in the given direction.
int siv_start(prov_siv_ctx *ctx, const unsigned char *key, size_t keylen, bool enc)
{
    ctx->enc = enc ? 1 : 0;
    // A tag from an earlier message must not be readable before this encryption has produced its
    // own.
    if (enc)
        ctx->tag_set = 0;
    if (key != nullptr) {
        // With keylen 64 the half is 32: bytes 0 to 31 go to siv_init for the CMAC, bytes 32 to 63
        // to the counter schedule as a 256-bit key.
        size_t half = keylen / 2;
        if (keylen != ctx->keylen || (half != 16 && half != 24 && half != 32)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
            return 0;
        }
        if (ctx->kernel == nullptr)
            ctx->kernel = aes_select_kernel();
        // The two calls signal success in opposite ways: set_encrypt_key returns 0, siv_init
        // non-zero. An encryption schedule serves both directions, since counter mode runs the
        // forward cipher either way.
        if (ctx->kernel->set_encrypt_key(key + half, int(half * 8), &ctx->ctr_ks) != 0 ||
            !siv_init(&ctx->siv, block_core_by_name(ctx->desc->cbc_name), key, half, &ctx->ctr_ks,
                      ctx->kernel->encrypt, ctx->kernel->ctr32)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_AES_KEY_SETUP_FAILED);
            return 0;
        }
        ctx->key_set = 1;
    }
    new_message(ctx);
    return 1;
}

/* The whole message: encrypting produces the tag, decrypting checks the
 * given one and wipes the output when it does not match. */
bool run_message(prov_siv_ctx *ctx, const unsigned char *in, unsigned char *out, size_t len)
{
    // final passes null pointers for an empty message, so real one-byte buffers stand in for them
    // when len is 0.
    static const unsigned char empty[1] = {0};
    unsigned char sink[1];
    if (len == 0) {
        in = empty;
        out = sink;
    }
    // Set before the work, so a message that fails to verify still counts as given and update
    // refuses another until final or a new init.
    ctx->data_done = 1;
    if (ctx->enc) {
        siv_encrypt(&ctx->siv, in, out, len, ctx->tag);
        ctx->tag_set = 1;
        return true;
    }
    // Both callers already refuse a missing tag; this keeps the rule inside the function too.
    if (!ctx->tag_set)
        return false;
    ctx->verified = siv_decrypt(&ctx->siv, in, out, len, ctx->tag) ? 1 : 0;
    return ctx->verified;
}

const CRVN_PARAM siv_gettable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_size_t("taglen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_END,
};

const CRVN_PARAM siv_settable[] = {
    CRVN_PARAM_size_t("keylen", nullptr),
    CRVN_PARAM_octet_string("tag", nullptr, 0),
    CRVN_PARAM_uint("speed", nullptr),
    CRVN_PARAM_END,
};

struct prov_siv {
    using desc_type = siv_desc;

    // Zeroed memory leaves the flags clear and the kernel null, so siv_start picks the kernel with
    // the first key.
    static void *newctx(void *, const siv_desc *desc)
    {
        auto *ctx = static_cast<prov_siv_ctx *>(CRVN_zalloc(sizeof(prov_siv_ctx)));
        if (ctx == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        ctx->desc = desc;
        ctx->keylen = desc->c.keylen;
        return ctx;
    }

    // Wipes the memory as it frees it, because the key schedule and tag are stored inline.
    static void freectx(void *vctx)
    {
        if (vctx != nullptr)
            CRVN_clear_free(vctx, sizeof(prov_siv_ctx));
    }

    static void *dupctx(void *vctx)
    {
        auto *out = static_cast<prov_siv_ctx *>(CRVN_memdup(vctx, sizeof(prov_siv_ctx)));
        if (out == nullptr) {
            ERR_raise(ERR_LIB_PROV, ERR_R_MALLOC_FAILURE);
            return nullptr;
        }
        // The copied pointer still names the source's schedule, which would dangle once the source
        // is freed.
        out->siv.ctr_key = &out->ctr_ks;
        return out;
    }

    // The IV arguments are ignored: the descriptor gives an IV length of 0, and SIV derives its
    // counter block from the tag.
    static int einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *, size_t)
    {
        return siv_start(as_siv(vctx), key, keylen, true);
    }

    static int dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *, size_t)
    {
        return siv_start(as_siv(vctx), key, keylen, false);
    }

    static int update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        prov_siv_ctx *ctx = as_siv(vctx);
        *outl = 0;
        // Associated data is refused after the message as well, because S2V takes the message as
        // its last string.
        if (!ctx->key_set || ctx->data_done || (in == nullptr && inl != 0)) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        // An empty string is still passed on, since S2V distinguishes an empty string from no
        // string at all.
        if (out == nullptr) {
            if (!siv_aad(&ctx->siv, in, inl)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
                return 0;
            }
            *outl = inl;
            return 1;
        }
        // The tag is fetched through the parameters and not appended, so a 20-byte message needs
        // 20 bytes of output, not 36.
        if (outsize < inl) {
            ERR_raise(ERR_LIB_PROV, PROV_R_OUTPUT_BUFFER_TOO_SMALL);
            return 0;
        }
        if (!ctx->enc && !ctx->tag_set) {
            ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOTSET);
            return 0;
        }
        /* A mismatch has no reason of its own; the output is wiped. */
        if (!run_message(ctx, in, out, inl))
            return 0;
        *outl = inl;
        return 1;
    }

    static int final(void *vctx, unsigned char *, size_t *outl, size_t)
    {
        prov_siv_ctx *ctx = as_siv(vctx);
        *outl = 0;
        if (!ctx->key_set) {
            ERR_raise(ERR_LIB_PROV, PROV_R_CIPHER_OPERATION_FAILED);
            return 0;
        }
        // Once the message went through, update had already required the tag, so this catches just
        // a decryption given neither.
        if (!ctx->enc && !ctx->tag_set && !ctx->data_done) {
            ERR_raise(ERR_LIB_PROV, PROV_R_TAG_NOTSET);
            new_message(ctx);
            return 0;
        }
        /* A message never given is the empty one. */
        bool ok = ctx->data_done ? (ctx->enc || ctx->verified) : run_message(ctx, nullptr, nullptr, 0);
        // The next decryption must bring its own tag, while an encryption tag stays for the caller
        // to read.
        if (!ctx->enc)
            ctx->tag_set = 0;
        new_message(ctx);
        return ok ? 1 : 0;
    }

    // Null input with an output buffer means finish. Null input without one goes to update, which
    // takes it as an empty associated-data string if inl is 0 and refuses it otherwise.
    static int cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl)
    {
        if (in == nullptr && out != nullptr)
            return final(vctx, out, outl, outsize);
        return update(vctx, out, outl, outsize, in, inl);
    }

    static int get_ctx_params(void *vctx, CRVN_PARAM params[])
    {
        prov_siv_ctx *ctx = as_siv(vctx);
        CRVN_PARAM *p;
        bool ok = true;
        if ((p = CRVN_PARAM_locate(params, "keylen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, ctx->keylen);
        if ((p = CRVN_PARAM_locate(params, "taglen")) != nullptr)
            ok = ok && CRVN_PARAM_set_size_t(p, SIV_TAG_LEN);
        if (!ok) {
            ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
            return 0;
        }
        // The tag can be read back just after encrypting, and into a parameter of exactly 16
        // bytes.
        if ((p = CRVN_PARAM_locate(params, "tag")) != nullptr) {
            if (!ctx->enc || !ctx->tag_set || p->data_type != CRVN_PARAM_TYPE_OCTET_STRING ||
                p->data_size != SIV_TAG_LEN) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
                return 0;
            }
            if (!CRVN_PARAM_set_octet_string(p, ctx->tag, SIV_TAG_LEN)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_SET_PARAMETER);
                return 0;
            }
        }
        return 1;
    }

    static int set_ctx_params(void *vctx, const CRVN_PARAM params[])
    {
        prov_siv_ctx *ctx = as_siv(vctx);
        if (params == nullptr)
            return 1;
        const CRVN_PARAM *p;
        // While encrypting, an offered tag is skipped without an error, since run_message writes
        // that field itself.
        if ((p = CRVN_PARAM_locate_const(params, "tag")) != nullptr && !ctx->enc) {
            if (p->data_type != CRVN_PARAM_TYPE_OCTET_STRING || p->data == nullptr ||
                p->data_size != SIV_TAG_LEN) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_TAG);
                return 0;
            }
            std::memcpy(ctx->tag, p->data, SIV_TAG_LEN);
            ctx->tag_set = 1;
        }
        if ((p = CRVN_PARAM_locate_const(params, "speed")) != nullptr) {
            unsigned int speed = 0;
            if (!CRVN_PARAM_get_uint(p, &speed)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
                return 0;
            }
            /* S2V here keeps one running value either way; the choice is
             * recorded but changes nothing. */
            ctx->speed = speed;
        }
        if ((p = CRVN_PARAM_locate_const(params, "keylen")) != nullptr) {
            size_t sz = 0;
            if (!CRVN_PARAM_get_size_t(p, &sz)) {
                ERR_raise(ERR_LIB_PROV, PROV_R_FAILED_TO_GET_PARAMETER);
                return 0;
            }
            // The variant fixes the key length, so this accepts a matching value and changes
            // nothing: for aes128siv 32 passes and 16 fails.
            if (sz != ctx->keylen) {
                ERR_raise(ERR_LIB_PROV, PROV_R_INVALID_KEY_LENGTH);
                return 0;
            }
        }
        return 1;
    }

    static const CRVN_PARAM *gettable_ctx_params(void *) { return siv_gettable; }
    static const CRVN_PARAM *settable_ctx_params(void *) { return siv_settable; }
};

// kbytes counts both halves. The zero context size and null hardware table go unused here, as
// newctx allocates prov_siv_ctx itself.
constexpr siv_desc aes_siv(size_t kbytes, const char *cbc)
{
    return {{PROV_MODE_SIV, PROV_AEAD_FLAGS, kbytes, 1, 0, 0, nullptr}, cbc};
}

// The CBC name follows half the key: 48 bytes leave 24 for the CMAC, hence AES-192-CBC.
constexpr siv_desc aes128siv = aes_siv(32, "AES-128-CBC"), aes192siv = aes_siv(48, "AES-192-CBC"),
                   aes256siv = aes_siv(64, "AES-256-CBC");

}  // namespace

const CRVN_DISPATCH *const prov_aes128siv_functions = prov_aead_impl<prov_siv, &aes128siv>::table;
const CRVN_DISPATCH *const prov_aes192siv_functions = prov_aead_impl<prov_siv, &aes192siv>::table;
const CRVN_DISPATCH *const prov_aes256siv_functions = prov_aead_impl<prov_siv, &aes256siv>::table;

}  // namespace corvane
