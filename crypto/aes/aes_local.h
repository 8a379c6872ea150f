/* Shared between the AES kernels and their dispatch. */
#ifndef CRVN_AES_LOCAL_H
#define CRVN_AES_LOCAL_H

#include <cstdint>

#include "internal/aes.h"

namespace corvane {

/* One block with a key record of FIPS words (AES_KEY): the bitsliced
 * kernel, converting the round keys at each call. */
void aes_ct64_encrypt_words(const uint32_t *w, int rounds, const unsigned char *in,
                            unsigned char *out) noexcept;
/* Decryption with a key record in the equivalent-inverse-cipher form. */
void aes_ct64_decrypt_words(const uint32_t *dw, int rounds, const unsigned char *in,
                            unsigned char *out) noexcept;
/* The same with AES-NI. */
void aes_aesni_encrypt_words(const uint32_t *w, int rounds, const unsigned char *in,
                             unsigned char *out) noexcept;
void aes_aesni_decrypt_words(const uint32_t *dw, int rounds, const unsigned char *in,
                             unsigned char *out) noexcept;

/* Round-key word i as the 4 bytes it stands for. */
inline void aes_word_bytes(uint32_t w, unsigned char *p)
{
    p[0] = (unsigned char)(w >> 24);
    p[1] = (unsigned char)(w >> 16);
    p[2] = (unsigned char)(w >> 8);
    p[3] = (unsigned char)w;
}

}  // namespace corvane

#endif
