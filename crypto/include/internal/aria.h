/* ARIA (RFC 5794): 128-bit blocks, 128/192/256-bit keys. */
#ifndef CRVN_INTERNAL_ARIA_H
#define CRVN_INTERNAL_ARIA_H

#include <cstdint>

namespace corvane {

struct aria_key {
    /* Round keys ek1..ek(n+1) (or the decryption ones), 16 bytes each. */
    unsigned char rk[17][16];
    int rounds; /* 12, 14 or 16 */
};

/* false for a bit length other than 128, 192 or 256. */
[[nodiscard]] bool aria_set_encrypt_key(const unsigned char *key, int bits, aria_key *k) noexcept;
[[nodiscard]] bool aria_set_decrypt_key(const unsigned char *key, int bits, aria_key *k) noexcept;
/* One block with either schedule (the cipher is its own inverse in form). */
void aria_crypt(const unsigned char in[16], unsigned char out[16], const void *key) noexcept;

}  // namespace corvane

#endif
