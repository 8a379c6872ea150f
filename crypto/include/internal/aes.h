/* AES key schedules and the kernels that use them.  Every kernel keeps its
 * round keys in its own layout inside aes_key_schedule; a schedule is only
 * ever used with the kernel that made it. */
#ifndef CRVN_INTERNAL_AES_H
#define CRVN_INTERNAL_AES_H

#include <cstddef>
#include <cstdint>

#include <corvane/aes.h>

#include "internal/modes.h"

namespace corvane {

struct aes_key_schedule {
    /* Room for the largest layout: the bitsliced kernel's 8 words of 64 bits
     * for each of the 15 round keys.  No alignment beyond the words' own is
     * assumed, so a schedule may live in any allocated context and be copied
     * with memcpy. */
    uint64_t rk[15 * 8];
    int rounds;
};

/* What one implementation offers.  Functions that a kernel lacks are NULL
 * and the modes fall back to the block functions. */
struct aes_kernel {
    const char *name;
    /* 0 on success, -2 for a bit length other than 128, 192 or 256. */
    int (*set_encrypt_key)(const unsigned char *key, int bits, aes_key_schedule *ks);
    int (*set_decrypt_key)(const unsigned char *key, int bits, aes_key_schedule *ks);
    block_fn encrypt;
    block_fn decrypt;
    ecb_fn ecb_encrypt;
    ecb_fn ecb_decrypt;
    cbc_fn cbc_encrypt;
    cbc_fn cbc_decrypt;
    ctr128_f ctr32;
    xts_fn xts_encrypt;
    xts_fn xts_decrypt;
};

/* Constant-time portable kernel (bitsliced, four blocks at a time). */
extern const aes_kernel aes_kernel_ct64;
/* Vector-permutation kernel (SSSE3). */
extern const aes_kernel aes_kernel_vpaes;
/* AES-NI, eight blocks in flight. */
extern const aes_kernel aes_kernel_aesni;
/* AES-NI key schedule with 512-bit VAES bulk kernels. */
extern const aes_kernel aes_kernel_vaes;

/* The kernel the processor capability vector selects, read at the call. */
const aes_kernel *aes_select_kernel() noexcept;

/* Capability tests behind the choice (also used by the tests). */
bool aes_cap_aesni() noexcept;
bool aes_cap_vpaes() noexcept;
bool aes_cap_vaes() noexcept;

/* FIPS 197 key expansion into round-key words (first key byte most
 * significant).  nk is 4, 6 or 8; w receives 4 * (nk + 7) words.  sub_word
 * applies the S-box to the four bytes of a word. */
using aes_sub_word_fn = uint32_t (*)(uint32_t w);
void aes_expand_words(const unsigned char *key, int nk, uint32_t *w, aes_sub_word_fn sub_word) noexcept;
/* Constant-time S-box on the four bytes of a word, without tables. */
uint32_t aes_sub_word_ct(uint32_t w) noexcept;
/* Turns an encryption schedule of words into the equivalent inverse
 * cipher's, in place. */
void aes_words_to_decrypt(uint32_t *w, int rounds) noexcept;
/* 10, 12 or 14 for 128, 192 or 256 bits, else 0. */
int aes_rounds_for_bits(int bits) noexcept;

}  // namespace corvane

#endif
