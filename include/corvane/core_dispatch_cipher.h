/* The function ids of the cipher operation (CRVN_OPERATION_CIPHER). */
#ifndef CORVANE_CORE_DISPATCH_CIPHER_H
#define CORVANE_CORE_DISPATCH_CIPHER_H

#include <corvane/core_dispatch.h>

/* Each id is followed by a CRVN_CORE_MAKE_FUNC line that defines a typedef and an inline accessor
   for it. The accessor only casts and does not look at function_id, so a caller must match the id
   first: for an entry with id 4 it calls CRVN_FUNC_cipher_update. The ids count only within this
   operation, since 4 is the reset function of a KDF. encrypt_init and decrypt_init have the same
   signature, as do update and cipher, so the compiler will not notice one used for the other. In
   update, final and cipher, outsize is passed by value and outl by pointer, keeping the room
   available apart from the length reported. */
CRVN_BEGIN_C

#define CRVN_FUNC_CIPHER_NEWCTX 1
CRVN_CORE_MAKE_FUNC(void *, cipher_newctx, (void *provctx))
#define CRVN_FUNC_CIPHER_ENCRYPT_INIT 2
CRVN_CORE_MAKE_FUNC(int, cipher_encrypt_init,
                    (void *cctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen))
#define CRVN_FUNC_CIPHER_DECRYPT_INIT 3
CRVN_CORE_MAKE_FUNC(int, cipher_decrypt_init,
                    (void *cctx, const unsigned char *key, size_t keylen, const unsigned char *iv, size_t ivlen))
#define CRVN_FUNC_CIPHER_UPDATE 4
CRVN_CORE_MAKE_FUNC(int, cipher_update,
                    (void *cctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl))
#define CRVN_FUNC_CIPHER_FINAL 5
CRVN_CORE_MAKE_FUNC(int, cipher_final, (void *cctx, unsigned char *out, size_t *outl, size_t outsize))
#define CRVN_FUNC_CIPHER_CIPHER 6
CRVN_CORE_MAKE_FUNC(int, cipher_cipher,
                    (void *cctx, unsigned char *out, size_t *outl, size_t outsize, const unsigned char *in,
                     size_t inl))
#define CRVN_FUNC_CIPHER_FREECTX 7
CRVN_CORE_MAKE_FUNC(void, cipher_freectx, (void *cctx))
#define CRVN_FUNC_CIPHER_DUPCTX 8
CRVN_CORE_MAKE_FUNC(void *, cipher_dupctx, (void *cctx))
#define CRVN_FUNC_CIPHER_GET_PARAMS 9
CRVN_CORE_MAKE_FUNC(int, cipher_get_params, (CRVN_PARAM params[]))
#define CRVN_FUNC_CIPHER_GET_CTX_PARAMS 10
CRVN_CORE_MAKE_FUNC(int, cipher_get_ctx_params, (void *cctx, CRVN_PARAM params[]))
#define CRVN_FUNC_CIPHER_SET_CTX_PARAMS 11
CRVN_CORE_MAKE_FUNC(int, cipher_set_ctx_params, (void *cctx, const CRVN_PARAM params[]))
#define CRVN_FUNC_CIPHER_GETTABLE_PARAMS 12
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, cipher_gettable_params, (void *provctx))
#define CRVN_FUNC_CIPHER_GETTABLE_CTX_PARAMS 13
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, cipher_gettable_ctx_params, (void *provctx))
#define CRVN_FUNC_CIPHER_SETTABLE_CTX_PARAMS 14
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, cipher_settable_ctx_params, (void *provctx))

/* Parameter names of the cipher operation. */
#define CRVN_CIPHER_PARAM_PADDING "padding"
#define CRVN_CIPHER_PARAM_MODE "mode"
#define CRVN_CIPHER_PARAM_BLOCK_SIZE "blocksize"
#define CRVN_CIPHER_PARAM_FLAGS "flags"
#define CRVN_CIPHER_PARAM_KEYLEN "keylen"
#define CRVN_CIPHER_PARAM_IVLEN "ivlen"
#define CRVN_CIPHER_PARAM_IV "iv"
#define CRVN_CIPHER_PARAM_UPDATED_IV "updated-iv"
#define CRVN_CIPHER_PARAM_NUM "num"

CRVN_END_C

#endif
