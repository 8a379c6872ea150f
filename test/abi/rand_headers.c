/* The random-generation reason headers are plain C, and the shared library
 * exports their loader: the link of this table proves it. */
#include <corvane/proverr.h>
#include <corvane/randerr.h>

typedef void (*any_fn)(void);

const any_fn crvn_abi_rand_symbols[] = {
    (any_fn)ERR_load_RAND_strings,
};

/* Reason numbers are part of the interface: a change must be deliberate. */
typedef char crvn_abi_rand_reasons_fixed[(RAND_R_ENTROPY_OUT_OF_RANGE == 112
                                          && PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT == 125) ? 1 : -1];
