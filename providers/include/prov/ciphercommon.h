/* The frame shared by the providers' block and stream cipher
 * implementations: the generic context, its buffering and padding, and the
 * function table every algorithm publishes. */
#ifndef CRVN_PROV_CIPHERCOMMON_H
#define CRVN_PROV_CIPHERCOMMON_H

#include <cstddef>

#include <corvane/core_dispatch_cipher.h>

namespace corvane {

struct prov_cipher_ctx;

/* A family's kernel table. */
struct prov_cipher_hw {
    /* Expands the key for the context's mode and direction; 1/0. */
    int (*init)(prov_cipher_ctx *ctx, const unsigned char *key, size_t keylen);
    /* Processes len bytes (whole blocks for ECB and CBC); 1/0. */
    int (*cipher)(prov_cipher_ctx *ctx, unsigned char *out, const unsigned char *in, size_t len);
    /* Re-points family state after dst was copied bytewise from src. */
    void (*copyctx)(prov_cipher_ctx *dst, const prov_cipher_ctx *src);
};

/* The constants of one published algorithm. */
struct prov_cipher_desc {
    unsigned int mode;
    unsigned long flags;
    size_t keylen;
    size_t blocksize;
    size_t ivlen;
    /* Bytes of the family's context, which starts with prov_cipher_ctx. */
    size_t ctx_size;
    const prov_cipher_hw *hw;
};

struct prov_cipher_ctx {
    const prov_cipher_desc *desc;
    unsigned int mode;
    unsigned int cts_mode; /* 0 CS1, 1 CS2, 2 CS3 */
    size_t keylen;
    size_t ivlen;
    size_t blocksize;
    size_t buf_len;
    unsigned int pad : 1;
    unsigned int enc : 1;
    unsigned int iv_set : 1;
    unsigned int key_set : 1;
    unsigned int updated : 1; /* a one-shot cipher has had its update */
    /* TLS record mode: the protocol version, or 0 outside it. */
    unsigned int tls_version;
    /* The MAC of the last decrypted record: a private copy when mac_alloced,
     * else a pointer into the caller's record. */
    unsigned char *tls_mac;
    int mac_alloced;
    /* Stream update in TLS mode also drops the padding, then
     * remove_tls_fixed bytes (MAC and explicit IV). */
    int remove_tls_pad;
    size_t remove_tls_fixed;
    size_t tls_mac_size;
    unsigned int num;
    unsigned long flags;
    unsigned char original_iv[16];
    unsigned char buf[16];
    unsigned char iv[16];
    const prov_cipher_hw *hw;
    void *provctx;
    /* Rounds the size up to a multiple of 16 on 64-bit targets, so that a
     * family's key schedule placed right after stays 16-byte aligned. */
    unsigned char align_pad[8];
};
static_assert(sizeof(prov_cipher_ctx) % 16 == 0 || sizeof(void *) == 4);

/* Random bytes from the provider's library context for the ciphers: priv
 * selects the private generator; 1/0. */
[[nodiscard]] int prov_cipher_random(const prov_cipher_ctx *ctx, int priv, unsigned char *buf, size_t len);

/* Removes the padding and the MAC from a decrypted TLS record in constant
 * time.  The version picks the layout: TLS 1.1, 1.2 and DTLS drop a
 * blocksize explicit IV from the front of buf (the payload then starts at
 * buf + blocksize), TLS 1.0 has none, SSL 3.0 uses its own padding rule.
 * *buflen is the record length on entry and the payload length on return.
 * With macsize 0 the result is the padding verdict.  Otherwise *mac points
 * at the MAC: inside the record for blocksize 1, else at a private copy
 * (*alloced set, freed with CRVN_free) that holds random bytes when the
 * padding was bad, so that the fault shows only as a MAC mismatch. */
[[nodiscard]] int prov_cipher_tls_unpad(const prov_cipher_ctx *ctx, unsigned int version, unsigned char *buf,
                                        size_t *buflen, size_t blocksize, unsigned char **mac, int *alloced,
                                        size_t macsize);

/* The generic functions; each takes the context as void * as the dispatch
 * table does. */
void *prov_cipher_newctx(void *provctx, const prov_cipher_desc *desc);
void prov_cipher_freectx(void *vctx);
void *prov_cipher_dupctx(void *vctx);
int prov_cipher_einit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen);
int prov_cipher_dinit(void *vctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen);
int prov_cipher_block_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize,
                             const unsigned char *in, size_t inl);
