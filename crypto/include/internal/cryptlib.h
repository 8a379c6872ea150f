/* Internal services of the runtime core shared by every family. */
#ifndef CRVN_INTERNAL_CRYPTLIB_H
#define CRVN_INTERNAL_CRYPTLIB_H

#include <corvane/crypto.h>
#include <corvane/err.h>

/* ---- library context data slots --------------------------------------- */
#define CRVN_LIB_CTX_EVP_METHOD_STORE_INDEX 0
#define CRVN_LIB_CTX_PROVIDER_STORE_INDEX 1
#define CRVN_LIB_CTX_PROPERTY_DEFN_INDEX 2
#define CRVN_LIB_CTX_PROPERTY_STRING_INDEX 3
#define CRVN_LIB_CTX_NAMEMAP_INDEX 4
#define CRVN_LIB_CTX_DRBG_INDEX 5
#define CRVN_LIB_CTX_DRBG_NONCE_INDEX 6
#define CRVN_LIB_CTX_RAND_CRNGT_INDEX 7
#define CRVN_LIB_CTX_ENCODER_STORE_INDEX 10
#define CRVN_LIB_CTX_DECODER_STORE_INDEX 11
#define CRVN_LIB_CTX_SELF_TEST_CB_INDEX 12
#define CRVN_LIB_CTX_GLOBAL_PROPERTIES 14
#define CRVN_LIB_CTX_STORE_LOADER_STORE_INDEX 15
#define CRVN_LIB_CTX_MAX_INDEXES 16

/* What an owner supplies for its slot. */
typedef struct crvn_lib_ctx_method {
    void *(*new_func)(CRVN_LIB_CTX *ctx);
    void (*free_func)(void *data);
} CRVN_LIB_CTX_METHOD;

CRVN_LIB_CTX *crvn_lib_ctx_get_concrete(CRVN_LIB_CTX *ctx);
int crvn_lib_ctx_is_default(CRVN_LIB_CTX *ctx);
int crvn_lib_ctx_is_global_default(CRVN_LIB_CTX *ctx);
void *crvn_lib_ctx_get_data(CRVN_LIB_CTX *ctx, int index, const CRVN_LIB_CTX_METHOD *meth);
const char *crvn_lib_ctx_get_descriptor(CRVN_LIB_CTX *ctx);
/* The per-context run-once lock reserved for context-wide one-time work. */
CRYPTO_RWLOCK *crvn_lib_ctx_once_lock(CRVN_LIB_CTX *ctx);
/* Frees the global default context's contents at cleanup. */
void crvn_lib_ctx_default_deinit(void);

/* ---- extra data -------------------------------------------------------- */
int crvn_ex_data_new_index(CRVN_LIB_CTX *ctx, int class_index, long argl, void *argp,
                           CRYPTO_EX_new *new_func, CRYPTO_EX_dup *dup_func, CRYPTO_EX_free *free_func);
int crvn_ex_data_new(CRVN_LIB_CTX *ctx, int class_index, void *obj, CRYPTO_EX_DATA *ad);

/* ---- thread-stop handlers ---------------------------------------------- */
typedef void (*CRVN_thread_stop_handler_fn)(void *arg);
int crvn_init_thread_start(const void *index, void *arg, CRVN_thread_stop_handler_fn handfn);
int crvn_init_thread_deregister(void *index);

/* ---- initialisation ---------------------------------------------------- */
/* True once the base stage ran and cleanup has not. */
int crvn_init_base_done(void);
int crvn_init_cleanup_done(void);

/* ---- memory ------------------------------------------------------------ */
/* The secure heap has no teardown of its own: cleanup calls
 * CRYPTO_secure_malloc_done, which releases the arena once nothing is in use. */

/* ---- processor capabilities --------------------------------------------- */
extern "C++" {
namespace corvane {
/* Words 0-3 of the capability vector; filled by the base stage. */
extern unsigned int ia32cap[4];
/* Fills the vector once per process: from CORVANE_ia32cap when it is set,
 * else from the processor. */
void cpuid_setup() noexcept;

/* Words 0-2 from CPUID with the adjustments the kernels rely on; word 3 is
 * left as it is. */
void cpuid_probe(unsigned int cap[4]) noexcept;
using cpuid_probe_fn = void (*)(unsigned int cap[4]) noexcept;
/* Applies an override text ("[~]number[:[~]number]") to cap, calling probe
 * where the text asks for the processor's own values.  Never fails. */
void ia32cap_apply(const char *text, unsigned int cap[4], cpuid_probe_fn probe) noexcept;

/* "CPUINFO: CORVANE_ia32cap=..." built once after the base stage, or ""
 * where the vector means nothing (processors other than x86). */
const char *cpu_info_text() noexcept;
}  // namespace corvane
}

/* ---- errors ------------------------------------------------------------ */
/* Marks the newest error clear-on-read when `clear` is 1, without branching on it. */
void err_clear_last_constant_time(int clear);
void crvn_err_cleanup(void);
/* Registers the library names and common reasons unless already known. */
int crvn_err_load_ERR_strings(void);
/* The error-strings stage: the error library's own tables, then every
 * library's reason table (the list lives in crypto/err/err_all.cc). */
int crvn_err_load_crypto_strings_int(void);

#endif
