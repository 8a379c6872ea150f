/*
 * A block cipher as CMAC and the cipher-based KDFs see it: the encryption
 * direction of one block under an expanded key of known size.  The built-in
 * ciphers are published as a table of these; an adapter around another
 * implementation fills in the same record.
 */
#ifndef CRVN_INTERNAL_BLOCK_CORE_H
#define CRVN_INTERNAL_BLOCK_CORE_H

#include <cstddef>

namespace corvane {

inline constexpr size_t kBlockMaxSize = 16;
inline constexpr size_t kBlockMaxSchedule = 1152;

struct block_core {
    const char *name;  /* the cipher name a CBC cipher of this kind is published under */
    size_t block_size; /* 8 or 16 */
    size_t key_len;
    size_t schedule_size; /* at most kBlockMaxSchedule */
    /* Expands a key of exactly key_len bytes for encryption. */
    bool (*set_key)(const block_core *c, void *ks, const unsigned char *key, size_t keylen) noexcept;
    void (*encrypt)(const void *ks, const unsigned char *in, unsigned char *out) noexcept;
    /* Optional: x = E(x XOR block) over n whole blocks, for CBC-MAC. */
    void (*cbc_mac)(const void *ks, const unsigned char *in, size_t n, unsigned char *x) noexcept;
};

/* No alignment beyond the schedules' own words is assumed: a context holding
 * one may be allocated anywhere and copied with memcpy. */
struct alignas(8) block_schedule {
    unsigned char b[kBlockMaxSchedule];
};

/* The built-in ciphers by name, ignoring case and the mode suffix:
 * "AES-128-CBC", "aes-128-ecb" and "AES128" are the same entry. */
const block_core *block_core_by_name(const char *name) noexcept;
const block_core *block_core_aes128() noexcept;
const block_core *block_core_aes192() noexcept;
const block_core *block_core_aes256() noexcept;
const block_core *block_core_des_ede() noexcept;   /* two-key triple DES */
const block_core *block_core_des_ede3() noexcept;  /* three-key triple DES */

}  // namespace corvane

#endif
