/*
 * Declares the base services of the library: version queries, start-up and cleanup, library
 * contexts, memory, threads and extra data attached to objects. Start-up choices are combined into
 * one 64-bit word and passed with an optional-looking settings object that is built, filled and
 * freed by its own calls. Allocation goes through functions that take a source position, which the
 * CRVN_ macros supply. Extra data works in two steps: an index is obtained for a class of object,
 * then values are stored and read under that index in the record each object embeds.
 */
#ifndef CORVANE_CRYPTO_H
#define CORVANE_CRYPTO_H

#include <corvane/export.h>
#include <corvane/types.h>

CRVN_BEGIN_C

/* ---- version ---------------------------------------------------------- */
#define CORVANE_VERSION_MAJOR 3
#define CORVANE_VERSION_MINOR 0
#define CORVANE_VERSION_PATCH 0
#define CORVANE_VERSION_NUMBER 0x30000000L

#define CORVANE_VERSION 0
#define CORVANE_CFLAGS 1
#define CORVANE_BUILT_ON 2
#define CORVANE_PLATFORM 3
#define CORVANE_DIR 4
#define CORVANE_ENGINES_DIR 5
#define CORVANE_VERSION_STRING 6
#define CORVANE_FULL_VERSION_STRING 7
#define CORVANE_MODULES_DIR 8
#define CORVANE_CPU_INFO 9

CRVN_EXPORT unsigned int CORVANE_version_major(void);
/* The version functions run in the library that is linked, while the CORVANE_VERSION_* macros are
   fixed when the caller is compiled. With a shared library the two can differ, so comparing them
   shows a mismatch. */
CRVN_EXPORT unsigned int CORVANE_version_minor(void);
CRVN_EXPORT unsigned int CORVANE_version_patch(void);
CRVN_EXPORT const char *CORVANE_version_pre_release(void);
CRVN_EXPORT const char *CORVANE_version_build_metadata(void);
/* In CORVANE_VERSION_NUMBER the major version sits in the top four bits of a 32-bit value: 3 << 28
   is 0x30000000. */
CRVN_EXPORT unsigned long Corvane_version_num(void);
CRVN_EXPORT const char *Corvane_version(int type);

#define CORVANE_INFO_CONFIG_DIR 1001
#define CORVANE_INFO_ENGINES_DIR 1002
#define CORVANE_INFO_MODULES_DIR 1003
#define CORVANE_INFO_DSO_EXTENSION 1004
#define CORVANE_INFO_DIR_FILENAME_SEPARATOR 1005
#define CORVANE_INFO_LIST_SEPARATOR 1006
#define CORVANE_INFO_SEED_SOURCE 1007
#define CORVANE_INFO_CPU_SETTINGS 1008

/* The selectors for this call run from 1001 to 1008 and those listed with the version macros from
   0 to 9, so the two sets do not overlap and a selector of one kind cannot equal one of the other. */
CRVN_EXPORT const char *CORVANE_info(int type);
CRVN_EXPORT int CORVANE_isservice(void);
CRVN_EXPORT void CORVANE_die(const char *message, const char *file, int line);

/* ---- initialisation --------------------------------------------------- */
#define CORVANE_INIT_SKIP_ERROR_STRINGS 0x00000001ULL
/* Each option is a single bit, so options combine with |: error strings, cipher table and digest
   table give 0x2 | 0x4 | 0x8 = 0xE. The SKIP forms are bits of their own, so leaving out an option
   is not the same as asking to skip it. A new option must take an unused bit, the next being
   0x00100000. */
