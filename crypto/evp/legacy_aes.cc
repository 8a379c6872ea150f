/*
 * EVP_aes_128_cbc and EVP_aes_128_gcm as working legacy methods.  Engines
 * that wrap them call their init, do_cipher, cleanup and ctrl directly, on
 * a context whose cipher_data they point at a block of impl_ctx_size bytes;
 * so the functions keep all their state there and never look at the
 * context's method, which is the engine's own.
 */
#include <cstring>

#include <corvane/evp.h>
#include <corvane/objects.h>
#include <corvane/rand.h>

#include "internal/aead.h"
#include "internal/aes.h"
#include "internal/evp_cipher_local.h"

namespace {

using namespace corvane;

/* ---- AES-128-CBC --------------------------------------------------------- */

struct aes_cbc_data {
    // Expanded for one direction only, chosen when the key is set; changing direction needs the
    // key set again.
    aes_key_schedule ks;
    // Stays null until a key has been given, provided the block starts zeroed; cbc_cipher uses
    // that to refuse early calls.
    const aes_kernel *kernel;
};

aes_cbc_data *cbc_of(EVP_CIPHER_CTX *ctx) { return static_cast<aes_cbc_data *>(ctx->cipher_data); }

int cbc_init(EVP_CIPHER_CTX *ctx, const unsigned char *key, const unsigned char *, int enc)
{
    aes_cbc_data *d = cbc_of(ctx);
    // Without a key there is nothing to do here: the IV argument is ignored, and cbc_cipher works
    // from ctx->iv.
    if (d == nullptr || key == nullptr)
        return d != nullptr;
    d->kernel = aes_select_kernel();
    // CBC decryption runs the inverse cipher and so needs its own schedule. The setters return 0
    // on success, hence the comparison below.
    auto set = enc ? d->kernel->set_encrypt_key : d->kernel->set_decrypt_key;
    return set(key, 128, &d->ks) == 0;
}

/* Whole blocks only: the operation layer buffers the rest. */
int cbc_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    aes_cbc_data *d = cbc_of(ctx);
    if (d == nullptr || d->kernel == nullptr || len % 16 != 0)
        return 0;
    const aes_kernel *k = d->kernel;
    // A kernel may lack a bulk routine for CBC, and the generic loop over its single-block
    // function then takes over. The units differ: 64 bytes are passed as 4 blocks to the bulk
    // routine but as 64 to the generic one.
    cbc_fn bulk = ctx->encrypting ? k->cbc_encrypt : k->cbc_decrypt;
    if (bulk != nullptr)
        bulk(in, out, len / 16, &d->ks, ctx->iv);
    else if (ctx->encrypting)
        cbc_encrypt(in, out, len, &d->ks, ctx->iv, k->encrypt, 16);
    else
        cbc_decrypt(in, out, len, &d->ks, ctx->iv, k->decrypt, 16);
    return 1;
}

int cbc_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *)
{
    switch (type) {
    case EVP_CTRL_INIT:
    case EVP_CTRL_COPY: /* the schedule holds no pointers into itself */
        return 1;
    // The length is fixed, so setting it succeeds only when it changes nothing. Zero means
    // refused, while -1 below means the command is not known.
    case EVP_CTRL_SET_KEY_LENGTH: return arg == 16;
    default: (void)ctx; return -1;
    }
}

int cbc_cleanup(EVP_CIPHER_CTX *ctx)
{
    // Wipes the key schedule; the memory itself is not released here.
    if (ctx->cipher_data != nullptr)
        CRYPTO_cleanse(ctx->cipher_data, sizeof(aes_cbc_data));
    return 1;
}

/* ---- AES-128-GCM --------------------------------------------------------- */

/* The longest IV a context keeps; GCM hashes any length down to one block. */
constexpr int kGcmMaxIv = 128;

struct aes_gcm_data {
    aes_key_schedule ks;
    // Holds a pointer to ks above, so a byte copy of this struct must be repaired through
    // EVP_CTRL_COPY.
    gcm128_ctx gcm;
    unsigned char iv[kGcmMaxIv];
    unsigned char tag[16];
    int ivlen;
    int taglen; /* -1 until a tag is set or made */
    int tls_aad_len; /* -1 outside the TLS record mode */
    unsigned char tls_aad[EVP_AEAD_TLS1_AAD_LEN];
    // key_set and iv_set say whether a message may start; iv_gen says that iv holds a fixed field
    // and counter for generating further IVs.
    bool key_set, iv_set, iv_gen;
};

aes_gcm_data *gcm_of(EVP_CIPHER_CTX *ctx) { return static_cast<aes_gcm_data *>(ctx->cipher_data); }

