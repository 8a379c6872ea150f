/* DES, two-key and three-key triple DES (FIPS 46-3, SP 800-67). */
#ifndef CRVN_INTERNAL_DES_H
#define CRVN_INTERNAL_DES_H

#include <cstddef>
#include <cstdint>

namespace corvane {

/* The 16 round keys, each as eight 6-bit groups (one per S-box). */
struct des_key_schedule {
    uint8_t k[16][8];
};

/* Expands one 8-byte key; the parity bits are ignored. */
void des_set_key(const unsigned char key[8], des_key_schedule *ks) noexcept;
void des_crypt_block(const unsigned char in[8], unsigned char out[8], const des_key_schedule *ks,
                     bool enc) noexcept;

/* Triple DES as E(k3, D(k2, E(k1, x))).  A 16-byte key is the two-key form
 * (k3 = k1), a 24-byte key the three-key form. */
struct des_ede_key {
    des_key_schedule ks[3];
};

[[nodiscard]] bool des_ede_set_key(const unsigned char *key, size_t keylen, des_ede_key *k) noexcept;
/* Block functions over a des_ede_key, for the modes. */
void des_ede_encrypt(const unsigned char in[8], unsigned char out[8], const void *key) noexcept;
void des_ede_decrypt(const unsigned char in[8], unsigned char out[8], const void *key) noexcept;

/* Sets the low bit of each byte so that every byte has an odd number of
 * ones. */
void des_set_odd_parity(unsigned char *key, size_t len) noexcept;

}  // namespace corvane

#endif
