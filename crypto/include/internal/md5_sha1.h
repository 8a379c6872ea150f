/*
 * MD5-SHA1, the concatenated hash of the TLS 1.0/1.1 handshake, and the
 * SSL 3 master-secret step applied to a running SHA-1 or MD5-SHA1 hash.
 */
#ifndef CRVN_INTERNAL_MD5_SHA1_H
#define CRVN_INTERNAL_MD5_SHA1_H

#include <cstddef>

#include "internal/md5.h"
#include "internal/sha.h"

namespace corvane {

inline constexpr size_t kMd5Sha1DigestSize = kMd5DigestSize + kSha1DigestSize;
inline constexpr size_t kSsl3MasterSecretSize = 48;

struct md5_sha1_ctx {
    md5_ctx md5;
    sha1_ctx sha1;
};

void md5_sha1_init(md5_sha1_ctx *c) noexcept;
void md5_sha1_update(md5_sha1_ctx *c, const void *data, size_t len) noexcept;
/* Writes the MD5 digest followed by the SHA-1 digest (36 bytes) and wipes the state. */
void md5_sha1_final(md5_sha1_ctx *c, unsigned char *md) noexcept;

/*
 * The SSL 3 step over the hash of the handshake so far: absorbs the master
 * secret and the inner pad, finishes, restarts with the master secret, the
 * outer pad and the inner result.  The caller's final then yields
 * H(ms || pad2 || H(messages || ms || pad1)).  The secret must be exactly
 * 48 bytes; any other length fails and leaves the state as it was.
 */
[[nodiscard]] bool sha1_ssl3_ms(sha1_ctx *c, const unsigned char *ms, size_t len) noexcept;
[[nodiscard]] bool md5_sha1_ssl3_ms(md5_sha1_ctx *c, const unsigned char *ms, size_t len) noexcept;

}  // namespace corvane

#endif