#define CORVANE_INIT_ERROR_STRINGS 0x00000002ULL
#define CORVANE_INIT_CIPHER_TABLE 0x00000004ULL
#define CORVANE_INIT_DIGEST_TABLE 0x00000008ULL
#define CORVANE_INIT_SKIP_CIPHER_TABLE 0x00000010ULL
#define CORVANE_INIT_SKIP_DIGEST_TABLE 0x00000020ULL
#define CORVANE_INIT_CONFIG 0x00000040ULL
#define CORVANE_INIT_SKIP_CONFIG 0x00000080ULL
#define CORVANE_INIT_ASYNC_JOBS 0x00000100ULL
#define CORVANE_INIT_RDRAND_ENGINE 0x00000200ULL
#define CORVANE_INIT_DYNAMIC_ENGINE 0x00000400ULL
#define CORVANE_INIT_SOFTWARE_ENGINE 0x00000800ULL
#define CORVANE_INIT_ENGINE_BIT_1000 0x00001000ULL
#define CORVANE_INIT_ENGINE_BIT_2000 0x00002000ULL
#define CORVANE_INIT_ENGINE_BIT_4000 0x00004000ULL
#define CORVANE_INIT_ENGINE_BIT_8000 0x00008000ULL
#define CORVANE_INIT_ZLIB 0x00010000ULL
#define CORVANE_INIT_FORK_HANDLERS 0x00020000ULL
#define CORVANE_INIT_BASE_ONLY 0x00040000ULL
#define CORVANE_INIT_NO_EXIT_HANDLER 0x00080000ULL

/* The ULL constants match the 64-bit options argument; storing them in a narrower type could drop
   bits added above the 32nd. settings is const here, so it has to be filled through the setters
   before this call. */
CRVN_EXPORT int CORVANE_init_crypto(uint64_t options, const CORVANE_INIT_SETTINGS *settings);
CRVN_EXPORT void CORVANE_cleanup(void);
CRVN_EXPORT int CORVANE_atexit(void (*handler)(void));
CRVN_EXPORT void CORVANE_thread_stop(void);
CRVN_EXPORT void CORVANE_thread_stop_ex(CRVN_LIB_CTX *ctx);

/* A settings object is created here, changed by the three setters, passed to CORVANE_init_crypto
   and released with CORVANE_INIT_free. The two string setters return int and can report failure;
   the flags setter returns void. */
CRVN_EXPORT CORVANE_INIT_SETTINGS *CORVANE_INIT_new(void);
CRVN_EXPORT void CORVANE_INIT_free(CORVANE_INIT_SETTINGS *settings);
CRVN_EXPORT int CORVANE_INIT_set_config_filename(CORVANE_INIT_SETTINGS *settings, const char *filename);
CRVN_EXPORT int CORVANE_INIT_set_config_appname(CORVANE_INIT_SETTINGS *settings, const char *appname);
CRVN_EXPORT void CORVANE_INIT_set_config_file_flags(CORVANE_INIT_SETTINGS *settings, unsigned long flags);

/* ---- library contexts ------------------------------------------------- */
CRVN_EXPORT CRVN_LIB_CTX *CRVN_LIB_CTX_new(void);
CRVN_EXPORT void CRVN_LIB_CTX_free(CRVN_LIB_CTX *ctx);
CRVN_EXPORT CRVN_LIB_CTX *CRVN_LIB_CTX_set0_default(CRVN_LIB_CTX *ctx);

/* ---- memory ----------------------------------------------------------- */
typedef void *(*CRYPTO_malloc_fn)(size_t num, const char *file, int line);
typedef void *(*CRYPTO_realloc_fn)(void *addr, size_t num, const char *file, int line);
typedef void (*CRYPTO_free_fn)(void *addr, const char *file, int line);

/* The signatures from here to CRYPTO_clear_realloc, and those of the secure allocator, are
   repeated in core_dispatch.h under ids 20 to 30. The two must change together: the accessors
   there cast the function pointer, so the compiler cannot detect a difference, and calling through
   a mismatched type is undefined. */
