/*
 * Outcomes of the MAC and KDF cores.  The cores raise nothing for these:
 * the provider layer that wraps them turns each into its own reason.
 * Running out of memory is raised where it happens (common reason).
 */
#ifndef CRVN_INTERNAL_CORE_STATUS_H
#define CRVN_INTERNAL_CORE_STATUS_H

namespace corvane {

enum class core_status {
    ok = 0,
    invalid_argument,         /* a NULL pointer with a length, an unusable primitive */
    malloc_failure,
    digest_failure,           /* the hash, MAC or cipher underneath failed */
    no_key_set,
    invalid_key_length,
    invalid_key_len,          /* PBKDF2's key-length rules */
    invalid_custom_length,
    invalid_salt_length,
    invalid_iteration_count,
    invalid_digest_size,
    invalid_seed_length,
    invalid_constant_length,
    invalid_size,             /* an output size the algorithm cannot produce */
    wrong_output_buffer_size,
    bad_length,
    bad_encoding,
    invalid_pubinfo,
    invalid_ukm_length,
    failed_to_generate_key,
    memory_limit_exceeded,
    value_error,
};

}  // namespace corvane

#endif
