/*
 * HMAC (RFC 2104) over any hash_core.
 *
 * hmac_ctx is the bare keyed state: the inner and outer states after the
 * padded key block, and a working state.  It never allocates for the
 * built-in digests and can sit on the stack of a KDF.
 *
 * hmac_mac is the MAC object the provider wraps: the chosen digest, a copy
 * of the key in secure memory, and the TLS record mode, in which the first
 * update is the 13-byte record header and the second the record data, whose
 * MAC is computed in constant time over the whole record buffer.
 */
#ifndef CRVN_INTERNAL_HMAC_H
#define CRVN_INTERNAL_HMAC_H

#include <cstddef>

#include "internal/hash_core.h"

namespace corvane {

inline constexpr size_t kTlsRecordHeaderSize = 13;
/* Limits of the constant-time record MAC. */
inline constexpr size_t kTlsMaxMacKey = 128;
inline constexpr size_t kTlsMaxRecordBuffer = 1u << 20;

struct hmac_ctx {
    const hash_core *md;
    hash_state inner, outer, work;
    bool keyed;  /* inner and outer hold a key */
    bool live;   /* work holds a running computation */
};

/* Keys the state (a key longer than the block is hashed first) and starts a
 * message.  A NULL key of length 0 is the empty key.  Fails, leaving the
 * state empty, on a NULL digest or a digest failure. */
[[nodiscard]] bool hmac_init(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept;
/* Keys the state like hmac_init without starting a message. */
[[nodiscard]] bool hmac_set_key(hmac_ctx *c, const hash_core *md, const void *key, size_t keylen) noexcept;
/* Starts a new message with the same key. */
[[nodiscard]] bool hmac_restart(hmac_ctx *c) noexcept;
[[nodiscard]] bool hmac_update(hmac_ctx *c, const void *data, size_t len) noexcept;
/* Writes the MAC when outsize is at least the digest size; otherwise fails
 * without writing.  The message is finished either way only on success; a
 * new one needs hmac_restart. */
[[nodiscard]] bool hmac_final(hmac_ctx *c, unsigned char *out, size_t outsize, size_t *outlen) noexcept;
[[nodiscard]] bool hmac_copy(hmac_ctx *dst, const hmac_ctx *src) noexcept;
void hmac_cleanup(hmac_ctx *c) noexcept;
inline size_t hmac_size(const hmac_ctx *c) noexcept { return c->md != nullptr ? c->md->md_size : 0; }

/* One-shot HMAC of up to two pieces. */
[[nodiscard]] bool hmac_oneshot(const hash_core *md, const void *key, size_t keylen, const void *data, size_t len,
                                unsigned char *out, size_t outsize, size_t *outlen, const void *data2 = nullptr,
                                size_t len2 = 0) noexcept;

/*
 * MAC of header || data[0, data_len) for a keyed state, computed so that the
 * time taken and the memory touched depend only on buf_len: all buf_len
 * bytes of `data` are read, and the result is picked out by masks.  Needs a
 * digest with a block function and buf_len < kTlsMaxRecordBuffer; a
 * data_len above buf_len counts as buf_len (refusing it would branch on a
 * secret).  Writes the digest size into `out` (at least kHashMaxSize bytes).
 */
[[nodiscard]] bool hmac_tls_record_mac(const hmac_ctx *c, const unsigned char header[kTlsRecordHeaderSize],
                                       const unsigned char *data, size_t data_len, size_t buf_len,
                                       unsigned char *out, size_t *outlen) noexcept;

struct hmac_mac {
    hmac_ctx h;
    const hash_core *md;  /* the chosen digest, NULL until set */
    unsigned char *key;   /* secure memory; NULL for an empty or absent key */
    size_t keylen;
    bool key_set;
    size_t tls_data_size;
    unsigned char tls_header[kTlsRecordHeaderSize];
    bool tls_header_set;
    unsigned char tls_mac[kHashMaxSize];
    size_t tls_mac_len;
};

void hmac_mac_new(hmac_mac *m) noexcept;
void hmac_mac_free(hmac_mac *m) noexcept;
/* A deep copy; the key is copied into fresh secure memory. */
[[nodiscard]] bool hmac_mac_dup(hmac_mac *dst, const hmac_mac *src) noexcept;
void hmac_mac_set_digest(hmac_mac *m, const hash_core *md) noexcept;
/* Keys HMAC with the chosen digest and keeps a secure copy of the key.
 * Fails, keeping the previous key, without a digest or memory. */
[[nodiscard]] bool hmac_mac_set_key(hmac_mac *m, const void *key, size_t keylen) noexcept;
/* A non-zero size turns on the TLS record mode. */
void hmac_mac_set_tls_data_size(hmac_mac *m, size_t size) noexcept;
/* Starts a message with the stored key; does nothing in the TLS record
 * mode or without a digest. */
[[nodiscard]] bool hmac_mac_init(hmac_mac *m) noexcept;
[[nodiscard]] bool hmac_mac_update(hmac_mac *m, const void *data, size_t len) noexcept;
[[nodiscard]] bool hmac_mac_final(hmac_mac *m, unsigned char *out, size_t *outlen, size_t outsize) noexcept;
inline size_t hmac_mac_size(const hmac_mac *m) noexcept { return m->md != nullptr ? m->md->md_size : 0; }

}  // namespace corvane

#endif