CRVN_EXPORT void *CRYPTO_malloc(size_t num, const char *file, int line);
CRVN_EXPORT void *CRYPTO_zalloc(size_t num, const char *file, int line);
CRVN_EXPORT void *CRYPTO_realloc(void *addr, size_t num, const char *file, int line);
CRVN_EXPORT void CRYPTO_free(void *addr, const char *file, int line);
CRVN_EXPORT void CRYPTO_clear_free(void *addr, size_t num, const char *file, int line);
/* old_num is needed because a bare pointer does not tell how many bytes the old block holds, and
   the old contents cannot be wiped without that length. */
CRVN_EXPORT void *CRYPTO_clear_realloc(void *addr, size_t old_num, size_t num, const char *file, int line);
CRVN_EXPORT char *CRYPTO_strdup(const char *str, const char *file, int line);
CRVN_EXPORT char *CRYPTO_strndup(const char *str, size_t s, const char *file, int line);
CRVN_EXPORT void *CRYPTO_memdup(const void *data, size_t siz, const char *file, int line);
/* Replacements must accept the file and line arguments, so the C library's malloc, realloc and
   free do not fit directly and need small wrappers. Only these three can be supplied; there is no
   slot for a separate zalloc or strdup. */
CRVN_EXPORT int CRYPTO_set_mem_functions(CRYPTO_malloc_fn malloc_fn, CRYPTO_realloc_fn realloc_fn,
                                         CRYPTO_free_fn free_fn);
CRVN_EXPORT void CRYPTO_get_mem_functions(CRYPTO_malloc_fn *malloc_fn, CRYPTO_realloc_fn *realloc_fn,
                                          CRYPTO_free_fn *free_fn);
/* Overwrites len bytes at ptr in a way the compiler may not remove. */
CRVN_EXPORT void CRYPTO_cleanse(void *ptr, size_t len);

CRVN_EXPORT int CRYPTO_secure_malloc_init(size_t size, size_t minsize);
CRVN_EXPORT int CRYPTO_secure_malloc_done(void);
CRVN_EXPORT int CRYPTO_secure_malloc_initialized(void);
CRVN_EXPORT void *CRYPTO_secure_malloc(size_t num, const char *file, int line);
CRVN_EXPORT void *CRYPTO_secure_zalloc(size_t num, const char *file, int line);
CRVN_EXPORT void CRYPTO_secure_free(void *ptr, const char *file, int line);
CRVN_EXPORT void CRYPTO_secure_clear_free(void *ptr, size_t num, const char *file, int line);
CRVN_EXPORT int CRYPTO_secure_allocated(const void *ptr);
CRVN_EXPORT size_t CRYPTO_secure_actual_size(void *ptr);
CRVN_EXPORT size_t CRYPTO_secure_used(void);

/* Expands to two arguments, so it fits only at the end of an argument list: CRYPTO_malloc(16,
   CRYPTO_MALLOC_FILE_LINE) passes three arguments. */
#define CRYPTO_MALLOC_FILE_LINE __FILE__, __LINE__
/* These have to be macros: __FILE__ and __LINE__ then expand where the caller stands, whereas an
   inline function would report a position in this header. A function-like macro has no address, so
   code that needs a function pointer must use the CRYPTO_ function and its longer signature. */
#define CRVN_malloc(num) CRYPTO_malloc(num, __FILE__, __LINE__)
#define CRVN_zalloc(num) CRYPTO_zalloc(num, __FILE__, __LINE__)
#define CRVN_realloc(addr, num) CRYPTO_realloc(addr, num, __FILE__, __LINE__)
#define CRVN_free(addr) CRYPTO_free(addr, __FILE__, __LINE__)
#define CRVN_clear_free(addr, num) CRYPTO_clear_free(addr, num, __FILE__, __LINE__)
#define CRVN_clear_realloc(addr, old_num, num) CRYPTO_clear_realloc(addr, old_num, num, __FILE__, __LINE__)
#define CRVN_strdup(str) CRYPTO_strdup(str, __FILE__, __LINE__)
#define CRVN_strndup(str, n) CRYPTO_strndup(str, n, __FILE__, __LINE__)
#define CRVN_memdup(str, s) CRYPTO_memdup((str), s, __FILE__, __LINE__)
#define CRVN_secure_malloc(num) CRYPTO_secure_malloc(num, __FILE__, __LINE__)
#define CRVN_secure_zalloc(num) CRYPTO_secure_zalloc(num, __FILE__, __LINE__)
#define CRVN_secure_free(addr) CRYPTO_secure_free(addr, __FILE__, __LINE__)
#define CRVN_secure_clear_free(addr, num) CRYPTO_secure_clear_free(addr, num, __FILE__, __LINE__)
#define CRVN_secure_actual_size(ptr) CRYPTO_secure_actual_size(ptr)