/* The 64-bit big-endian invocation counter at the end of the IV. */
void increment_counter(unsigned char *c)
{
    // Adds one with carry from the last byte: 00 ff becomes 01 00, and a counter of all ff wraps
    // to zero.
    for (int i = 7; i >= 0; i--)
        if (++c[i] != 0)
            break;
}

void gcm_defaults(aes_gcm_data *d)
{
    d->key_set = d->iv_set = d->iv_gen = false;
    d->ivlen = 12;
    d->taglen = -1;
    d->tls_aad_len = -1;
}

int gcm_init_key(EVP_CIPHER_CTX *ctx, const unsigned char *key, const unsigned char *iv, int)
{
    aes_gcm_data *d = gcm_of(ctx);
    if (d == nullptr)
        return 0;
    if (key == nullptr && iv == nullptr)
        return 1;
    if (key != nullptr) {
        const aes_kernel *k = aes_select_kernel();
        if (k->set_encrypt_key(key, 128, &d->ks) != 0)
            return 0;
        gcm_init(&d->gcm, &d->ks, gcm_kernels_for_aes(k));
        // An IV may arrive before the key. It was then only stored, and is put to use now that
        // there is a key.
        if (iv == nullptr && d->iv_set)
            iv = d->iv;
        if (iv != nullptr) {
            // Skips the copy when iv already is the stored buffer, since memcpy must not be given
            // overlapping ranges.
            if (iv != d->iv)
                std::memcpy(d->iv, iv, size_t(d->ivlen));
            if (!gcm_setiv(&d->gcm, d->iv, size_t(d->ivlen)))
                return 0;
            d->iv_set = true;
        }
        d->key_set = true;
        return 1;
    }
    std::memcpy(d->iv, iv, size_t(d->ivlen));
    // Without a key the IV cannot be processed yet, so it is kept for the later call that brings
    // the key.
    if (d->key_set && !gcm_setiv(&d->gcm, d->iv, size_t(d->ivlen)))
        return 0;
    d->iv_set = true;
    // An IV given directly ends generation: gcm_iv_gen and gcm_set_iv_inv refuse until a fixed
    // field is set again.
    d->iv_gen = false;
    return 1;
}

int gcm_set_iv_fixed(EVP_CIPHER_CTX *ctx, aes_gcm_data *d, int arg, const void *ptr)
{
    if (ptr == nullptr)
        return 0;
    // An argument of -1 supplies the whole IV, counter included, instead of just the fixed part.
    if (arg == -1) {
        std::memcpy(d->iv, ptr, size_t(d->ivlen));
        d->iv_gen = true;
        return 1;
    }
    /* A fixed field of at least 4 bytes leaving at least 8 for the counter. */
    if (arg < 4 || d->ivlen - arg < 8)
        return 0;
    std::memcpy(d->iv, ptr, size_t(arg));
    // An encrypting context starts its counter at a random value. A decrypting one gets those
    // bytes from each record through gcm_set_iv_inv.
    if (ctx->encrypting && RAND_bytes(d->iv + arg, d->ivlen - arg) <= 0)
        return 0;
    d->iv_gen = true;
    return 1;
}

int gcm_iv_gen(aes_gcm_data *d, int arg, void *ptr)
{
    if (!d->iv_gen || !d->key_set || ptr == nullptr)
        return 0;
    // The current IV is put to use first and the counter advanced afterwards, so the stored IV is
    // always the next one and no two messages under this key share one until the counter wraps.
    if (!gcm_setiv(&d->gcm, d->iv, size_t(d->ivlen)))
        return 0;
    // An argument out of range means the whole IV. Otherwise the last arg bytes are given out: 8
    // of a 12-byte IV are bytes 4 to 11, the part a TLS record carries.
    if (arg <= 0 || arg > d->ivlen)
        arg = d->ivlen;
    std::memcpy(ptr, d->iv + d->ivlen - arg, size_t(arg));
    increment_counter(d->iv + d->ivlen - 8);
    d->iv_set = true;
    return 1;
}

int gcm_set_iv_inv(EVP_CIPHER_CTX *ctx, aes_gcm_data *d, int arg, const void *ptr)
{
    // The decrypting counterpart of gcm_iv_gen: it puts the peer's explicit part behind the fixed
    // field.
    if (!d->iv_gen || !d->key_set || ctx->encrypting || ptr == nullptr || arg < 0 || arg > d->ivlen)
        return 0;
    std::memcpy(d->iv + d->ivlen - arg, ptr, size_t(arg));
    if (!gcm_setiv(&d->gcm, d->iv, size_t(d->ivlen)))
        return 0;
    d->iv_set = true;
    return 1;
}

/* Keeps the record header and answers the tag length the record carries;
 * a decrypting context takes the explicit IV and tag off the length. */
