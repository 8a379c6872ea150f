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
    size_t keylen;
    size_t ivlen;
    size_t blocksize;
    size_t buf_len;
    unsigned int pad : 1;
    unsigned int enc : 1;
    unsigned int iv_set : 1;
    unsigned int key_set : 1;
    unsigned int num;
    unsigned long flags;
    unsigned char original_iv[16];
    unsigned char buf[16];
    unsigned char iv[16];
    const prov_cipher_hw *hw;
    void *provctx;
};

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