/* ---- threads ---------------------------------------------------------- */
typedef void CRYPTO_RWLOCK;
/* The once control and the thread-local key are both unsigned int, and the lock type is void, so
   the compiler will not object when one of the first two is passed for the other, or when some
   unrelated pointer is passed as a lock. */
typedef unsigned int CRYPTO_ONCE;
typedef unsigned int CRYPTO_THREAD_LOCAL;
typedef unsigned long CRYPTO_THREAD_ID;
/* The starting value is 0, which an object of static storage duration has even without an
   initialiser. A once control must outlive the call and be shared by the threads using it, so a
   local automatic variable will not do. */
#define CRYPTO_ONCE_STATIC_INIT 0

CRVN_EXPORT CRYPTO_RWLOCK *CRYPTO_THREAD_lock_new(void);
CRVN_EXPORT int CRYPTO_THREAD_read_lock(CRYPTO_RWLOCK *lock);
CRVN_EXPORT int CRYPTO_THREAD_write_lock(CRYPTO_RWLOCK *lock);
CRVN_EXPORT int CRYPTO_THREAD_unlock(CRYPTO_RWLOCK *lock);
CRVN_EXPORT void CRYPTO_THREAD_lock_free(CRYPTO_RWLOCK *lock);
/* init takes no argument and returns nothing, so an initialiser that can fail has to leave its
   outcome in a static variable, which the caller checks after this returns. */
CRVN_EXPORT int CRYPTO_THREAD_run_once(CRYPTO_ONCE *once, void (*init)(void));
CRVN_EXPORT int CRYPTO_THREAD_init_local(CRYPTO_THREAD_LOCAL *key, void (*cleanup)(void *));
CRVN_EXPORT void *CRYPTO_THREAD_get_local(CRYPTO_THREAD_LOCAL *key);
CRVN_EXPORT int CRYPTO_THREAD_set_local(CRYPTO_THREAD_LOCAL *key, void *val);
CRVN_EXPORT int CRYPTO_THREAD_cleanup_local(CRYPTO_THREAD_LOCAL *key);
CRVN_EXPORT CRYPTO_THREAD_ID CRYPTO_THREAD_get_current_id(void);
CRVN_EXPORT int CRYPTO_THREAD_compare_id(CRYPTO_THREAD_ID a, CRYPTO_THREAD_ID b);
/* The result goes to *ret, apart from the function's own int return. Callers updating the same val
   should pass the same lock, since two different locks do not exclude each other. This call works
   on an int, while the two below work on a uint64_t. */
CRVN_EXPORT int CRYPTO_atomic_add(int *val, int amount, int *ret, CRYPTO_RWLOCK *lock);
CRVN_EXPORT int CRYPTO_atomic_or(uint64_t *val, uint64_t op, uint64_t *ret, CRYPTO_RWLOCK *lock);
CRVN_EXPORT int CRYPTO_atomic_load(uint64_t *val, uint64_t *ret, CRYPTO_RWLOCK *lock);

