/* The random-generation headers are plain C, and the shared library
 * exports their functions: the link of this table proves it. */
#include <corvane/core_dispatch_rand.h>
#include <corvane/evp_rand.h>
#include <corvane/proverr.h>
#include <corvane/rand.h>
#include <corvane/randerr.h>

typedef void (*any_fn)(void);

const any_fn crvn_abi_rand_symbols[] = {
    (any_fn)ERR_load_RAND_strings,
    (any_fn)EVP_RAND_fetch,
    (any_fn)EVP_RAND_CTX_new,
    (any_fn)EVP_RAND_generate,
    (any_fn)EVP_RAND_nonce,
    (any_fn)EVP_RAND_state,
    (any_fn)RAND_bytes,
    (any_fn)RAND_priv_bytes_ex,
    (any_fn)RAND_get0_primary,
    (any_fn)RAND_set_rand_method,
    (any_fn)RAND_set_DRBG_type,
    (any_fn)RAND_load_file,
    (any_fn)RAND_write_file,
    (any_fn)RAND_file_name,
};

/* Reason numbers and function ids are part of the interface: a change must be deliberate. */
typedef char crvn_abi_rand_reasons_fixed[(RAND_R_ENTROPY_OUT_OF_RANGE == 112
                                          && PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT == 125
                                          && RAND_R_TEST_GENERATOR_NOT_ALLOWED == 114
                                          && CRVN_FUNC_RAND_VERIFY_ZEROIZATION == 17) ? 1 : -1];