int gcm_tls_aad(EVP_CIPHER_CTX *ctx, aes_gcm_data *d, int arg, const void *ptr)
{
    if (arg != EVP_AEAD_TLS1_AAD_LEN || ptr == nullptr)
        return 0;
    std::memcpy(d->tls_aad, ptr, size_t(arg));
    // The last two header bytes hold the record length, high byte first. GCM must authenticate the
    // plaintext length, so the overhead is removed: with an 8-byte explicit IV and a 16-byte tag,
    // a length of 48 becomes 40 when encrypting and 24 when decrypting.
    unsigned int len = unsigned(d->tls_aad[arg - 2]) << 8 | d->tls_aad[arg - 1];
    if (len < EVP_GCM_TLS_EXPLICIT_IV_LEN)
        return 0;
    len -= EVP_GCM_TLS_EXPLICIT_IV_LEN;
    if (!ctx->encrypting) {
        if (len < EVP_GCM_TLS_TAG_LEN)
            return 0;
        len -= EVP_GCM_TLS_TAG_LEN;
    }
    d->tls_aad[arg - 2] = static_cast<unsigned char>(len >> 8);
    d->tls_aad[arg - 1] = static_cast<unsigned char>(len);
    // Switches gcm_cipher to record mode for its next call only.
    d->tls_aad_len = arg;
    return EVP_GCM_TLS_TAG_LEN;
}

int gcm_ctrl(EVP_CIPHER_CTX *ctx, int type, int arg, void *ptr)
{
    aes_gcm_data *d = gcm_of(ctx);
    if (d == nullptr)
        return 0;
    switch (type) {
    case EVP_CTRL_INIT: gcm_defaults(d); return 1;
    case EVP_CTRL_GET_IVLEN:
        if (ptr == nullptr)
            return 0;
        *static_cast<int *>(ptr) = d->ivlen;
        return 1;
    case EVP_CTRL_AEAD_SET_IVLEN:
        // The bound keeps every later copy of ivlen bytes inside d->iv.
        if (arg <= 0 || arg > kGcmMaxIv)
            return 0;
        d->ivlen = arg;
        return 1;
    case EVP_CTRL_AEAD_SET_TAG:
        if (arg <= 0 || arg > 16 || ctx->encrypting || ptr == nullptr)
            return 0;
        std::memcpy(d->tag, ptr, size_t(arg));
        d->taglen = arg;
        return 1;
    case EVP_CTRL_AEAD_GET_TAG:
        // A tag can be read only by the encrypting side and only after one has been made; taglen
        // is -1 until then.
        if (arg <= 0 || arg > 16 || !ctx->encrypting || d->taglen < 0 || ptr == nullptr)
            return 0;
        std::memcpy(ptr, d->tag, size_t(arg));
        return 1;
    case EVP_CTRL_AEAD_SET_IV_FIXED: return gcm_set_iv_fixed(ctx, d, arg, ptr);
    case EVP_CTRL_GCM_IV_GEN: return gcm_iv_gen(d, arg, ptr);
    case EVP_CTRL_GCM_SET_IV_INV: return gcm_set_iv_inv(ctx, d, arg, ptr);
    case EVP_CTRL_AEAD_TLS1_AAD: return gcm_tls_aad(ctx, d, arg, ptr);
    case EVP_CTRL_COPY: {
        /* The GCM state points at the schedule beside it. */
        auto *out = static_cast<EVP_CIPHER_CTX *>(ptr);
        aes_gcm_data *o = out == nullptr ? nullptr : gcm_of(out);
        if (o == nullptr)
            return 0;
        // After a byte copy the pointer would still lead to the source's schedule, and break once
        // that context is wiped or freed.
        o->gcm.key = &o->ks;
        return 1;
    }
    default: return -1;
    }
}

/* One TLS record in place: explicit IV, data, tag.  Returns the bytes
 * written, or -1 (the output wiped when the tag does not match). */
int gcm_tls_cipher(EVP_CIPHER_CTX *ctx, aes_gcm_data *d, unsigned char *out, const unsigned char *in, size_t len)
{
    constexpr size_t kOverhead = EVP_GCM_TLS_EXPLICIT_IV_LEN + EVP_GCM_TLS_TAG_LEN;
    int ret = -1;
    // Works in place only, as the explicit IV is read from or written to out while the data is
    // taken from in.
    if (out != in || len < kOverhead)
        goto done;
    if (ctx->encrypting) {
        if (gcm_iv_gen(d, EVP_GCM_TLS_EXPLICIT_IV_LEN, out) <= 0)
            goto done;
    } else if (gcm_set_iv_inv(ctx, d, EVP_GCM_TLS_EXPLICIT_IV_LEN, out) <= 0) {
        goto done;
    }
    // The header goes in after the IV has been set and before any data, which is the order GCM
    // requires.
    if (!gcm_aad(&d->gcm, d->tls_aad, size_t(d->tls_aad_len)))
        goto done;
    in += EVP_GCM_TLS_EXPLICIT_IV_LEN;
    out += EVP_GCM_TLS_EXPLICIT_IV_LEN;
    // What remains is the payload: a 40-byte buffer holds 8 bytes of IV, 16 of data and 16 of tag.
    len -= kOverhead;
    if (ctx->encrypting) {
        if (!gcm_encrypt(&d->gcm, in, out, len))
            goto done;
        gcm_tag(&d->gcm, out + len);
        ret = int(len + kOverhead);
    } else {
        if (!gcm_decrypt(&d->gcm, in, out, len))
            goto done;
        if (!gcm_check_tag(&d->gcm, in + len, EVP_GCM_TLS_TAG_LEN)) {
            // The plaintext was already written over the input, so it is wiped before the failure
            // is reported.
            CRYPTO_cleanse(out, len);
            goto done;
        }
        ret = int(len);
    }
done:
    // Reached on success and failure alike, so each record needs its own header and its own IV.
    d->iv_set = false;
    d->tls_aad_len = -1;
    return ret;
}

