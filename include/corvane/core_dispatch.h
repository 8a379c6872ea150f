/*
 * The tables exchanged between the core and a provider: dispatch tables of
 * numbered functions, algorithm tables, the operation numbers, and the ids
 * of the core's and the provider's own functions.  A provider module needs
 * only this header and <corvane/core.h>: it reaches the core through the
 * table it is given and links against nothing of the library.
 */
#ifndef CORVANE_CORE_DISPATCH_H
#define CORVANE_CORE_DISPATCH_H

#include <stdarg.h>
#include <corvane/core.h>
#include <corvane/types.h>

CRVN_BEGIN_C

/* The core's handle on one provider, passed back in every upcall. */
typedef struct crvn_core_handle_st CRVN_CORE_HANDLE;

/* A numbered function; a table ends with an entry whose id is 0. */
typedef struct crvn_dispatch_st {
    int function_id;
    void (*function)(void);
} CRVN_DISPATCH;

/* One algorithm: its names separated by ":", its property definition and
 * its implementation.  A table ends with an entry whose names are NULL. */
typedef struct crvn_algorithm_st {
    const char *algorithm_names;
    const char *property_definition;
    const CRVN_DISPATCH *implementation;
} CRVN_ALGORITHM;

/* A provider's reason texts; the list ends with reason 0. */
typedef struct crvn_reason_string_st {
    int reason;
    const char *text;
} CRVN_REASON_STRING;

/* Receives one set of parameters, for example one group of a capability. */
typedef int(CRVN_CALLBACK)(const CRVN_PARAM params[], void *arg);

/* The entry point of every provider; a module exports it under the name
 * CRVN_provider_init. */
typedef int(CRVN_provider_init_fn)(const CRVN_CORE_HANDLE *handle, const CRVN_DISPATCH *in,
                                   const CRVN_DISPATCH **out, void **provctx);

/*
 * CRVN_CORE_MAKE_FUNC(type, name, args) declares the function type
 * CRVN_FUNC_<name>_fn and the accessor CRVN_FUNC_<name>(entry), which casts
 * a dispatch entry's function to that type.
 */
#define CRVN_CORE_MAKE_FUNC(type, name, args)                                                 \
    typedef type(CRVN_FUNC_##name##_fn) args;                                                 \
    static inline CRVN_FUNC_##name##_fn *CRVN_FUNC_##name(const CRVN_DISPATCH *entry)         \
    {                                                                                         \
        return (CRVN_FUNC_##name##_fn *)entry->function;                                      \
    }

/* ---- operations -------------------------------------------------------- */
#define CRVN_OPERATION_DIGEST 1
#define CRVN_OPERATION_CIPHER 2
#define CRVN_OPERATION_MAC 3
#define CRVN_OPERATION_KDF 4
#define CRVN_OPERATION_RAND 5
#define CRVN_OPERATION_KEYMGMT 10
#define CRVN_OPERATION_KEYEXCH 11
#define CRVN_OPERATION_SIGNATURE 12
#define CRVN_OPERATION_ASYM_CIPHER 13
#define CRVN_OPERATION_KEM 14
#define CRVN_OPERATION_ENCODER 20
#define CRVN_OPERATION_DECODER 21
#define CRVN_OPERATION_STORE 22
#define CRVN_OP__HIGHEST 22

/* ---- digest implementations (operation 1) ----------------------------- */
#define CRVN_FUNC_DIGEST_NEWCTX 1
CRVN_CORE_MAKE_FUNC(void *, digest_newctx, (void *provctx))
#define CRVN_FUNC_DIGEST_INIT 2
CRVN_CORE_MAKE_FUNC(int, digest_init, (void *dctx))
#define CRVN_FUNC_DIGEST_UPDATE 3
CRVN_CORE_MAKE_FUNC(int, digest_update, (void *dctx, const unsigned char *in, size_t inl))
#define CRVN_FUNC_DIGEST_FINAL 4
CRVN_CORE_MAKE_FUNC(int, digest_final, (void *dctx, unsigned char *out, size_t *outl, size_t outsz))
#define CRVN_FUNC_DIGEST_DIGEST 5
CRVN_CORE_MAKE_FUNC(int, digest_digest,
                    (void *provctx, const unsigned char *in, size_t inl, unsigned char *out, size_t *outl,
                     size_t outsz))
#define CRVN_FUNC_DIGEST_FREECTX 6
CRVN_CORE_MAKE_FUNC(void, digest_freectx, (void *dctx))
#define CRVN_FUNC_DIGEST_DUPCTX 7
CRVN_CORE_MAKE_FUNC(void *, digest_dupctx, (void *dctx))
#define CRVN_FUNC_DIGEST_GET_PARAMS 8
CRVN_CORE_MAKE_FUNC(int, digest_get_params, (CRVN_PARAM params[]))
#define CRVN_FUNC_DIGEST_SET_CTX_PARAMS 9
CRVN_CORE_MAKE_FUNC(int, digest_set_ctx_params, (void *dctx, const CRVN_PARAM params[]))
#define CRVN_FUNC_DIGEST_GET_CTX_PARAMS 10
CRVN_CORE_MAKE_FUNC(int, digest_get_ctx_params, (void *dctx, CRVN_PARAM params[]))
#define CRVN_FUNC_DIGEST_GETTABLE_PARAMS 11
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, digest_gettable_params, (void *provctx))
#define CRVN_FUNC_DIGEST_SETTABLE_CTX_PARAMS 12
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, digest_settable_ctx_params, (void *provctx))
#define CRVN_FUNC_DIGEST_GETTABLE_CTX_PARAMS 13
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, digest_gettable_ctx_params, (void *provctx))

