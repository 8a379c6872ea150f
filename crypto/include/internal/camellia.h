/* Camellia (RFC 3713): 128-bit blocks, 128/192/256-bit keys. */
#ifndef CRVN_INTERNAL_CAMELLIA_H
#define CRVN_INTERNAL_CAMELLIA_H

#include <cstdint>

namespace corvane {

struct camellia_key {
    uint64_t kw[4];
    uint64_t k[24];
    uint64_t ke[6];
    int grand_rounds; /* 3 for 128-bit keys, 4 otherwise (6 rounds each) */
};

/* false for a bit length other than 128, 192 or 256. */
[[nodiscard]] bool camellia_set_key(const unsigned char *key, int bits, camellia_key *k) noexcept;
/* Block functions for the modes. */
void camellia_encrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept;
void camellia_decrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept;

}  // namespace corvane

#endif