/* Additional data when out is NULL, data otherwise, and with in NULL the
 * end of the message: the tag is made, or checked against the one set. */
int gcm_cipher(EVP_CIPHER_CTX *ctx, unsigned char *out, const unsigned char *in, size_t len)
{
    aes_gcm_data *d = gcm_of(ctx);
    // The length cap keeps the byte counts returned as int from overflowing.
    if (d == nullptr || !d->key_set || len > 0x7fffffff)
        return -1;
    if (d->tls_aad_len >= 0)
        return gcm_tls_cipher(ctx, d, out, in, len);
    if (!d->iv_set)
        return -1;
    if (in != nullptr) {
        bool ok = out == nullptr ? gcm_aad(&d->gcm, in, len)
                  : ctx->encrypting ? gcm_encrypt(&d->gcm, in, out, len)
                                    : gcm_decrypt(&d->gcm, in, out, len);
        return ok ? int(len) : -1;
    }
    // Cleared before the tag is handled, so even a failed check ends the message and a new IV is
    // needed for the next one.
    d->iv_set = false;
    if (ctx->encrypting) {
        gcm_tag(&d->gcm, d->tag);
        d->taglen = 16;
        return 0;
    }
    // Decrypted bytes handed out by earlier calls are unverified until this check passes; callers
    // must discard them on -1.
    if (d->taglen < 0 || !gcm_check_tag(&d->gcm, d->tag, size_t(d->taglen)))
        return -1;
    return 0;
}

int gcm_cleanup(EVP_CIPHER_CTX *ctx)
{
    if (ctx->cipher_data != nullptr)
        CRYPTO_cleanse(ctx->cipher_data, sizeof(aes_gcm_data));
    return 1;
}

constexpr unsigned long kGcmFlags = EVP_CIPH_GCM_MODE | EVP_CIPH_CUSTOM_IV | EVP_CIPH_FLAG_CUSTOM_CIPHER
                                    | EVP_CIPH_ALWAYS_CALL_INIT | EVP_CIPH_CTRL_INIT | EVP_CIPH_CUSTOM_COPY
                                    | EVP_CIPH_FLAG_AEAD_CIPHER | EVP_CIPH_CUSTOM_IV_LENGTH;

}  // namespace

namespace {

// Takes the base description by value and returns the changed copy, so the tables below can be
// built as compile-time constants.
constexpr EVP_CIPHER with_functions(EVP_CIPHER c, decltype(c.init) init, decltype(c.do_cipher) do_cipher,
                                    decltype(c.cleanup) cleanup, decltype(c.ctrl) ctrl, int ctx_size)
{
    c.init = init;
    c.do_cipher = do_cipher;
    c.cleanup = cleanup;
    c.ctrl = ctrl;
    c.impl_ctx_size = ctx_size;
    return c;
}

}  // namespace

const EVP_CIPHER *EVP_aes_128_cbc(void)
{
    // The context size must be that of the struct the callbacks cast to, because whoever wraps
    // this method allocates cipher_data from it.
    static constexpr EVP_CIPHER c =
        with_functions(crvn_legacy_cipher(NID_AES_128_CBC, 16, 16, 16, EVP_CIPH_CBC_MODE), cbc_init, cbc_cipher,
                       cbc_cleanup, cbc_ctrl, sizeof(aes_cbc_data));
    return &c;
}

const EVP_CIPHER *EVP_aes_128_gcm(void)
{
    // A block size of 1 lets data of any length through, and the IV length of 12 matches what
    // gcm_defaults sets.
    static constexpr EVP_CIPHER c =
        with_functions(crvn_legacy_cipher(NID_id_aes128_GCM, 1, 16, 12, kGcmFlags), gcm_init_key, gcm_cipher,
                       gcm_cleanup, gcm_ctrl, sizeof(aes_gcm_data));
    return &c;
}