/* Parameter names of digests. */
#define CRVN_DIGEST_PARAM_BLOCK_SIZE "blocksize"
#define CRVN_DIGEST_PARAM_SIZE "size"
#define CRVN_DIGEST_PARAM_FLAGS "flags"
#define CRVN_DIGEST_PARAM_XOFLEN "xoflen"
#define CRVN_DIGEST_PARAM_SSL3_MS "ssl3-ms"
#define CRVN_DIGEST_PARAM_MICALG "micalg"

/* ---- the core's functions (the table handed to CRVN_provider_init) ----- */
#define CRVN_FUNC_CORE_GETTABLE_PARAMS 1
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, core_gettable_params, (void))
#define CRVN_FUNC_CORE_GET_PARAMS 2
CRVN_CORE_MAKE_FUNC(int, core_get_params, (const CRVN_CORE_HANDLE *handle, CRVN_PARAM params[]))
#define CRVN_FUNC_CORE_THREAD_START 3
CRVN_CORE_MAKE_FUNC(int, core_thread_start, (const CRVN_CORE_HANDLE *handle, void (*handler)(void *provctx)))
#define CRVN_FUNC_CORE_GET_LIBCTX 4
CRVN_CORE_MAKE_FUNC(CRVN_LIB_CTX *, core_get_libctx, (const CRVN_CORE_HANDLE *handle))
#define CRVN_FUNC_CORE_NEW_ERROR 5
CRVN_CORE_MAKE_FUNC(void, core_new_error, (void))
#define CRVN_FUNC_CORE_SET_ERROR_DEBUG 6
CRVN_CORE_MAKE_FUNC(void, core_set_error_debug,
                    (const CRVN_CORE_HANDLE *handle, const char *file, int line, const char *func))
#define CRVN_FUNC_CORE_VSET_ERROR 7
CRVN_CORE_MAKE_FUNC(void, core_vset_error,
                    (const CRVN_CORE_HANDLE *handle, uint32_t reason, const char *fmt, va_list args))
#define CRVN_FUNC_CORE_SET_ERROR_MARK 8
CRVN_CORE_MAKE_FUNC(int, core_set_error_mark, (void))
#define CRVN_FUNC_CORE_CLEAR_LAST_ERROR_MARK 9
CRVN_CORE_MAKE_FUNC(int, core_clear_last_error_mark, (void))
#define CRVN_FUNC_CORE_POP_ERROR_TO_MARK 10
CRVN_CORE_MAKE_FUNC(int, core_pop_error_to_mark, (void))

