/* The operation layer. */
#ifndef CORVANE_EVP_H
#define CORVANE_EVP_H

#include <corvane/export.h>
#include <corvane/types.h>
#include <corvane/evperr.h>
#include <corvane/core.h>
#include <corvane/provider.h>

#include <stddef.h>
#include <corvane/evp_cipher.h>
#include <corvane/evp_mac.h>
#include <corvane/evp_kdf.h>

CRVN_BEGIN_C

/* ---- the context's default property query ----------------------------- */
/* Parses query (NULL clears it) and applies it to every later fetch in ctx. */
CRVN_EXPORT int EVP_set_default_properties(CRVN_LIB_CTX *ctx, const char *query);
/* Puts "fips=yes" (enable) or "-fips" in front of the default query. */
CRVN_EXPORT int EVP_default_properties_enable_fips(CRVN_LIB_CTX *ctx, int enable);
CRVN_EXPORT int EVP_default_properties_is_fips_enabled(CRVN_LIB_CTX *ctx);

/* ---- message digests ---------------------------------------------------- */
typedef struct evp_md_st EVP_MD;
/* Both digest types are opaque. Fetched and newly built methods come as plain EVP_MD pointers that
   their holder releases, while the predefined handles further down are const and are not the
   caller's to release. */
typedef struct evp_md_ctx_st EVP_MD_CTX;
#ifndef CRVN_ENGINE_DEFINED
#define CRVN_ENGINE_DEFINED
/* The guard lets several headers provide this typedef, since repeating one is an error before C11.
   evp_cipher.h writes struct engine_st instead, which is the same type, so a pointer of either
   spelling can be passed to both layers. */
typedef struct engine_st ENGINE;
#endif

/* In bytes: 512 bits / 8 = 64, the size of SHA-512, SHA3-512, Whirlpool and BLAKE2b-512. A buffer
   this large holds the fixed-length digests declared here, but not an extendable output, whose
   length the caller picks in EVP_DigestFinalXOF. */
#define EVP_MAX_MD_SIZE 64

/* Method flags. */
#define EVP_MD_FLAG_XOF 0x2
#define EVP_MD_FLAG_DIGALGID_ABSENT 0x8

/* Context flags. */
#define EVP_MD_CTX_FLAG_ONESHOT 0x1
/* Context flags are numbered apart from method flags: 0x2 means EVP_MD_FLAG_XOF on a method but
   this flag on a context. A value from EVP_MD_flags must therefore not be tested with
   EVP_MD_CTX_test_flags. */
#define EVP_MD_CTX_FLAG_CLEANED 0x2
#define EVP_MD_CTX_FLAG_REUSE 0x4
#define EVP_MD_CTX_FLAG_NO_INIT 0x100
#define EVP_MD_CTX_FLAG_KEEP_PKEY_CTX 0x400

/* Controls. */
#define EVP_MD_CTRL_MICALG 0x2
/* Controls are plain command numbers, not bits to combine. 0x2 and 0x3 also occur among the cipher
   controls with other meanings, so a number makes sense only together with the kind of context it
   is sent to. */
#define EVP_MD_CTRL_XOF_LEN 0x3
/* Shares the EVP_CTRL_ prefix with the cipher controls; its value is one that evp_cipher.h leaves
   unused. */
#define EVP_CTRL_SSL3_MASTER_SECRET 0x1d

/* The default query of ctx takes part in the choice, so EVP_set_default_properties has to come
   before the fetch it should affect. The result is a reference that the caller gives back with
   EVP_MD_free. */
CRVN_EXPORT EVP_MD *EVP_MD_fetch(CRVN_LIB_CTX *ctx, const char *algorithm, const char *properties);
CRVN_EXPORT int EVP_MD_up_ref(EVP_MD *md);
CRVN_EXPORT void EVP_MD_free(EVP_MD *md);
/* arg is handed through to fn untouched. A callback that keeps md beyond its own return should
   take a reference with EVP_MD_up_ref. */
