/* Reason texts of the random-number library and of the random generators
 * among the providers' reasons. */
#include <corvane/evperr.h>
#include <corvane/proverr.h>
#include <corvane/randerr.h>

#include "internal/cryptlib.h"
#include "internal/err_loaders.h"

namespace {

// Registers the message texts for random-number errors with the error library. Three tables pair
// packed error codes with their texts, one each for the RAND, provider and EVP libraries.
// crvn_err_load_RAND_strings passes them to load_unless_known, which loads a table only if the
// text for its first code is not known yet. ERR_load_RAND_strings is the C entry to the same
// loader.
#define RAND_REASON(r, text)                                                                                 \
    {                                                                                                        \
        ERR_PACK(ERR_LIB_RAND, 0, r), text                                                                   \
    }
// The library number is part of the packed code, so a reason needs the macro of its own library:
// PROV_R_GENERATE_ERROR and EVP_R_GENERATE_ERROR share a text but are separate errors.
#define EVP_REASON(r, text)                                                                                  \
    {                                                                                                        \
        ERR_PACK(ERR_LIB_EVP, 0, r), text                                                                    \
    }
// The middle argument is 0 as in the other two macros, so an entry is told apart by library and
// reason alone.
#define PROV_REASON(r, text)                                                                                 \
    {                                                                                                        \
        ERR_PACK(ERR_LIB_PROV, 0, r), text                                                                   \
    }

// The first entry doubles as the probe in load_unless_known. The closing {0, nullptr} marks the
// end for the loader, which is given no length, and must stay last.
const ERR_STRING_DATA rand_reasons[] = {
    RAND_REASON(RAND_R_INVALID_NULL_ALGORITHM, "invalid null algorithm"),
    RAND_REASON(RAND_R_FUNC_NOT_IMPLEMENTED, "Function not implemented"),
    RAND_REASON(RAND_R_UNABLE_TO_FETCH_DRBG, "unable to fetch drbg"),
    RAND_REASON(RAND_R_UNABLE_TO_CREATE_DRBG, "unable to create drbg"),
    RAND_REASON(RAND_R_ERROR_INITIALISING_DRBG, "error initialising drbg"),
    RAND_REASON(RAND_R_ERROR_INSTANTIATING_DRBG, "error instantiating drbg"),
    RAND_REASON(RAND_R_RANDOM_POOL_OVERFLOW, "random pool overflow"),
    RAND_REASON(RAND_R_ENTROPY_INPUT_TOO_LONG, "entropy input too long"),
    RAND_REASON(RAND_R_ARGUMENT_OUT_OF_RANGE, "argument out of range"),
    RAND_REASON(RAND_R_CANNOT_OPEN_FILE, "Cannot open file"),
    RAND_REASON(RAND_R_NOT_A_REGULAR_FILE, "Not a regular file"),
    RAND_REASON(RAND_R_RESEED_ERROR, "reseed error"),
    RAND_REASON(RAND_R_ENTROPY_OUT_OF_RANGE, "entropy out of range"),
    RAND_REASON(RAND_R_ALREADY_INSTANTIATED, "already instantiated"),
    RAND_REASON(RAND_R_TEST_GENERATOR_NOT_ALLOWED, "test generator not allowed as default"),
    {0, nullptr},
};

// Holds provider reasons that concern random generators. If a larger provider table containing the
// first reason here was loaded earlier, this one is skipped as a whole.
const ERR_STRING_DATA prov_drbg_reasons[] = {
    PROV_REASON(PROV_R_INSUFFICIENT_DRBG_STRENGTH, "insufficient drbg strength"),
    PROV_REASON(PROV_R_PERSONALISATION_STRING_TOO_LONG, "personalisation string too long"),
    PROV_REASON(PROV_R_IN_ERROR_STATE, "in error state"),
    PROV_REASON(PROV_R_ALREADY_INSTANTIATED, "already instantiated"),
    PROV_REASON(PROV_R_NOT_INSTANTIATED, "not instantiated"),
    PROV_REASON(PROV_R_ERROR_RETRIEVING_NONCE, "error retrieving nonce"),
    PROV_REASON(PROV_R_ERROR_RETRIEVING_ENTROPY, "error retrieving entropy"),
    PROV_REASON(PROV_R_ERROR_INSTANTIATING_DRBG, "error instantiating drbg"),
    PROV_REASON(PROV_R_ADDITIONAL_INPUT_TOO_LONG, "additional input too long"),
    PROV_REASON(PROV_R_UNABLE_TO_RESEED, "unable to reseed"),
    PROV_REASON(PROV_R_REQUEST_TOO_LARGE_FOR_DRBG, "request too large for drbg"),
    PROV_REASON(PROV_R_RESEED_ERROR, "reseed error"),
    PROV_REASON(PROV_R_GENERATE_ERROR, "generate error"),
    PROV_REASON(PROV_R_PARENT_STRENGTH_TOO_WEAK, "parent strength too weak"),
    PROV_REASON(PROV_R_PARENT_CANNOT_GENERATE_RANDOM_NUMBERS, "parent cannot generate random numbers"),
    PROV_REASON(PROV_R_UNABLE_TO_LOCK_PARENT, "unable to lock parent"),
    PROV_REASON(PROV_R_UNABLE_TO_GET_PARENT_STRENGTH, "unable to get parent strength"),
    PROV_REASON(PROV_R_PARENT_LOCKING_NOT_ENABLED, "parent locking not enabled"),
    PROV_REASON(PROV_R_FAILED_TO_CREATE_LOCK, "failed to create lock"),
    PROV_REASON(PROV_R_MISSING_CIPHER, "missing cipher"),
    PROV_REASON(PROV_R_REQUIRE_CTR_MODE_CIPHER, "require ctr mode cipher"),
    PROV_REASON(PROV_R_UNABLE_TO_FIND_CIPHERS, "unable to find ciphers"),
    PROV_REASON(PROV_R_UNABLE_TO_INITIALISE_CIPHERS, "unable to initialise ciphers"),
    PROV_REASON(PROV_R_DERIVATION_FUNCTION_INIT_FAILED, "derivation function init failed"),
    PROV_REASON(PROV_R_XOF_DIGESTS_NOT_ALLOWED, "xof digests not allowed"),
    PROV_REASON(PROV_R_SEED_SOURCES_MUST_NOT_HAVE_A_PARENT, "seed sources must not have a parent"),
    {0, nullptr},
};

/* The operation layer's random-generator reasons. */
const ERR_STRING_DATA evp_rand_reasons[] = {
    EVP_REASON(EVP_R_LOCKING_NOT_SUPPORTED, "locking not supported"),
    EVP_REASON(EVP_R_UNABLE_TO_GET_MAXIMUM_REQUEST_SIZE, "unable to get maximum request size"),
    EVP_REASON(EVP_R_GENERATE_ERROR, "generate error"),
    EVP_REASON(EVP_R_UNABLE_TO_ENABLE_PARENT_LOCKING, "unable to enable parent locking"),
    {0, nullptr},
};

void load_unless_known(const ERR_STRING_DATA *table)
{
    // Only the first code is looked up and stands for the whole table, so the entries of a table
    // have to be registered together. table[0] is read unconditionally, so a table needs at least
    // one real entry.
    if (ERR_reason_error_string(table[0].error) == nullptr)
        ERR_load_strings_const(table);
}

}  // namespace

// Can be called again: a table whose first text is registered is passed over. The result is 1 in
// any case, as the load results are not passed on to the caller.
int crvn_err_load_RAND_strings(void)
{
    load_unless_known(rand_reasons);
    load_unless_known(prov_drbg_reasons);
    load_unless_known(evp_rand_reasons);
    return 1;
}

// C linkage keeps the name unmangled, so that C callers can link to it.
extern "C" int ERR_load_RAND_strings(void) { return crvn_err_load_RAND_strings(); }