/* Memory, with the signatures of the library's allocator. */
#define CRVN_FUNC_CRYPTO_MALLOC 20
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_malloc, (size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_ZALLOC 21
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_zalloc, (size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_FREE 22
CRVN_CORE_MAKE_FUNC(void, CRYPTO_free, (void *ptr, const char *file, int line))
#define CRVN_FUNC_CRYPTO_CLEAR_FREE 23
CRVN_CORE_MAKE_FUNC(void, CRYPTO_clear_free, (void *ptr, size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_REALLOC 24
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_realloc, (void *addr, size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_CLEAR_REALLOC 25
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_clear_realloc,
                    (void *addr, size_t old_num, size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_SECURE_MALLOC 26
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_secure_malloc, (size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_SECURE_ZALLOC 27
CRVN_CORE_MAKE_FUNC(void *, CRYPTO_secure_zalloc, (size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_SECURE_FREE 28
CRVN_CORE_MAKE_FUNC(void, CRYPTO_secure_free, (void *ptr, const char *file, int line))
#define CRVN_FUNC_CRYPTO_SECURE_CLEAR_FREE 29
CRVN_CORE_MAKE_FUNC(void, CRYPTO_secure_clear_free, (void *ptr, size_t num, const char *file, int line))
#define CRVN_FUNC_CRYPTO_SECURE_ALLOCATED 30
CRVN_CORE_MAKE_FUNC(int, CRYPTO_secure_allocated, (const void *ptr))
#define CRVN_FUNC_CORVANE_CLEANSE 31
CRVN_CORE_MAKE_FUNC(void, CORVANE_cleanse, (void *ptr, size_t len))

/* Channels, with the signatures of the library's channel calls. */
#define CRVN_FUNC_BIO_NEW_FILE 40
CRVN_CORE_MAKE_FUNC(BIO *, BIO_new_file, (const char *filename, const char *mode))
#define CRVN_FUNC_BIO_NEW_MEMBUF 41
CRVN_CORE_MAKE_FUNC(BIO *, BIO_new_membuf, (const void *buf, int len))
#define CRVN_FUNC_BIO_READ_EX 42
CRVN_CORE_MAKE_FUNC(int, BIO_read_ex, (BIO *bio, void *data, size_t data_len, size_t *bytes_read))
#define CRVN_FUNC_BIO_WRITE_EX 43
CRVN_CORE_MAKE_FUNC(int, BIO_write_ex, (BIO *bio, const void *data, size_t data_len, size_t *written))
#define CRVN_FUNC_BIO_FREE 44
CRVN_CORE_MAKE_FUNC(int, BIO_free, (BIO *bio))
#define CRVN_FUNC_BIO_VPRINTF 45
CRVN_CORE_MAKE_FUNC(int, BIO_vprintf, (BIO *bio, const char *format, va_list args))
#define CRVN_FUNC_BIO_VSNPRINTF 46
CRVN_CORE_MAKE_FUNC(int, BIO_vsnprintf, (char *buf, size_t n, const char *format, va_list args))
#define CRVN_FUNC_BIO_PUTS 47
CRVN_CORE_MAKE_FUNC(int, BIO_puts, (BIO *bio, const char *text))
#define CRVN_FUNC_BIO_GETS 48
CRVN_CORE_MAKE_FUNC(int, BIO_gets, (BIO *bio, char *buf, int size))
#define CRVN_FUNC_BIO_CTRL 49
CRVN_CORE_MAKE_FUNC(long, BIO_ctrl, (BIO *bio, int cmd, long larg, void *parg))

/* Self-test reporting and seeding. */
#define CRVN_FUNC_SELF_TEST_CB 100
CRVN_CORE_MAKE_FUNC(void, self_test_cb, (CRVN_LIB_CTX * libctx, CRVN_CALLBACK **cb, void **cbarg))
#define CRVN_FUNC_GET_ENTROPY 101
#define CRVN_FUNC_CLEANUP_ENTROPY 102
#define CRVN_FUNC_GET_NONCE 103
#define CRVN_FUNC_CLEANUP_NONCE 104

/* ---- the provider's functions (the table its init returns) ------------- */
#define CRVN_FUNC_PROVIDER_TEARDOWN 1024
CRVN_CORE_MAKE_FUNC(void, provider_teardown, (void *provctx))
#define CRVN_FUNC_PROVIDER_GETTABLE_PARAMS 1025
CRVN_CORE_MAKE_FUNC(const CRVN_PARAM *, provider_gettable_params, (void *provctx))
#define CRVN_FUNC_PROVIDER_GET_PARAMS 1026
CRVN_CORE_MAKE_FUNC(int, provider_get_params, (void *provctx, CRVN_PARAM params[]))
#define CRVN_FUNC_PROVIDER_QUERY_OPERATION 1027
CRVN_CORE_MAKE_FUNC(const CRVN_ALGORITHM *, provider_query_operation,
                    (void *provctx, int operation_id, int *no_cache))
#define CRVN_FUNC_PROVIDER_GET_REASON_STRINGS 1028
CRVN_CORE_MAKE_FUNC(const CRVN_REASON_STRING *, provider_get_reason_strings, (void *provctx))
#define CRVN_FUNC_PROVIDER_GET_CAPABILITIES 1029
CRVN_CORE_MAKE_FUNC(int, provider_get_capabilities,
                    (void *provctx, const char *capability, CRVN_CALLBACK *cb, void *arg))
#define CRVN_FUNC_PROVIDER_SELF_TEST 1030
CRVN_CORE_MAKE_FUNC(int, provider_self_test, (void *provctx))

CRVN_END_C

#endif