CRVN_EXPORT void EVP_MD_do_all_provided(CRVN_LIB_CTX *ctx, void (*fn)(EVP_MD *md, void *arg), void *arg);
CRVN_EXPORT int EVP_MD_is_a(const EVP_MD *md, const char *name);
CRVN_EXPORT const char *EVP_MD_name(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_names_do_all(const EVP_MD *md, void (*fn)(const char *name, void *data), void *data);
CRVN_EXPORT int EVP_MD_number(const EVP_MD *md);
CRVN_EXPORT const CRVN_PROVIDER *EVP_MD_provider(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_type(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_pkey_type(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_size(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_block_size(const EVP_MD *md);
CRVN_EXPORT unsigned long EVP_MD_flags(const EVP_MD *md);
/* No count is passed, so the array has to carry its own end marker. EVP_MD_gettable_params
   describes the entries that can be asked for. */
CRVN_EXPORT int EVP_MD_get_params(const EVP_MD *md, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_MD_gettable_params(const EVP_MD *md);
CRVN_EXPORT const CRVN_PARAM *EVP_MD_settable_ctx_params(const EVP_MD *md);
CRVN_EXPORT const CRVN_PARAM *EVP_MD_gettable_ctx_params(const EVP_MD *md);

CRVN_EXPORT EVP_MD_CTX *EVP_MD_CTX_new(void);
CRVN_EXPORT void EVP_MD_CTX_free(EVP_MD_CTX *ctx);
CRVN_EXPORT int EVP_MD_CTX_reset(EVP_MD_CTX *ctx);
/* A context is initialised before data goes in through EVP_DigestUpdate, which may be called
   repeatedly; splitting the data differently does not change the digest. */
CRVN_EXPORT int EVP_DigestInit_ex(EVP_MD_CTX *ctx, const EVP_MD *type, ENGINE *impl);
CRVN_EXPORT int EVP_DigestInit(EVP_MD_CTX *ctx, const EVP_MD *type);
CRVN_EXPORT int EVP_DigestUpdate(EVP_MD_CTX *ctx, const void *data, size_t count);
/* md must hold EVP_MD_size bytes; size may be NULL. */
CRVN_EXPORT int EVP_DigestFinal_ex(EVP_MD_CTX *ctx, unsigned char *md, unsigned int *size);
CRVN_EXPORT int EVP_DigestFinal(EVP_MD_CTX *ctx, unsigned char *md, unsigned int *size);
/* Here len sets how many bytes are written to md, so md must hold len bytes and EVP_MD_size is no
   guide. */
CRVN_EXPORT int EVP_DigestFinalXOF(EVP_MD_CTX *ctx, unsigned char *md, size_t len);
/* The whole sequence for data that is already in one piece, with no context for the caller to
   manage. md needs room for the full digest of type. */
CRVN_EXPORT int EVP_Digest(const void *data, size_t count, unsigned char *md, unsigned int *size,
                           const EVP_MD *type, ENGINE *impl);
/* Lets messages with a common start share work: feed the prefix into one context, copy it, then
   update and finish each copy separately. */
CRVN_EXPORT int EVP_MD_CTX_copy_ex(EVP_MD_CTX *out, const EVP_MD_CTX *in);
CRVN_EXPORT int EVP_MD_CTX_copy(EVP_MD_CTX *out, const EVP_MD_CTX *in);
CRVN_EXPORT int EVP_MD_CTX_ctrl(EVP_MD_CTX *ctx, int cmd, int p1, void *p2);
CRVN_EXPORT int EVP_MD_CTX_set_params(EVP_MD_CTX *ctx, const CRVN_PARAM params[]);
CRVN_EXPORT int EVP_MD_CTX_get_params(EVP_MD_CTX *ctx, CRVN_PARAM params[]);
CRVN_EXPORT const CRVN_PARAM *EVP_MD_CTX_settable_params(EVP_MD_CTX *ctx);
CRVN_EXPORT const CRVN_PARAM *EVP_MD_CTX_gettable_params(EVP_MD_CTX *ctx);
CRVN_EXPORT const EVP_MD *EVP_MD_CTX_md(const EVP_MD_CTX *ctx);
CRVN_EXPORT void *EVP_MD_CTX_md_data(const EVP_MD_CTX *ctx);
CRVN_EXPORT void EVP_MD_CTX_set_update_fn(EVP_MD_CTX *ctx,
                                          int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count));
/* Read from the inside out: a function taking a context and returning a pointer to an update
   function. The EVP_MD_meth_get_ functions for callbacks are declared in the same way. */
CRVN_EXPORT int (*EVP_MD_CTX_update_fn(EVP_MD_CTX *ctx))(EVP_MD_CTX *ctx, const void *data, size_t count);
CRVN_EXPORT void EVP_MD_CTX_set_flags(EVP_MD_CTX *ctx, int flags);
CRVN_EXPORT void EVP_MD_CTX_clear_flags(EVP_MD_CTX *ctx, int flags);
CRVN_EXPORT int EVP_MD_CTX_test_flags(const EVP_MD_CTX *ctx, int flags);

/* ---- legacy digest handles and the legacy name table ------------------- */
CRVN_EXPORT const EVP_MD *EVP_md_null(void);
/* Unlike EVP_MD_fetch, these getters take no library context or property query, so a caller has no
   way to select a provider through them. */
CRVN_EXPORT const EVP_MD *EVP_md2(void);
CRVN_EXPORT const EVP_MD *EVP_md4(void);
CRVN_EXPORT const EVP_MD *EVP_md5(void);
/* MD5 and SHA-1 of the same data, one after the other: 16 + 20 = 36 bytes. */
CRVN_EXPORT const EVP_MD *EVP_md5_sha1(void);
CRVN_EXPORT const EVP_MD *EVP_mdc2(void);
CRVN_EXPORT const EVP_MD *EVP_ripemd160(void);
CRVN_EXPORT const EVP_MD *EVP_sha1(void);
CRVN_EXPORT const EVP_MD *EVP_sha224(void);
CRVN_EXPORT const EVP_MD *EVP_sha256(void);
CRVN_EXPORT const EVP_MD *EVP_sha384(void);
CRVN_EXPORT const EVP_MD *EVP_sha512(void);
/* 224 bits, so 28 bytes. It is not the front of a SHA-512 digest, because the two start from
   different initial values. */
CRVN_EXPORT const EVP_MD *EVP_sha512_224(void);
CRVN_EXPORT const EVP_MD *EVP_sha512_256(void);
CRVN_EXPORT const EVP_MD *EVP_sha3_224(void);
CRVN_EXPORT const EVP_MD *EVP_sha3_256(void);
CRVN_EXPORT const EVP_MD *EVP_sha3_384(void);
CRVN_EXPORT const EVP_MD *EVP_sha3_512(void);
/* The number is the security strength, not the output length; SHAKE output can be as long as
   wanted, through EVP_DigestFinalXOF. */
CRVN_EXPORT const EVP_MD *EVP_shake128(void);
CRVN_EXPORT const EVP_MD *EVP_shake256(void);
CRVN_EXPORT const EVP_MD *EVP_sm3(void);
CRVN_EXPORT const EVP_MD *EVP_whirlpool(void);
CRVN_EXPORT const EVP_MD *EVP_blake2b512(void);
CRVN_EXPORT const EVP_MD *EVP_blake2s256(void);

CRVN_EXPORT int EVP_add_digest(const EVP_MD *md);
CRVN_EXPORT const EVP_MD *EVP_get_digestbyname(const char *name);
CRVN_EXPORT void EVP_MD_do_all(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg),
                               void *arg);
CRVN_EXPORT void EVP_MD_do_all_sorted(void (*fn)(const EVP_MD *md, const char *from, const char *to, void *arg),
                                      void *arg);

/* ---- legacy method construction ----------------------------------------- */
CRVN_EXPORT EVP_MD *EVP_MD_meth_new(int md_type, int pkey_type);
/* NULL for a provided method. */
CRVN_EXPORT EVP_MD *EVP_MD_meth_dup(const EVP_MD *md);
/* Pairs with EVP_MD_meth_new and EVP_MD_meth_dup, while fetched methods go to EVP_MD_free. The
   setters should be finished before a context uses the method, since contexts take it as const. */
CRVN_EXPORT void EVP_MD_meth_free(EVP_MD *md);
CRVN_EXPORT int EVP_MD_meth_set_input_blocksize(EVP_MD *md, int blocksize);
CRVN_EXPORT int EVP_MD_meth_set_result_size(EVP_MD *md, int resultsize);
CRVN_EXPORT int EVP_MD_meth_set_app_datasize(EVP_MD *md, int datasize);
CRVN_EXPORT int EVP_MD_meth_set_flags(EVP_MD *md, unsigned long flags);
CRVN_EXPORT int EVP_MD_meth_set_init(EVP_MD *md, int (*init)(EVP_MD_CTX *ctx));
CRVN_EXPORT int EVP_MD_meth_set_update(EVP_MD *md, int (*update)(EVP_MD_CTX *ctx, const void *data, size_t count));
/* The callback is given no buffer length, so the number of bytes it writes must agree with
   EVP_MD_meth_set_result_size; callers size md from that value. */
CRVN_EXPORT int EVP_MD_meth_set_final(EVP_MD *md, int (*final)(EVP_MD_CTX *ctx, unsigned char *md));
/* Destination first, source second, the same order as EVP_MD_CTX_copy_ex. */
CRVN_EXPORT int EVP_MD_meth_set_copy(EVP_MD *md, int (*copy)(EVP_MD_CTX *to, const EVP_MD_CTX *from));
CRVN_EXPORT int EVP_MD_meth_set_cleanup(EVP_MD *md, int (*cleanup)(EVP_MD_CTX *ctx));
CRVN_EXPORT int EVP_MD_meth_set_ctrl(EVP_MD *md, int (*ctrl)(EVP_MD_CTX *ctx, int cmd, int p1, void *p2));
CRVN_EXPORT int EVP_MD_meth_get_input_blocksize(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_meth_get_result_size(const EVP_MD *md);
CRVN_EXPORT int EVP_MD_meth_get_app_datasize(const EVP_MD *md);
CRVN_EXPORT unsigned long EVP_MD_meth_get_flags(const EVP_MD *md);
CRVN_EXPORT int (*EVP_MD_meth_get_init(const EVP_MD *md))(EVP_MD_CTX *ctx);
CRVN_EXPORT int (*EVP_MD_meth_get_update(const EVP_MD *md))(EVP_MD_CTX *ctx, const void *data, size_t count);
CRVN_EXPORT int (*EVP_MD_meth_get_final(const EVP_MD *md))(EVP_MD_CTX *ctx, unsigned char *md);
CRVN_EXPORT int (*EVP_MD_meth_get_copy(const EVP_MD *md))(EVP_MD_CTX *to, const EVP_MD_CTX *from);
CRVN_EXPORT int (*EVP_MD_meth_get_cleanup(const EVP_MD *md))(EVP_MD_CTX *ctx);
CRVN_EXPORT int (*EVP_MD_meth_get_ctrl(const EVP_MD *md))(EVP_MD_CTX *ctx, int cmd, int p1, void *p2);

CRVN_END_C

#endif
