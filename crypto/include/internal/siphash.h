/*
 * SipHash (Aumasson and Bernstein) with 64- or 128-bit output and chosen
 * round counts; the MAC uses SipHash-2-4.
 */
#ifndef CRVN_INTERNAL_SIPHASH_H
#define CRVN_INTERNAL_SIPHASH_H

#include <cstddef>
#include <cstdint>

namespace corvane {

inline constexpr size_t kSipHashKeySize = 16;
inline constexpr size_t kSipHashMinSize = 8;
inline constexpr size_t kSipHashMaxSize = 16;
inline constexpr int kSipHashCRounds = 2;
inline constexpr int kSipHashDRounds = 4;

struct siphash_ctx {
    uint64_t v0, v1, v2, v3;
    uint64_t total;  /* bytes absorbed, modulo 2^64 */
    unsigned char leftover[8];
    size_t nleft;
    size_t hash_size;  /* 8 or 16 */
    int crounds, drounds;
    uint64_t k0, k1;
    bool keyed;
    bool live;
};

/* Zero-initialised contexts have hash size 16 once keyed.  Returns false
 * for a size other than 8 or 16; the new size applies from the next
 * restart or keying. */
[[nodiscard]] bool siphash_set_hash_size(siphash_ctx *c, size_t size) noexcept;
inline size_t siphash_hash_size(const siphash_ctx *c) noexcept
{
    return c->hash_size != 0 ? c->hash_size : kSipHashMaxSize;
}
/* Keys the state for a new message; round counts of 0 mean 2 and 4. */
[[nodiscard]] bool siphash_init(siphash_ctx *c, const unsigned char key[kSipHashKeySize], int crounds = 0,
                                int drounds = 0) noexcept;
/* Starts a new message under the same key and size. */
[[nodiscard]] bool siphash_restart(siphash_ctx *c) noexcept;
[[nodiscard]] bool siphash_update(siphash_ctx *c, const void *data, size_t len) noexcept;
/* Needs outsize of at least the hash size; writes it.  The key stays for a
 * restart; cleanup wipes it. */
[[nodiscard]] bool siphash_final(siphash_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept;
void siphash_cleanup(siphash_ctx *c) noexcept;

}  // namespace corvane

#endif
