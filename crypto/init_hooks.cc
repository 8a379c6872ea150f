/* Where each family joins initialisation and cleanup. */
#include "internal/bio.h"
#include "internal/evp_cipher_local.h"
#include "internal/evp_md.h"
#include "internal/init_hooks.h"
#include "internal/objects.h"
#include "internal/rand.h"
#include "internal/trace.h"

const crvn_init_stage_hooks crvn_init_stages = {
    /* load_error_strings */ crvn_err_load_crypto_strings_int,
    /* add_all_ciphers */ crvn_add_all_ciphers_int,
    /* add_all_digests */ crvn_add_all_digests_int,
    /* load_config */ nullptr,
    /* async_init */ nullptr,
    /* engine_load_software */ nullptr,
    /* engine_load_rdrand */ nullptr,
    /* engine_load_dynamic */ nullptr,
    /* engine_register_all_complete */ nullptr,
};

const crvn_cleanup_hooks crvn_cleanup_steps = {
    /* zlib */ nullptr,
    /* async */ nullptr,
    /* error_strings: the string table goes with the error subsystem below */ nullptr,
    /* rand */ crvn_rand_cleanup_int,
    /* config_modules */ nullptr,
    /* engines */ nullptr,
    /* store_loaders */ nullptr,
    /* bio_methods */ crvn_bio_cleanup,
    /* evp_legacy_tables */ nullptr,
    /* objects */ crvn_obj_cleanup_int,
    /* errors */ crvn_err_cleanup,
    /* trace */ crvn_trace_cleanup,
};
