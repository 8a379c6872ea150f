/* SM4 (GB/T 32907-2016): 128-bit blocks and keys, 32 rounds. */
#ifndef CRVN_INTERNAL_SM4_H
#define CRVN_INTERNAL_SM4_H

#include <cstdint>

namespace corvane {

struct sm4_key {
    uint32_t rk[32];
};

void sm4_set_key(const unsigned char key[16], sm4_key *ks) noexcept;
/* Block functions for the modes. */
void sm4_encrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept;
void sm4_decrypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept;

}  // namespace corvane

#endif