/* ---- extra data ------------------------------------------------------- */
#define CRYPTO_EX_INDEX_SSL 0
#define CRYPTO_EX_INDEX_SSL_CTX 1
#define CRYPTO_EX_INDEX_SSL_SESSION 2
#define CRYPTO_EX_INDEX_X509 3
#define CRYPTO_EX_INDEX_X509_STORE 4
#define CRYPTO_EX_INDEX_X509_STORE_CTX 5
#define CRYPTO_EX_INDEX_DH 6
#define CRYPTO_EX_INDEX_DSA 7
#define CRYPTO_EX_INDEX_EC_KEY 8
#define CRYPTO_EX_INDEX_RSA 9
#define CRYPTO_EX_INDEX_ENGINE 10
#define CRYPTO_EX_INDEX_UI 11
#define CRYPTO_EX_INDEX_BIO 12
#define CRYPTO_EX_INDEX_APP 13
#define CRYPTO_EX_INDEX_UI_METHOD 14
#define CRYPTO_EX_INDEX_RAND_DRBG 15
#define CRYPTO_EX_INDEX_CRVN_LIB_CTX 16
#define CRYPTO_EX_INDEX_EVP_PKEY 17
/* The classes run from 0 to 17 without a gap, so an array of this size has one slot for each. A
   new class would take 18 and raise this to 19. */
#define CRYPTO_EX_INDEX__COUNT 18

/* The record an object embeds to carry extra data.  Its members are
 * private; it is public only so that objects can embed it by value. */
struct crypto_ex_data_st {
    /* Objects embed this record by value, so adding, removing or reordering members changes the
       size and layout of those objects, and code compiled against the old layout no longer
       matches. */
    CRVN_LIB_CTX *ctx;
    void **data; /* values by index, grown on demand */
    /* Slots run from 0 to num - 1. As data grows on demand, a valid index can lie beyond the end:
       with num 4, index 6 has no slot yet, so num must be checked before data is read. */
    int num;     /* number of slots in data */
};

/* These three are function types, not pointer types like CRYPTO_malloc_fn, which is why the
   parameters of CRYPTO_get_ex_new_index carry a *. */
typedef void CRYPTO_EX_new(void *parent, void *ptr, CRYPTO_EX_DATA *ad, int idx, long argl, void *argp);
typedef void CRYPTO_EX_free(void *parent, void *ptr, CRYPTO_EX_DATA *ad, int idx, long argl, void *argp);
/* Unlike the new and free callbacks, this one returns int and so can report failure. from_d has
   one more level of indirection than their ptr, which lets the callback replace the value it
   points at, for example with a deep copy. */
typedef int CRYPTO_EX_dup(CRYPTO_EX_DATA *to, const CRYPTO_EX_DATA *from, void **from_d, int idx, long argl,
                          void *argp);

/* class_index is one of the CRYPTO_EX_INDEX_ values below CRYPTO_EX_INDEX__COUNT. The index
   returned belongs to that class, so the same number in another class is unrelated. */
CRVN_EXPORT int CRYPTO_get_ex_new_index(int class_index, long argl, void *argp, CRYPTO_EX_new *new_func,
                                        CRYPTO_EX_dup *dup_func, CRYPTO_EX_free *free_func);
CRVN_EXPORT int CRYPTO_free_ex_index(int class_index, int idx);
/* An object's record is set up, duplicated and freed with the same class_index, as the class
   determines which registered callbacks apply. */
CRVN_EXPORT int CRYPTO_new_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad);
CRVN_EXPORT int CRYPTO_dup_ex_data(int class_index, CRYPTO_EX_DATA *to, const CRYPTO_EX_DATA *from);
CRVN_EXPORT void CRYPTO_free_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad);
/* Neither this nor CRYPTO_get_ex_data is told the class, so an index obtained for another class
   cannot be recognised as wrong. The caller must keep each index with the class it was registered
   for. */
CRVN_EXPORT int CRYPTO_set_ex_data(CRYPTO_EX_DATA *ad, int idx, void *val);
CRVN_EXPORT void *CRYPTO_get_ex_data(const CRYPTO_EX_DATA *ad, int idx);
CRVN_EXPORT int CRYPTO_alloc_ex_data(int class_index, void *obj, CRYPTO_EX_DATA *ad, int idx);

CRVN_END_C

#endif
