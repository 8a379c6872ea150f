/* The frame shared by the providers' authenticated ciphers: the function
 * table they publish, the parameter helpers and the contexts of the GCM and
 * CCM families, which AES and ARIA fill with their key schedules. */
#ifndef CRVN_PROV_CIPHERCOMMON_AEAD_H
#define CRVN_PROV_CIPHERCOMMON_AEAD_H

#include <cstddef>
#include <cstdint>

#include <corvane/core_dispatch_cipher.h>

#include "internal/aead.h"
#include "prov/ciphercommon.h"

namespace corvane {

/* AEAD, custom IV, always call init, control at init, custom copy. */
constexpr unsigned long PROV_AEAD_FLAGS = 0x200470;

constexpr unsigned int PROV_MODE_STREAM = 0x0, PROV_MODE_GCM = 0x6, PROV_MODE_CCM = 0x7,
                       PROV_MODE_OCB = 0x10003, PROV_MODE_SIV = 0x10004;

/* The TLS 1.2 record: 13 bytes of additional data, the 8-byte explicit
 * nonce of GCM and CCM, and the 16-byte tag of GCM and ChaCha20-Poly1305. */
constexpr size_t TLS_AAD_LEN = 13;
constexpr size_t TLS_EXPLICIT_IV_LEN = 8;
constexpr size_t TLS_TAG_LEN = 16;

/* What the processing routines return when a tag does not match: the
 * caller fails without a reason of its own (0 is any other failure, whose
 * reason the caller raises). */
constexpr int AEAD_AUTH_FAILED = -1;

/* Random bytes for generated IVs, from the generator behind the provider
 * context; false (nothing raised) when it fails. */
[[nodiscard]] bool prov_aead_random(void *provctx, unsigned char *buf, size_t len) noexcept;

/* Writes an IV into an octet-string or octet-pointer record whose buffer
 * must hold at least len bytes. */
[[nodiscard]] bool prov_aead_set_iv_param(CRVN_PARAM *p, const unsigned char *iv, size_t len) noexcept;

/* The record length in bytes 11 and 12 of TLS additional data. */
inline size_t tls_aad_length(const unsigned char *aad)
{
    return size_t(aad[TLS_AAD_LEN - 2]) << 8 | aad[TLS_AAD_LEN - 1];
}
inline void tls_aad_set_length(unsigned char *aad, size_t len)
{
    aad[TLS_AAD_LEN - 2] = static_cast<unsigned char>(len >> 8);
    aad[TLS_AAD_LEN - 1] = static_cast<unsigned char>(len);
}

/* The 14-entry table of one AEAD algorithm: Mode supplies the functions as
 * static members (newctx takes the descriptor), D the constants. */
template <typename Mode, const typename Mode::desc_type *D> struct prov_aead_impl {
    static void *newctx(void *provctx) { return Mode::newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, &D->c); }
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &Mode::freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &Mode::dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &Mode::einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &Mode::dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, &Mode::update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, &Mode::final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &Mode::cipher),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &Mode::get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &Mode::set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &Mode::gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS, &Mode::settable_ctx_params),
        {0, nullptr},
    };
};

/* ---- GCM ------------------------------------------------------------------ */

enum class gcm_iv_state : unsigned char { uninitialised = 0, buffered = 1, copied = 2, finished = 3 };

struct prov_gcm_ctx;

/* A cipher family's part: expands the key into the schedule behind the
 * generic context and keys the GCM state with it; 1/0 with the error raised. */
struct prov_gcm_hw {
    int (*setkey)(prov_gcm_ctx *ctx, const unsigned char *key, size_t keylen);
};

struct prov_gcm_desc {
    prov_cipher_desc c;
    const prov_gcm_hw *hw;
    /* Where the family keeps its schedule: the GCM state points there, and
     * a copy is re-pointed into itself. */
    size_t ks_offset;
};

struct prov_gcm_ctx {
    const prov_gcm_desc *desc;
    unsigned int mode;
    size_t keylen;
    size_t ivlen;
    size_t ivlen_min;
    int taglen; /* -1 until a tag is produced or given */
    size_t tls_aad_pad_sz;
    long tls_aad_len; /* -1 outside the TLS record mode */
    uint64_t tls_enc_records;
    gcm_iv_state iv_state;
    unsigned int enc : 1;
    unsigned int pad : 1;
    unsigned int key_set : 1;
    unsigned int iv_gen_rand : 1;
    unsigned int iv_gen : 1;
    unsigned char iv[128];
    unsigned char buf[16]; /* the tag, or the TLS additional data */
    void *provctx;
    gcm128_ctx gcm;
};

struct prov_gcm {
    using desc_type = prov_gcm_desc;
    static void *newctx(void *provctx, const prov_gcm_desc *desc);
    static void freectx(void *vctx);
    static void *dupctx(void *vctx);
    static int einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen);
    static int dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen);
    static int update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl);
    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize);
    static int cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl);
    static int get_ctx_params(void *vctx, CRVN_PARAM params[]);
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[]);
    static const CRVN_PARAM *gettable_ctx_params(void *provctx);
    static const CRVN_PARAM *settable_ctx_params(void *provctx);
};

/* ---- CCM ------------------------------------------------------------------ */

struct prov_ccm_ctx;

struct prov_ccm_hw {
    int (*setkey)(prov_ccm_ctx *ctx, const unsigned char *key, size_t keylen);
};

struct prov_ccm_desc {
    prov_cipher_desc c;
    const prov_ccm_hw *hw;
    size_t ks_offset;
};

struct prov_ccm_ctx {
    const prov_ccm_desc *desc;
    unsigned int enc : 1;
    unsigned int key_set : 1;
    unsigned int iv_set : 1;
    unsigned int tag_set : 1;
    unsigned int len_set : 1;
    unsigned int aad_set : 1;
    size_t L, M;
    size_t keylen;
    long tls_aad_len; /* -1 outside the TLS record mode */
    size_t tls_aad_pad_sz;
    unsigned char iv[16];
    unsigned char buf[16]; /* the tag, or the TLS additional data */
    ccm_kernels kernels;   /* set with the key */
    ccm128_ctx ccm;
};

struct prov_ccm {
    using desc_type = prov_ccm_desc;
    static void *newctx(void *provctx, const prov_ccm_desc *desc);
    static void freectx(void *vctx);
    static void *dupctx(void *vctx);
    static int einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen);
    static int dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv,
                     size_t ivlen);
    static int update(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl);
    static int final(void *vctx, unsigned char *out, size_t *outl, size_t outsize);
    static int cipher(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                      size_t inl);
    static int get_ctx_params(void *vctx, CRVN_PARAM params[]);
    static int set_ctx_params(void *vctx, const CRVN_PARAM params[]);
    static const CRVN_PARAM *gettable_ctx_params(void *provctx);
    static const CRVN_PARAM *settable_ctx_params(void *provctx);
};

}  // namespace corvane

#endif
