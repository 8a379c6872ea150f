/*
 * The entropy pool: a buffer that gathers seed material until it holds the
 * entropy asked for, within a minimum and maximum length.  Secure pools
 * keep their buffer in the secure heap; an attached pool borrows the
 * caller's buffer and never frees it.
 */
#ifndef CRVN_INTERNAL_RAND_POOL_H
#define CRVN_INTERNAL_RAND_POOL_H

#include <cstddef>

namespace corvane {

inline constexpr size_t kRandPoolMaxLength = 12288;

struct rand_pool {
    unsigned char *buffer;
    size_t len;
    bool attached;
    bool secure;
    size_t min_len;
    size_t max_len;
    size_t alloc_len;
    size_t entropy; /* bits collected */
    size_t entropy_requested; /* bits */
};

[[nodiscard]] rand_pool *rand_pool_new(int entropy_requested, bool secure, size_t min_len, size_t max_len);
/* A pool over len bytes the caller owns, credited with entropy bits. */
[[nodiscard]] rand_pool *rand_pool_attach(const unsigned char *buffer, size_t len, size_t entropy);
void rand_pool_free(rand_pool *pool);

const unsigned char *rand_pool_buffer(const rand_pool *pool);
size_t rand_pool_length(const rand_pool *pool);
/* Takes the buffer away from the pool; the caller frees it (securely when
 * the pool was secure). */
unsigned char *rand_pool_detach(rand_pool *pool);
void rand_pool_reattach(rand_pool *pool, unsigned char *buffer);

size_t rand_pool_entropy(const rand_pool *pool);
/* The collected entropy once the pool is complete, else 0. */
size_t rand_pool_entropy_available(const rand_pool *pool);
size_t rand_pool_entropy_needed(const rand_pool *pool);
/* Bytes to add at entropy_factor bits per byte (0 is an error, as is more
 * than fits); the buffer grows to hold them. */
size_t rand_pool_bytes_needed(rand_pool *pool, unsigned int entropy_factor);
size_t rand_pool_bytes_remaining(const rand_pool *pool);

[[nodiscard]] bool rand_pool_add(rand_pool *pool, const unsigned char *buffer, size_t len, size_t entropy);
/* Reserves len bytes for writing in place (NULL when len is 0 or on
 * failure); commit the bytes actually written with rand_pool_add_end. */
unsigned char *rand_pool_add_begin(rand_pool *pool, size_t len);
[[nodiscard]] bool rand_pool_add_end(rand_pool *pool, size_t len, size_t entropy);

/* Fills the pool from the operating system's generator; returns the
 * entropy available afterwards. */
size_t rand_pool_acquire_entropy(rand_pool *pool);

}  // namespace corvane

#endif