int prov_cipher_block_final(void *vctx, unsigned char *out, size_t *outl, size_t outsize);
int prov_cipher_stream_update(void *vctx, unsigned char *out, size_t *outl, size_t outsize,
                              const unsigned char *in, size_t inl);
int prov_cipher_stream_final(void *vctx, unsigned char *out, size_t *outl, size_t outsize);
int prov_cipher_oneshot(void *vctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                        size_t inl);
int prov_cipher_get_params(CRVN_PARAM params[], const prov_cipher_desc *desc);
int prov_cipher_get_ctx_params(void *vctx, CRVN_PARAM params[]);
int prov_cipher_set_ctx_params(void *vctx, const CRVN_PARAM params[]);
const CRVN_PARAM *prov_cipher_gettable_params(void *provctx);
const CRVN_PARAM *prov_cipher_gettable_ctx_params(void *provctx);
const CRVN_PARAM *prov_cipher_settable_ctx_params(void *provctx);
const CRVN_PARAM *prov_cipher_var_keylen_settable_ctx_params(void *provctx);

template <typename Fn>
inline CRVN_DISPATCH prov_fn(int id, Fn *f)
{
    return {id, reinterpret_cast<void (*)(void)>(f)};
}

/* The 14-entry table of one algorithm of the generic frame; block modes
 * (ECB, CBC) buffer and pad, every other mode streams. */
template <const prov_cipher_desc *D>
struct prov_cipher_impl {
    static void *newctx(void *provctx) { return prov_cipher_newctx(provctx, D); }
    static int get_params(CRVN_PARAM params[]) { return prov_cipher_get_params(params, D); }
    static constexpr bool block = D->blocksize > 1;
    static inline const CRVN_DISPATCH table[] = {
        prov_fn(CRVN_FUNC_CIPHER_NEWCTX, &newctx),
        prov_fn(CRVN_FUNC_CIPHER_FREECTX, &prov_cipher_freectx),
        prov_fn(CRVN_FUNC_CIPHER_DUPCTX, &prov_cipher_dupctx),
        prov_fn(CRVN_FUNC_CIPHER_ENCRYPT_INIT, &prov_cipher_einit),
        prov_fn(CRVN_FUNC_CIPHER_DECRYPT_INIT, &prov_cipher_dinit),
        prov_fn(CRVN_FUNC_CIPHER_UPDATE, block ? &prov_cipher_block_update : &prov_cipher_stream_update),
        prov_fn(CRVN_FUNC_CIPHER_FINAL, block ? &prov_cipher_block_final : &prov_cipher_stream_final),
        prov_fn(CRVN_FUNC_CIPHER_CIPHER, &prov_cipher_oneshot),
        prov_fn(CRVN_FUNC_CIPHER_GET_PARAMS, &get_params),
        prov_fn(CRVN_FUNC_CIPHER_GET_CTX_PARAMS, &prov_cipher_get_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SET_CTX_PARAMS, &prov_cipher_set_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_PARAMS, &prov_cipher_gettable_params),
        prov_fn(CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS, &prov_cipher_gettable_ctx_params),
        prov_fn(CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS,
                (D->flags & 0x8) != 0 ? &prov_cipher_var_keylen_settable_ctx_params
                                      : &prov_cipher_settable_ctx_params),
        {0, nullptr},
    };
};

}  // namespace corvane

#endif
