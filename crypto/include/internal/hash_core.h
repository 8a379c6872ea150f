/*
 * A hash as the MAC and KDF cores see it: sizes and init/update/final over an
 * opaque state of known size.  The built-in digests are published as a table
 * of these; an adapter around another implementation fills in the same
 * record (and the copy and cleanup hooks when its state is not plain bytes).
 *
 * Merkle-Damgard hashes also publish their block function, so that the
 * constant-time record MAC and the PBKDF2 inner loop can drive the
 * compression function directly.
 */
#ifndef CRVN_INTERNAL_HASH_CORE_H
#define CRVN_INTERNAL_HASH_CORE_H

#include <cstddef>
#include <cstdint>

namespace corvane {

/* Large enough for every built-in state (Keccak is the largest). */
inline constexpr size_t kHashMaxState = 512;
inline constexpr size_t kHashMaxBlock = 168;
inline constexpr size_t kHashMaxSize = 64;

struct hash_core;

/* The block structure of a Merkle-Damgard hash. */
struct hash_core_md {
    /* Compresses n whole blocks into the chaining value only; the
     * buffered bytes and the length count of the state are left alone. */
    void (*compress)(void *st, const unsigned char *blocks, size_t n) noexcept;
    /* Writes the chaining value as the digest would (md_size bytes). */
    void (*serialize)(const void *st, unsigned char *md) noexcept;
    unsigned length_bytes;   /* size of the bit-length field closing the padding */
    bool length_big_endian;  /* false for MD5 */
};

struct hash_core {
    const char *name;  /* the name the default provider publishes */
    size_t block_size;
    size_t md_size;
    size_t state_size;  /* at most kHashMaxState */
    bool (*init)(const hash_core *h, void *st) noexcept;
    bool (*update)(const hash_core *h, void *st, const void *data, size_t len) noexcept;
    /* Writes md_size bytes and wipes the state; a finished state needs no
     * cleanup.  A failed final still needs one. */
    bool (*final)(const hash_core *h, void *st, unsigned char *md) noexcept;
    /* NULL for plain states, which are copied byte for byte and wiped. */
    bool (*copy)(const hash_core *h, void *dst, const void *src) noexcept;
    void (*cleanup)(const hash_core *h, void *st) noexcept;
    const hash_core_md *md;  /* NULL for hashes without one block function */
};

/* A state buffer suitably aligned for any built-in hash (their widest
 * member is a 64-bit word), so that a context holding one may be
 * allocated anywhere. */
struct alignas(8) hash_state {
    unsigned char b[kHashMaxState];
};

/* The built-in digests; lookup by any of the published names, ignoring case. */
const hash_core *hash_core_by_name(const char *name) noexcept;
const hash_core *hash_core_md5() noexcept;
const hash_core *hash_core_sha1() noexcept;
const hash_core *hash_core_sha224() noexcept;
const hash_core *hash_core_sha256() noexcept;
const hash_core *hash_core_sha384() noexcept;
const hash_core *hash_core_sha512() noexcept;
const hash_core *hash_core_sha512_224() noexcept;
const hash_core *hash_core_sha512_256() noexcept;
const hash_core *hash_core_sha3_224() noexcept;
const hash_core *hash_core_sha3_256() noexcept;
const hash_core *hash_core_sha3_384() noexcept;
const hash_core *hash_core_sha3_512() noexcept;
const hash_core *hash_core_sm3() noexcept;
const hash_core *hash_core_md5_sha1() noexcept;
const hash_core *hash_core_blake2b512() noexcept;
const hash_core *hash_core_blake2s256() noexcept;

/* State helpers honouring the copy and cleanup hooks. */
[[nodiscard]] bool hash_state_copy(const hash_core *h, void *dst, const void *src) noexcept;
void hash_state_cleanup(const hash_core *h, void *st) noexcept;

/* Update that skips empty input, so that a NULL pointer of length 0 is fine. */
[[nodiscard]] bool hash_update(const hash_core *h, void *st, const void *data, size_t len) noexcept;

/* One-shot digest of the concatenation of up to three pieces (NULL pieces of
 * length 0 are skipped); writes md_size bytes. */
[[nodiscard]] bool hash_digest(const hash_core *h, unsigned char *md, const void *a, size_t alen,
                               const void *b = nullptr, size_t blen = 0, const void *c = nullptr,
                               size_t clen = 0) noexcept;

}  // namespace corvane

#endif
